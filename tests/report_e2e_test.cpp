// -report against the tool's own tables: the page's JSON holds the numbers a small computation
// of its own finds in the CSV tables of the same dataset and selection (counts, first and last
// times, per-minute minimum, median and maximum, events per hour, bands, five-minute points,
// extremes and the ECG strip). Then the page itself: well-formed, nothing fetched, names escaped,
// its size bounded, rendered by a headless Chromium without a console message, and the options
// it refuses.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "support/e2e_fixture.h"
#include "support/json_reader.h"
#include "support/test_files.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace tabulon {
namespace {

using testing::JsonValue;
using testing::parse_json;
using testing::read_file;
using testing::run_program;
using testing::snapshot;
using testing::ToolRun;
using seconds_t = std::chrono::duration<long long>;

// Has to match the page's opening tag byte for byte, attribute order included, or report_json
// finds nothing.
constexpr std::string_view json_open = "<script type=\"application/json\" id=\"tabulon-report\">";

// Takes the text between the opening tag and the next closing script tag. This only works while
// the page escapes such a tag inside the JSON: a dataset name that held one as it stands would cut
// the text short, and the hostile-names case would show it.
std::optional<JsonValue> report_json(const std::string& page) {
    const std::size_t begin = page.find(json_open);
    if (begin == std::string::npos) return std::nullopt;
    const std::size_t end = page.find("</script>", begin);
    return parse_json(std::string_view(page).substr(begin + json_open.size(), end - begin - json_open.size()));
}

// The start in ticks of 1/256 s. It looks for the colon after the key and strtoll skips blanks, so
// the spacing of info.json does not matter; the key itself has to be there.
std::int64_t start_in(const std::string& info) {
    const std::size_t at = info.find("\"start\"");
    return std::strtoll(info.c_str() + info.find(':', at) + 1, nullptr, 10);
}

// A table's data rows: the time and value cells as written and as read back.
struct Rows {
    // The four vectors run in parallel: index k is the same row in each. The texts serve to
    // compare cells digit for digit, the numbers to compute minutes, medians and bands.
    std::vector<std::string> time_text;
    std::vector<std::string> value_text;
    std::vector<double> time;
    std::vector<double> value;
};

Rows rows_of(const fs::path& table) {
    Rows rows;
    const std::string bytes = read_file(table);
    for (std::size_t at = 0; at < bytes.size();) {
        std::size_t end = bytes.find('\n', at);
        // A last line without a line break still counts as a row.
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(at, end - at);
        at = end + 1;
        // Tables may end their lines with CR LF; a CR left on would become part of the value text
        // and spoil the comparisons of text.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == 't') continue;  // the header row
        const std::size_t comma = line.find(',');
        rows.time_text.push_back(line.substr(0, comma));
        // Everything after the first comma is the value, which holds for tables of two columns;
        // the selections used here never ask for a quality column.
        rows.value_text.push_back(line.substr(comma + 1));
        rows.time.push_back(std::strtod(rows.time_text.back().c_str(), nullptr));
        rows.value.push_back(std::strtod(rows.value_text.back().c_str(), nullptr));
    }
    return rows;
}

bool is_event_table(const std::string& name) {
    return std::ranges::any_of(event_channels, [&](const EventChannel& c) { return c.base_name == name; });
}
// Exactly 300 s is meant, which a double holds without rounding, so the plain comparison is
// enough.
bool is_five_minute(const std::string& name) {
    return std::ranges::any_of(
        sampled_channels, [&](const SampledChannel& c) { return c.output_name == name && c.sample_period == 300; });
}

// "YYYY-MM-DDTHH:MM:SS" of the whole second that holds `seconds` since 1970.
std::string utc_text(double seconds) {
    using namespace std::chrono;
    // Rounds down and not toward zero, so a fraction never moves the text to a later second:
    // 1472656250.5 gives 2016-08-31T15:10:50.
    const sys_seconds whole{seconds_t{static_cast<long long>(std::floor(seconds))}};
    const sys_days day = floor<days>(whole);
    const year_month_day date{day};
    const hh_mm_ss clock{whole - day};
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02lld:%02lld:%02lld", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                  static_cast<long long>(clock.hours().count()), static_cast<long long>(clock.minutes().count()),
                  static_cast<long long>(clock.seconds().count()));
    return text;
}

