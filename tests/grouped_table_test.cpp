/*
 * Tests the merging of one directory's raw sample files into a single table, outputData.csv, which
 * has a time column and one column for each channel found. A test fills temporary directories,
 * runs the converter, then compares the outcome, the count and the exact table text, often with
 * snapshots showing that nothing else changed. The count called tables is the number of channel
 * files found, not of tables written, so a run that writes one table can report 14. Tests build
 * through Directories, except the path-length test, which needs directories of chosen lengths and
 * assembles its own call.
 */
#include "csv/grouped_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/converter_fixture.h"
#include "support/faulty_file_system.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

using testing::directory_of_length;
using testing::read_file;
using testing::snapshot;
using testing::TempDir;
using testing::wav_bytes;
using testing::write_file;

// Without the header flag the converter appends to a table that is already there, so tests using
// this option control what the table holds beforehand.
constexpr RunOptions no_header{.header = false};
// The defaults have the header flag set, so a run with these options starts the table anew with
// its column line.
constexpr RunOptions header{};
constexpr RunOptions epoch{.header = false, .epoch = true};

// The column line ends in a comma before the newline, while the sample rows do not; both forms are
// compared byte for byte.
constexpr std::string_view heart_rate_header = "time [s],heart_rate [bpm] (/api/datatype/19/),\n";

using Built = ConverterResult;

// A source directory holding the raw sample files, and an output directory for the merged table.
struct Directories : testing::ConverterDirs {
    std::string table() const { return source_file("outputData.csv"); }
    std::string output_table() const { return output_file("outputData.csv"); }
    bool has_table() const { return source_has("outputData.csv"); }
    // With to_output false the table lands beside the raw files and is read back with table();
    // with true it lands in the output directory and is read with output_table().
    Built build(const RunOptions& flags, double time_offset = 0, bool to_output = false) const {
        return run(grouped_table_call, flags, time_offset, to_output);
    }
};

TEST(GroupedTable, HeartRateAlone) {
    Directories dirs;
    // 0xFFFF must come out as 65535: heart rate samples are unsigned and the largest value is
    // printed like any other, not dropped as a gap.
    dirs.raw("heart_rate", {60, 61, 0xFFFF});
    // Taken before the run so that the comparison at the end covers the bytes of the raw file as
    // well as the file names.
    const auto inputs = snapshot(dirs.source.path());
    const Built built = dirs.build(header);
    EXPECT_EQ(built.outcome, testing::done);
    EXPECT_EQ(built.tables, 1);
    EXPECT_EQ(dirs.table(), testing::expected_table(std::string(heart_rate_header) +
                                                    "1.00000000,60\n2.00000000,61\n3.00000000,65535\n"));
    auto after = snapshot(dirs.source.path());
    // The table is the one entry the run may add. With it removed, the directory must equal the
    // earlier snapshot, which also rules out leftover files.
    after.erase("outputData.csv");
    EXPECT_EQ(after, inputs);
}

