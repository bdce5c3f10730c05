// Group mode through the built tool: "outputData.csv" per directory, the merged table of all
// recordings, and the check that every recording holds the same number of grouped files.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "support/e2e_fixture.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

using testing::read_file;
using testing::run_tabulon;
using testing::snapshot;
using testing::ToolRun;
using testing::write_file;

using Files = std::map<std::string, std::string>;

// Printed when the check on the grouped files refuses the dataset. The tests expect "0 file
// converted" right after it and exit status 1.
constexpr std::string_view mixed_counts_message =
    "Record subdirectories don't have the same number of files to decode. This may be due to a mix of synced and "
    "not synced data. Conversion aborted\n";

// Each header cell brings its own closing comma, so a header row ends with one. Value rows put the
// comma before each value and do not.
constexpr std::string_view two_cells_header =
    "time [s],heart_rate [bpm] (/api/datatype/19/),SPO2 [Percent] (/api/datatype/66/),\n";
constexpr std::string_view heart_rate_header = "time [s],heart_rate [bpm] (/api/datatype/19/),\n";

// The grouped channels in column order, with the cell that a raw sample of 1 becomes.
struct GroupedChannel {
    // Also the name of the raw file, without ".wav".
    std::string_view name;
    std::string_view header_cell;
    // Kept as text because the number format differs by channel: a raw 1 becomes "1", "1.00000",
    // "10.00000" or, scaled by 1/256, "0.00390625".
    std::string_view value_of_one;
};
// The order matters beyond the columns, because the helpers below take entries from the front: the
// first 13 leave out TEMP_ST_CHANNEL_CHAR. Moving an entry changes which channel the shorter
// recording lacks.
constexpr GroupedChannel grouped_channels[] = {
    {"heart_rate", "heart_rate [bpm] (/api/datatype/19/),", "1"},
    {"heart_rate_quality", "heart_rate_quality [na] (/api/datatype/1000/),", "1"},
    {"breathing_rate", "breathing_rate [rpm] (/api/datatype/33/),", "1"},
    {"breathing_rate_quality", "breathing_rate_quality [na] (/api/datatype/1001/),", "1"},
    {"minute_ventilation_cl", "minute_ventilation_cl [ml/min] (/api/datatype/36/),", "10.00000"},
    {"tidal_volume_ml", "tidal_volume_ml [ml] (/api/datatype/37/),", "1.00000"},
    {"activity", "activity [G] (/api/datatype/49/),", "0.00390625"},
    {"cadence", "cadence [spm] (/api/datatype/53/),", "1"},
    {"temperature_celcius", "temperature_celcius [Celcius] (/api/datatype/81/),", "0.00390625"},
    {"systolic_pressure", "systolic_pressure [mmHg] (/api/datatype/98/),", "1.00000"},
    {"SPO2", "SPO2 [Percent] (/api/datatype/66/),", "1"},
    {"SPO2_quality", "SPO2_quality [na] (/api/datatype/1002/),", "1"},
    {"BATT_ST_CHANNEL_CHAR", "BATT_ST_CHANNEL_CHAR [na] (/api/datatype/247/),", "1"},
    {"TEMP_ST_CHANNEL_CHAR", "TEMP_ST_CHANNEL_CHAR [na] (/api/datatype/246/),", "1"},
};

// Raw files of the first `count` grouped channels, one sample of 1 each.
Files first_grouped_files(std::size_t count) {
    // The index is not checked, so count may be at most the 14 entries of the table. The header
    // and row builders below have the same limit.
    Files files;
    for (std::size_t i = 0; i < count; ++i) files[std::string(grouped_channels[i].name) + ".wav"] = wav_bytes({1});
    return files;
}
std::string first_grouped_header(std::size_t count) {
    // The cells are joined without a separator since each ends with its comma; a count of 1 gives
    // the same text as heart_rate_header.
    std::string row = "time [s],";
    for (std::size_t i = 0; i < count; ++i) row += grouped_channels[i].header_cell;
    return row + "\n";
}
std::string first_grouped_row(std::size_t count, std::string_view time) {
    // A count of 2 with the time "1.00000000" gives "1.00000000,1,1\n". The time is passed as
    // finished text, so the caller decides whether it counts from the dataset's or the recording's
    // start.
    std::string row(time);
    for (std::size_t i = 0; i < count; ++i) {
        row += ',';
        row += grouped_channels[i].value_of_one;
    }
    row += '\n';
    return row;
}

