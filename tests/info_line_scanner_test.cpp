/*
 * Checks scan_version_line and scan_start_line in two ways: against tables of hand-written lines
 * with known results, and against sscanf on 100000 random lines. In the random test a seeded
 * LineGenerator makes one line at a time, and the same line goes to the scanners and, through a
 * zero-filled buffer, to sscanf with the equivalent patterns. Tallies of the outcomes then show
 * whether the random lines were varied enough. That comparison is built only with glibc; elsewhere
 * a test of the same name reports itself skipped.
 */
#include "info/info_line_scanner.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace tabulon {
namespace {

// Numbers that overflow are expected to clamp to these two limits, not to wrap or to fail the
// scan.
constexpr std::int64_t int64_max = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t int64_min = std::numeric_limits<std::int64_t>::min();

// The converted field follows sscanf's return value: 1 to 3 numbers read, 0 when a character
// mismatches before the first number, -1 when the line ends before it. Numbers beyond that count
// must be 0.
struct VersionCase {
    std::string_view line;
    int converted;
    std::int64_t major;
    std::int64_t minor;
    std::int64_t patch;
};

TEST(InfoLineScannerTest, VersionLines) {
    using namespace std::string_view_literals;
    // Each number picks its base from its prefix, as %li does: "010" is octal and gives 8, "0X1F"
    // gives 31, and a bare "0x" counts as 0. In "08.1.1" the octal number stops before the 8,
    // which is not the expected dot, so one number is converted. White space may precede a number
    // but not a dot, and a NUL byte ends the line even though the string_view goes on.
    const VersionCase cases[] = {
        {"    \"decoder_version\": \"0.4.1\",\n", 3, 0, 4, 1},
        {"\t\t\"decoder_version\": \"0.3.200\"", 3, 0, 3, 200},
        {"\"decoder_version\":\"1.0.0\"", 3, 1, 0, 0},
        {"    \"decoder_version\": \" +1.\t2.\n3", 3, 1, 2, 3},
        {"    \"decoder_version\": \"0.010.0\"", 3, 0, 8, 0},
        {"    \"decoder_version\": \"-1.9.9\"", 3, -1, 9, 9},
        {"    \"decoder_version\": \"0x.4.1\"", 3, 0, 4, 1},
        {"    \"decoder_version\": \"0X1F.-0x.07\"", 3, 31, 0, 7},
        {"    \"decoder_version\": \"99999999999999999999.-99999999999999999999.0xffffffffffffffff", 3, int64_max,
         int64_min, int64_max},
        {"    \"decoder_version\": \"-0x8000000000000000.0.0", 3, int64_min, 0, 0},
        {"    \"decoder_version\": \"08.1.1\"", 1, 0, 0, 0},
        {"    \"decoder_version\": \"1.2\"", 2, 1, 2, 0},
        {"    \"decoder_version\": \"1.2.", 2, 1, 2, 0},
        {"    \"decoder_version\": \"1 .2.3", 1, 1, 0, 0},
        {"    \"decoder_version\": \"0x", 1, 0, 0, 0},
        {"    \"decoder_version\": \"0.4\0.1"sv, 2, 0, 4, 0},
        {"    \"decoder_version\": \"- 1.2.3", 0, 0, 0, 0},
        {"    \"decoder_version\": \"-", 0, 0, 0, 0},
        {"    \"decoder_version\" : \"0.4.1\"", 0, 0, 0, 0},
        {"    \"Decoder_version\": \"0.4.1\"", 0, 0, 0, 0},
        {"    \"decoder_version\": 0.4.1", 0, 0, 0, 0},
        {"    \"decoder_version\": \"", -1, 0, 0, 0},
        {"    \"decoder_version\":  \n", -1, 0, 0, 0},
        {"  \t \n", -1, 0, 0, 0},
        {"", -1, 0, 0, 0},
        {"\0    \"decoder_version\": \"0.4.1\""sv, -1, 0, 0, 0},
    };
    for (const VersionCase& c : cases) {
        const VersionLineScan scan = scan_version_line(c.line);
        SCOPED_TRACE(std::string(c.line));
        EXPECT_EQ(scan.converted, c.converted);
        EXPECT_EQ(scan.major, c.major);
        EXPECT_EQ(scan.minor, c.minor);
        EXPECT_EQ(scan.patch, c.patch);
    }
}

// An empty value means that no number was read; unlike the version scan, this result does not tell
// a mismatch from a line that ended early.
struct StartCase {
    std::string_view line;
    std::string_view key;
    std::optional<std::int64_t> value;
};

TEST(InfoLineScannerTest, StartLines) {
    // These numbers are always decimal, so "010" gives 10 and "0x10" gives 0, stopping at the x.
    // The key must match up to its closing quote: "start" does not accept a "start_timestamp"
    // line, nor the reverse.
    const StartCase cases[] = {
        {"    \"start\": 300000000000,\n", "start", 300000000000},
        {"\t\"start\":300000000000", "start", 300000000000},
        {"\"start\":\n -5", "start", -5},
        {"    \"start_timestamp\": 300000025600,\n", "start_timestamp", 300000025600},
        {"    \"start_timestamp\": 300000025600,\n", "start", std::nullopt},
        {"    \"start\": 300000025600,\n", "start_timestamp", std::nullopt},
        {"    \"start\": \"300000000000\",\n", "start", std::nullopt},
        {"    \"start\" : 1", "start", std::nullopt},
        {"    \"Start\": 1", "start", std::nullopt},
        {"    \"start\": 010", "start", 10},
        {"    \"start\": 0x10", "start", 0},
        {"    \"start\": +", "start", std::nullopt},
        {"    \"start\": - 1", "start", std::nullopt},
        {"    \"start\": 99999999999999999999", "start", int64_max},
        {"    \"start\": -9223372036854775808", "start", int64_min},
        {"    \"start\": -9223372036854775809", "start", int64_min},
        {"    \"start\": ", "start", std::nullopt},
        {"\n", "start", std::nullopt},
    };
    for (const StartCase& c : cases) {
        SCOPED_TRACE(std::string(c.line) + " / " + std::string(c.key));
        EXPECT_EQ(scan_start_line(c.line, c.key), c.value);
    }
}

#ifdef __GLIBC__

// Builds random lines from the pieces of the three patterns: about half of them well
// formed (odd white space, signs, base prefixes, long digit runs and overflow included),
// the others damaged by missing or wrong pieces, junk bytes, NUL bytes and truncation.
class LineGenerator {
public:
    explicit LineGenerator(std::uint64_t seed) : random_(seed) {}

