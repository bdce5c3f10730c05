#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "channels/event_catalog.h"
#include "channels/event_decoder.h"
#include "channels/event_retimer.h"
#include "support/faulty_file_system.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

using testing::directory_of_length;
using testing::hxd_bytes;
using testing::read_file;
using testing::snapshot;
using testing::TempDir;
using testing::write_file;

constexpr int header = run_flag::header;
constexpr int epoch = run_flag::epoch;

using Converter = int (*)(const ConverterCall&, int);
constexpr Converter decode = decode_event_stream;
constexpr Converter retime = retime_event_table;

constexpr std::string_view qrs_header = "time [s],QRS [na] (/api/datatype/17/),\n";
constexpr std::uint64_t all_ones = ~std::uint64_t{0};

struct Converted {
    int result;
    std::int32_t counter;
};

// A source directory holding the raw files, and an output directory for the merged tables.
struct Directories {
    TempDir source;
    TempDir output;

    void put(std::string_view name, std::string_view bytes) const { write_file(source.path() / name, bytes); }
    void put_output(std::string_view name, std::string_view bytes) const { write_file(output.path() / name, bytes); }
    std::string source_file(std::string_view name) const { return read_file(source.path() / name); }
    std::string output_file(std::string_view name) const { return read_file(output.path() / name); }
    bool source_has(std::string_view name) const { return std::filesystem::exists(source.path() / name); }

    Converted run(Converter convert, int row, int flags, double time_offset = 0, bool to_output = false) const {
        std::int32_t counter = 0;
        const std::string source_slash = source.slash();
        const std::string output_slash = output.slash();
        const ConverterCall call{source_slash, to_output ? std::optional<std::string_view>(output_slash) : std::nullopt,
                                 flags, time_offset, counter};
        const int result = convert(call, row);
        return {result, counter};
    }
};

// Every row of the catalog: both converters name the channel, unit and datatype, the decoder
// scales the raw value and prints it by the row's precision, the re-timer rounds to a whole number.
TEST(EventConverters, CatalogRows) {
    struct Case {
        int row;
        std::string_view base_name;
        std::string_view header_row;
        std::string_view decoded_value;  // raw value 200
    };
    const Case cases[] = {
        {0, "QRS", "time [s],QRS [na] (/api/datatype/17/),\n", "200"},
        {1, "RR_interval", "time [s],RR_interval [s] (/api/datatype/18/),\n", "0.78125000"},
        {2, "inspiration", "time [s],inspiration [na] (/api/datatype/34/),\n", "200"},
        {3, "expiration", "time [s],expiration [] (/api/datatype/35/),\n", "200"},
        {4, "step", "time [s],step [step] (/api/datatype/52/),\n", "200"},
        {5, "PTT", "time [s],PTT [s] (/api/datatype/97/),\n", "1"},  // 0.78125 without decimals
        {6, "device_position", "time [s],device_position [na] (/api/datatype/269/),\n", "200"},
        {7, "sleep_position", "time [s],sleep_position [na] (/api/datatype/270/),\n", "200"},
        {8, "sleep_phase", "time [s],sleep_phase [ma] (/api/datatype/280/),\n", "200"},
        {9, "NN_interval", "time [s],NN_interval [s] (/api/datatype/318/),\n", "0.78125000"},
        {10, "RR_interval_realigned", "time [s],RR_interval_realigned [s] (/api/datatype/319/),\n", "0.78125000"},
        {11, "RR_interval_quality", "time [s],RR_interval_quality [na] (/api/datatype/1004/),\n", "200"},
    };
    for (const Case& c : cases) {
        Directories dirs;
        const std::string base(c.base_name);
        dirs.put(base + ".csv", "0.25,2.7\n");
        dirs.put(base + ".hxd", hxd_bytes({{512, 200}}));

        // The re-timer runs first, as a pass calls them, and reads the event table before the
        // decoder replaces it.
        const Converted retimed = dirs.run(retime, c.row, header | epoch);
        EXPECT_EQ(retimed.result, 0) << base;
        EXPECT_EQ(retimed.counter, 1) << base;
        EXPECT_EQ(dirs.source_file(base + "_epoch.csv"), testing::expected_table(std::string(c.header_row) + "0.25000000,3\n")) << base;

        const Converted decoded = dirs.run(decode, c.row, header);
        EXPECT_EQ(decoded.result, 0) << base;
        EXPECT_EQ(decoded.counter, 1) << base;
        const std::string decoded_row = "2.00000000," + std::string(c.decoded_value) + "\n";
        EXPECT_EQ(dirs.source_file(base + ".csv"), testing::expected_table(std::string(c.header_row) + decoded_row)) << base;
    }
}