// A dataset directory "data" with its information file and any recording directories.
struct Dataset {
    // Must stay declared before dir, which is initialised from root.path(): members are
    // initialised in the order of their declaration.
    TempDir root;
    fs::path dir = root.path() / "data";

    // The start written here is the zero point of the merged table's times when -epoch is not
    // given. A recording's own table counts from that recording's start instead.
    Dataset() { write_file(dir / "info.json", info_json(dataset_start)); }

    // start_after_dataset is in units of 1/256 s, so 256 is one second and 25600 is 100 s. The
    // recording's name plays no part in its start, which lets a test give directory names and
    // start times different orders.
    void recording(const std::string& name, std::int64_t start_after_dataset, const Files& files) const {
        write_file(dir / name / "info.json", info_json(dataset_start + start_after_dataset));
        for (const auto& [file, bytes] : files) write_file(dir / name / file, bytes);
    }
    void put(const std::string& relative, std::string_view bytes) const { write_file(dir / relative, bytes); }
    std::string table(const std::string& relative) const { return read_file(dir / relative); }
    bool has(const std::string& relative) const { return fs::exists(dir / relative); }
    // The dataset directory comes first and the options follow in the order given.
    ToolRun run(const std::vector<std::string>& options) const {
        std::vector<std::string> arguments{dir.string()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        return run_tabulon(arguments);
    }
};

// The run changed nothing but the `written` tables: every raw input is byte for byte what it
// was, and no other file appeared.
void expect_only_written(std::map<std::string, std::string> before, std::map<std::string, std::string> after,
                         const std::vector<std::string>& written) {
    // A written table may have existed before with other contents, so it is taken out of both
    // maps. The count check has to come before the erase, which passes over a missing name
    // silently.
    for (const std::string& table : written) {
        EXPECT_EQ(after.count(table), 1U) << table << " was not written";
        before.erase(table);
        after.erase(table);
    }
    // What is left must match in both directions: changed bytes, a vanished input and an
    // unexpected new file all show up here.
    EXPECT_EQ(after, before);
}

// Two recordings, each with grouped, ungrouped sampled and event channels; group mode writes
// the grouped tables and nothing else.
TEST(GroupModeEndToEnd, WritesOnlyGroupedTables) {
    struct Case {
        std::vector<std::string> options;
        std::string merged;
        std::string early;  // record_b, the earlier recording
        std::string late;   // record_a, 100 s later
    };
    // The first case replaces the earlier tables and begins with a header; in the second,
    // -noheader keeps "earlier" and adds rows behind it. record_a starts 100 s after the dataset,
    // so its first sample is at 101 s in the merged table but at 1 s in its own. With -epoch both
    // tables show 1171875101.
    const Case cases[] = {
        {{"-group"},
         std::string(two_cells_header) + "1.00000000,60,97\n2.00000000,61,98\n101.00000000,70,99\n",
         std::string(two_cells_header) + "1.00000000,60,97\n2.00000000,61,98\n",
         std::string(two_cells_header) + "1.00000000,70,99\n"},
        {{"-noheader", "-epoch", "-group"},
         "earlier\n1171875001.00000000,60,97\n1171875002.00000000,61,98\n1171875101.00000000,70,99\n",
         "earlier\n1171875001.00000000,60,97\n1171875002.00000000,61,98\n",
         "1171875101.00000000,70,99\n"},
    };
    for (const Case& c : cases) {
        Dataset data;
        // Listed in whichever order: record_b starts first and so comes first.
        data.recording("record_a", 25600,
                       {{"heart_rate.wav", wav_bytes({70})},
                        {"SPO2.wav", wav_bytes({99})},
                        {"ECG_I.wav", wav_bytes({1, 2})},
                        {"QRS.hxd", hxd_bytes({{256, 1}})}});
        // minute_ventilation is not a grouped channel, although minute_ventilation_cl is, so it
        // must get no column here.
        data.recording("record_b", 0,
                       {{"heart_rate.wav", wav_bytes({60, 61})},
                        {"SPO2.wav", wav_bytes({97, 98})},
                        {"ECG_I.wav", wav_bytes({1, 2})},
                        {"minute_ventilation.wav", wav_bytes({1, 2})},
                        {"QRS.hxd", hxd_bytes({{256, 1}})},
                        {"RR_interval.csv", "0.5,200\n"}});
        // The dataset and record_b hold tables from an earlier run and record_a holds none, so one
        // run covers both an existing table and a new one. They are put in place before the
        // snapshot, which must show the state the tool starts from.
        data.put("outputData.csv", testing::expected_table("earlier\n"));
        data.put("record_b/outputData.csv", testing::expected_table("earlier\n"));
        const auto before = snapshot(data.dir);

        const ToolRun run = data.run(c.options);
        // 2 recordings * 2 grouped files * 2 passes, one into the merged table and one into the
        // recording's own. The ungrouped channels and the event files add nothing.
        EXPECT_EQ(run.output, "8 file converted\n");
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(data.table("outputData.csv"), testing::expected_table(c.merged));
        EXPECT_EQ(data.table("record_b/outputData.csv"), testing::expected_table(c.early));
        EXPECT_EQ(data.table("record_a/outputData.csv"), testing::expected_table(c.late));
        expect_only_written(before, snapshot(data.dir),
                            {"outputData.csv", "record_b/outputData.csv", "record_a/outputData.csv"});
    }
}

// Channels lying directly in the dataset directory go into a single table, so the one grouped file
// counts once, where a recording's file counts twice. The event and ECG files beside it must stay
// unconverted.
TEST(GroupModeEndToEnd, DatasetWithoutRecordings) {
    Dataset data;
    data.put("heart_rate.wav", wav_bytes({60, 61}));
    data.put("QRS.hxd", hxd_bytes({{256, 1}}));
    data.put("ECG_I.wav", wav_bytes({1}));
    const auto before = snapshot(data.dir);

    const ToolRun run = data.run({"-group", "-epoch"});
    EXPECT_EQ(run.output, "1 file converted\n");
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(
        data.table("outputData.csv"),
        testing::expected_table(std::string(heart_rate_header) + "1171875001.00000000,60\n1171875002.00000000,61\n"));
    expect_only_written(before, snapshot(data.dir), {"outputData.csv"});
}

// Recordings of 14, 14, 13 and 14 grouped files, one second apart. Each recording's merged and
// in-place passes each count its files: the counter reads 28, 56 and then 82, no multiple of 28.
void make_mixed_recordings(const Dataset& data) {
    data.recording("record_1", 0, first_grouped_files(14));
    data.recording("record_2", 256, first_grouped_files(14));
    // Lacks only the last channel, so its 13 columns agree with the first 13 of the others and the
    // number of files alone gives it away.
    data.recording("record_3", 512, first_grouped_files(13));
    data.recording("record_4", 768, first_grouped_files(14));
}

TEST(GroupModeEndToEnd, MixedFileCountsAbortTheConversion) {
    Dataset data;
    make_mixed_recordings(data);
    const auto before = snapshot(data.dir);

    const ToolRun run = data.run({"-group"});
    // After the abort the tool reports 0, even though three recordings have been converted and 82
    // files counted by then.
    EXPECT_EQ(run.output, std::string(mixed_counts_message) + "0 file converted\n");
    EXPECT_EQ(run.exit_status, 1);
    // The third recording was converted before the check; the fourth is not.
    EXPECT_EQ(data.table("outputData.csv"),
              testing::expected_table(first_grouped_header(14) + first_grouped_row(14, "1.00000000") +
                                      first_grouped_row(14, "2.00000000") + first_grouped_row(13, "3.00000000")));
    // Each recording's own table begins at 1 s again, while the merged rows above stand at 1, 2
    // and 3 s after the dataset's start.
    EXPECT_EQ(data.table("record_1/outputData.csv"),
              testing::expected_table(first_grouped_header(14) + first_grouped_row(14, "1.00000000")));
    EXPECT_EQ(data.table("record_2/outputData.csv"),
              testing::expected_table(first_grouped_header(14) + first_grouped_row(14, "1.00000000")));
    EXPECT_EQ(data.table("record_3/outputData.csv"),
              testing::expected_table(first_grouped_header(13) + first_grouped_row(13, "1.00000000")));
    EXPECT_FALSE(data.has("record_4/outputData.csv"));
    // The abort takes nothing back: tables finished before the check stay where they are,
    // including those of the recording that failed it.
    expect_only_written(
        before, snapshot(data.dir),
        {"outputData.csv", "record_1/outputData.csv", "record_2/outputData.csv", "record_3/outputData.csv"});
}

// The same recordings are accepted here because each channel has a merged table of its own, where
// a missing channel cannot shift another one's column.
TEST(GroupModeEndToEnd, MixedFileCountsPassWithoutGroupMode) {
    Dataset data;
    make_mixed_recordings(data);
    const auto before = snapshot(data.dir);

    const ToolRun run = data.run({});
    EXPECT_EQ(run.output, "110 file converted\n");  // 28 + 28 + 26 + 28 tables
    EXPECT_EQ(run.exit_status, 0);
    EXPECT_EQ(data.table("heart_rate.csv"),
              testing::expected_table(std::string(heart_rate_header) +
                                      "1.00000000,1\n2.00000000,1\n3.00000000,1\n4.00000000,1\n"));
    // No row stands at 3 s because the third recording lacks this channel. The fourth recording's
    // row keeps its time of 4 s instead of moving up.
    EXPECT_EQ(
        data.table("TEMP_ST_CHANNEL_CHAR.csv"),
        testing::expected_table(
            "time [s],TEMP_ST_CHANNEL_CHAR [na] (/api/datatype/246/),\n1.00000000,1\n2.00000000,1\n4.00000000,1\n"));
    EXPECT_FALSE(data.has("outputData.csv"));

    // Only per-channel tables were added: 14 in the dataset directory, 14 + 14 + 13 + 14 in the
    // recordings.
    auto after = snapshot(data.dir);
    // Takes the new tables out of the second snapshot while counting them. erase returns the entry
    // that follows, so the iterator is advanced only when nothing was erased.
    std::size_t tables = 0;
    for (auto file = after.begin(); file != after.end();) {
        if (before.count(file->first) == 0 && file->first.ends_with(".csv")) {
            ++tables;
            file = after.erase(file);
        } else {
            ++file;
        }
    }
    // The 55 raw files give 55 tables in the recordings and 14 merged ones. The tool reports 110
    // because each file counts once for its own table and once for the merged table it adds rows
    // to.
    EXPECT_EQ(tables, 69U);
    EXPECT_EQ(after, before);
}

// A first recording without grouped files leaves the reference count at 0; it is taken after
// the next recording (4), so the fourth recording (counter 10) fails the check.
TEST(GroupModeEndToEnd, ReferenceCountTakenAfterFirstRecordingWithGroupedFiles) {
    Dataset data;
    data.recording("record_1", 0, {{"ECG_I.wav", wav_bytes({1})}, {"QRS.hxd", hxd_bytes({{256, 1}})}});
    data.recording("record_2", 256, {{"heart_rate.wav", wav_bytes({60})}, {"SPO2.wav", wav_bytes({97})}});
    data.recording("record_3", 512, {{"heart_rate.wav", wav_bytes({61})}, {"SPO2.wav", wav_bytes({98})}});
    // Its single grouped file adds 2 to the counter, which goes from 8 to 10 and is then no
    // multiple of 4.
    data.recording("record_4", 768, {{"heart_rate.wav", wav_bytes({62})}});
    // Would fit the reference again but is not reached, so the expected merged table has no row at
    // 5 s and this recording gets no table.
    data.recording("record_5", 1024, {{"heart_rate.wav", wav_bytes({63})}, {"SPO2.wav", wav_bytes({99})}});
    const auto before = snapshot(data.dir);

    const ToolRun run = data.run({"-group"});
    EXPECT_EQ(run.output, std::string(mixed_counts_message) + "0 file converted\n");
    EXPECT_EQ(run.exit_status, 1);
    // The merged table is first made by the second recording, a later one: without header row.
    EXPECT_EQ(data.table("outputData.csv"),
              testing::expected_table("2.00000000,60,97\n3.00000000,61,98\n4.00000000,62\n"));
    // Only the merged table lacks the header row; each recording's own table is new and begins
    // with one.
    EXPECT_EQ(data.table("record_2/outputData.csv"),
              testing::expected_table(std::string(two_cells_header) + "1.00000000,60,97\n"));
    EXPECT_EQ(data.table("record_3/outputData.csv"),
              testing::expected_table(std::string(two_cells_header) + "1.00000000,61,98\n"));
    EXPECT_EQ(data.table("record_4/outputData.csv"),
              testing::expected_table(std::string(heart_rate_header) + "1.00000000,62\n"));
    expect_only_written(
        before, snapshot(data.dir),
        {"outputData.csv", "record_2/outputData.csv", "record_3/outputData.csv", "record_4/outputData.csv"});
}

// A directory without any grouped file is nothing to do: no table, no count, no failure.
TEST(GroupModeEndToEnd, DirectoryWithoutGroupedFilesAddsNothing) {
    {
        // The recording without grouped files stands in the middle: the counter stays at 4 through
        // record_2 and reaches 8 with record_3, still a multiple of the reference.
        Dataset data;
        data.recording("record_1", 0, {{"heart_rate.wav", wav_bytes({60})}, {"SPO2.wav", wav_bytes({97})}});
        data.recording("record_2", 256, {{"ECG_I.wav", wav_bytes({1})}, {"RR_interval.csv", "1,1\n"}});
        data.recording("record_3", 512, {{"heart_rate.wav", wav_bytes({61})}, {"SPO2.wav", wav_bytes({98})}});
        const auto before = snapshot(data.dir);

        const ToolRun run = data.run({"-group"});
        EXPECT_EQ(run.output, "8 file converted\n");
        EXPECT_EQ(run.exit_status, 0);
        // record_3 starts 2 s after the dataset, hence its row at 3 s. Nothing stands at 2 s for
        // the recording in between.
        EXPECT_EQ(data.table("outputData.csv"),
                  testing::expected_table(std::string(two_cells_header) + "1.00000000,60,97\n3.00000000,61,98\n"));
        expect_only_written(before, snapshot(data.dir),
                            {"outputData.csv", "record_1/outputData.csv", "record_3/outputData.csv"});
    }
    {
        Dataset data;
        data.put("ECG_I.wav", wav_bytes({1}));
        // A table from before must be neither emptied nor replaced when there is nothing to write
        // into it, which the comparison of the whole snapshot shows.
        data.put("outputData.csv", "keep\n");
        const auto before = snapshot(data.dir);

        const ToolRun run = data.run({"-group"});
        EXPECT_EQ(run.output, "0 file converted\n");
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(snapshot(data.dir), before);
    }
}

// A grouped table that cannot be created is a real failure: the run goes on, then exits with 1.
TEST(GroupModeEndToEnd, TableThatCannotBeCreatedFailsTheRun) {
    {
        Dataset data;
        data.recording("record_1", 0, {{"heart_rate.wav", wav_bytes({60})}});
        data.recording("record_2", 256, {{"heart_rate.wav", wav_bytes({61})}});
        // A directory that already holds the table's name makes creating the file fail. Unlike
        // withdrawn write permission, this also works when the tests run as root.
        fs::create_directories(data.dir / "record_1" / "outputData.csv");
        const auto before = snapshot(data.dir);

        const ToolRun run = data.run({"-group"});
        // The 3 are the two passes into the merged table and record_2's own; the pass that failed
        // adds nothing.
        EXPECT_EQ(run.output,
                  data.dir.string() + "/record_1/outputData.csv cannot be created. Aborted\n" + "3 file converted\n");
        EXPECT_EQ(run.exit_status, 1);
        // record_1's sample still reaches the merged table, since only that recording's own table
        // could not be made.
        EXPECT_EQ(data.table("outputData.csv"),
                  testing::expected_table(std::string(heart_rate_header) + "1.00000000,60\n2.00000000,61\n"));
        EXPECT_EQ(data.table("record_2/outputData.csv"),
                  testing::expected_table(std::string(heart_rate_header) + "1.00000000,61\n"));
        expect_only_written(before, snapshot(data.dir), {"outputData.csv", "record_2/outputData.csv"});
    }
    {
        Dataset data;
        data.put("heart_rate.wav", wav_bytes({60}));
        // With no recordings this is the only table of the run, so its failure leaves the count at
        // 0.
        fs::create_directories(data.dir / "outputData.csv");
        const auto before = snapshot(data.dir);

        const ToolRun run = data.run({"-group"});
        EXPECT_EQ(run.output, data.dir.string() + "/outputData.csv cannot be created. Aborted\n0 file converted\n");
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(snapshot(data.dir), before);
    }
    {
        // Only the merged table fails: each recording's own table is written, the run still fails.
        Dataset data;
        data.recording("record_1", 0, {{"heart_rate.wav", wav_bytes({60})}});
        fs::create_directories(data.dir / "outputData.csv");
        const auto before = snapshot(data.dir);

        const ToolRun run = data.run({"-group"});
        EXPECT_EQ(run.output, data.dir.string() + "/outputData.csv cannot be created. Aborted\n1 file converted\n");
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(data.table("record_1/outputData.csv"),
                  testing::expected_table(std::string(heart_rate_header) + "1.00000000,60\n"));
        expect_only_written(before, snapshot(data.dir), {"record_1/outputData.csv"});
    }
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

// Recordings with as many grouped files but different channels would put one channel's values
// under another's column: the check refuses them like different counts, after converting the
// recording that differs. A recording without grouped files stays allowed.
TEST(GroupModeEndToEnd, DifferentGroupedChannelsAbortTheConversion) {
    struct Case {
        std::vector<std::string> first;
        // Used for record_2 and record_3 alike. It must not be empty, because its first name
        // labels the failure messages.
        std::vector<std::string> second;
        bool refused;
    };
    // The third case lists the same channels in another order, which changes nothing: the names
    // become files, and the columns follow the channel order. In the fourth, record_1 has no
    // grouped files, so the channels to compare with come from record_2.
    const Case cases[] = {
        {{"heart_rate"}, {"cadence"}, true},
        {{"heart_rate", "SPO2"}, {"heart_rate", "cadence"}, true},
        {{"heart_rate", "SPO2"}, {"SPO2", "heart_rate"}, false},
        {{}, {"cadence"}, false},
    };
    for (const Case& c : cases) {
        Dataset data;
        // The ungrouped ECG_I gives record_1 a raw file even in the case that names no grouped
        // channel for it.
        Files first{{"ECG_I.wav", wav_bytes({1})}};
        Files second;
        for (const std::string& name : c.first) first[name + ".wav"] = wav_bytes({1});
        for (const std::string& name : c.second) second[name + ".wav"] = wav_bytes({1});
        data.recording("record_1", 0, first);
        data.recording("record_2", 256, second);
        // Holds the same files as record_2 and so adds no new difference. Whether its table exists
        // tells if the run got past record_2, which is converted in either case.
        data.recording("record_3", 512, second);

        const ToolRun run = data.run({"-group"});
        // Each grouped file counts once for the merged table and once for the recording's own: 2 *
        // (2 + 2 * 2) = 12 in the third case and 2 * (0 + 2 * 1) = 4 in the fourth. The refused
        // cases report 0 and do not use this number.
        const std::size_t tables = 2 * (c.first.size() + 2 * c.second.size());
        EXPECT_EQ(run.output, c.refused ? std::string(mixed_counts_message) + "0 file converted\n"
                                        : std::to_string(tables) + " file converted\n")
            << c.second.front();
        EXPECT_EQ(run.exit_status, c.refused ? 1 : 0) << c.second.front();
        EXPECT_EQ(data.has("record_3/outputData.csv"), !c.refused) << c.second.front();
    }
}

}  // namespace
}  // namespace tabulon
