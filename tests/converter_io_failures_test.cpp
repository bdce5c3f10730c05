// Every converter, every I/O failure: the message names the file, the converter gives up
// without counting its table, every file is closed, the inputs are left as they were, and the
// table is either absent or what was written before the failure.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "csv/event_decoder.h"
#include "csv/event_retimer.h"
#include "csv/grouped_table.h"
#include "csv/sampled_converter.h"
#include "support/converter_fixture.h"
#include "support/faulty_file_system.h"

namespace tabulon {
namespace {

using testing::FaultyFileSystem;
using testing::hxd_bytes;
using testing::wav_bytes;

// The sampled cases run without a heading line, so the table expected after a failed read holds
// sample rows alone.
constexpr RunOptions no_header{.header = false};
constexpr RunOptions header{};
constexpr RunOptions header_epoch{.epoch = true};

// Binds a channel so that the converter takes only the call and fits the Converter field of a
// case; grouped_table_call is used there directly.
ConverterResult sampled_ecg_iii(const ConverterCall& call) {
    return convert_sampled_channel(call, testing::sampled("ECG_III"));
}
ConverterResult decode_qrs(const ConverterCall& call) { return decode_event_stream(call, testing::event("QRS")); }
ConverterResult retime_qrs(const ConverterCall& call) { return retime_event_table(call, testing::event("QRS")); }

TEST(ConverterIoFailures, NameTheFileGiveUpAndCloseEverything) {
    // Sample 1 is expected as 0.00640 and rows lie 1/256 s apart. A read limit of 48 covers the
    // 44-byte WAV header and two 16-bit samples, hence two rows: 0.00000000 and 0.00390625.
    const std::map<std::string, std::string> ecg_input{{"ECG_III.wav", wav_bytes({1, 2, 3, 4})}};
    // A stream time of 256 comes out as 1.00000000 s. The read limit of 20 lets the first record
    // through but not the second.
    const std::map<std::string, std::string> qrs_stream{{"QRS.hxd", hxd_bytes({{256, 1}, {512, 2}, {768, 3}})}};
    // There is no heading line here, yet the re-timed table has one. The first line, "1,1" and its
    // newline, is 4 bytes, so a read limit of 4 yields one row and a limit of 0 the heading alone.
    const std::map<std::string, std::string> qrs_table{{"QRS.csv", "1,1\n2,2\n3,3\n"}};
    const std::map<std::string, std::string> grouped_inputs{{"heart_rate.wav", wav_bytes({1, 2, 3})},
                                                            {"cadence.wav", wav_bytes({4, 5, 6})}};
    // Shared by the decoder and the re-timer, since stream time 256 and table time 1 both give
    // this row.
    const std::string qrs_row = "time [s],QRS [na] (/api/datatype/17/),\n1.00000000,1\n";
    // heart_rate comes before cadence, although the input map sorts them the other way. With
    // cadence.wav cut at 46 bytes, header plus one sample, only the row 1,4 is complete;
    // heart_rate's further samples are not written.
    const std::string two_cells = "time [s],heart_rate [bpm] (/api/datatype/19/),cadence [spm] (/api/datatype/53/),\n";
    struct Case {
        const char* what;
        testing::Converter convert;
        RunOptions flags;
        std::map<std::string, std::string> inputs;
        // A plain function pointer, so the lambdas below cannot capture and must set up the fault
        // through their argument alone.
        void (*arrange)(FaultyFileSystem&);
        std::string_view message_suffix;
        std::string table;
        std::optional<std::string> table_content;  // none: the table must not exist
    };
    // A failed create or write must leave no table, not even the start of one, whereas a failed
    // read keeps the rows completed before it.
    const Case cases[] = {
        {"sampled: table cannot be created", sampled_ecg_iii, no_header, ecg_input,
         [](FaultyFileSystem& fs) { fs.fail_creates("ECG_III.csv"); }, "ECG_III.csv cannot be created. Aborted\n",
         "ECG_III.csv", std::nullopt},
        {"sampled: write fails", sampled_ecg_iii, no_header, ecg_input,
         [](FaultyFileSystem& fs) { fs.fail_writes("ECG_III.csv", 10); }, "ECG_III.csv cannot be written. Aborted\n",
         "ECG_III.csv", std::nullopt},
        {"sampled: read fails mid-file", sampled_ecg_iii, no_header, ecg_input,
         [](FaultyFileSystem& fs) { fs.fail_reads("ECG_III.wav", 48); }, "ECG_III.wav cannot be read. Aborted\n",
         "ECG_III.csv", "0.00000000,0.00640\n0.00390625,0.01280\n"},
        {"decoder: table cannot be created", decode_qrs, header, qrs_stream,
         [](FaultyFileSystem& fs) { fs.fail_creates("QRS.csv"); }, "QRS.csv cannot be created. Aborted\n", "QRS.csv",
         std::nullopt},
        {"decoder: write fails", decode_qrs, header, qrs_stream,
         [](FaultyFileSystem& fs) { fs.fail_writes("QRS.csv", 10); }, "QRS.csv cannot be written. Aborted\n", "QRS.csv",
         std::nullopt},
        {"decoder: read fails after one record", decode_qrs, header, qrs_stream,
         [](FaultyFileSystem& fs) { fs.fail_reads("QRS.hxd", 20); }, "QRS.hxd cannot be read. Aborted\n", "QRS.csv",
         qrs_row},
        {"re-timer: table cannot be created", retime_qrs, header_epoch, qrs_table,
         [](FaultyFileSystem& fs) { fs.fail_creates("QRS_epoch.csv"); }, "QRS_epoch.csv cannot be created. Aborted\n",
         "QRS_epoch.csv", std::nullopt},
        {"re-timer: write fails", retime_qrs, header_epoch, qrs_table,
         [](FaultyFileSystem& fs) { fs.fail_writes("QRS_epoch.csv", 10); },
         "QRS_epoch.csv cannot be written. Aborted\n", "QRS_epoch.csv", std::nullopt},
        {"re-timer: read fails after one line", retime_qrs, header_epoch, qrs_table,
         [](FaultyFileSystem& fs) { fs.fail_reads("/QRS.csv", 4); }, "QRS.csv cannot be read. Aborted\n",
         "QRS_epoch.csv", qrs_row},
        {"re-timer: first read fails", retime_qrs, header_epoch, qrs_table,
         [](FaultyFileSystem& fs) { fs.fail_reads("/QRS.csv", 0); }, "QRS.csv cannot be read. Aborted\n",
         "QRS_epoch.csv", "time [s],QRS [na] (/api/datatype/17/),\n"},
        {"grouped: table cannot be created", grouped_table_call, header, grouped_inputs,
         [](FaultyFileSystem& fs) { fs.fail_creates("outputData.csv"); }, "outputData.csv cannot be created. Aborted\n",
         "outputData.csv", std::nullopt},
        {"grouped: write fails", grouped_table_call, header, grouped_inputs,
         [](FaultyFileSystem& fs) { fs.fail_writes("outputData.csv", 10); },
         "outputData.csv cannot be written. Aborted\n", "outputData.csv", std::nullopt},
        {"grouped: read fails after one sample", grouped_table_call, header, grouped_inputs,
         [](FaultyFileSystem& fs) { fs.fail_reads("cadence.wav", 46); }, "cadence.wav cannot be read. Aborted\n",
         "outputData.csv", two_cells + "1.00000000,1,4\n"},
    };
    for (const Case& c : cases) {
        testing::ConverterDirs dirs;
        for (const auto& [name, bytes] : c.inputs) dirs.put(name, bytes);
        // Taken before the converter runs, as the reference for the check that the inputs are
        // unchanged.
        const auto inputs = testing::snapshot(dirs.source.path());
        // Declared outside the block below so that it outlives its installation and its open files
        // can still be counted afterwards.
        FaultyFileSystem faulty;
        c.arrange(faulty);
        ConverterResult result;
        std::string output;
        {
            const ScopedFileSystem installed(faulty);
            ::testing::internal::CaptureStdout();
            result = dirs.run(c.convert, c.flags);
            output = ::testing::internal::GetCapturedStdout();
        }
        // Compares the whole output, so a second message or a count line would fail the case too.
        EXPECT_EQ(output, dirs.source.slash() + std::string(c.message_suffix)) << c.what;
        EXPECT_EQ(result, ConverterResult::gave_up()) << c.what;
        EXPECT_EQ(faulty.open_files(), 0) << c.what;
        if (c.table_content) {
            // An assertion, because the next line reads the table; a failure here ends the test
            // and skips the remaining cases.
            ASSERT_TRUE(dirs.source_has(c.table)) << c.what;
            EXPECT_EQ(dirs.source_file(c.table), testing::expected_table(*c.table_content)) << c.what;
        } else {
            EXPECT_FALSE(dirs.source_has(c.table)) << c.what;
        }
        auto after = testing::snapshot(dirs.source.path());
        // Erasing by name does nothing when the table is absent, so one comparison serves both
        // outcomes. Any other file left behind also shows up as a difference.
        after.erase(c.table);
        EXPECT_EQ(after, inputs) << c.what;
    }
}

}  // namespace
}  // namespace tabulon