// All fourteen channels side by side, in slot order, each value scaled and printed as its
// channel prescribes.
TEST(GroupedTable, AllFourteenChannels) {
    struct Slot {
        std::string_view name;
        std::vector<std::int32_t> samples;
    };
    // The array order is the expected column order. Each channel has two samples, one of them
    // 0xFFFF, which shows whether the channel is read as signed or unsigned.
    const Slot slots[] = {
        {"heart_rate", {72, 0xFFFF}},
        {"heart_rate_quality", {3, 0xFFFF}},
        {"breathing_rate", {14, 0xFFFF}},
        {"breathing_rate_quality", {2, 0xFFFF}},
        {"minute_ventilation_cl", {523, 0xFFFF}},
        {"tidal_volume_ml", {500, 0xFFFF}},
        {"activity", {0xFFFF, 256}},
        {"cadence", {90, 0xFFFF}},
        {"temperature_celcius", {9472, 0xFFFF}},
        {"systolic_pressure", {120, 0xFFFF}},
        {"SPO2", {97, 0xFFFF}},
        {"SPO2_quality", {4, 0xFFFF}},
        {"BATT_ST_CHANNEL_CHAR", {80, 0xFFFF}},
        {"TEMP_ST_CHANNEL_CHAR", {25, 0xFFFF}},
    };
    Directories dirs;
    // Written in reverse: the columns follow the slots, not the order the files appeared in.
    for (auto slot = std::rbegin(slots); slot != std::rend(slots); ++slot) dirs.raw(slot->name, slot->samples);
    const auto inputs = snapshot(dirs.source.path());

    // The offset of 100 is added to row times that count from 1, so the two rows are stamped 101
    // and 102.
    const Built built = dirs.build(header, 100, true);
    EXPECT_EQ(built.outcome, testing::done);
    EXPECT_EQ(built.tables, 14);
    // Activity and temperature are signed and divided by 256: 9472 gives 37, 256 gives 1, and
    // 0xFFFF is read as -1 and gives -0.00390625. Minute ventilation is multiplied by 10, so 523
    // gives 5230 and 0xFFFF gives 655350. The other channels keep their value and differ only in
    // whether decimals are printed.
    EXPECT_EQ(dirs.output_table(),
              testing::expected_table(
                  "time [s],heart_rate [bpm] (/api/datatype/19/),heart_rate_quality [na] (/api/datatype/1000/),"
                  "breathing_rate [rpm] (/api/datatype/33/),breathing_rate_quality [na] (/api/datatype/1001/),"
                  "minute_ventilation_cl [ml/min] (/api/datatype/36/),tidal_volume_ml [ml] (/api/datatype/37/),"
                  "activity [G] (/api/datatype/49/),cadence [spm] (/api/datatype/53/),"
                  "temperature_celcius [Celcius] (/api/datatype/81/),systolic_pressure [mmHg] (/api/datatype/98/),"
                  "SPO2 [Percent] (/api/datatype/66/),SPO2_quality [na] (/api/datatype/1002/),"
                  "BATT_ST_CHANNEL_CHAR [na] (/api/datatype/247/),TEMP_ST_CHANNEL_CHAR [na] (/api/datatype/246/),\n"
                  "101.00000000,72,3,14,2,5230.00000,500.00000,-0.00390625,90,37.00000000,120.00000,97,4,80,25\n"
                  "102.00000000,65535,65535,65535,65535,655350.00000,65535.00000,1.00000000,65535,-0.00390625,"
                  "65535.00000,65535,65535,65535,65535\n"));
    // The merged table goes to the output directory only, and no raw file is touched.
    EXPECT_EQ(snapshot(dirs.source.path()), inputs);
}

// Rows are written only while every present channel delivers a sample.
TEST(GroupedTable, RowsStopAtTheShortestFile) {
    struct Case {
        const char* what;
        std::map<std::string, std::string> files;
        // Counts the channel files found, even those that yield no sample: a 20-byte file too
        // short for its header still counts as 1.
        std::int32_t present;
        std::string_view expected;
    };
    // Samples are two bytes wide, so a lone trailing byte is not a sample. In that case heart_rate
    // gives two values and the third cadence value is left unused, hence two rows.
    const Case cases[] = {
        {"later slot shorter",
         {{"heart_rate.wav", wav_bytes({1, 2, 3})}, {"SPO2.wav", wav_bytes({97})}},
         2,
         "1.00000000,1,97\n"},
        {"first slot shorter",
         {{"heart_rate.wav", wav_bytes({1})}, {"SPO2.wav", wav_bytes({97, 98, 99})}},
         2,
         "1.00000000,1,97\n"},
        {"lone trailing byte ends a file",
         {{"heart_rate.wav", wav_bytes({60, 61}) + "\x07"}, {"cadence.wav", wav_bytes({1, 2, 3})}},
         2,
         "1.00000000,60,1\n2.00000000,61,2\n"},
        {"a file without samples: no rows",
         {{"heart_rate.wav", wav_bytes({1, 2})}, {"cadence.wav", wav_bytes({})}},
         2,
         ""},
        {"a file shorter than its header: no rows", {{"heart_rate.wav", std::string(20, 'x')}}, 1, ""},
        {"scattered slots",
         {{"TEMP_ST_CHANNEL_CHAR.wav", wav_bytes({5, 6})},
          {"activity.wav", wav_bytes({256, -256})},
          {"heart_rate.wav", wav_bytes({60, 61})}},
         3,
         "1.00000000,60,1.00000000,5\n2.00000000,61,-1.00000000,6\n"},
    };
    for (const Case& c : cases) {
        // Fresh directories for each case matter because the run appends: a shared table would
        // still hold the rows of the case before.
        Directories dirs;
        // The map hands out names in byte order, capitals first, so SPO2.wav is written before
        // heart_rate.wav although its column comes later.
        for (const auto& [name, bytes] : c.files) dirs.put(name, bytes);
        const Built built = dirs.build(no_header);
        EXPECT_EQ(built.outcome, testing::done) << c.what;
        EXPECT_EQ(built.tables, c.present) << c.what;
        // The table must exist even when no row is expected. A missing one ends the test here,
        // before an attempt to read it.
        ASSERT_TRUE(dirs.has_table()) << c.what;
        EXPECT_EQ(dirs.table(), testing::expected_table(c.expected)) << c.what;
    }
}