    // Decides first whether the line may be damaged, because damage(), add_digits() and
    // add_number() all read that flag. The pieces are then appended in pattern order, and the
    // changes to the whole line come last.
    std::string next() {
        damaged_ = chance(50);
        const bool version_shape = chance(50);
        std::string line;
        add_space(line);
        line += piece("\"", {"'", ""});
        if (damage(15)) {
            line += pick({"decoder_version", "start", "start_timestamp", "Decoder_version", "decoder_versio", "START",
                          "star", "start_", "starttimestamp", ""});
        } else {
            line += version_shape ? "decoder_version" : pick({"start", "start_timestamp"});
        }
        line += piece("\"", {""});
        if (damage(10)) {
            add_space(line);
        }
        line += piece(":", {";", "=", ""});
        add_space(line);
        // A start value has no opening quote, so an undamaged start line skips this; a damaged one
        // may gain a quote that the pattern must reject.
        if (version_shape || damage(15)) {
            line += piece("\"", {"", "'"});
        }
        const int numbers = version_shape ? 3 : 1;
        for (int i = 0; i < numbers; ++i) {
            if (i > 0) {
                line += piece(".", {",", " .", ""});
                if (chance(10)) {
                    add_space(line);  // a number conversion skips white space before the number
                }
            }
            add_number(line);
        }
        // Undamaged lines get a tail too, since text after the last number should not matter. Some
        // tails do change that number: "0" lengthens a digit run, and "x1" after a lone "0" makes
        // the hexadecimal 0x1.
        if (chance(50)) {
            line += pick({"\",", ",", "\"", "}", "x1", "0", ".5", " 7"});
        }
        if (damage(10)) {
            add_junk(line);
        }
        if (damage(20)) {
            // The + 1 allows the position after the last character and keeps the bound above zero
            // when the line is empty.
            line.insert(below(line.size() + 1), 1, '\0');
        }
        if (damage(30)) {
            line.resize(below(line.size() + 1));
        }
        if (chance(60)) {
            line += '\n';
        }
        // The comparison copies the line into a 512-byte buffer, so 511 characters leave room for
        // the terminating NUL.
        if (line.size() > 511) {
            line.resize(511);
        }
        return line;
    }

private:
    bool chance(unsigned percent) { return below(100) < percent; }

