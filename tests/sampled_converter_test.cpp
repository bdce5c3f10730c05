/*
 * Checks the conversion of one raw sampled channel into a CSV table, from the printed digits to
 * the cases where no table may appear. A test writes raw samples into a fresh set of directories,
 * converts a channel by its catalog name, then compares the outcome, the table count and the exact
 * text of the file. State passes between conversions only through those directories, so the tests
 * that convert twice depend on what the earlier call left there. The last test calls the converter
 * directly, because it needs a directory of its own choosing.
 */
#include "csv/sampled_converter.h"

#include <gtest/gtest.h>

#include "catalog/sampled_catalog.h"
#include "support/converter_fixture.h"
#include "support/faulty_file_system.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::wav_bytes;
using testing::write_file;

// The header row is on by default, so only its absence is spelled out.
constexpr RunOptions no_header{.header = false};
constexpr RunOptions header{};
constexpr RunOptions quality{.header = false, .add_quality = true};
constexpr RunOptions header_quality{.add_quality = true};

using Converted = ConverterResult;
using Directories = testing::ConverterDirs;

// Rows users check by hand: each sample's time and value as printf prints the plain formula.
TEST(SampledConverter, WorkedRows) {
    // The expected text is compared digit for digit, so a change in the number of decimals fails
    // as surely as a wrong value.
    struct Case {
        std::string_view channel;
        std::vector<std::int32_t> samples;
        double time_offset;
        // Base name of the CSV file, which can differ from the channel: minute_ventilation_cl is
        // written to minute_ventilation.csv.
        std::string_view table;
        std::string_view expected;
    };
    // Channels differ in the time of their first sample: heart_rate starts one period in, at 1 s,
    // while ECG_I starts at 0 and steps by 1/256 s. ECG_I values follow (raw - 1360) * 0.0064, so
    // 0 gives -8.704 and 2000 gives 4.096. Signedness differs too: 0xFFFF is 65535 for heart_rate,
    // but -1 for temperature_celcius is -1/256. With the offset 1171875000, the fourth ECG_I
    // sample falls at 3/256 = 0.01171875 s past it, which a double still holds exactly.
    const Case cases[] = {
        {"heart_rate", {0xFFFF}, 0, "heart_rate", "1.00000000,65535\n"},
        {"acceleration_X",
         {0, 0, -256},
         0,
         "acceleration_X",
         "0.00000000,0.00000000\n0.01562500,0.00000000\n0.03125000,-1.00000000\n"},
        {"ECG_I", {0, 2000}, 0, "ECG_I", "0.00000000,-8.70400\n0.00390625,4.09600\n"},
        {"ECG_I",
         {0, 0, 0, 2000},
         1171875000,
         "ECG_I",
         "1171875000.00000000,-8.70400\n1171875000.00390625,-8.70400\n1171875000.00781250,-8.70400\n"
         "1171875000.01171875,4.09600\n"},
        {"temperature_celcius", {-1}, 1171875000, "temperature_celcius", "1171875001.00000000,-0.00390625\n"},
        {"HRV_HF", {1234}, 0, "HRV_HF", "300.00000000,123.40000000\n"},
        {"minute_ventilation_cl", {100}, 0, "minute_ventilation", "1.00000000,1000.00000\n"},
        {"ppgDisc", {7}, -100, "ppgDisc", "-100.00000000,7\n"},
    };
    for (const Case& c : cases) {
        // New directories for each case, so the second ECG_I case cannot pass on a table left by
        // the first.
        Directories dirs;
        dirs.raw(c.channel, c.samples);
        const Converted done = dirs.convert(c.channel, no_header, c.time_offset);
        EXPECT_EQ(done.outcome, testing::done);
        EXPECT_EQ(done.tables, 1);
        EXPECT_EQ(dirs.source_file(std::string(c.table) + ".csv"), testing::expected_table(c.expected)) << c.channel;
    }
}