// The header flag alone decides between creating the table anew and appending to it, with or
// without an output directory.
TEST(GroupedTable, HeaderFlagCreatesElseAppends) {
    const std::string row = "1.00000000,60\n";
    struct Case {
        const char* what;
        bool to_output;
        RunOptions flags;
        // Both tables are stated for each case, because the one that is not the target must keep
        // its old line.
        std::string source_table;
        std::string output_table;
    };
    // With the header flag the old line disappears; without it the new row follows the old line
    // and no column line is put between them. The epoch option changes nothing here, as the time
    // offset is 0.
    const Case cases[] = {
        {"in place, header", false, header, std::string(heart_rate_header) + row, "old\n"},
        {"in place, no header", false, no_header, "old\n" + row, "old\n"},
        {"in place, no header, epoch", false, epoch, "old\n" + row, "old\n"},
        {"merged, header", true, header, "old\n", std::string(heart_rate_header) + row},
        {"merged, no header", true, no_header, "old\n", "old\n" + row},
    };
    for (const Case& c : cases) {
        Directories dirs;
        dirs.raw("heart_rate", {60});
        // The old content passes through expected_table too, since the expectation applies it to
        // the old and new text together.
        dirs.put("outputData.csv", testing::expected_table("old\n"));
        write_file(dirs.output.path() / "outputData.csv", testing::expected_table("old\n"));
        const Built built = dirs.build(c.flags, 0, c.to_output);
        EXPECT_EQ(built.outcome, testing::done) << c.what;
        EXPECT_EQ(built.tables, 1) << c.what;
        EXPECT_EQ(dirs.table(), testing::expected_table(c.source_table)) << c.what;
        EXPECT_EQ(dirs.output_table(), testing::expected_table(c.output_table)) << c.what;
    }

    // Appending creates the table when it is not there.
    Directories dirs;
    // These directories start without any table, unlike those in the loop, so the row must be the
    // whole content.
    dirs.raw("heart_rate", {60});
    EXPECT_EQ(dirs.build(no_header, 0, true).tables, 1);
    EXPECT_EQ(dirs.output_table(), testing::expected_table(row));
}

