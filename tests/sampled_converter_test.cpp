#include "channels/sampled_converter.h"

#include <gtest/gtest.h>

#include "channels/sampled_catalog.h"
#include "support/faulty_file_system.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

using testing::read_file;
using testing::TempDir;
using testing::wav_bytes;
using testing::write_file;

constexpr int header = run_flag::header;
constexpr int quality = run_flag::add_quality;

struct Converted {
    int result;
    std::int32_t counter;
};

// A source directory, and an output directory for the calls that write elsewhere.
struct Directories {
    TempDir source;
    TempDir output;

    void raw(std::string_view name, const std::vector<std::int32_t>& samples) const {
        write_file(source.path() / (std::string(name) + ".wav"), wav_bytes(samples));
    }
    std::string table(std::string_view name) const { return read_file(source.path() / (std::string(name) + ".csv")); }
    std::string output_table(std::string_view name) const {
        return read_file(output.path() / (std::string(name) + ".csv"));
    }
    bool has_table(std::string_view name) const {
        return std::filesystem::exists(source.path() / (std::string(name) + ".csv"));
    }
    Converted convert(int row, int flags, double time_offset = 0, bool to_output = false) const {
        std::int32_t counter = 0;
        const std::string source_slash = source.slash();
        const std::string output_slash = output.slash();
        const ConverterCall call{source_slash, to_output ? std::optional<std::string_view>(output_slash) : std::nullopt,
                                 flags, time_offset, counter};
        const int result = convert_sampled_channel(call, row);
        return {result, counter};
    }
};

std::string_view input_name(int row) { return sampled_channels[static_cast<std::size_t>(row)].input_name; }

// Rows users check by hand: each sample's time and value as printf prints the plain formula.
TEST(SampledConverter, WorkedRows) {
    struct Case {
        int row;
        std::vector<std::int32_t> samples;
        double time_offset;
        std::string_view table;
        std::string_view expected;
    };
    const Case cases[] = {
        {11, {0xFFFF}, 0, "heart_rate", "1.00000000,65535\n"},
        {5, {0, 0, -256}, 0, "acceleration_X", "0.00000000,0.00000000\n0.01562500,0.00000000\n0.03125000,-1.00000000\n"},
        {0, {0, 2000}, 0, "ECG_I", "0.00000000,-8.70400\n0.00390625,4.09600\n"},
        {0, {0, 0, 0, 2000}, 1171875000, "ECG_I",
         "1171875000.00000000,-8.70400\n1171875000.00390625,-8.70400\n1171875000.00781250,-8.70400\n"
         "1171875000.01171875,4.09600\n"},
        {21, {-1}, 1171875000, "temperature_celcius", "1171875001.00000000,-0.00390625\n"},
        {27, {1234}, 0, "HRV_HF", "300.00000000,123.40000000\n"},
        {17, {100}, 0, "minute_ventilation", "1.00000000,1000.00000\n"},
        {9, {7}, -100, "ppgDisc", "-100.00000000,7\n"},
    };
    for (const Case& c : cases) {
        Directories dirs;
        dirs.raw(input_name(c.row), c.samples);
        const Converted done = dirs.convert(c.row, 0, c.time_offset);
        EXPECT_EQ(done.result, 0);
        EXPECT_EQ(done.counter, 1);
        EXPECT_EQ(dirs.table(c.table), testing::expected_table(c.expected)) << "row " << c.row;
    }
}

TEST(SampledConverter, HeaderRowsNameChannelUnitAndDatatype) {
    Directories dirs;
    dirs.raw("HRV_LF_normalized", {});
    dirs.raw("minute_ventilation_cl", {});
    EXPECT_EQ(dirs.convert(28, header).counter, 1);
    EXPECT_EQ(dirs.table("HRV_LF_normalized"), testing::expected_table("time [s],HRV_LF_normalized [] (/api/datatype/273/),\n"));
    EXPECT_EQ(dirs.convert(17, header).counter, 1);
    EXPECT_EQ(dirs.table("minute_ventilation"), testing::expected_table("time [s],minute_ventilation_cl [ml/min] (/api/datatype/36/),\n"));
}