    // A damage happens only on the lines chosen to be damaged.
    bool damage(unsigned percent) { return damaged_ && chance(percent); }

    // Both ends of the distribution are inclusive, hence bound - 1. The bound must be at least 1,
    // because 0 would wrap around to the largest size_t.
    std::size_t below(std::size_t bound) { return std::uniform_int_distribution<std::size_t>(0, bound - 1)(random_); }

    // The list must not be empty. The returned view stays valid after the list is gone because the
    // callers pass string literals. Repeating an entry makes it more likely.
    std::string_view pick(std::initializer_list<std::string_view> choices) {
        return choices.begin()[below(choices.size())];
    }

    // The pattern's piece, or on a damaged line sometimes one of the wrong ones.
    std::string_view piece(std::string_view right, std::initializer_list<std::string_view> wrong) {
        return damage(10) ? pick(wrong) : right;
    }

    void add_space(std::string& line) {
        static constexpr std::string_view spaces = "    \t\n\v\f\r";
        // Zero comes up about a third of the time: in 25 of 100 draws directly, and in one of
        // eight of the others. Patterns written with blanks must also match where there are none.
        std::size_t count = chance(25) ? 0 : below(8);
        while (count-- > 0) {
            line += spaces[below(spaces.size())];
        }
    }

    void add_junk(std::string& line) {
        std::size_t count = 1 + below(4);
        while (count-- > 0) {
            // Any byte value can come up, including NUL, which ends the line early for sscanf.
            line += static_cast<char>(below(256));
        }
    }

    // Digits drawn from the given set: mostly short runs, sometimes long enough to overflow,
    // and on damaged lines sometimes none.
    void add_digits(std::string& line, std::string_view digits) {
        // Long runs have 15 to 44 digits. The largest int64_t has 19 decimal digits, so they fall
        // on both sides of the overflow limit.
        std::size_t count = chance(15) ? 15 + below(30) : 1 + below(4);
        if (damage(20)) {
            count = 0;
        }
        while (count-- > 0) {
            line += digits[below(digits.size())];
        }
    }

    void add_number(std::string& line) {
        if (chance(20)) {
            add_space(line);
        }
        if (chance(30)) {
            line += damage(30) ? pick({"+-", "--", "- ", "+\t"}) : pick({"-", "+"});
        }
        // Of the ten equally likely cases, two give prefixed numbers, one a bare prefix, one a
        // leading zero and one a value around the 64-bit limits. The rest are plain decimal,
        // except that case 5 gives junk on damaged lines.
        switch (below(10)) {
            case 0:
            case 1:
                line += pick({"0x", "0X", "0x", "0X", "0", "00x"});
                // The x and g in the set are not hexadecimal digits, so they break off some
                // numbers in the middle.
                add_digits(line, "0123456789abcdefABCDEFxg");
                break;
            case 2:
                line += pick({"0x", "0X", "0x."});  // base prefix with no digit after it
                break;
            case 3:
                line += '0';
                // The digits 8 and 9 are included on purpose: after a leading zero, %li stops at
                // them while %lld reads on.
                add_digits(line, "0123456789");
                break;
            case 4:
                line += pick({"9223372036854775807", "9223372036854775808", "0x7fffffffffffffff", "0x8000000000000000",
                              "01000000000000000000000", "0xFFFFFFFFFFFFFFFF", "18446744073709551616"});
                break;
            case 5:
                if (damaged_) {
                    add_junk(line);
                    break;
                }
                [[fallthrough]];
            default:
                add_digits(line, "0123456789");
                break;
        }
    }

