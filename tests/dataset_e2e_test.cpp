// End-to-end runs of the dataset conversion: the decoder-version gate, the dataset start, the
// discovery and ordering of recording directories, and the merged and in-place passes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/system.h"
#include "support/e2e_fixture.h"
#include "support/standard_error.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

// Multiplying whole seconds by this keeps shifted starts on full seconds, so expected times end in
// ".00000000"; a single tick would show as 0.00390625.
constexpr std::int64_t ticks_per_second = 256;

// Header rows end in a comma before the line break while data rows do not; the tables are compared
// as whole text, so the comma has to stay.
const std::string hr_header = "time [s],heart_rate [bpm] (/api/datatype/19/),\n";
const std::string cadence_header = "time [s],cadence [spm] (/api/datatype/53/),\n";
const std::string qrs_header = "time [s],QRS [na] (/api/datatype/17/),\n";
const std::string step_header = "time [s],step [step] (/api/datatype/52/),\n";

// The line ends with its own comma and line break, so several can be joined into one information
// file, as the gate cases do to test which of two version lines decides.
std::string version_line(const std::string& version) { return "    \"decoder_version\": \"" + version + "\",\n"; }

// "info.json" with the given lines between the braces.
std::string info_with(const std::string& lines) { return "{\n" + lines + "}\n"; }

// A recording directory with its start and a one-sample heart rate.
void add_recording(DatasetDir& data, const std::string& name, std::int64_t start, int heart_rate) {
    // The start is the recording's own and may differ from the dataset's; the difference between
    // the two is what moves its rows in the merged table.
    data.input(name + "/info.json", info_json(start));
    // One sample gives one row, timed 1 s after the start: "1.00000000,72" in the recording's own
    // table. Tests give recordings different heart rates so that a row tells which recording it
    // came from.
    data.input(name + "/heart_rate.wav", wav_bytes({heart_rate}));
}

// A path of `length` characters relative to a directory: segments no longer than a file name
// may be, separated by "/".
std::string relative_path_of_length(std::size_t length) {
    // The length must be at least 1, because the path's last character is read after the loop and
    // an empty string has none.
    std::string path;
    // Each full round adds up to 201 characters, the separator included. For 450: 200, then "/"
    // and 200 make 401, then "/" and 48 make 450.
    while (path.size() < length) {
        if (!path.empty()) path += '/';
        // Taken after the separator was added, so the separator counts towards the length. If it
        // used up the last character the segment is empty: for 201 the path is 200 characters plus
        // "/", and the difference is 0.
        const std::size_t segment = std::min<std::size_t>(200, length - path.size());
        path += std::string(segment, 'd');
    }
    // A separator may have landed last; trade it for one more character in the segment before.
    if (path.back() == '/') path.back() = 'd';
    // Has exactly the requested length, since trading the separator replaces a character and adds
    // none. In that case the last segment has 201 characters instead of 200.
    return path;
}