TEST(SampledConverter, ShortFilesAndOddBytes) {
    Directories dirs;
    write_file(dirs.source.path() / "heart_rate.wav", std::string(20, 'x'));  // shorter than its header
    EXPECT_EQ(dirs.convert(11, header).counter, 1);
    EXPECT_EQ(dirs.table("heart_rate"), testing::expected_table("time [s],heart_rate [bpm] (/api/datatype/19/),\n"));

    write_file(dirs.source.path() / "cadence.wav", wav_bytes({90, 91}) + "\x07");  // a lone trailing byte
    EXPECT_EQ(dirs.convert(20, 0).counter, 1);
    EXPECT_EQ(dirs.table("cadence"), testing::expected_table("1.00000000,90\n2.00000000,91\n"));
}

TEST(SampledConverter, QualityColumn) {
    Directories dirs;
    dirs.raw("heart_rate", {72, 75, 80});
    dirs.raw("heart_rate_quality", {3, -3});  // fewer samples: the table ends with it
    const Converted done = dirs.convert(11, header | quality);
    EXPECT_EQ(done.result, 0);
    EXPECT_EQ(done.counter, 1);
    EXPECT_EQ(dirs.table("heart_rate"),
              testing::expected_table("time [s],heart_rate [bpm] (/api/datatype/19/),heart_rate_quality [na] (/api/datatype/1000/),\n"
              "1.00000000,72,3\n2.00000000,75,-3\n"));

    // The quality channel's own row gives no table with the flag, and its own table without it.
    EXPECT_EQ(dirs.convert(12, header | quality).counter, 0);
    EXPECT_FALSE(dirs.has_table("heart_rate_quality"));
    EXPECT_EQ(dirs.convert(12, 0).counter, 1);
    EXPECT_EQ(dirs.table("heart_rate_quality"), testing::expected_table("1.00000000,3\n2.00000000,65533\n"));
}