// The report of `dataset` with `options` against the tables of a conversion with the same
// selection: every number the JSON holds, found again in the tables.
void expect_report_matches_tables(const fs::path& dataset, const std::vector<std::string>& selection,
                                  const TempDir& work, const std::string& label) {
    // Puts the case's label into every failure below. A failed ASSERT leaves only this function,
    // so the caller goes on with its next case.
    SCOPED_TRACE(label);
    const auto inputs = snapshot(dataset);
    // The page and the tables go to two directories under `work`, so that the dataset can be
    // compared with its snapshot after both runs and each output can be counted alone.
    std::vector<std::string> report_arguments{dataset.string(), "-report", "-output", (work.path() / "page").string()};
    report_arguments.insert(report_arguments.end(), selection.begin(), selection.end());
    const ToolRun reported = testing::run_tabulon(report_arguments);
    EXPECT_EQ(reported.output, "1 file converted\n");
    EXPECT_EQ(reported.exit_status, 0);
    EXPECT_EQ(snapshot(work.path() / "page").size(), 1U) << "report.html and nothing else";
    std::vector<std::string> table_arguments{dataset.string(), "-output", (work.path() / "tables").string()};
    // The same selection as for the report; with another one the tables would be no reference for
    // the page's numbers.
    table_arguments.insert(table_arguments.end(), selection.begin(), selection.end());
    ASSERT_EQ(testing::run_tabulon(table_arguments).exit_status, 0);
    EXPECT_EQ(snapshot(dataset), inputs) << "the raw inputs are left as they were";

    const std::string page = read_file(work.path() / "page" / "report.html");
    const std::optional<JsonValue> json = report_json(page);
    ASSERT_TRUE(json.has_value());
    // Ticks to seconds. Dividing by 256 is exact for a double at this size, so the minute, hour
    // and day borders computed from it are not shifted by rounding.
    const double start = static_cast<double>(start_in(read_file(dataset / "info.json"))) / 256;

    // The merged tables, by name.
    std::map<std::string, Rows> tables;
    // Takes only the files at the top, which are the merged tables; the tables of each recording
    // lie in subdirectories and are read further down.
    for (const auto& entry : fs::directory_iterator(work.path() / "tables"))
        if (entry.is_regular_file() && entry.path().extension() == ".csv")
            tables[entry.path().stem().string()] = rows_of(entry.path());

    // The fields, exactly.
    using Keys = std::vector<std::string>;
    // The order is compared along with the names, so a field that is added, dropped or moved fails
    // here.
    EXPECT_EQ(json->member_order,
              (Keys{"dataset", "channels", "minutes", "hours", "bands", "five_minute", "extremes"}));
    EXPECT_EQ((*json)["dataset"].member_order, (Keys{"path", "start", "end", "duration_s", "info", "recordings"}));
    for (const JsonValue& recording : (*json)["dataset"]["recordings"].items)
        EXPECT_EQ(recording.member_order, (Keys{"name", "start", "end", "duration_s", "gap_before_s"}));
    // An event channel has no rate, so rate_hz is expected for sampled channels only.
    const Keys sampled_keys{"name", "kind", "rate_hz", "count", "first_s", "last_s"};
    const Keys event_keys{"name", "kind", "count", "first_s", "last_s"};
    for (const JsonValue& channel : (*json)["channels"].items)
        EXPECT_EQ(channel.member_order, channel["kind"].text == "sampled" ? sampled_keys : event_keys);
    EXPECT_EQ((*json)["extremes"].member_order, (Keys{"highest", "lowest", "ecg_strip"}));
    if ((*json)["extremes"]["ecg_strip"].type == JsonValue::Type::object) {
        EXPECT_EQ((*json)["extremes"]["ecg_strip"].member_order, (Keys{"channel", "start_s", "values"}));
    }

    // channels: each table with rows, its count and its first and last time cells.
    std::set<std::string> listed;
    // Goes from the JSON to the tables: each listed channel needs a table with rows. The loop
    // after it goes the other way, so together they show that both hold the same names.
    for (const JsonValue& channel : (*json)["channels"].items) {
        const std::string name = channel["name"].text;
        listed.insert(name);
        ASSERT_TRUE(tables.contains(name)) << name;
        const Rows& rows = tables[name];
        EXPECT_EQ(channel["kind"].text, is_event_table(name) ? "event" : "sampled") << name;
        EXPECT_EQ(channel["count"].number, static_cast<double>(rows.time.size())) << name;
        ASSERT_FALSE(rows.time.empty()) << name;
        // Compares the digits as written, not the parsed number, so trailing zeros and the count
        // of decimals have to agree with the table.
        EXPECT_EQ(channel["first_s"].text, rows.time_text.front()) << name;
        EXPECT_EQ(channel["last_s"].text, rows.time_text.back()) << name;
    }
    for (const auto& [name, rows] : tables)
        if (!rows.time.empty()) {
            EXPECT_TRUE(listed.contains(name)) << name << " is missing from channels";
        }

    // dataset: the end is the latest row of any table.
    double end = std::nan("");
    // NaN stands for "no row yet". All rows are looked at and not just the last, because
    // recordings that overlap leave a merged table out of time order.
    for (const auto& [name, rows] : tables)
        for (const double time : rows.time) end = std::isnan(end) ? time : std::max(end, time);
    const JsonValue& about = (*json)["dataset"];
    EXPECT_EQ(about["path"].text, dataset.string());
    EXPECT_EQ(about["start"].text, utc_text(start) + "Z");
    if (std::isnan(end)) {
        // Without a single row there is no end to give, and the report says null.
        EXPECT_EQ(about["end"].type, JsonValue::Type::null);
    } else {
        // Merged times count from the dataset's start, so the latest time is also the duration.
        EXPECT_EQ(about["duration_s"].number, end);
        // The first 19 characters reach to the whole second; a fraction after them is not
        // compared.
        EXPECT_EQ(about["end"].text.substr(0, 19), utc_text(start + end));
    }

    // recordings: a recording's end is the latest row of its own tables, on the merged time line.
    std::vector<std::pair<double, std::string>> recordings;
    // A recording is a subdirectory with an info.json of its own. Its offset is the distance in
    // seconds from the dataset's start to its own start.
    for (const auto& entry : fs::directory_iterator(dataset))
        if (entry.is_directory() && fs::exists(entry.path() / "info.json"))
            recordings.emplace_back(static_cast<double>(start_in(read_file(entry.path() / "info.json"))) / 256 - start,
                                    entry.path().filename().string());
    // The directory is listed in no defined order, while the report has the recordings by start. A
    // dataset without recordings gives an empty list on both sides.
    std::ranges::stable_sort(recordings, {}, &std::pair<double, std::string>::first);
    ASSERT_EQ(about["recordings"].items.size(), recordings.size());
    double previous_end = 0;
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        const JsonValue& recording = about["recordings"][i];
        const auto& [offset, name] = recordings[i];
        EXPECT_EQ(recording["name"].text, name);
        EXPECT_EQ(recording["start"].text.substr(0, 19), utc_text(start + offset));
        double own_end = std::nan("");
        // These times count from the recording's own start, so their maximum is its duration; the
        // offset is added only for the end on the merged time line.
        for (const auto& entry : fs::directory_iterator(work.path() / "tables" / name)) {
            const Rows rows = rows_of(entry.path());
            for (const double time : rows.time) own_end = std::isnan(own_end) ? time : std::max(own_end, time);
        }
        if (std::isnan(own_end)) {
            EXPECT_EQ(recording["duration_s"].type, JsonValue::Type::null);
        } else {
            // The report may reach this value by adding and subtracting offsets, which can change
            // the last bits of a double, hence the small tolerance.
            EXPECT_NEAR(recording["duration_s"].number, own_end, 1e-6) << name;
            if (i == 0) {
                EXPECT_EQ(recording["gap_before_s"].type, JsonValue::Type::null);
            } else {
                // The gap turns negative when recordings overlap: a start at 250.5 s after an end
                // at 400 s gives -149.5.
                EXPECT_NEAR(recording["gap_before_s"].number, offset - previous_end, 1e-6) << name;
            }
            // Stays as it was for a recording without rows, so the next gap is measured from the
            // last recording that had some.
            previous_end = offset + own_end;
        }
    }

    // minutes: the rows of each UTC minute, their minimum, median and maximum.
    const JsonValue& minutes = (*json)["minutes"];
    std::optional<std::pair<double, double>> highest;  // minute, median
    std::optional<std::pair<double, double>> lowest;
    for (const std::string name : {"heart_rate", "breathing_rate", "activity", "SPO2", "temperature_celcius"}) {
        if (!tables.contains(name) || tables[name].time.empty()) {
            // A channel without rows has to be missing altogether; an empty list would fail.
            EXPECT_FALSE(minutes.members.contains(name)) << name;
            continue;
        }
        const Rows& rows = tables[name];
        std::map<double, std::vector<std::size_t>> by_minute;
        // Minutes are those of the UTC clock, not of the recording. With a start of 1472656250 the
        // rows before 10 s belong to minute 24544270, and the row at 10 s opens minute 24544271.
        for (std::size_t k = 0; k < rows.time.size(); ++k)
            by_minute[std::floor((start + rows.time[k]) / 60)].push_back(k);
        ASSERT_TRUE(minutes.members.contains(name)) << name;
        const JsonValue& list = minutes[name];
        // The map holds no minute without rows, so the report may not list empty ones either, and
        // its entries have to ascend like the map's keys.
        ASSERT_EQ(list.items.size(), by_minute.size()) << name;
        std::size_t i = 0;
        for (const auto& [minute, members] : by_minute) {
            std::vector<double> values;
            for (const std::size_t k : members) values.push_back(rows.value[k]);
            std::ranges::sort(values);
            const std::size_t n = values.size();
            // With an even count the two middle values are averaged: 60, 61, 62, 65 gives (61 +
            // 62) / 2 = 61.5.
            const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
            // An entry is an array in fixed order: minute, minimum, median, maximum, number of
            // rows.
            const JsonValue& entry = list[i++];
            EXPECT_EQ(entry[0].number, minute) << name;
            EXPECT_EQ(entry[1].number, values.front()) << name;
            EXPECT_EQ(entry[2].number, median) << name << " minute " << minute;
            EXPECT_EQ(entry[3].number, values.back()) << name;
            EXPECT_EQ(entry[4].number, static_cast<double>(n)) << name;
            if (std::string(name) == "heart_rate") {
                // The strict comparison keeps the earliest minute when several share the same
                // median, since the map is walked in ascending order. The lowest follows the same
                // rule.
                if (!highest || median > highest->second) highest = std::pair{minute, median};
                if (!lowest || median < lowest->second) lowest = std::pair{minute, median};
            }
        }
    }

    // hours: the events of each UTC hour; bands: each value held until the next event.
    const JsonValue& hours = (*json)["hours"];
    const JsonValue& bands = (*json)["bands"];
    // Collects the start of every band across the channels; the count of day sections needs them
    // after this loop.
    std::vector<double> band_starts;
    for (const auto& [table_name, table_rows] : tables) {
        const std::string& name = table_name;
        const Rows& rows = table_rows;  // a variable of its own, which a lambda can capture
        if (!is_event_table(name)) continue;
        std::map<double, double> counts;
        // Hours since 1970, like the minutes, so the first and last hour of a recording are
        // usually partial ones. An hour without events gets no entry.
        for (const double time : rows.time) ++counts[std::floor((start + time) / 3600)];
        if (rows.time.empty()) continue;
        ASSERT_TRUE(hours.members.contains(name)) << name;
        ASSERT_EQ(hours[name].items.size(), counts.size()) << name;
        std::size_t i = 0;
        for (const auto& [hour, count] : counts) {
            EXPECT_EQ(hours[name][i][0].number, hour) << name;
            EXPECT_EQ(hours[name][i][1].number, count) << name;
            ++i;
        }
        // Only these three channels have values that last until the next event; the others are
        // counted per hour and nothing more.
        if (name != "device_position" && name != "sleep_position" && name != "sleep_phase") continue;
        std::vector<std::size_t> order(rows.time.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        // Sorts row numbers, not rows, so the cells can still be looked up by index. Stable, so
        // events at the same time keep the order of the table, and with it the value that holds
        // last.
        std::ranges::stable_sort(order, [&](std::size_t a, std::size_t b) { return rows.time[a] < rows.time[b]; });
        std::vector<std::size_t> changes;
        // An event that repeats the value in force starts no new band. The values 1, 1, 2, 2, 1
        // leave the rows 0, 2 and 4, which makes three bands.
        for (const std::size_t k : order)
            if (changes.empty() || rows.value[changes.back()] != rows.value[k]) changes.push_back(k);
        ASSERT_TRUE(bands.members.contains(name)) << name;
        ASSERT_EQ(bands[name].items.size(), changes.size()) << name;
        for (std::size_t b = 0; b < changes.size(); ++b) {
            const JsonValue& band = bands[name][b];
            EXPECT_EQ(band[0].text, rows.time_text[changes[b]]) << name;
            band_starts.push_back(rows.time[changes[b]]);
            // A band ends where the next one starts, given by the same time cell. The last has no
            // successor and runs to the end of the dataset, which is a computed number and so
            // compared as one.
            if (b + 1 < changes.size()) {
                EXPECT_EQ(band[1].text, rows.time_text[changes[b + 1]]) << name;
            } else {
                EXPECT_EQ(band[1].number, end) << name;
            }
            EXPECT_EQ(band[2].number, rows.value[changes[b]]) << name;
        }
    }

    // five_minute: the rows as the tables hold them.
    for (const auto& [name, rows] : tables) {
        if (!is_five_minute(name) || rows.time.empty()) continue;
        const JsonValue& points = (*json)["five_minute"][name];
        // One point for each row in the table's own order, with nothing left out or averaged.
        ASSERT_EQ(points.items.size(), rows.time.size()) << name;
        for (std::size_t k = 0; k < rows.time.size(); ++k) {
            EXPECT_EQ(points[k][0].text, rows.time_text[k]) << name;
            EXPECT_EQ(points[k][1].text, rows.value_text[k]) << name;
        }
    }

    // A section per UTC day that holds anything its panels show.
    std::set<double> shown_days;
    // A band counts for the day it starts on; a day that it merely runs through adds no section by
    // itself.
    for (const double time : band_starts) shown_days.insert(std::floor((start + time) / 86400));
    // The channels drawn in the day panels. The electrocardiogram is not among them, so a day with
    // nothing but ECG rows is expected to have no section.
    for (const std::string name : {"heart_rate", "breathing_rate", "activity", "SPO2", "temperature_celcius", "step",
                                   "QRS", "SDNN", "ANN", "HRV_LF", "HRV_HF"}) {
        if (!tables.contains(name)) continue;
        for (const double time : tables[name].time) shown_days.insert(std::floor((start + time) / 86400));
    }
    std::size_t sections = 0;
    // Counts the opening tags by searching on from one character after the last hit.
    for (std::size_t at = page.find("<section class=\"day\">"); at != std::string::npos;
         at = page.find("<section class=\"day\">", at + 1))
        ++sections;
    EXPECT_EQ(sections, shown_days.size());

    // At most 2,000,000 bytes a day of recording.
    const double days = std::max(1.0, std::ceil((std::isnan(end) ? 0 : end) / 86400));
    EXPECT_LE(static_cast<double>(page.size()), 2000000 * days);

    // extremes, and 10 s of the first ECG from its first row in the minute of the highest median.
    const JsonValue& extremes = (*json)["extremes"];
    // Both extremes are set from the same minutes, so when there is a highest there is also a
    // lowest.
    if (highest) {
        EXPECT_EQ(extremes["highest"][0].number, highest->first);
        EXPECT_EQ(extremes["highest"][1].number, highest->second);
        EXPECT_EQ(extremes["lowest"][0].number, lowest->first);
        EXPECT_EQ(extremes["lowest"][1].number, lowest->second);
    } else {
        EXPECT_EQ(extremes["highest"].type, JsonValue::Type::null);
    }
    std::optional<std::string> ecg;
    // The first channel in this order that has rows is the one shown; a table with only a header
    // does not count.
    for (const std::string name : {"ECG_I", "ECG_II", "ECG_III"})
        if (!ecg && tables.contains(name) && !tables[name].time.empty()) ecg = name;
    if (!ecg) {
        EXPECT_EQ(extremes["ecg_strip"].type, JsonValue::Type::null);
        return;
    }
    const Rows& strip_rows = tables[*ecg];
    // Brings the minute back to the tables' time line: minute 24544271 with a start of 1472656250
    // begins at 10 s. Without heart rate any row qualifies, so the strip begins at the earliest
    // one.
    const double from = highest ? highest->first * 60 - start : -HUGE_VAL;
    std::optional<std::size_t> first;
    // Looks for the smallest time at or after `from` and not for the first such row, since the
    // rows of overlapping recordings are not in time order.
    for (std::size_t k = 0; k < strip_rows.time.size(); ++k)
        if (strip_rows.time[k] >= from && (!first || strip_rows.time[k] < strip_rows.time[*first])) first = k;
    ASSERT_TRUE(first.has_value());
    std::vector<std::string> values;
    // Runs on through the table from that row and stops at the first row 10 s or more after it;
    // the row at exactly 10 s is left out.
    for (std::size_t k = *first; k < strip_rows.time.size() && strip_rows.time[k] < strip_rows.time[*first] + 10; ++k)
        values.push_back(strip_rows.value_text[k]);
    const JsonValue& strip = extremes["ecg_strip"];
    EXPECT_EQ(strip["channel"].text, *ecg);
    EXPECT_EQ(strip["start_s"].text, strip_rows.time_text[*first]);
    ASSERT_EQ(strip["values"].items.size(), values.size());
    for (std::size_t k = 0; k < values.size(); ++k) EXPECT_EQ(strip["values"][k].text, values[k]) << k;
}