TEST(DatasetConversionE2E, DecoderVersionGate) {
    enum class Gate { passes, too_new, undecodable };
    struct Case {
        std::string lines;  // the version part of "info.json"
        Gate gate;
    };
    const Case cases[] = {
        {version_line(tool_version), Gate::passes},
        {version_line("0.4.0"), Gate::passes},
        {version_line("0.3.200"), Gate::passes},
        {version_line("-1.9.9"), Gate::passes},
        {version_line("0x.4.1"), Gate::passes},
        {version_line("0.04.1"), Gate::passes},   // octal 4
        {version_line("0.0x4.1"), Gate::passes},  // hexadecimal 4
        {"\t\"decoder_version\":\"" + tool_version + "\"\n", Gate::passes},
        {"  \"meta\": {\n        \"decoder_version\": \"" + tool_version + "\"\n  },\n", Gate::passes},
        {version_line(testing::newer_patch_version), Gate::too_new},
        {version_line(testing::newer_minor_version), Gate::too_new},
        {version_line("1.0.0"), Gate::too_new},
        {version_line("0.3.300"), Gate::too_new},
        {version_line("0.010.0"), Gate::too_new},  // octal 8
        {version_line("0.0x5.0"), Gate::too_new},
        // Numbers or packed values beyond 32 bits never wrap around into acceptance.
        {version_line("0.4294967296.0"), Gate::too_new},
        {version_line("0.0.4294967297"), Gate::too_new},
        {version_line("4294967296.0.0"), Gate::too_new},
        {version_line("0.0.2147483648"), Gate::too_new},
        {version_line("-4294967296.4.1"), Gate::too_new},
        {version_line("0.16777216.0"), Gate::too_new},
        {version_line("32768.0.0"), Gate::too_new},
        {version_line("0.0.99999999999999999999"), Gate::too_new},
        // A line counts only when all three numbers convert; a later full line then decides.
        {version_line("0.4"), Gate::undecodable},
        {version_line("0.4.x"), Gate::undecodable},
        {version_line("0.08.0"), Gate::undecodable},
        {version_line("9"), Gate::undecodable},
        {version_line("9.9") + version_line(tool_version), Gate::passes},
        {version_line("0") + version_line("1.0.0"), Gate::too_new},
        {"    \"decoder_version\": " + tool_version + ",\n", Gate::undecodable},
        {"    \"Decoder_version\": \"" + tool_version + "\",\n", Gate::undecodable},
        {"    \"decoder_version\" : \"" + tool_version + "\",\n", Gate::undecodable},
        {"", Gate::undecodable},
    };
    for (const Case& c : cases) {
        DatasetDir data;
        data.input("info.json", info_with(c.lines + "    \"start\": 300000000000\n"));
        data.input("heart_rate.wav", wav_bytes({72}));
        const DatasetDir::Outcome run = data.run({data.str()});
        const std::string info_path = data.str() + "/info.json";
        switch (c.gate) {
            case Gate::passes:
                EXPECT_EQ(run.exit_status, 0) << c.lines;
                EXPECT_EQ(run.output, "1 file converted\n") << c.lines;
                EXPECT_EQ(run.tables,
                          testing::expected_tables((Tables{{"heart_rate.csv", hr_header + "1.00000000,72\n"}})))
                    << c.lines;
                break;
            case Gate::too_new:
                EXPECT_EQ(run.exit_status, 1) << c.lines;
                EXPECT_EQ(run.output, "Decoder version " + tool_version + "  too old. redownload decoder\n") << c.lines;
                EXPECT_EQ(run.tables, testing::expected_tables(Tables{})) << c.lines;
                break;
            case Gate::undecodable:
                EXPECT_EQ(run.exit_status, 1) << c.lines;
                EXPECT_EQ(run.output,
                          "could not decode version number in " + info_path + ". Please redownload data. Aborted")
                    << c.lines;
                EXPECT_EQ(run.tables, testing::expected_tables(Tables{})) << c.lines;
                break;
        }
    }
}

// Refusals of the gate print no count line.
TEST(DatasetConversionE2E, GateFindsNothingToRead) {
    // The two rounds separate a file that cannot be opened from one that opens but holds no
    // version line; an empty file gets the same message as an undecodable version.
    for (const bool empty_file : {false, true}) {
        DatasetDir data;
        if (empty_file) data.input("info.json", "");
        // Convertible data is present, so an empty set of tables proves that the run was stopped
        // and not that there was nothing to convert.
        data.input("heart_rate.wav", wav_bytes({72}));
        const DatasetDir::Outcome run = data.run({data.str()});
        const std::string info_path = data.str() + "/info.json";
        EXPECT_EQ(run.exit_status, 1);
        // The wording for a missing file differs from that of convert_dataset called directly,
        // which prints "/info.json is missing." The gate's text shows which of the two checks
        // answered.
        EXPECT_EQ(run.output,
                  empty_file ? "could not decode version number in " + info_path + ". Please redownload data. Aborted"
                             : info_path + ". is missing, Please redownload. Aborted.");
        EXPECT_EQ(run.tables, testing::expected_tables(Tables{}));
    }
}