TEST(SampledConverter, MissingQualityFileGivesUpWithoutATable) {
    Directories dirs;
    dirs.raw("SPO2", {97});
    ::testing::internal::CaptureStdout();
    const Converted done = dirs.convert(23, header | quality);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "quality signal file missing. Aborted\n");
    EXPECT_EQ(done.result, 1);
    EXPECT_EQ(done.counter, 0);
    EXPECT_FALSE(dirs.has_table("SPO2"));

    // Without its own raw file the row has nothing to do, whatever the quality file.
    Directories empty;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(empty.convert(23, quality).result, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST(SampledConverter, OutputDirectoryAppendsWithoutHeader) {
    Directories dirs;
    dirs.raw("breathing_rate", {12});
    EXPECT_EQ(dirs.convert(13, 0, 0, true).counter, 1);
    EXPECT_EQ(dirs.convert(13, 0, 100, true).counter, 1);
    EXPECT_EQ(dirs.output_table("breathing_rate"), testing::expected_table("1.00000000,12\n101.00000000,12\n"));
    // With the header flag the table is created anew; without an output directory too.
    EXPECT_EQ(dirs.convert(13, header, 0, true).counter, 1);
    EXPECT_EQ(dirs.output_table("breathing_rate"), testing::expected_table("time [s],breathing_rate [rpm] (/api/datatype/33/),\n1.00000000,12\n"));
    EXPECT_EQ(dirs.convert(13, 0).counter, 1);
    EXPECT_EQ(dirs.convert(13, 0).counter, 1);
    EXPECT_EQ(dirs.table("breathing_rate"), testing::expected_table("1.00000000,12\n"));
}

TEST(SampledConverter, LaterRowReplacesSharedTable) {
    Directories dirs;
    dirs.raw("minute_ventilation", {1});
    dirs.raw("minute_ventilation_cl", {100});
    EXPECT_EQ(dirs.convert(15, header).counter + dirs.convert(17, header).counter, 2);
    EXPECT_EQ(dirs.table("minute_ventilation"),
              testing::expected_table("time [s],minute_ventilation_cl [ml/min] (/api/datatype/36/),\n1.00000000,1000.00000\n"));
}

TEST(SampledConverter, RawFilesAreNeverWritten) {
    Directories dirs;
    dirs.raw("ECG_II", {1, 2, 3});
    dirs.raw("heart_rate", {60});
    dirs.raw("heart_rate_quality", {1});
    const auto before = testing::snapshot(dirs.source.path());
    dirs.convert(1, header);
    dirs.convert(11, header | quality);
    auto after = testing::snapshot(dirs.source.path());
    after.erase("ECG_II.csv");
    after.erase("heart_rate.csv");
    EXPECT_EQ(after, before);
}

// Every I/O failure names its file, gives up without counting the table, and closes everything.
TEST(SampledConverter, IoFailures) {
    struct Case {
        const char* what;
        void (*arrange)(testing::FaultyFileSystem&);
        std::string_view message_suffix;
        std::string_view table_content;
    };
    const Case cases[] = {
        {"table cannot be created", [](testing::FaultyFileSystem& fs) { fs.fail_creates("ECG_III.csv"); },
         "ECG_III.csv cannot be created. Aborted\n", ""},
        {"write fails", [](testing::FaultyFileSystem& fs) { fs.fail_writes("ECG_III.csv", 10); },
         "ECG_III.csv cannot be written. Aborted\n", "0.00000000"},
        {"read fails mid-file", [](testing::FaultyFileSystem& fs) { fs.fail_reads("ECG_III.wav", 48); },
         "ECG_III.wav cannot be read. Aborted\n", "0.00000000,0.00640\n0.00390625,0.01280\n"},
    };
    for (const Case& c : cases) {
        Directories dirs;
        dirs.raw("ECG_III", {1, 2, 3, 4});
        const auto inputs = testing::snapshot(dirs.source.path());
        testing::FaultyFileSystem faulty;
        c.arrange(faulty);
        const ScopedFileSystem installed(faulty);
        ::testing::internal::CaptureStdout();
        const Converted done = dirs.convert(2, 0);
        const std::string output = ::testing::internal::GetCapturedStdout();
        EXPECT_EQ(output, dirs.source.slash() + std::string(c.message_suffix)) << c.what;
        EXPECT_EQ(done.result, 1) << c.what;
        EXPECT_EQ(done.counter, 0) << c.what;
        EXPECT_EQ(faulty.open_files(), 0) << c.what;
        if (dirs.has_table("ECG_III")) {
            EXPECT_EQ(dirs.table("ECG_III"), testing::expected_table(c.table_content)) << c.what;
        }
        auto after = testing::snapshot(dirs.source.path());
        after.erase("ECG_III.csv");
        EXPECT_EQ(after, inputs) << c.what;
    }
}

// A path over 511 bytes is never truncated: it is refused when the raw file is there, and is
// nothing to do, like any missing raw file, when it is not.
TEST(SampledConverter, OverlongPathIsRefusedNotTruncated) {
    Directories dirs;
    const std::string long_directory = dirs.source.slash() + std::string(250, 'd') + "/" + std::string(250, 'e') + "/";
    std::int32_t counter = 0;
    const ConverterCall call{long_directory, std::nullopt, header, 0, counter};
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(convert_sampled_channel(call, 0), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");

    write_file(long_directory + "ECG_I.wav", wav_bytes({1}));
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(convert_sampled_channel(call, 0), 1);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "path too long: " + long_directory + "ECG_I.wav. Aborted\n");
    EXPECT_EQ(counter, 0);
    EXPECT_FALSE(std::filesystem::exists(long_directory + "ECG_I.csv"));
}

}  // namespace
}  // namespace tabulon