// Channels without samples still give a table, counted as 1, that holds the header row alone. The
// header names the channel even where the file is named otherwise, as for minute_ventilation_cl.
TEST(SampledConverter, HeaderRowsNameChannelUnitAndDatatype) {
    Directories dirs;
    dirs.raw("HRV_LF_normalized", {});
    dirs.raw("minute_ventilation_cl", {});
    EXPECT_EQ(dirs.convert("HRV_LF_normalized", header).tables, 1);
    EXPECT_EQ(dirs.source_file("HRV_LF_normalized.csv"),
              testing::expected_table("time [s],HRV_LF_normalized [] (/api/datatype/273/),\n"));
    EXPECT_EQ(dirs.convert("minute_ventilation_cl", header).tables, 1);
    EXPECT_EQ(dirs.source_file("minute_ventilation.csv"),
              testing::expected_table("time [s],minute_ventilation_cl [ml/min] (/api/datatype/36/),\n"));
}

TEST(SampledConverter, ShortFilesAndOddBytes) {
    Directories dirs;
    // A file this short counts as a recording without samples, not as a failure.
    write_file(dirs.source.path() / "heart_rate.wav", std::string(20, 'x'));  // shorter than its header
    EXPECT_EQ(dirs.convert("heart_rate", header).tables, 1);
    EXPECT_EQ(dirs.source_file("heart_rate.csv"),
              testing::expected_table("time [s],heart_rate [bpm] (/api/datatype/19/),\n"));

    // Samples take two bytes, so the extra byte is half a sample and adds no row.
    write_file(dirs.source.path() / "cadence.wav", wav_bytes({90, 91}) + "\x07");  // a lone trailing byte
    EXPECT_EQ(dirs.convert("cadence", no_header).tables, 1);
    EXPECT_EQ(dirs.source_file("cadence.csv"), testing::expected_table("1.00000000,90\n2.00000000,91\n"));
}

TEST(SampledConverter, QualityColumn) {
    Directories dirs;
    dirs.raw("heart_rate", {72, 75, 80});
    // Three values against two quality samples: the row for 80 is dropped rather than written with
    // an empty cell.
    dirs.raw("heart_rate_quality", {3, -3});  // fewer samples: the table ends with it
    const Converted done = dirs.convert("heart_rate", header_quality);
    EXPECT_EQ(done.outcome, testing::done);
    EXPECT_EQ(done.tables, 1);
    EXPECT_EQ(dirs.source_file("heart_rate.csv"),
              testing::expected_table(
                  "time [s],heart_rate [bpm] (/api/datatype/19/),heart_rate_quality [na] (/api/datatype/1000/),\n"
                  "1.00000000,72,3\n2.00000000,75,-3\n"));

    // The quality channel's own row gives no table with the flag, and its own table without it.
    EXPECT_EQ(dirs.convert("heart_rate_quality", header_quality).tables, 0);
    EXPECT_FALSE(dirs.source_has("heart_rate_quality.csv"));
    EXPECT_EQ(dirs.convert("heart_rate_quality", no_header).tables, 1);
    // The same raw sample reads differently by role: -3 is signed in the quality column above, but
    // unsigned in the channel's own table, 65536 - 3 = 65533.
    EXPECT_EQ(dirs.source_file("heart_rate_quality.csv"), testing::expected_table("1.00000000,3\n2.00000000,65533\n"));
}