// The dataset start, seen through the epoch time of the first heart-rate sample (start + 1 s).
TEST(DatasetConversionE2E, DatasetStartLineAndRange) {
    struct Case {
        std::string lines;   // the start part of "info.json"
        std::string output;  // what the run prints
        std::string table;   // "heart_rate.csv", or empty when the run stops
    };
    const auto out_of_range = [](const std::string& start) {
        return "start_timestamp =" + start + ". out of range. Aborted.0 file converted\n";
    };
    const std::string converted = "1 file converted\n";
    const Case cases[] = {
        {"    \"start\": 300000000000,\n", converted, "1171875001.00000000,72\n"},
        {"    \"start_timestamp\": 300000000256,\n", converted, "1171875002.00000000,72\n"},
        {"\"start\":300000000512\n", converted, "1171875003.00000000,72\n"},
        {"\t\t\t\"start\":   300000000768\n", converted, "1171875004.00000000,72\n"},
        {"\n   \n    \"start\": 300000001024\n", converted, "1171875005.00000000,72\n"},
        {"    \"start\": \"300000000000\",\n    \"start_timestamp\": 300000001280\n", converted,
         "1171875006.00000000,72\n"},
        {"    \"start\": 300000001536,\n    \"start\": 300000000000\n", converted, "1171875007.00000000,72\n"},
        {"    \"start_timestamp\": 300000001792,\n    \"start\": 300000000000\n", converted,
         "1171875008.00000000,72\n"},
        {"    \"start\": +300000000000.75,\n", converted, "1171875001.00000000,72\n"},
        {"    \"start\": 400000000000\n", converted, "1562500001.00000000,72\n"},
        {"    \"start\": 299999999999\n", out_of_range("299999999999"), ""},
        {"    \"start\": 400000000001\n", converted, "1562500001.00390625,72\n"},
        {"    \"start\": 549755813632\n", converted, "2147483648.00000000,72\n"},  // 2038-01-19 03:14:07
        {"    \"start\": 549755813633\n", out_of_range("549755813633"), ""},
        {"    \"start\": 0\n", out_of_range("0"), ""},
        {"    \"start\": -1\n", out_of_range("-1"), ""},
        {"    \"start\": -300000000000\n", out_of_range("-300000000000"), ""},
        {"    \"start\": 99999999999999999999\n", out_of_range("9223372036854775807"), ""},
        {"    \"start\": -99999999999999999999\n", out_of_range("-9223372036854775808"), ""},
    };
    for (const Case& c : cases) {
        DatasetDir data;
        data.input("info.json", info_with(version_line(tool_version) + c.lines));
        data.input("heart_rate.wav", wav_bytes({72}));
        const DatasetDir::Outcome run = data.run({data.str(), "-epoch", "-noheader"});
        EXPECT_EQ(run.output, c.output) << c.lines;
        EXPECT_EQ(run.exit_status, c.table.empty() ? 1 : 0) << c.lines;
        const Tables expected = c.table.empty() ? Tables{} : Tables{{"heart_rate.csv", c.table}};
        EXPECT_EQ(run.tables, testing::expected_tables(expected)) << c.lines;
    }
}

TEST(DatasetConversionE2E, DatasetWithoutStartLine) {
    const std::string lines[] = {
        "",
        "    \"start\": \"300000000000\",\n",
        "    \"start\": null,\n    \"Start\": 300000000000,\n    \"start \": 300000000000\n",
        "    \"begin\": 300000000000,\n    \"start_time\": 300000000000\n",
    };
    for (const std::string& start_lines : lines) {
        DatasetDir data;
        data.input("info.json", info_with(version_line(tool_version) + start_lines));
        data.input("heart_rate.wav", wav_bytes({72}));
        const DatasetDir::Outcome run = data.run({data.str()});
        EXPECT_EQ(run.exit_status, 1) << start_lines;
        EXPECT_EQ(run.output, "Could not decode start in " + data.str() + "/info.json. Aborted.0 file converted\n")
            << start_lines;
        EXPECT_EQ(run.tables, testing::expected_tables(Tables{})) << start_lines;
    }
}

// Which directories are recordings: "record_" anywhere in a directory's name, case-sensitive, with
// an "info.json" of its own.
TEST(DatasetConversionE2E, DiscoveryOfRecordingDirectories) {
    // The heart rates all differ, so a directory taken in by mistake would show up in the merged
    // table by its value as well as in the file count.
    DatasetDir data;
    data.input("info.json", info_json(dataset_start));
    add_recording(data, "record_1", dataset_start, 72);
    // Starts 10 s after the dataset, so its sample lands at 11 s in the merged table and at 1 s in
    // its own. The name shows that "record_" need not come first.
    add_recording(data, "old_record_3", dataset_start + 10 * ticks_per_second, 80);
    data.input("record_4", info_json(dataset_start));  // a file, not a directory
    add_recording(data, "Record_5", dataset_start, 90);
    data.input("record_6/heart_rate.wav", wav_bytes({99}));    // no "info.json": no recording
    add_recording(data, "other/record_7", dataset_start, 95);  // not directly in the dataset directory

    const DatasetDir::Outcome run = data.run({data.str()});
    EXPECT_EQ(run.exit_status, 0);
    // Two recordings with one raw file each, converted once into the merged table and once in
    // place: 2 * 2 = 4. The count is of conversions, not of tables, of which there are three.
    EXPECT_EQ(run.output, "4 file converted\n");
    const Tables expected{
        {"heart_rate.csv", hr_header + "1.00000000,72\n11.00000000,80\n"},
        {"record_1/heart_rate.csv", hr_header + "1.00000000,72\n"},
        {"old_record_3/heart_rate.csv", hr_header + "1.00000000,80\n"},
    };
    EXPECT_EQ(run.tables, testing::expected_tables(expected));
}