// Uses EXPECT and not ASSERT because the function returns a value, and GoogleTest's ASSERT macros
// only work in functions that return void.
fs::path synthesize(const TempDir& dir, const std::vector<std::string>& options) {
    const fs::path dataset = dir.path() / "data";
    std::vector<std::string> arguments{"--out", dataset.string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    EXPECT_EQ(run_program(TABULON_SYNTH_BINARY, arguments).exit_status, 0);
    return dataset;
}

// Every table but the fast channels other than ECG_I, whose rows the report only counts as it
// counts ECG_I's.
std::string slow_tables_and_ecg_i() {
    // The set removes duplicates and sorts the names, which gives one comma-separated list for
    // -channels. Sampled channels with a period of 1 s or more are slow enough to compare row by
    // row.
    std::set<std::string> names{"ECG_I"};
    for (const SampledChannel& channel : sampled_channels)
        if (channel.sample_period >= 1) names.insert(std::string(channel.output_name));
    for (const EventChannel& channel : event_channels) names.insert(std::string(channel.base_name));
    std::string list;
    for (const std::string& name : names) list += (list.empty() ? "" : ",") + name;
    return list;
}

TEST(ReportE2E, JsonHoldsWhatTheTablesHoldOnTheSample) {
    struct Case {
        const char* label;
        std::vector<std::string> selection;
    };
    // The cases cover no selection, a window in seconds from the start together with named
    // channels, and a window in UTC. Both programs get the same words, so the test need not know
    // which rows they select.
    const std::vector<Case> cases = {
        {"whole sample", {}},
        {"selection", {"-channels", "heart_rate,QRS,ECG_II,device_position,SDNN", "-from", "30.5", "-to", "200"}},
        {"UTC window", {"-from", "2016-08-31T15:11:20Z", "-to", "2016-08-31T15:14:10.5Z"}},
    };
    for (const Case& c : cases) {
        TempDir work;
        // Works on a copy, so that nothing is ever written into the source tree; recursive,
        // because the recordings are subdirectories.
        fs::copy(fs::path(TABULON_SOURCE_DIR) / "samples" / "demo", work.path() / "demo", fs::copy_options::recursive);
        expect_report_matches_tables(work.path() / "demo", c.selection, work, c.label);
    }
}

// One day and three days of recordings of 10 minutes with gaps of hours, fractions of a second
// in the gaps, so that the minutes, hours and days of the merged time line do not line up with
// the recordings'.
TEST(ReportE2E, JsonHoldsWhatTheTablesHoldOverDaysWithGaps) {
    struct Case {
        const char* label;
        std::vector<std::string> synth;
        std::optional<std::int64_t> second_start_ticks;  // record_2 moved to this start
    };
    const std::vector<Case> cases = {
        {"one day", {"--duration", "600", "--recordings", "3", "--gap", "30000.5", "--seed", "7"}, {}},
        {"three days",
         {"--duration", "600", "--recordings", "4", "--gap", "80000.25", "--seed", "8", "--event-tables"},
         {}},
        // The channel files in the dataset directory itself: its event tables are no table's input.
        {"no recordings", {"--duration", "700", "--recordings", "0", "--seed", "9", "--event-tables"}, {}},
        // The second recording starts 250.5 s into the first: their minutes hold rows of both.
        {"overlapping recordings",
         {"--duration", "400", "--recordings", "2", "--seed", "10"},
         377000000000 + 250 * 256 + 128},
    };
    for (const Case& c : cases) {
        TempDir work;
        const fs::path dataset = synthesize(work, c.synth);
        // Only the overlap case sets this. A recording's place on the merged time line comes from
        // its info.json, so moving the start there is enough and the channel files stay as they
        // are.
        if (c.second_start_ticks) {
            const fs::path info = dataset / "record_2" / "info.json";
            std::string text = read_file(info);
            // Replaces what stands between the colon after the key and the next comma, which
            // requires that another member follows the start.
            const std::size_t at = text.find(':', text.find("\"start\"")) + 1;
            text.replace(at, text.find(',', at) - at, " " + std::to_string(*c.second_start_ticks));
            testing::write_file(info, text);
        }
        expect_report_matches_tables(dataset, {"-channels", slow_tables_and_ecg_i()}, work, c.label);
    }
}

// Each option is tried before and after -report. The message has to name -report first both times,
// so it may not depend on the order of the arguments.
TEST(ReportE2E, RefusesEveryOtherOptionWithTheConflictMessage) {
    DatasetDir data;
    add_two_recordings(data);
    // The first word is the option that the message names; a further one, such as gz, is its
    // argument and must not appear there.
    const std::vector<std::vector<std::string>> others = {{"-addquality"}, {"-group"}, {"-epoch"}, {"-noheader"},
                                                          {"-edf"},        {"-info"},  {"-json"},  {"-compress", "gz"},
                                                          {"-merged"}};
    for (const std::vector<std::string>& other : others) {
        const std::string& option = other.front();
        for (const bool report_first : {true, false}) {
            std::vector<std::string> arguments{data.str()};
            if (!report_first) arguments.insert(arguments.end(), other.begin(), other.end());
            arguments.push_back("-report");
            if (report_first) arguments.insert(arguments.end(), other.begin(), other.end());
            const DatasetDir::Outcome outcome = data.run(arguments);
            EXPECT_EQ(outcome.output, "Cannot have simultanously options -report and " + option + ". Aborted\n");
            EXPECT_EQ(outcome.exit_status, 1);
            // The refusal has to come before any output, so no table may be left behind.
            EXPECT_TRUE(outcome.tables.empty()) << option;
        }
    }
}

// However many events a day holds, the page stays under 2,000,000 bytes a day: events are
// counted per hour, and a channel that changes more than 2,000 times a day is shown without its
// bands.
TEST(ReportE2E, ManyEventsKeepThePageSmall) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> beats;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> positions;
    // 64 ticks are 0.25 s, so the 200,000 beats span just under 50,000 s. That is less than a day,
    // and the limit for a single day applies.
    for (std::uint64_t k = 0; k < 200000; ++k) beats.emplace_back(k * 64, 1);  // four a second
    // The value alternates between 0 and 1 every second, so each of the 5,000 events is a change,
    // well over the 2,000 a day that are still shown as bands.
    for (std::uint64_t k = 0; k < 5000; ++k) positions.emplace_back(k * 256, k % 2);
    DatasetDir data;
    data.input("info.json", info_json(dataset_start));
    data.input("record_1/info.json", info_json(dataset_start));
    data.input("record_1/QRS.hxd", hxd_bytes(beats));
    data.input("record_1/device_position.hxd", hxd_bytes(positions));
    // Changes once, after 25600 / 256 = 100 s. Its two bands show that leaving out one crowded
    // channel does not take the others with it.
    data.input("record_1/sleep_phase.hxd", hxd_bytes({{0, 1}, {25600, 2}}));
    const DatasetDir::Outcome outcome = data.run({data.str(), "-report"});
    EXPECT_EQ(outcome.output, "1 file converted\n");
    const std::string& page = outcome.tables.at("report.html");
    EXPECT_LE(page.size(), 2000000U);
    const std::optional<JsonValue> json = report_json(page);
    ASSERT_TRUE(json.has_value());
    EXPECT_FALSE((*json)["bands"].members.contains("device_position"));
    EXPECT_EQ((*json)["bands"]["sleep_phase"].items.size(), 2U);
    // Leaving out detail must not lose events: the hours together still have to hold all 200,000.
    double beats_counted = 0;
    for (const JsonValue& hour : (*json)["hours"]["QRS"].items) beats_counted += hour[1].number;
    EXPECT_EQ(beats_counted, 200000);
    EXPECT_NE(page.find("device_position: too many changes to show as bands."), std::string::npos);
}