// With the quality flag, a missing quality file is a failure with a message, and not even a header
// row is written.
TEST(SampledConverter, MissingQualityFileGivesUpWithoutATable) {
    Directories dirs;
    dirs.raw("SPO2", {97});
    ::testing::internal::CaptureStdout();
    const Converted done = dirs.convert("SPO2", header_quality);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "quality signal file missing. Aborted\n");
    EXPECT_EQ(done.outcome, testing::gave_up);
    EXPECT_EQ(done.tables, 0);
    EXPECT_FALSE(dirs.source_has("SPO2.csv"));

    // Without its own raw file the row has nothing to do, whatever the quality file.
    Directories empty;
    ::testing::internal::CaptureStdout();
    // An absent raw file is an ordinary case and stays silent, unlike the absent quality file
    // above.
    EXPECT_EQ(empty.convert("SPO2", quality).outcome, testing::nothing_to_do);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(SampledConverter, OutputDirectoryAppendsWithoutHeader) {
    Directories dirs;
    dirs.raw("breathing_rate", {12});
    EXPECT_EQ(dirs.convert("breathing_rate", no_header, 0, true).tables, 1);
    // The offset of 100 moves the second call's only sample from 1 s to 101 s, which tells the
    // appended row from the first.
    EXPECT_EQ(dirs.convert("breathing_rate", no_header, 100, true).tables, 1);
    EXPECT_EQ(dirs.output_file("breathing_rate.csv"), testing::expected_table("1.00000000,12\n101.00000000,12\n"));
    // With the header flag the table is created anew; without an output directory too.
    EXPECT_EQ(dirs.convert("breathing_rate", header, 0, true).tables, 1);
    EXPECT_EQ(dirs.output_file("breathing_rate.csv"),
              testing::expected_table("time [s],breathing_rate [rpm] (/api/datatype/33/),\n1.00000000,12\n"));
    EXPECT_EQ(dirs.convert("breathing_rate", no_header).tables, 1);
    // Repeated on purpose: if this call appended, the table would hold the row twice.
    EXPECT_EQ(dirs.convert("breathing_rate", no_header).tables, 1);
    EXPECT_EQ(dirs.source_file("breathing_rate.csv"), testing::expected_table("1.00000000,12\n"));
}

TEST(SampledConverter, LaterRowReplacesSharedTable) {
    Directories dirs;
    dirs.raw("minute_ventilation", {1});
    dirs.raw("minute_ventilation_cl", {100});
    // The sum counts conversions that wrote a table, not files left: both channels write
    // minute_ventilation.csv.
    EXPECT_EQ(dirs.convert("minute_ventilation", header).tables + dirs.convert("minute_ventilation_cl", header).tables,
              2);
    EXPECT_EQ(dirs.source_file("minute_ventilation.csv"),
              testing::expected_table(
                  "time [s],minute_ventilation_cl [ml/min] (/api/datatype/36/),\n1.00000000,1000.00000\n"));
}

TEST(SampledConverter, RawFilesAreNeverWritten) {
    Directories dirs;
    dirs.raw("ECG_II", {1, 2, 3});
    dirs.raw("heart_rate", {60});
    dirs.raw("heart_rate_quality", {1});
    const auto before = testing::snapshot(dirs.source.path());
    dirs.convert("ECG_II", header);
    dirs.convert("heart_rate", header_quality);
    auto after = testing::snapshot(dirs.source.path());
    // Only the two expected tables are taken out, so a changed raw file or any other leftover file
    // makes the comparison fail.
    after.erase("ECG_II.csv");
    after.erase("heart_rate.csv");
    EXPECT_EQ(after, before);
}

// A path over 511 bytes is never truncated: it is refused when the raw file is there, and is
// nothing to do, like any missing raw file, when it is not.
TEST(SampledConverter, OverlongPathIsRefusedNotTruncated) {
    Directories dirs;
    // The two names with their slashes take 502 bytes and ECG_I.wav takes 9, which makes 511
    // before the temporary directory's own path is added, so the limit is passed wherever that
    // directory lies. Two names of 250 bytes are used because common file systems refuse a single
    // name over 255.
    const std::string long_directory = dirs.source.slash() + std::string(250, 'd') + "/" + std::string(250, 'e') + "/";
    const ConverterCall call{long_directory, std::nullopt, header, 0};
    const SampledChannel& ecg = testing::sampled("ECG_I");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(convert_sampled_channel(call, ecg), ConverterResult::nothing_to_do());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    write_file(long_directory + "ECG_I.wav", wav_bytes({1}));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(convert_sampled_channel(call, ecg), ConverterResult::gave_up());
    // The message must carry the whole path, which also shows that it was not cut on the way.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "path too long: " + long_directory + "ECG_I.wav. Aborted\n");
    EXPECT_FALSE(std::filesystem::exists(long_directory + "ECG_I.csv"));
}

}  // namespace
}  // namespace tabulon