    std::mt19937_64 random_;
    bool damaged_ = false;
};

// Makes a failing line readable in the trace. A backslash is escaped as well, as \x5c, so an
// escape cannot be confused with text from the line. The cast to unsigned char keeps bytes from
// 0x80 up from giving a negative index into hex.
std::string printable(const std::string& line) {
    std::string text;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f && c != '\\') {
            text += c;
        } else {
            static constexpr char hex[] = "0123456789abcdef";
            text += "\\x";
            text += hex[byte >> 4U];
            text += hex[byte & 15U];
        }
    }
    return text;
}

TEST(InfoLineScannerTest, MatchesGlibcScanfOnGeneratedLines) {
    LineGenerator generator(20240611U);
    constexpr int line_count = 100000;
    // One slot for each sscanf result from -1 to 3, indexed by the result plus one.
    int version_counts[5] = {};
    int start_hits = 0;
    for (int i = 0; i < line_count; ++i) {
        const std::string line = generator.next();
        char buffer[512] = {};
        // copy() writes no terminator; the zero-filled buffer supplies it. The scanners receive
        // the whole line, so they must stop at an embedded NUL by themselves.
        line.copy(buffer, line.size());
        SCOPED_TRACE(printable(line));

        long expected[3] = {0, 0, 0};
        const int returned =
            std::sscanf(buffer, "    \"decoder_version\": \"%li.%li.%li", &expected[0], &expected[1], &expected[2]);
        const VersionLineScan scan = scan_version_line(line);
        ASSERT_EQ(scan.converted, returned);
        const std::int64_t values[3] = {scan.major, scan.minor, scan.patch};
        for (int k = 0; k < 3; ++k) {
            // Where sscanf converted nothing, returned is 0 or -1 and all three numbers must be 0.
            ASSERT_EQ(values[k], k < returned ? expected[k] : 0) << "number " << k;
        }
        ++version_counts[returned + 1];

        long long start = 0;
        const int start_returned = std::sscanf(buffer, "    \"start\": %lld", &start);
        const std::optional<std::int64_t> start_scan = scan_start_line(line, "start");
        // sscanf's 0 and -1 both correspond to an empty result.
        ASSERT_EQ(start_scan.has_value(), start_returned == 1);
        if (start_scan) {
            ASSERT_EQ(*start_scan, start);
            ++start_hits;
        }

        long long timestamp = 0;
        const int timestamp_returned = std::sscanf(buffer, "    \"start_timestamp\": %lld", &timestamp);
        const std::optional<std::int64_t> timestamp_scan = scan_start_line(line, "start_timestamp");
        ASSERT_EQ(timestamp_scan.has_value(), timestamp_returned == 1);
        if (timestamp_scan) {
            ASSERT_EQ(*timestamp_scan, timestamp);
            ++start_hits;
        }
    }
    // The generator must reach every outcome often enough for the comparison to mean much.
    for (const int count : version_counts) {
        EXPECT_GT(count, line_count / 100);
    }
    // Hits for both keys are added together, so more than 5000 are needed from the 100000 lines,
    // while each version outcome needs more than 1000.
    EXPECT_GT(start_hits, line_count / 20);
}

#else

TEST(InfoLineScannerTest, MatchesGlibcScanfOnGeneratedLines) {
    GTEST_SKIP() << "the reference scanner is the GNU C library's";
}

#endif

}  // namespace
}  // namespace tabulon
