// The Python module's tables read their raw files through the FileSystem seam: a raw file that
// holds fewer bytes when it is read than when the table was planned (truncated meanwhile) or whose
// read fails gives an error naming it, never rows it did not hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "csv/converter.h"
#include "dataset_tables.h"
#include "platform/file_system.h"
#include "support/changing_file_system.h"
#include "support/faulty_file_system.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

namespace fs = std::filesystem;

class PythonTables : public ::testing::Test {
protected:
    void SetUp() override {
        const auto synth = testing::run_program(
            TABULON_SYNTH_BINARY, {"--out", dataset_.str(), "--duration", "20", "--recordings", "0", "--seed", "6"});
        ASSERT_EQ(synth.exit_status, 0);
    }

    // The error of reading `table` with `file_system` installed; empty when there was none.
    std::string error_of(FileSystem& file_system, const std::string& table,
                         const RunOptions& options = RunOptions{.header = false}) {
        const python::DatasetTables tables(dataset_.str());
        const ScopedFileSystem installed(file_system);
        try {
            tables.table(table, std::nullopt, options);
        } catch (const python::DatasetError& error) {
            return error.what();
        }
        return "";
    }

    testing::TempDir dataset_;
};

TEST_F(PythonTables, ARawFileThatEndsEarlyOrFailsIsNamed) {
    struct Case {
        std::string table;
        RunOptions options;
        std::string file;   // the raw file that ends early or fails
        std::size_t bytes;  // where
    };
    const Case cases[] = {
        {"ECG_I", {.header = false}, "ECG_I.wav", 44 + 2 * 300},               // in the samples
        {"ECG_I", {.header = false}, "ECG_I.wav", 20},                         // in the header
        {"QRS", {.header = false}, "QRS.hxd", 16 * 3 + 5},                     // within a record
        {"outputData", {.header = false, .group = true}, "SPO2.wav", 44 + 2},  // one column of the grouped table
        {"heart_rate", {.header = false, .add_quality = true}, "heart_rate_quality.wav", 44},
    };
    for (const Case& c : cases) {
        const std::string path = dataset_.str() + "/" + c.file;
        ASSERT_GT(fs::file_size(path), c.bytes) << c.file;
        testing::ChangingFileSystem truncated(c.file, c.bytes);
        EXPECT_EQ(error_of(truncated, c.table, c.options), path + " was truncated while it was read. Aborted")
            << c.file << " at " << c.bytes;
        testing::FaultyFileSystem failing;
        failing.fail_reads(c.file, c.bytes);
        EXPECT_EQ(error_of(failing, c.table, c.options), path + " cannot be read. Aborted")
            << c.file << " at " << c.bytes;
    }
}

TEST_F(PythonTables, AFileThatGrewGivesTheRowsItHeldWhenMeasured) {
    const python::DatasetTables tables(dataset_.str());
    const auto alone = tables.table("QRS", std::nullopt, RunOptions{.header = false});
    ASSERT_TRUE(alone);
    testing::ChangingFileSystem grown("QRS.hxd", SIZE_MAX, 10 * 16);
    std::optional<python::ArrayTable> read;
    {
        const ScopedFileSystem installed(grown);
        read = tables.table("QRS", std::nullopt, RunOptions{.header = false});
    }
    ASSERT_TRUE(read);
    ASSERT_EQ(read->numbers[0].count(), alone->numbers[0].count());
    for (std::size_t c = 0; c < 2; ++c)
        EXPECT_TRUE(std::equal(read->numbers[c].data<double>(),
                               read->numbers[c].data<double>() + read->numbers[c].count(),
                               alone->numbers[c].data<double>()));
}

// The nearest nanosecond of a double, against the exact decimal value of the double (by hand):
// halves go away from zero, tiny values to 0, times far beyond any recording saturate.
TEST(NearestNanoseconds, RoundsTheDoubleExactly) {
    struct Case {
        double seconds;
        std::int64_t nanoseconds;
    };
    const Case cases[] = {
        {0.0, 0},
        {0.1, 100'000'000},  // 0.1000000000000000055...
        {-0.1, -100'000'000},
        {0x1p-31, 0},        // 0.4656... ns
        {0x1p-30, 1},        // 0.9313... ns
        {1.5e-9, 1},         // 1.4999999999999999900...e-9
        {2.5e-9, 3},         // 2.5000000000000000523...e-9
        {0x1p-10, 976'563},  // 976,562.5 ns exactly
        {-0x1p-10, -976'563},
        {1472656250.00390625, 1'472'656'250'003'906'250},  // a tick after a whole second
        {86400.0 * 365 * 200, 6'307'200'000'000'000'000},
        {1e10, INT64_MAX},
        {-1e10, -INT64_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(python::nearest_nanoseconds(c.seconds), c.nanoseconds) << c.seconds;
}

// An event table's time text to its nanosecond, exactly: every digit counts, halves go away
// from zero; forms that are no decimal text, and times beyond int64, are left to the double.
TEST(DecimalNanoseconds, RoundsTheTextExactly) {
    struct Case {
        std::string_view text;
        std::optional<std::int64_t> nanoseconds;
    };
    const Case cases[] = {
        {"0", 0},
        {"1.0000000015", 1'000'000'002},  // the double read is 1.00000000149999990...
        {"-1.0000000015", -1'000'000'002},
        {"0.00000000049999999999999", 0},
        {"0.0000000005", 1},
        {"+.5e-9", 1},
        {"5.", 5'000'000'000},
        {"25E-1", 2'500'000'000},
        {"123456789.123456789123", 123'456'789'123'456'789},
        {"9223372036.854775807", INT64_MAX},
        {"9223372036.854775808", std::nullopt},
        {"1e300", std::nullopt},
        {"1e", std::nullopt},
        {"inf", std::nullopt},
        {"0x1p3", std::nullopt},
        {".", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(python::decimal_nanoseconds(c.text), c.nanoseconds) << c.text;
}

}  // namespace
}  // namespace tabulon