// Event streams users check by hand.
TEST(EventDecoder, WorkedStreams) {
    struct Case {
        const char* what;
        int row;
        std::string stream;
        int flags;
        double time_offset;
        std::string_view expected;
    };
    const Case cases[] = {
        {"one record", 0, hxd_bytes({{256, 1}}), header, 0, "time [s],QRS [na] (/api/datatype/17/),\n1.00000000,1\n"},
        {"tick-scaled value", 1, hxd_bytes({{0, 200}}), 0, 0, "0.00000000,0.78125000\n"},
        {"value 2^64-1 is unsigned", 0, hxd_bytes({{0, all_ones}}), 0, 0, "0.00000000,18446744073709551616\n"},
        {"time 2^64-1 is unsigned", 0, hxd_bytes({{all_ones, 2}}), 0, 0, "72057594037927936.00000000,2\n"},
        {"time offset added", 9, hxd_bytes({{25600, 256}}), 0, 1171875000, "1171875100.00000000,1.00000000\n"},
        {"negative time offset", 0, hxd_bytes({{128, 7}}), 0, -100, "-99.50000000,7\n"},
        {"trailing fragment ignored", 0, hxd_bytes({{256, 1}, {512, 2}, {768, 3}}).substr(0, 40), 0, 0,
         "1.00000000,1\n2.00000000,2\n"},
        {"a fragment alone gives no row", 0, hxd_bytes({{256, 1}}).substr(0, 8), header, 0, qrs_header},
        {"empty stream", 0, "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        Directories dirs;
        const std::string base(event_channels[static_cast<std::size_t>(c.row)].base_name);
        dirs.put(base + ".hxd", c.stream);
        const Converted done = dirs.run(decode, c.row, c.flags, c.time_offset);
        EXPECT_EQ(done.result, 0) << c.what;
        EXPECT_EQ(done.counter, 1) << c.what;
        ASSERT_TRUE(dirs.source_has(base + ".csv")) << c.what;
        EXPECT_EQ(dirs.source_file(base + ".csv"), testing::expected_table(c.expected)) << c.what;
        EXPECT_EQ(dirs.source_file(base + ".hxd"), c.stream) << c.what;
    }
}

// Which table each converter writes, in which mode, for every combination of output directory,
// header flag and epoch flag. Both raw forms hold the same event (0.5 s, 3), and every table a
// converter might touch already exists, so that a replaced table, an appended one and an
// untouched one are told apart.
TEST(EventConverters, OutputTableChoice) {
    const std::string row = "10.50000000,3\n";  // time offset 10
    const std::string headed = std::string(qrs_header) + row;
    struct Case {
        const char* what;
        Converter convert;
        bool to_output;
        int flags;
        std::string_view written;  // "source/<name>" or "output/<name>"; empty: nothing written
        std::string content;
    };
    const Case cases[] = {
        {"re-timer in place", retime, false, header, "", ""},
        {"re-timer in place, no header", retime, false, 0, "", ""},
        {"re-timer in place, epoch", retime, false, header | epoch, "source/QRS_epoch.csv", headed},
        {"re-timer in place, epoch, no header", retime, false, epoch, "source/QRS_epoch.csv", row},
        {"re-timer merged, epoch", retime, true, header | epoch, "output/QRS_epoch.csv", headed},
        {"re-timer merged, epoch, no header", retime, true, epoch, "output/QRS_epoch.csv", "old\n" + row},
        {"re-timer merged", retime, true, header, "output/QRS.csv", headed},
        {"re-timer merged, no header", retime, true, 0, "output/QRS.csv", "old\n" + row},
        {"decoder in place", decode, false, header, "source/QRS.csv", headed},
        {"decoder in place, no header", decode, false, 0, "source/QRS.csv", row},
        {"decoder in place, epoch, no header", decode, false, epoch, "source/QRS.csv", row},
        {"decoder merged, epoch", decode, true, header | epoch, "output/QRS.csv", headed},
        {"decoder merged, epoch, no header", decode, true, epoch, "output/QRS.csv", "old\n" + row},
        {"decoder merged, no header", decode, true, 0, "output/QRS.csv", "old\n" + row},
    };
    for (const Case& c : cases) {
        Directories dirs;
        dirs.put("QRS.csv", "0.5,3\n");
        dirs.put("QRS.hxd", hxd_bytes({{128, 3}}));
        dirs.put("QRS_epoch.csv", testing::expected_table("old\n"));
        dirs.put_output("QRS.csv", testing::expected_table("old\n"));
        dirs.put_output("QRS_epoch.csv", testing::expected_table("old\n"));
        auto expected_source = snapshot(dirs.source.path());
        auto expected_output = snapshot(dirs.output.path());
        if (c.written.starts_with("source/")) expected_source[std::string(c.written.substr(7))] = testing::expected_table(c.content);
        if (c.written.starts_with("output/")) expected_output[std::string(c.written.substr(7))] = testing::expected_table(c.content);

        const Converted done = dirs.run(c.convert, 0, c.flags, 10, c.to_output);
        EXPECT_EQ(done.result, 0) << c.what;
        EXPECT_EQ(done.counter, c.written.empty() ? 0 : 1) << c.what;
        EXPECT_EQ(snapshot(dirs.source.path()), expected_source) << c.what;
        EXPECT_EQ(snapshot(dirs.output.path()), expected_output) << c.what;
    }

    // Appending creates a table that is not there yet.
    Directories dirs;
    dirs.put("QRS.csv", "0.5,3\n");
    dirs.put("QRS.hxd", hxd_bytes({{128, 3}}));
    EXPECT_EQ(dirs.run(retime, 0, 0, 10, true).counter, 1);
    EXPECT_EQ(dirs.run(decode, 0, 0, 10, true).counter, 1);
    EXPECT_EQ(dirs.output_file("QRS.csv"), testing::expected_table(row + row));
}

TEST(EventConverters, MissingRawFileIsNothingToDo) {
    for (Converter convert : {decode, retime}) {
        Directories dirs;
        // A directory where the stream would be cannot be opened for update: it counts as absent.
        std::filesystem::create_directory(dirs.source.path() / "RR_interval.hxd");
        testing::FaultyFileSystem counting;
        const ScopedFileSystem installed(counting);
        ::testing::internal::CaptureStdout();
        for (int flags : {0, header, header | epoch}) {
            const Converted done = dirs.run(convert, 1, flags, 0, true);
            EXPECT_EQ(done.result, 0);
            EXPECT_EQ(done.counter, 0);
        }
        const Converted done = dirs.run(convert, 2, header | epoch);
        EXPECT_EQ(done.result, 0);
        EXPECT_EQ(done.counter, 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
        EXPECT_EQ(counting.open_files(), 0);
        EXPECT_TRUE(std::filesystem::is_empty(dirs.output.path()));
    }
}

// How the re-timer reads an event table: an optional header line, then "%le,%le" pairs until
// the first place where no number begins.
TEST(EventRetimer, ScansPairsUntilNoNumber) {
    const std::string long_header = "t" + std::string(126, 'x');  // the 127 characters that are skipped
    struct Case {
        const char* what;
        std::string events;
        double time_offset;
        std::string_view expected;
    };
    const Case cases[] = {
        {"two lines, time offset", "0.5,3\n1.25,4\n", 10, "10.50000000,3\n11.25000000,4\n"},
        {"header line skipped", "time [s],QRS [na] (/api/datatype/17/),\n1,2\n", 0, "1.00000000,2\n"},
        {"any first line beginning with t", "t\n1,2\n", 0, "1.00000000,2\n"},
        {"first line is a pair", "1,2\n3,4\n", 0, "1.00000000,2\n3.00000000,4\n"},
        {"first line beginning with T is no header", "Time,x\n1,2\n", 0, ""},
        {"only the header line", "time [s],QRS [na] (/api/datatype/17/),", 0, ""},
        {"long header line: scan stops inside it", long_header + "xx\n1,2\n", 0, ""},
        {"long header line: scan resumes after 127 characters", long_header + "5,6\n7,8\n", 0,
         "5.00000000,6\n7.00000000,8\n"},
        {"header line of exactly 127 characters with its line feed", long_header.substr(0, 126) + "\n1,2\n", 0,
         "1.00000000,2\n"},
        {"values rounded to whole numbers", "1,2.7\n2,-0.4\n3,2.5\n4,1e3\n", 0,
         "1.00000000,3\n2.00000000,-0\n3.00000000,2\n4.00000000,1000\n"},
        {"a lone number yields no row", "1,1\n5\n2,2\n", 0, "1.00000000,1\n2.00000000,2\n"},
        {"a third number stops the scan", "1,1,1\n2,2\n", 0, "1.00000000,1\n"},
        {"blank before the comma stops the scan", "1 ,2\n3,4\n", 0, ""},
        {"last pair without line feed", "1,1\n2,2", 0, "1.00000000,1\n2.00000000,2\n"},
        {"carriage returns", "time\r\n1,1\r\n2,2\r\n", 0, "1.00000000,1\n2.00000000,2\n"},
        {"text after the pairs", "1,1\nend\n2,2\n", 0, "1.00000000,1\n"},
        {"empty table", "", 0, ""},
    };
    for (const Case& c : cases) {
        Directories dirs;
        dirs.put("QRS.csv", c.events);
        const Converted done = dirs.run(retime, 0, 0, c.time_offset, true);
        EXPECT_EQ(done.result, 0) << c.what;
        EXPECT_EQ(done.counter, 1) << c.what;
        EXPECT_EQ(dirs.output_file("QRS.csv"), testing::expected_table(c.expected)) << c.what;
        EXPECT_EQ(dirs.source_file("QRS.csv"), c.events) << c.what;
    }
}

// A directory holding both raw forms of a row: the pass calls the re-timer, then the decoder.
TEST(EventConverters, BothRawFormsOfOneRow) {
    const std::string events = "0.5,3\n";
    const std::string stream = hxd_bytes({{256, 7}});
    struct Case {
        const char* what;
        bool to_output;
        int flags;
        std::int32_t counter;
        std::map<std::string, std::string> source;
        std::map<std::string, std::string> output;
    };
    const Case cases[] = {
        {"merged, header: the decoder replaces the table", true, header, 2,
         {{"QRS.csv", events}, {"QRS.hxd", stream}},
         {{"QRS.csv", std::string(qrs_header) + "1.00000000,7\n"}}},
        {"merged, no header: both append", true, 0, 2,
         {{"QRS.csv", events}, {"QRS.hxd", stream}},
         {{"QRS.csv", "0.50000000,3\n1.00000000,7\n"}}},
        {"in place: the decoder replaces the event table", false, header, 1,
         {{"QRS.csv", testing::expected_table(std::string(qrs_header) + "1.00000000,7\n")}, {"QRS.hxd", stream}},
         {}},
        {"in place, epoch: re-timed first, then replaced", false, epoch, 2,
         {{"QRS.csv", testing::expected_table("1.00000000,7\n")},
          {"QRS.hxd", stream},
          {"QRS_epoch.csv", testing::expected_table("0.50000000,3\n")}},
         {}},
    };
    for (const Case& c : cases) {
        Directories dirs;
        dirs.put("QRS.csv", events);
        dirs.put("QRS.hxd", stream);
        const Converted retimed = dirs.run(retime, 0, c.flags, 0, c.to_output);
        const Converted decoded = dirs.run(decode, 0, c.flags, 0, c.to_output);
        EXPECT_EQ(retimed.result + decoded.result, 0) << c.what;
        EXPECT_EQ(retimed.counter + decoded.counter, c.counter) << c.what;
        EXPECT_EQ(snapshot(dirs.source.path()), c.source) << c.what;
        EXPECT_EQ(snapshot(dirs.output.path()), testing::expected_tables(c.output)) << c.what;
    }
}

// Every I/O failure names its file, gives up without counting the table, and closes everything.
TEST(EventConverters, IoFailures) {
    struct Case {
        const char* what;
        Converter convert;
        int flags;
        void (*arrange)(testing::FaultyFileSystem&);
        std::string_view message_suffix;
        std::string_view table;
        std::optional<std::string_view> table_content;  // none: the table must not exist
    };
    const std::string one_row = std::string(qrs_header) + "1.00000000,1\n";
    const Case cases[] = {
        {"decoder: table cannot be created", decode, header,
         [](testing::FaultyFileSystem& fs) { fs.fail_creates("QRS.csv"); }, "QRS.csv cannot be created. Aborted\n",
         "QRS.csv", std::nullopt},
        {"decoder: write fails", decode, header, [](testing::FaultyFileSystem& fs) { fs.fail_writes("QRS.csv", 10); },
         "QRS.csv cannot be written. Aborted\n", "QRS.csv", "time [s],Q"},
        {"decoder: read fails after one record", decode, header,
         [](testing::FaultyFileSystem& fs) { fs.fail_reads("QRS.hxd", 20); }, "QRS.hxd cannot be read. Aborted\n",
         "QRS.csv", one_row},
        {"re-timer: table cannot be created", retime, header | epoch,
         [](testing::FaultyFileSystem& fs) { fs.fail_creates("QRS_epoch.csv"); },
         "QRS_epoch.csv cannot be created. Aborted\n", "QRS_epoch.csv", std::nullopt},
        {"re-timer: write fails", retime, header | epoch,
         [](testing::FaultyFileSystem& fs) { fs.fail_writes("QRS_epoch.csv", 10); },
         "QRS_epoch.csv cannot be written. Aborted\n", "QRS_epoch.csv", "time [s],Q"},
        {"re-timer: read fails after one line", retime, header | epoch,
         [](testing::FaultyFileSystem& fs) { fs.fail_reads("/QRS.csv", 4); }, "QRS.csv cannot be read. Aborted\n",
         "QRS_epoch.csv", one_row},
        {"re-timer: first read fails", retime, header | epoch,
         [](testing::FaultyFileSystem& fs) { fs.fail_reads("/QRS.csv", 0); }, "QRS.csv cannot be read. Aborted\n",
         "QRS_epoch.csv", qrs_header},
    };
    for (const Case& c : cases) {
        Directories dirs;
        dirs.put("QRS.hxd", hxd_bytes({{256, 1}, {512, 2}, {768, 3}}));
        if (c.convert == retime) dirs.put("QRS.csv", "1,1\n2,2\n3,3\n");
        const auto inputs = snapshot(dirs.source.path());
        testing::FaultyFileSystem faulty;
        c.arrange(faulty);
        Converted done{};
        std::string output;
        {
            const ScopedFileSystem installed(faulty);
            ::testing::internal::CaptureStdout();
            done = dirs.run(c.convert, 0, c.flags);
            output = ::testing::internal::GetCapturedStdout();
        }
        EXPECT_EQ(output, dirs.source.slash() + std::string(c.message_suffix)) << c.what;
        EXPECT_EQ(done.result, 1) << c.what;
        EXPECT_EQ(done.counter, 0) << c.what;
        EXPECT_EQ(faulty.open_files(), 0) << c.what;
        const std::string table(c.table);
        if (c.table_content) {
            ASSERT_TRUE(dirs.source_has(table)) << c.what;
            EXPECT_EQ(dirs.source_file(table), testing::expected_table(*c.table_content)) << c.what;
        } else {
            EXPECT_FALSE(dirs.source_has(table)) << c.what;
        }
        auto after = snapshot(dirs.source.path());
        after.erase(table);
        EXPECT_EQ(after, inputs) << c.what;
    }
}

// Paths must fit 511 bytes. A longer one is refused whole, never truncated: for an input only
// when there is such a file (a missing input is no error), for a table always.
TEST(EventConverters, OverlongPaths) {
    Directories dirs;
    dirs.put("QRS.hxd", hxd_bytes({{256, 1}}));
    dirs.put("QRS.csv", "1,1\n");
    const std::string source_504 = directory_of_length(dirs.source, 511 - 7);
    const std::string source_505 = directory_of_length(dirs.source, 512 - 7);
    const TempDir elsewhere;
    const std::string source_505_empty = directory_of_length(elsewhere, 512 - 7);
    const std::string output_505 = directory_of_length(dirs.output, 512 - 7);
    const std::string output_499 = directory_of_length(dirs.output, 512 - 13);
    for (const std::string& directory : {source_504, source_505}) {
        write_file(directory + "QRS.hxd", hxd_bytes({{256, 1}}));
        write_file(directory + "QRS.csv", "1,1\n");
    }
    struct Case {
        const char* what;
        Converter convert;
        int flags;
        std::string source;
        std::optional<std::string> output;
        int result;
        std::int32_t counter;
        std::string message;
    };
    const Case cases[] = {
        {"paths of 511 bytes are used", decode, header, source_504, std::nullopt, 0, 1, ""},
        {"missing stream behind a path of 512 bytes", decode, header, source_505_empty, std::nullopt, 0, 0, ""},
        {"missing event table behind a path of 512 bytes", retime, header | epoch, source_505_empty, std::nullopt, 0,
         0, ""},
        {"stream path of 512 bytes", decode, header, source_505, std::nullopt, 1, 0,
         "path too long: " + source_505 + "QRS.hxd. Aborted\n"},
        {"event table path of 512 bytes", retime, header | epoch, source_505, std::nullopt, 1, 0,
         "path too long: " + source_505 + "QRS.csv. Aborted\n"},
        {"decoder's table path of 512 bytes", decode, header, dirs.source.slash(), output_505, 1, 0,
         "path too long: " + output_505 + "QRS.csv. Aborted\n"},
        {"re-timer's table path of 512 bytes", retime, header | epoch, dirs.source.slash(), output_499, 1, 0,
         "path too long: " + output_499 + "QRS_epoch.csv. Aborted\n"},
    };
    for (const Case& c : cases) {
        testing::FaultyFileSystem counting;
        const ScopedFileSystem installed(counting);
        std::int32_t counter = 0;
        const ConverterCall call{c.source, c.output ? std::optional<std::string_view>(*c.output) : std::nullopt,
                                 c.flags, 0, counter};
        ::testing::internal::CaptureStdout();
        const int result = c.convert(call, 0);
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(counter, c.counter) << c.what;
        EXPECT_EQ(counting.open_files(), 0) << c.what;
    }
    EXPECT_EQ(read_file(source_504 + "QRS.csv"), testing::expected_table(std::string(qrs_header) + "1.00000000,1\n"));
    EXPECT_FALSE(std::filesystem::exists(output_505 + "QRS.csv"));
}

}  // namespace
}  // namespace tabulon