TEST(DatasetConversionE2E, RecordingWithoutStartStopsBeforeAnyTable) {
    DatasetDir data;
    data.input("info.json", info_json(dataset_start));
    add_recording(data, "record_1", dataset_start, 72);
    data.input("record_2/info.json", info_with(version_line(tool_version) + "    \"start\": \"300000000000\"\n"));
    data.input("record_2/heart_rate.wav", wav_bytes({80}));
    add_recording(data, "record_3", dataset_start, 90);

    const DatasetDir::Outcome run = data.run({data.str()});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output,
              "could not decode start in " + data.str() + "/record_2/info.json. Aborted.0 file converted\n");
    EXPECT_EQ(run.tables, testing::expected_tables(Tables{}));
}

// The merged tables gather the recordings in start order, not in name or listing order; a
// recording may start before the dataset; a channel that only a later recording has gets its
// merged table without a header row; every recording keeps its own tables on its own time base.
TEST(DatasetConversionE2E, RecordingsMergeInStartOrder) {
    // By start the order is record_9, record_2, record_3, record_1, at -5, 10, 20 and 30 s, which
    // no sorting by name would give.
    DatasetDir data;
    data.input("info.json", info_json(dataset_start));
    add_recording(data, "record_1", dataset_start + 30 * ticks_per_second, 10);
    // Belongs to the recording that starts last. Merged header rows come with the first recording,
    // here record_9, which has no cadence, so the merged cadence table holds just the row at 30 +
    // 1 = 31 s.
    data.input("record_1/cadence.wav", wav_bytes({7}));
    add_recording(data, "record_2", dataset_start + 10 * ticks_per_second, 20);
    add_recording(data, "record_3", dataset_start + 20 * ticks_per_second, 30);
    // Its sample lies at -5 + 1 = -4 s on the dataset's time base; times before the dataset start
    // are written as negative numbers and not dropped or clamped.
    add_recording(data, "record_9", dataset_start - 5 * ticks_per_second, 40);

    const DatasetDir::Outcome run = data.run({data.str()});
    EXPECT_EQ(run.exit_status, 0);
    // Four heart-rate files and one cadence file, each converted for the merged table and in
    // place: 5 * 2 = 10.
    EXPECT_EQ(run.output, "10 file converted\n");
    const Tables expected{
        {"heart_rate.csv", hr_header + "-4.00000000,40\n11.00000000,20\n21.00000000,30\n31.00000000,10\n"},
        {"cadence.csv", "31.00000000,7\n"},
        {"record_1/heart_rate.csv", hr_header + "1.00000000,10\n"},
        {"record_1/cadence.csv", cadence_header + "1.00000000,7\n"},
        {"record_2/heart_rate.csv", hr_header + "1.00000000,20\n"},
        {"record_3/heart_rate.csv", hr_header + "1.00000000,30\n"},
        {"record_9/heart_rate.csv", hr_header + "1.00000000,40\n"},
    };
    EXPECT_EQ(run.tables, testing::expected_tables(expected));
}

// Recordings with equal starts keep the order in which the file system lists them.
TEST(DatasetConversionE2E, EqualStartsKeepListingOrder) {
    DatasetDir data;
    data.input("info.json", info_json(dataset_start));
    // One heart rate per name lets the merged rows be traced back to their directories. The map is
    // sorted by name, which settles the order of creation but not the order of listing.
    const std::map<std::string, int> heart_rates{{"record_a", 11}, {"record_b", 12}, {"record_c", 13},
                                                 {"record_d", 14}, {"record_e", 15}, {"record_f", 16}};
    for (const auto& [name, heart_rate] : heart_rates) {
        add_recording(data, name, dataset_start + 7 * ticks_per_second, heart_rate);
    }
    std::string merged = hr_header;
    // The expected order is read from the file system itself, since directory iteration has no
    // specified order. Nothing may be added to or removed from the directory between this loop and
    // the run, or the two listings could differ.
    for (const fs::directory_entry& entry : fs::directory_iterator(data.path())) {
        const std::string name = entry.path().filename().string();
        // The lookup leaves out entries that are not recordings, such as "info.json". All the rows
        // share the time 7 + 1 = 8 s, so just their order is under test.
        if (heart_rates.count(name) != 0) merged += "8.00000000," + std::to_string(heart_rates.at(name)) + "\n";
    }

    const DatasetDir::Outcome run = data.run({data.str()});
    EXPECT_EQ(run.exit_status, 0);
    // Six recordings with one raw file each, in two passes: 6 * 2 = 12.
    EXPECT_EQ(run.output, "12 file converted\n");
    EXPECT_EQ(run.tables.at("heart_rate.csv"), testing::expected_table(merged));
}

