// The texts of the report page: escaping for HTML and for the JSON inside its script element,
// times in ISO 8601, and the info.json fields read as JSON.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "report/info_fields.h"
#include "report/report_text.h"

namespace tabulon::report {
namespace {

// Each test walks a table of inputs with the exact text expected and prints the input or a label
// on a mismatch, so a failing row can be found. The two constants are the non-finite inputs, which
// have no date and no JSON number.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();
constexpr double infinite = std::numeric_limits<double>::infinity();

TEST(ReportText, EscapesEveryMarkupCharacterAndEveryByteThatIsNoUtf8) {
    struct Case {
        std::string text;
        std::string html;
        std::string json;
    };
    const std::vector<Case> cases = {
        {"plain", "plain", "\"plain\""},
        {"<script>&\"'", "&lt;script&gt;&amp;&quot;&#39;", "\"\\u003cscript\\u003e\\u0026\\\"'\""},
        {"</script>", "&lt;/script&gt;", "\"\\u003c/script\\u003e\""},
        {"tab\there\nnul\x01\\", "tab\there\nnul\x01\\", "\"tab\\u0009here\\u000anul\\u0001\\\\\""},
        {"caf\xC3\xA9", "caf\xC3\xA9", "\"caf\xC3\xA9\""},
        {"bad\xFF\xC3", "bad\xEF\xBF\xBD\xEF\xBF\xBD", "\"bad\xEF\xBF\xBD\xEF\xBF\xBD\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(html_text(c.text), c.html) << c.text;
        EXPECT_EQ(json_string(c.text), c.json) << c.text;
    }
}

TEST(ReportText, TimesHaveTheirDateOrNone) {
    struct Case {
        double seconds;
        std::string iso;
    };
    // Doubles of this size lie 2^-22 s apart, so .00390625 (2^-8) is exact, while .999999999 is
    // already the next whole second as a literal. -0.25 counts back from 1970: second -1 plus .75.
    // The empty results begin one second past year 9999 and one second before year 0.
    const std::vector<Case> cases = {
        {1472656250, "2016-08-31T15:10:50Z"},
        {1472656250.5, "2016-08-31T15:10:50.5Z"},
        {1472656250.00390625, "2016-08-31T15:10:50.00390625Z"},
        {1472656250.999999999, "2016-08-31T15:10:51Z"},  // rounds up to the next second, as a cell
        {-0.25, "1969-12-31T23:59:59.75Z"},
        {951782400, "2000-02-29T00:00:00Z"},
        {253402300799, "9999-12-31T23:59:59Z"},
        {253402300800, ""},
        {-62167219201, ""},
        {nan_value, ""},
        {infinite, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(iso_time(c.seconds), c.iso) << c.seconds;
    EXPECT_EQ(json_time(nan_value), "null");
    EXPECT_EQ(json_number(nan_value), "null");
    EXPECT_EQ(json_number(0.1 + 0.2), "0.30000000000000004");  // reads back as the same double
    // 36.3359375 is exact in binary, so the eighth decimal is a padded zero.
    EXPECT_EQ(fixed_number(36.3359375, 8), "36.33593750");
}

TEST(ReportText, InfoFieldsAreTheTopLevelTextsAndNumbersUpToTheFirstFault) {
    struct Case {
        const char* label;
        std::string json;
        std::vector<std::pair<std::string, std::string>> fields;  // key, value as JSON
    };
    const std::vector<Case> cases = {
        {"texts and numbers",
         R"({"a": "x", "n": -1.5e3, "z": 0, "t": true, "o": {"a": "no"}, "l": [1, {"b": 2}], "e": null, "s": "y"})",
         {{"a", "\"x\""}, {"n", "-1.5e3"}, {"z", "0"}, {"s", "\"y\""}}},
        {"escapes",
         R"({"u": "\u00e9\ud83d\ude00\n<", "q": "\"\\/"})",
         {{"u", "\"\xC3\xA9\xF0\x9F\x98\x80\\u000a\\u003c\""}, {"q", "\"\\\"\\\\/\""}}},
        {"a key twice: the first", R"({"k": "1", "k": "2"})", {{"k", "\"1\""}}},
        {"cut short", "{\"a\": 1, \"b\": \"unfinished", {{"a", "1"}}},
        {"a number that is none", R"({"a": 1, "b": 01})", {{"a", "1"}}},
        {"no object", R"(["a", 1])", {}},
        {"empty", "", {}},
    };
    for (const Case& c : cases) {
        const std::vector<InfoField> fields = info_fields(c.json);
        // Must be an ASSERT: the loop indexes both lists by the size of one.
        ASSERT_EQ(fields.size(), c.fields.size()) << c.label;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            EXPECT_EQ(fields[i].key, c.fields[i].first) << c.label;
            EXPECT_EQ(fields[i].json, c.fields[i].second) << c.label;
        }
    }
}

}  // namespace
}  // namespace tabulon::report