// Without any grouped raw file nothing is created, emptied, printed or counted. Rows 15 and 16
// are not grouped, and a directory where a raw file would be is no raw file.
TEST(GroupedTable, NoGroupedFileIsNoInput) {
    // Both flags are needed: a header run could empty an existing table, a run without header
    // could append to it or create it.
    for (const RunOptions& flags : {header, no_header}) {
        for (const bool to_output : {false, true}) {
            Directories dirs;
            // These names differ from the grouped channels minute_ventilation_cl and
            // tidal_volume_ml only by the missing suffix, so a match on the beginning of a name
            // would wrongly find them.
            dirs.raw("minute_ventilation", {1});
            dirs.raw("tidal_volume", {1});
            dirs.raw("ECG_I", {1});
            std::filesystem::create_directory(dirs.source.path() / "heart_rate.wav");
            // Existing content in both places makes an emptied or extended table show up in the
            // snapshots.
            dirs.put("outputData.csv", "keep\n");
            write_file(dirs.output.path() / "outputData.csv", "keep\n");
            const auto source_before = snapshot(dirs.source.path());
            const auto output_before = snapshot(dirs.output.path());

            testing::FaultyFileSystem counting;
            // Declared after the file system it installs, so it is destroyed first, while that
            // object still exists.
            const ScopedFileSystem installed(counting);
            ::testing::internal::CaptureStdout();
            const Built built = dirs.build(flags, 0, to_output);
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
            EXPECT_EQ(built.outcome, testing::nothing_to_do);
            EXPECT_EQ(built.tables, 0);
            EXPECT_EQ(counting.open_files(), 0);
            EXPECT_EQ(snapshot(dirs.source.path()), source_before);
            EXPECT_EQ(snapshot(dirs.output.path()), output_before);
        }
    }
}

// Paths must fit 511 bytes. A longer one is refused whole: for a raw file only when it is there
// (a missing one is no error), for the table always; every file is closed.
TEST(GroupedTable, OverlongPaths) {
    Directories dirs;
    // The short source directory needs a raw file of its own for the last case, where only the
    // table path is too long and the run must get as far as the table.
    dirs.raw("heart_rate", {60});
    // "breathing_rate_quality.wav" is the longest raw file name: 26 bytes.
    const std::string source_fits = directory_of_length(dirs.source, 511 - 26);
    // Both heart_rate.wav and outputData.csv are 14 bytes long, so a directory of 498 bytes brings
    // either path to 512, one more than allowed.
    const std::string source_long = directory_of_length(dirs.source, 512 - 14);
    const TempDir elsewhere;
    // As long as source_long but without raw files, which separates a path that is merely too long
    // from one whose file is really there.
    const std::string source_long_empty = directory_of_length(elsewhere, 512 - 14);
    const std::string output_long = directory_of_length(dirs.output, 512 - 14);
    for (const std::string& directory : {source_fits, source_long})
        write_file(directory + "heart_rate.wav", wav_bytes({60}));
    struct Case {
        const char* what;
        std::string source;
        // Empty means the table is built in the source directory.
        std::optional<std::string> output;
        ConverterOutcome outcome;
        std::int32_t tables;
        std::string message;
    };
    const Case cases[] = {
        {"every raw path fits", source_fits, std::nullopt, testing::done, 1, ""},
        {"no raw file behind paths of 512 bytes", source_long_empty, std::nullopt, testing::nothing_to_do, 0, ""},
        {"raw path of 512 bytes", source_long, std::nullopt, testing::gave_up, 0,
         "path too long: " + source_long + "heart_rate.wav. Aborted\n"},
        {"table path of 512 bytes", dirs.source.slash(), output_long, testing::gave_up, 0,
         "path too long: " + output_long + "outputData.csv. Aborted\n"},
    };
    for (const Case& c : cases) {
        testing::FaultyFileSystem counting;
        const ScopedFileSystem installed(counting);
        // The view refers to the string inside the case, which outlives the call. The optional
        // type is spelled out because a string view and nullopt have no common type for the
        // conditional.
        const ConverterCall call{c.source, c.output ? std::optional<std::string_view>(*c.output) : std::nullopt, header,
                                 0};
        ::testing::internal::CaptureStdout();
        const ConverterResult result = build_grouped_table(call);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message) << c.what;
        EXPECT_EQ(result.outcome, c.outcome) << c.what;
        EXPECT_EQ(result.tables, c.tables) << c.what;
        EXPECT_EQ(counting.open_files(), 0) << c.what;
    }
    // Confirms that the first case really wrote its table: 485 bytes of directory and 14 of name
    // make 499, within the limit.
    EXPECT_EQ(read_file(source_fits + "outputData.csv"),
              testing::expected_table(std::string(heart_rate_header) + "1.00000000,60\n"));
}

}  // namespace
}  // namespace tabulon