// Merged tables are timed from the dataset start, a recording's own tables from its own start;
// with -epoch both in seconds since 1970. Event streams and event tables follow the same bases.
TEST(DatasetConversionE2E, MergedAndInPlaceTimeBases) {
    struct Case {
        std::vector<std::string> options;
        Tables tables;
        std::string output;
    };
    // The recording starts 100 s after the dataset, so a sample at 1 s is merged at 101 s. Without
    // -epoch the recording's "step.csv" already has its own time base and gets no in-place table,
    // hence 3 merged + 2 own = 5 conversions. With -epoch it is rewritten as "step_epoch.csv",
    // which makes 6, and the merged and own tables hold equal times.
    const Case cases[] = {
        {{},
         {
             {"heart_rate.csv", hr_header + "101.00000000,72\n"},
             {"QRS.csv", qrs_header + "101.00000000,1\n"},
             {"step.csv", step_header + "100.50000000,3\n"},
             {"record_1/heart_rate.csv", hr_header + "1.00000000,72\n"},
             {"record_1/QRS.csv", qrs_header + "1.00000000,1\n"},
         },
         "5 file converted\n"},
        {{"-epoch"},
         {
             {"heart_rate.csv", hr_header + "1171875101.00000000,72\n"},
             {"QRS.csv", qrs_header + "1171875101.00000000,1\n"},
             {"step_epoch.csv", step_header + "1171875100.50000000,3\n"},
             {"record_1/heart_rate.csv", hr_header + "1171875101.00000000,72\n"},
             {"record_1/QRS.csv", qrs_header + "1171875101.00000000,1\n"},
             {"record_1/step_epoch.csv", step_header + "1171875100.50000000,3\n"},
         },
         "6 file converted\n"},
    };
    for (const Case& c : cases) {
        DatasetDir data;
        data.input("info.json", info_json(dataset_start));
        add_recording(data, "record_1", dataset_start + 100 * ticks_per_second, 72);
        // The event stands at tick 256, one second after the recording's start, the same moment as
        // the heart-rate sample.
        data.input("record_1/QRS.hxd", hxd_bytes({{256, 1}}));
        // An event table is raw input here although it is a ".csv" file; its times are in seconds,
        // so 0.5 becomes 100.5 in the merged table.
        data.input("record_1/step.csv", "0.5,3\n");
        std::vector<std::string> arguments{data.str()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const DatasetDir::Outcome run = data.run(arguments);
        const std::string label = ::testing::PrintToString(c.options);
        EXPECT_EQ(run.exit_status, 0) << label;
        EXPECT_EQ(run.output, c.output) << label;
        EXPECT_EQ(run.tables, testing::expected_tables(c.tables)) << label;
    }
}

// Tables left by an earlier run: with header rows the merged tables are made anew, without them
// the first recording appends as well. A recording's own tables are always made anew.
TEST(DatasetConversionE2E, EarlierMergedTablesReplacedOrContinued) {
    struct Case {
        std::vector<std::string> options;
        std::string merged;
        std::string own_1;
        std::string own_2;
    };
    // Without options the merged table is replaced and the leftover line disappears. With
    // -noheader that line stays on top and the rows of both recordings follow it, while the
    // recordings' own tables are still written from scratch.
    const Case cases[] = {
        {{},
         hr_header + "1.00000000,72\n11.00000000,80\n",
         hr_header + "1.00000000,72\n",
         hr_header + "1.00000000,80\n"},
        {{"-noheader"}, "earlier run\n1.00000000,72\n11.00000000,80\n", "1.00000000,72\n", "1.00000000,80\n"},
    };
    for (const Case& c : cases) {
        DatasetDir data;
        data.input("info.json", info_json(dataset_start));
        add_recording(data, "record_1", dataset_start, 72);
        add_recording(data, "record_2", dataset_start + 10 * ticks_per_second, 80);
        // The leftover stands exactly where the merged table goes, and its text passes through
        // expected_table like the expectations, so that a surviving line compares equal.
        testing::write_file(data.path() / "heart_rate.csv", testing::expected_table("earlier run\n"));
        // Only record_1 gets an old table of its own; record_2 shows the same result without one.
        testing::write_file(data.path() / "record_1/heart_rate.csv", testing::expected_table("earlier run\n"));
        std::vector<std::string> arguments{data.str()};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const DatasetDir::Outcome run = data.run(arguments);
        const std::string label = ::testing::PrintToString(c.options);
        EXPECT_EQ(run.exit_status, 0) << label;
        EXPECT_EQ(run.output, "4 file converted\n") << label;
        const Tables expected{
            {"heart_rate.csv", c.merged}, {"record_1/heart_rate.csv", c.own_1}, {"record_2/heart_rate.csv", c.own_2}};
        EXPECT_EQ(run.tables, testing::expected_tables(expected)) << label;
    }
}

// A rerun in place takes the first run's tables X.csv beside X.hxd for event tables: its bytes
// are kept (record_b's beats twice in the merged QRS.csv), and each such table is named once on
// standard error, also when both passes read it (-epoch). The recorder's own event tables, which
// begin with the same header row, are not beside a stream.
TEST(DatasetConversionE2E, RerunInPlaceSaysWhatItConvertsAgain) {
#ifdef _WIN32
    GTEST_SKIP() << "captures standard error through POSIX pipes";
#else
    const std::string warning_end =
        " was written by an earlier run; its events are converted again (convert with -output DIR to avoid this)\n";
    struct Case {
        std::vector<std::string> options;  // of both runs; "OUT": a directory beside the dataset
        bool warns;
        std::string second_output;              // the count line of the second run
        std::optional<std::string> merged_qrs;  // after the second run, when pinned
    };
    const Case cases[] = {
        // Each recording's QRS.csv is re-timed into the merged table once more: two writes more.
        {{}, true, "11 file converted\n", qrs_header + "2.00000000,1\n11.00000000,1\n11.00000000,1\n"},
        {{"-epoch"}, true, "14 file converted\n", std::nullopt},
        {{"-output", "OUT"}, false, "9 file converted\n", qrs_header + "2.00000000,1\n11.00000000,1\n"},
    };
    for (const Case& c : cases) {
        const std::string label = ::testing::PrintToString(c.options);
        DatasetDir data;
        add_two_recordings(data);
        data.input("record_a/device_position.csv",
                   "time [s],device_position [na] (/api/datatype/269/),\n0.00000000,2\n");
        TempDir out;
        std::vector<std::string> arguments{data.str()};
        for (const std::string& option : c.options) arguments.push_back(option == "OUT" ? out.str() : option);
        const fs::path merged = c.options.empty() || c.options[0] != "-output" ? data.path() : out.path();

        const testing::ToolRunWithError first = testing::run_with_standard_error(TABULON_BINARY, arguments);
        EXPECT_EQ(first.exit_status, 0) << label;
        EXPECT_EQ(first.error, "") << label;
        const Tables after_first = testing::snapshot(merged);

        const testing::ToolRunWithError second = testing::run_with_standard_error(TABULON_BINARY, arguments);
        EXPECT_EQ(second.exit_status, 0) << label;
        EXPECT_EQ(second.output, c.second_output) << label;
        const std::string expected_error = c.warns ? "Tabulon: " + data.str() + "/record_a/QRS.csv" + warning_end +
                                                         "Tabulon: " + data.str() + "/record_b/QRS.csv" + warning_end
                                                   : "";
        EXPECT_EQ(second.error, expected_error) << label;
        if (c.merged_qrs) {
            // Every table as after the first run but the merged QRS table, as it always was.
            Tables expected = after_first;
            expected["QRS.csv"] = testing::expected_table(*c.merged_qrs);
            EXPECT_EQ(testing::snapshot(merged), expected) << label;
        }
        data.tables_now();  // the raw inputs are unchanged
    }
#endif
}

// A converter that gives up does not stop the passes; the failure is met by the merged and the
// in-place pass of a recording alike, and the count line still follows.
TEST(DatasetConversionE2E, MissingQualityFileWithAddQuality) {
    const std::string missing = "quality signal file missing. Aborted\n";
    const std::string cadence = cadence_header + "1.00000000,5\n";
    struct Case {
        // Either empty or ending in "/", because it is put directly in front of file names.
        std::string directory;  // where the raw files lie, relative to the dataset directory
        std::string output;
        Tables tables;
    };
    // Heart rate needs the quality signal and fails, cadence does not and is still converted.
    // Directly in the dataset directory there is one pass, so one message and one file; inside a
    // recording both passes meet the failure, giving two messages and two files.
    const Case cases[] = {
        {"", missing + "1 file converted\n", {{"cadence.csv", cadence}}},
        {"record_1/",
         missing + missing + "2 file converted\n",
         {{"cadence.csv", cadence}, {"record_1/cadence.csv", cadence}}},
    };
    for (const Case& c : cases) {
        DatasetDir data;
        data.input("info.json", info_json(dataset_start));
        // Needed for the subdirectory to count as a recording. With an empty directory the
        // dataset's own "info.json", written just before, already serves.
        if (!c.directory.empty()) data.input(c.directory + "info.json", info_json(dataset_start));
        data.input(c.directory + "heart_rate.wav", wav_bytes({72}));
        data.input(c.directory + "cadence.wav", wav_bytes({5}));
        const DatasetDir::Outcome run = data.run({data.str(), "-addquality"});
        // The failure is kept for the exit status even though later files were converted.
        EXPECT_EQ(run.exit_status, 1) << c.directory;
        EXPECT_EQ(run.output, c.output) << c.directory;
        EXPECT_EQ(run.tables, testing::expected_tables(c.tables)) << c.directory;
    }
}

// In group mode every recording must add the same number of files as the first one that added any.
TEST(DatasetConversionE2E, GroupModeFileCountConsistency) {
    // Group mode puts the channels side by side after a single time column, so one table replaces
    // the table per channel.
    const std::string grouped_header =
        "time [s],heart_rate [bpm] (/api/datatype/19/),cadence [spm] (/api/datatype/53/),\n";
    {
        DatasetDir data;
        data.input("info.json", info_json(dataset_start));
        const int heart_rates[] = {72, 73, 74, 75};
        // Starts are 0, 10, 20 and 30 s, so the recordings are processed in the order of their
        // names.
        for (int i = 0; i < 4; ++i) {
            const std::string name = "record_" + std::to_string(i + 1);
            add_recording(data, name, dataset_start + 10 * i * ticks_per_second, heart_rates[i]);
            // Leaves the third recording with one file where the others have two, so that the
            // mismatch appears after two matching recordings and before one that must not be
            // reached.
            if (i != 2) data.input(name + "/cadence.wav", wav_bytes({5 + i}));
        }
        const DatasetDir::Outcome grouped = data.run({data.str(), "-group"});
        EXPECT_EQ(grouped.exit_status, 1);
        // The count line says 0 although tables have been written: the abort discards the count,
        // not the files.
        EXPECT_EQ(grouped.output,
                  "Record subdirectories don't have the same number of files to decode. This may be due to a mix of "
                  "synced and not synced data. Conversion aborted\n0 file converted\n");
        // The mismatch is noticed after the third recording was written, so its row, one column
        // short, is in the merged table and its own table exists. Nothing of record_4 appears.
        const Tables expected{
            {"outputData.csv", grouped_header + "1.00000000,72,5\n11.00000000,73,6\n21.00000000,74\n"},
            {"record_1/outputData.csv", grouped_header + "1.00000000,72,5\n"},
            {"record_2/outputData.csv", grouped_header + "1.00000000,73,6\n"},
            {"record_3/outputData.csv", hr_header + "1.00000000,74\n"},
        };
        EXPECT_EQ(grouped.tables, testing::expected_tables(expected));

        // Without -group the same unequal recordings are all converted.
        const DatasetDir::Outcome per_channel = data.run({data.str()});
        EXPECT_EQ(per_channel.exit_status, 0);
        // Four heart-rate and three cadence files in two passes: 7 * 2 = 14.
        EXPECT_EQ(per_channel.output, "14 file converted\n");
        // The run reuses the directory of the aborted one, so its tables are not compared as a
        // whole; this file shows that the recording after the short one is now reached.
        EXPECT_EQ(per_channel.tables.count("record_4/cadence.csv"), 1U);
    }
    {
        // The first recording adds nothing: the reference is taken after the next one.
        DatasetDir data;
        data.input("info.json", info_json(dataset_start));
        // An information file without raw files still makes this a recording, and its start puts
        // it first in the order.
        data.input("record_1/info.json", info_json(dataset_start));
        // Begins at 1, so the names are record_2 and record_3, the starts 10 and 20 s, the heart
        // rates 73 and 74, and the cadences 6 and 7.
        for (int i = 1; i < 3; ++i) {
            const std::string name = "record_" + std::to_string(i + 1);
            add_recording(data, name, dataset_start + 10 * i * ticks_per_second, 72 + i);
            data.input(name + "/cadence.wav", wav_bytes({5 + i}));
        }
        const DatasetDir::Outcome run = data.run({data.str(), "-group"});
        EXPECT_EQ(run.exit_status, 0);
        // Two recordings with two raw files each, in two passes: 8. Grouping changes the number of
        // tables, not the count.
        EXPECT_EQ(run.output, "8 file converted\n");
        // The merged table has no header row because the first recording, which would have brought
        // it, had nothing to convert.
        const Tables expected{
            {"outputData.csv", "11.00000000,73,6\n21.00000000,74,7\n"},
            {"record_2/outputData.csv", grouped_header + "1.00000000,73,6\n"},
            {"record_3/outputData.csv", grouped_header + "1.00000000,74,7\n"},
        };
        EXPECT_EQ(run.tables, testing::expected_tables(expected));
    }
}

// The recording table holds 256 recordings; a 257th is refused before any table is written.
TEST(DatasetConversionE2E, AtMost256Recordings) {
    for (const int recordings : {256, 257}) {
        DatasetDir data;
        data.input("info.json", info_json(dataset_start));
        // Must not take up a place in the table; if it did, the round with 256 recordings would be
        // refused too.
        data.input("record_without_info/heart_rate.wav", wav_bytes({999}));
        Tables expected{{"heart_rate.csv", hr_header}};
        for (int i = 0; i < recordings; ++i) {
            const std::string name = "record_" + std::to_string(i);
            // Starts one second apart fix the merged order by number, whereas by name "record_10"
            // would come before "record_2". The last of 256 gives the row "256.00000000,255".
            add_recording(data, name, dataset_start + i * ticks_per_second, i);
            expected["heart_rate.csv"] += std::to_string(i + 1) + ".00000000," + std::to_string(i) + "\n";
            expected[name + "/heart_rate.csv"] = hr_header + "1.00000000," + std::to_string(i) + "\n";
        }
        const DatasetDir::Outcome run = data.run({data.str()});
        if (recordings == 256) {
            EXPECT_EQ(run.exit_status, 0);
            EXPECT_EQ(run.output, "512 file converted\n");
            EXPECT_EQ(run.tables, testing::expected_tables(expected));
        } else {
            EXPECT_EQ(run.exit_status, 1);
            // Here a line break separates the message from the count line, unlike the refusals of
            // a start.
            EXPECT_EQ(run.output,
                      data.str() + " holds more than 256 record subdirectories. Aborted\n0 file converted\n");
            EXPECT_EQ(run.tables, testing::expected_tables(Tables{}));
        }
    }
}

// Paths are limited to 511 bytes; a longer one is reported whole and stops the run.
TEST(DatasetConversionE2E, InformationFilePathLimit) {
    if (on_windows) GTEST_SKIP() << "needs paths of 300 to 512 bytes, beyond Windows' 260-character paths";
    // "/info.json" makes 511 bytes: still read (and here refused for its version).
    // One byte more: the gate refuses the path itself, with no count line.
    for (const std::size_t directory_length : {std::size_t{501}, std::size_t{502}}) {
        DatasetDir root;
        const std::string relative = relative_path_of_length(directory_length - root.str().size() - 1);
        const std::string directory = root.str() + "/" + relative;
        ASSERT_EQ(directory.size(), directory_length);
        root.input(relative + "/info.json",
                   info_with(version_line(testing::newer_minor_version) + "    \"start\": 300000000000\n"));
        const DatasetDir::Outcome run = root.run({directory});
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.output, directory_length == 501
                                  ? "Decoder version " + tool_version + "  too old. redownload decoder\n"
                                  : "path too long: " + directory + "/info.json. Aborted\n");
        EXPECT_EQ(run.tables, testing::expected_tables(Tables{}));
    }
}

TEST(DatasetConversionE2E, RecordingPathTooLong) {
    if (on_windows) GTEST_SKIP() << "needs paths of 300 to 512 bytes, beyond Windows' 260-character paths";
    DatasetDir root;
    const std::string relative = relative_path_of_length(300 - root.str().size() - 1);
    const std::string directory = root.str() + "/" + relative;
    ASSERT_EQ(directory.size(), 300U);
    root.input(relative + "/info.json", info_json(dataset_start));
    add_recording(root, relative + "/record_1", dataset_start, 72);
    // The recording directory itself fits (503 bytes with its "/"); its "info.json" does not (512).
    const std::string long_name = "record_" + std::string(194, 'x');
    add_recording(root, relative + "/" + long_name, dataset_start, 80);

    const DatasetDir::Outcome run = root.run({directory});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.output, "path too long: " + directory + "/" + long_name + "/info.json. Aborted\n0 file converted\n");
    EXPECT_EQ(run.tables, testing::expected_tables(Tables{}));
}

}  // namespace
}  // namespace tabulon