// A dataset the conversion refuses is refused by -report with the same message and status.
TEST(ReportE2E, RefusesWhatTheConversionRefuses) {
    struct Case {
        const char* label;
        std::string info;
    };
    // The third text has a decoder version but no start, so it can only be refused for the missing
    // start.
    const std::vector<Case> cases = {
        {"newer decoder", info_json(dataset_start, testing::newer_minor_version)},
        {"start out of range", info_json(1000)},
        {"no start", "{\n    \"decoder_version\": \"" + tool_version + "\"\n}\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        DatasetDir data;
        data.input("info.json", c.info);
        data.input("record_1/info.json", info_json(dataset_start));
        data.input("record_1/heart_rate.wav", wav_bytes({70}));
        // The plain conversion goes first and its output is the expected text, so the messages
        // need not be repeated here and the two cannot drift apart unnoticed.
        const DatasetDir::Outcome converted = data.run({data.str()});
        const DatasetDir::Outcome reported = data.run({data.str(), "-report"});
        EXPECT_EQ(reported.output, converted.output);
        EXPECT_EQ(reported.exit_status, 1);
        EXPECT_FALSE(reported.tables.contains("report.html"));
    }
}

#ifndef _WIN32
// The page's own failures name the page and the system's cause (the POSIX words for it).
TEST(ReportE2E, APageThatCannotBeWrittenNamesTheCause) {
    DatasetDir data;
    data.input("info.json", info_json(dataset_start));
    data.input("record_1/info.json", info_json(dataset_start));
    data.input("record_1/heart_rate.wav", wav_bytes({70}));
    // A directory in the place of the page makes creating it fail with EISDIR. Unlike a directory
    // without write permission, this also works when the tests run as root.
    fs::create_directories(data.path() / "report.html");
    const DatasetDir::Outcome run = data.run({data.str(), "-report"});
    EXPECT_EQ(run.output, data.str() + "/report.html cannot be created: " + std::strerror(EISDIR) +
                              ". Aborted\n0 file converted\n");
    EXPECT_EQ(run.exit_status, 1);
    // The failed attempt may not clear away what stood at that path.
    EXPECT_TRUE(fs::is_directory(data.path() / "report.html"));
}
#endif

#ifndef _WIN32
// What a shell command prints, with its status; the tests that need xmllint or Chromium skip
// without them.
struct Shell {
    // The value as std::system returns it, which on POSIX is a wait status and not the exit code:
    // a command that exits with 1 gives 256 on Linux. Compare it with 0 only.
    int status;
    std::string output;
};
Shell shell(const std::string& command, const fs::path& log) {
    // Both output streams go to the log, which is read back afterwards. The log's path stands in
    // single quotes and so may not contain one.
    const int status = std::system((command + " >'" + log.string() + "' 2>&1").c_str());
    return {status, fs::exists(log) ? read_file(log) : std::string()};
}
bool has_program(const std::string& name) {
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

// The page as XML (well-formed XHTML), and as a browser shows it: Chromium renders it at 1,600
// pixels without one console message.
void expect_page_renders(const fs::path& page, const TempDir& work) {
    // With --noout xmllint only parses the page and prints nothing but errors, which then serve as
    // the failure message.
    const Shell xml = shell("xmllint --noout '" + page.string() + "'", work.path() / "xmllint.log");
    EXPECT_EQ(xml.status, 0) << xml.output;
    // A profile of its own under the temporary directory keeps the run apart from any Chromium
    // already in use and goes away with the test.
    const fs::path profile = work.path() / "chromium-profile";
    fs::create_directories(profile);
    std::string command =
        "chromium --headless --disable-gpu --disable-quic --no-first-run "
        "--disable-background-networking --disable-component-update --disable-sync "
        "--enable-logging=stderr --log-level=0 --user-data-dir='" +
        profile.string() + "' ";
#ifndef _WIN32
    // Chromium refuses to start as root while its sandbox is on, which is how tests often run in a
    // container.
    if (geteuid() == 0) command += "--no-sandbox ";
#endif
    // The timeout turns a browser that hangs into a status other than 0. Logging to stderr puts
    // the page's console messages into the log, where the search for CONSOLE finds them.
    const Shell shown = shell("timeout 120 " + command + "--window-size=1600,1200 --screenshot='" +
                                  (work.path() / "shot.png").string() + "' 'file://" + page.string() + "'",
                              work.path() / "chromium.log");
    EXPECT_EQ(shown.status, 0) << shown.output;
    EXPECT_TRUE(fs::exists(work.path() / "shot.png")) << shown.output;
    EXPECT_EQ(shown.output.find("CONSOLE"), std::string::npos) << shown.output;
    // Printed, its pages are A4 landscape: 842 x 595 points.
    const fs::path pdf = work.path() / "page.pdf";
    const Shell printed = shell("timeout 120 " + command + "--no-pdf-header-footer --print-to-pdf='" + pdf.string() +
                                    "' 'file://" + page.string() + "'",
                                work.path() / "print.log");
    EXPECT_EQ(printed.status, 0) << printed.output;
    // The long side of A4 is 297 mm, or 841.89 points, and as the width it means landscape. Only
    // the beginning of the number is compared, so the further decimals may vary.
    EXPECT_NE(read_file(pdf).find("/MediaBox [0 0 841.9"), std::string::npos) << printed.output;
}

#endif

// Names, paths and info.json texts that are markup show as text; an empty dataset, one of events
// only and the sample each give a page that XML tools read and Chromium renders and prints;
// none fetches anything.
TEST(ReportE2E, HostileNamesEmptyDatasetsAndEventsOnlyGiveAWellFormedPage) {
#ifdef _WIN32
    GTEST_SKIP() << "xmllint and Chromium are run on Linux";
#else
    if (!has_program("xmllint") || !has_program("chromium")) GTEST_SKIP() << "needs xmllint and chromium";
    // Holds the characters that matter to markup, JSON and the shell. As a path, its slash splits
    // it in two, so the dataset is a directory named "script>" inside another one.
    const std::string hostile = "<script>alert(\"x\")&'</script>";
    struct Case {
        const char* label;
        std::string dataset_name;
        std::vector<std::pair<std::string, std::string>> files;
        // The number of channels the report should list; without a value, as for the sample, the
        // count is not checked.
        std::optional<std::size_t> channels;
    };
    // The sample: every kind of chart, the ECG strip, the hover script with minutes to show.
    std::vector<std::pair<std::string, std::string>> sample;
    for (const auto& [path, bytes] : snapshot(fs::path(TABULON_SOURCE_DIR) / "samples" / "demo"))
        sample.emplace_back(path, bytes);
    // The note carries a closing script tag, an entity that must stay as typed and a JSON escape
    // for '<'. The nested object is a member the report is expected to leave out, and the number
    // is written with an exponent.
    const std::string info = "{\n    \"decoder_version\": \"" + tool_version +
                             "\",\n    \"start\": 377000000000,\n    \"note\": \"" +
                             "</script><b>bold</b>&amp;\\u003c\",\n    \"nested\": {\"a\": 1},\n    \"n\": -1.5e3\n}\n";
    const std::vector<Case> cases = {
        {"hostile names",
         hostile,
         {{"info.json", info},
          {"record_<i>/info.json", info_json(377000000000)},
          {"record_<i>/heart_rate.wav", wav_bytes({60, 61, 62})},
          {"record_<i>/QRS.hxd", hxd_bytes({{256, 1}, {512, 2}})}},
         2},
        {"empty", "empty", {{"info.json", info_json(377000000000)}}, 0},
        {"sample", "demo", sample, std::nullopt},
        {"events only",
         "events",
         {{"info.json", info_json(377000000000)},
          {"record_1/info.json", info_json(377000000000)},
          {"record_1/device_position.hxd", hxd_bytes({{0, 1}, {25600, 2}})},
          {"record_1/step.hxd", hxd_bytes({{256, 1}, {512, 1}})}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        TempDir work;
        const fs::path dataset = work.path() / c.dataset_name;
        for (const auto& [path, bytes] : c.files) testing::write_file(dataset / path, bytes);
        const auto inputs = snapshot(dataset);
        const ToolRun run = testing::run_tabulon({dataset.string(), "-report"});
        EXPECT_EQ(run.output, "1 file converted\n");
        EXPECT_EQ(run.exit_status, 0);
        auto written = snapshot(dataset);
        // erase returns how many entries it removed, so this checks that the page was written and
        // takes it out before the comparison with the inputs.
        EXPECT_EQ(written.erase("report.html"), 1U);
        EXPECT_EQ(written, inputs) << "in place, report.html and nothing else";
        const std::string page = read_file(dataset / "report.html");
        const std::optional<JsonValue> json = report_json(page);
        ASSERT_TRUE(json.has_value());
        // The path has to survive escaping and parsing unchanged; with the hostile name this
        // covers quotes, ampersand and tags at once.
        EXPECT_EQ((*json)["dataset"]["path"].text, dataset.string());
        if (c.channels) {
            EXPECT_EQ((*json)["channels"].items.size(), *c.channels);
        }
        // Two script elements, the JSON and the hover script; no markup of the names; no address but
        // the namespaces.
        std::size_t scripts = 0;
        // The search leaves the tag open at its end, so it also finds script elements with
        // attributes. One that came out of a name or a note would raise the count above 2.
        for (std::size_t at = page.find("<script"); at != std::string::npos; at = page.find("<script", at + 1))
            ++scripts;
        EXPECT_EQ(scripts, 2U) << "the JSON and the hover script, none from a name";
        EXPECT_EQ(page.find("<b>bold"), std::string::npos);
        EXPECT_EQ(page.find("<i>"), std::string::npos);
        // Each of these is a way for a page to load something. Plain "http:" is not in the list,
        // because the XML namespaces are written with it.
        for (const std::string_view fetch : {"src=", "href=", "url(", "@import", "https:"})
            EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
        // Shown from a path the shell takes as it is.
        fs::copy_file(dataset / "report.html", work.path() / "page.html");
        expect_page_renders(work.path() / "page.html", work);
        // The label is a C string; turning one side into std::string compares the text and not the
        // pointers.
        if (c.label == std::string("hostile names")) {
            // The parsed note shows both steps undone: the JSON escape has become '<', while the
            // entity is still five characters of plain text.
            EXPECT_EQ((*json)["dataset"]["info"]["note"].text, "</script><b>bold</b>&amp;<");
            EXPECT_EQ((*json)["dataset"]["info"]["n"].number, -1500);
            EXPECT_FALSE((*json)["dataset"]["info"].members.contains("nested"));
            EXPECT_EQ((*json)["dataset"]["recordings"][0]["name"].text, "record_<i>");
        }
        if (c.label == std::string("events only")) {
            // Minutes are made from sampled channels, and this dataset has none, so the object is
            // there but empty.
            EXPECT_TRUE((*json)["minutes"].members.empty());
            EXPECT_EQ((*json)["extremes"]["ecg_strip"].type, JsonValue::Type::null);
            const JsonValue& bands = (*json)["bands"]["device_position"];
            ASSERT_EQ(bands.items.size(), 2U);
            // The event at 25600 ticks is at 25600 / 256 = 100 s, later than the last step at 2 s.
            // It starts the second band and ends the dataset too, which makes a band of no length
            // that must still be listed.
            EXPECT_EQ(bands[1][0].text, "100.00000000");
            EXPECT_EQ(bands[1][1].text, "100.00000000");  // the dataset ends with its last event
        }
    }
#endif
}

}  // namespace
}  // namespace tabulon
