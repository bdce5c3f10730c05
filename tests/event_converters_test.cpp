/*
 * Checks the two converters that turn raw event data into CSV tables: the decoder, which reads
 * binary .hxd streams, and the re-timer, which reads text event tables. The tests walk tables of
 * cases, fill temporary directories with raw files, run a converter and compare its result and the
 * files left behind with expected text. Both converters can write a table of the same name, and in
 * place the decoder's table takes the place of the re-timer's input, so tests that run both on one
 * directory call the re-timer first. The path length test builds its own converter calls, because
 * it needs directories of an exact length.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/event_catalog.h"
#include "csv/event_decoder.h"
#include "csv/event_retimer.h"
#include "support/converter_fixture.h"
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

// The header row is on unless switched off, so epoch below means epoch without a header, and
// header_epoch is the one that has both.
constexpr RunOptions no_header{.header = false};
constexpr RunOptions header{};
constexpr RunOptions epoch{.header = false, .epoch = true};
constexpr RunOptions header_epoch{.epoch = true};

using testing::EventConverter;
using Converter = EventConverter;
// Both converters fit the one Converter type, so a case can name either of them and the loops call
// them alike.
constexpr Converter decode = decode_event_stream;
constexpr Converter retime = retime_event_table;

// The row ends in a comma before its line feed, and the comparisons are exact, so the comma has to
// stay.
constexpr std::string_view qrs_header = "time [s],QRS [na] (/api/datatype/17/),\n";
// As a signed number this would be -1. As a double it rounds up to 2^64, which is why the expected
// text below ends in 616 and not 615.
constexpr std::uint64_t all_ones = ~std::uint64_t{0};

using Converted = ConverterResult;
using Directories = testing::ConverterDirs;

// Every row of the catalog: both converters name the channel, unit and datatype and print the
// value by the row's precision, the decoder after scaling the raw value.
TEST(EventConverters, CatalogRows) {
    struct Case {
        std::string_view base_name;
        std::string_view header_row;
        std::string_view decoded_value;  // raw value 200
        std::string_view retimed_value;  // 2.7 in the event table
    };
    // Rows with unit s hold ticks of 1/256 second in the raw stream: 200 / 256 = 0.78125, printed
    // with eight decimals. The other rows keep the raw 200 and print no decimals. The event
    // table's 2.7 is never divided; it only takes the row's precision, giving 2.70000000 or,
    // rounded, 3. The cases are written out by hand, so a row added to the catalog is not covered
    // until it is added here.
    const Case cases[] = {
        {"QRS", "time [s],QRS [na] (/api/datatype/17/),\n", "200", "3"},
        {"RR_interval", "time [s],RR_interval [s] (/api/datatype/18/),\n", "0.78125000", "2.70000000"},
        {"inspiration", "time [s],inspiration [na] (/api/datatype/34/),\n", "200", "3"},
        {"expiration", "time [s],expiration [] (/api/datatype/35/),\n", "200", "3"},
        {"step", "time [s],step [step] (/api/datatype/52/),\n", "200", "3"},
        {"PTT", "time [s],PTT [s] (/api/datatype/97/),\n", "0.78125000", "2.70000000"},
        {"device_position", "time [s],device_position [na] (/api/datatype/269/),\n", "200", "3"},
        {"sleep_position", "time [s],sleep_position [na] (/api/datatype/270/),\n", "200", "3"},
        {"sleep_phase", "time [s],sleep_phase [ma] (/api/datatype/280/),\n", "200", "3"},
        {"NN_interval", "time [s],NN_interval [s] (/api/datatype/318/),\n", "0.78125000", "2.70000000"},
        {"RR_interval_realigned", "time [s],RR_interval_realigned [s] (/api/datatype/319/),\n", "0.78125000",
         "2.70000000"},
        {"RR_interval_quality", "time [s],RR_interval_quality [na] (/api/datatype/1004/),\n", "200", "3"},
    };
    for (const Case& c : cases) {
        Directories dirs;
        const std::string base(c.base_name);
        dirs.put(base + ".csv", "0.25,2.7\n");
        // Time 512 at 256 ticks per second is the 2.00000000 expected from the decoder, while the
        // event table has 0.25, so the two sources can't be mistaken for each other.
        dirs.put(base + ".hxd", hxd_bytes({{512, 200}}));

        // The re-timer runs first, as a pass calls them, and reads the event table before the
        // decoder replaces it.
        const Converted retimed = dirs.run(retime, c.base_name, header_epoch);
        // In place with the epoch flag the re-timer writes a separate _epoch table and leaves its
        // input alone.
        EXPECT_EQ(retimed.outcome, testing::done) << base;
        EXPECT_EQ(retimed.tables, 1) << base;
        EXPECT_EQ(
            dirs.source_file(base + "_epoch.csv"),
            testing::expected_table(std::string(c.header_row) + "0.25000000," + std::string(c.retimed_value) + "\n"))
            << base;

        // No output directory is given, so the decoder writes over the event table that the
        // re-timer has just read.
        const Converted decoded = dirs.run(decode, c.base_name, header);
        EXPECT_EQ(decoded.outcome, testing::done) << base;
        EXPECT_EQ(decoded.tables, 1) << base;
        const std::string decoded_row = "2.00000000," + std::string(c.decoded_value) + "\n";
        EXPECT_EQ(dirs.source_file(base + ".csv"), testing::expected_table(std::string(c.header_row) + decoded_row))
            << base;
    }
}

// Event streams users check by hand.
TEST(EventDecoder, WorkedStreams) {
    struct Case {
        const char* what;
        std::string_view channel;
        std::string stream;
        RunOptions flags;
        double time_offset;
        std::string_view expected;
    };
    // A record is 16 bytes, a 64-bit time and a 64-bit value. Times are divided by 256 before the
    // offset is added: 25600 / 256 + 1171875000 = 1171875100, and 128 / 256 - 100 = -99.5. The
    // largest time gives 2^64 / 256 = 2^56 = 72057594037927936. Cutting three records (48 bytes)
    // to 40 leaves two whole ones and 8 bytes that yield no row.
    const Case cases[] = {
        {"one record", "QRS", hxd_bytes({{256, 1}}), header, 0,
         "time [s],QRS [na] (/api/datatype/17/),\n1.00000000,1\n"},
        {"tick-scaled value", "RR_interval", hxd_bytes({{0, 200}}), no_header, 0, "0.00000000,0.78125000\n"},
        {"value 2^64-1 is unsigned", "QRS", hxd_bytes({{0, all_ones}}), no_header, 0,
         "0.00000000,18446744073709551616\n"},
        {"time 2^64-1 is unsigned", "QRS", hxd_bytes({{all_ones, 2}}), no_header, 0, "72057594037927936.00000000,2\n"},
        {"time offset added", "NN_interval", hxd_bytes({{25600, 256}}), no_header, 1171875000,
         "1171875100.00000000,1.00000000\n"},
        {"negative time offset", "QRS", hxd_bytes({{128, 7}}), no_header, -100, "-99.50000000,7\n"},
        {"trailing fragment ignored", "QRS", hxd_bytes({{256, 1}, {512, 2}, {768, 3}}).substr(0, 40), no_header, 0,
         "1.00000000,1\n2.00000000,2\n"},
        {"a fragment alone gives no row", "QRS", hxd_bytes({{256, 1}}).substr(0, 8), header, 0, qrs_header},
        {"empty stream", "QRS", "", no_header, 0, ""},
    };
    for (const Case& c : cases) {
        Directories dirs;
        const std::string base(c.channel);
        dirs.put(base + ".hxd", c.stream);
        const Converted done = dirs.run(decode, c.channel, c.flags, c.time_offset);
        EXPECT_EQ(done.outcome, testing::done) << c.what;
        // A table counts as written even when it has no rows, as with the empty stream or a lone
        // fragment.
        EXPECT_EQ(done.tables, 1) << c.what;
        // The assertion leaves the whole test when the table is missing, so the file is not read
        // and later cases do not run.
        ASSERT_TRUE(dirs.source_has(base + ".csv")) << c.what;
        EXPECT_EQ(dirs.source_file(base + ".csv"), testing::expected_table(c.expected)) << c.what;
        // The stream is input only and must stay byte for byte as it was, trailing fragment
        // included.
        EXPECT_EQ(dirs.source_file(base + ".hxd"), c.stream) << c.what;
    }
}

// Which table each converter writes, in which mode, for every combination of output directory,
// header flag and epoch flag. Both raw forms hold the same event (0.5 s, 3), and every table a
// converter might touch already exists, so that a replaced table, an appended one and an
// untouched one are told apart.
TEST(EventConverters, OutputTableChoice) {
    // Both raw forms lead to this row: the event table's 0.5 and the stream's 128 / 256 = 0.5,
    // each plus the offset of 10. The decoder and re-timer cases can therefore share their
    // expected content.
    const std::string row = "10.50000000,3\n";  // time offset 10
    const std::string headed = std::string(qrs_header) + row;
    struct Case {
        const char* what;
        Converter convert;
        bool to_output;
        RunOptions flags;
        std::string_view written;  // "source/<name>" or "output/<name>"; empty: nothing written
        // The whole file after the run, so an appended table has to start with the old line.
        std::string content;
    };
    // With an output directory the header flag picks the mode: a table with a header replaces the
    // old one, a table without is appended after "old". In place, whatever is written replaces the
    // old table, header or not. The epoch flag changes the re-timer's table name and is what makes
    // it write in place at all; the decoder's name and mode do not depend on it.
    const Case cases[] = {
        {"re-timer in place", retime, false, header, "", ""},
        {"re-timer in place, no header", retime, false, no_header, "", ""},
        {"re-timer in place, epoch", retime, false, header_epoch, "source/QRS_epoch.csv", headed},
        {"re-timer in place, epoch, no header", retime, false, epoch, "source/QRS_epoch.csv", row},
        {"re-timer merged, epoch", retime, true, header_epoch, "output/QRS_epoch.csv", headed},
        {"re-timer merged, epoch, no header", retime, true, epoch, "output/QRS_epoch.csv", "old\n" + row},
        {"re-timer merged", retime, true, header, "output/QRS.csv", headed},
        {"re-timer merged, no header", retime, true, no_header, "output/QRS.csv", "old\n" + row},
        {"decoder in place", decode, false, header, "source/QRS.csv", headed},
        {"decoder in place, no header", decode, false, no_header, "source/QRS.csv", row},
        {"decoder in place, epoch, no header", decode, false, epoch, "source/QRS.csv", row},
        {"decoder merged, epoch", decode, true, header_epoch, "output/QRS.csv", headed},
        {"decoder merged, epoch, no header", decode, true, epoch, "output/QRS.csv", "old\n" + row},
        {"decoder merged, no header", decode, true, no_header, "output/QRS.csv", "old\n" + row},
    };
    for (const Case& c : cases) {
        Directories dirs;
        dirs.put("QRS.csv", "0.5,3\n");
        dirs.put("QRS.hxd", hxd_bytes({{128, 3}}));
        dirs.put("QRS_epoch.csv", testing::expected_table("old\n"));
        dirs.put_output("QRS.csv", testing::expected_table("old\n"));
        dirs.put_output("QRS_epoch.csv", testing::expected_table("old\n"));
        // The expectation starts as a copy of both directories before the run and changes in one
        // entry at most. Comparing whole directories also catches a table written under a wrong
        // name or in the wrong place.
        auto expected_source = snapshot(dirs.source.path());
        auto expected_output = snapshot(dirs.output.path());
        // Both prefixes are seven characters long, so substr(7) leaves the bare file name.
        if (c.written.starts_with("source/"))
            expected_source[std::string(c.written.substr(7))] = testing::expected_table(c.content);
        if (c.written.starts_with("output/"))
            expected_output[std::string(c.written.substr(7))] = testing::expected_table(c.content);

        const Converted done = dirs.run(c.convert, "QRS", c.flags, 10, c.to_output);
        EXPECT_EQ(done, c.written.empty() ? ConverterResult::nothing_to_do() : ConverterResult::done()) << c.what;
        EXPECT_EQ(snapshot(dirs.source.path()), expected_source) << c.what;
        EXPECT_EQ(snapshot(dirs.output.path()), expected_output) << c.what;
    }

    // Appending creates a table that is not there yet.
    Directories dirs;
    // Here the output directory starts empty. The re-timer's append has to create the table and
    // the decoder's append has to keep it, which gives the same row twice.
    dirs.put("QRS.csv", "0.5,3\n");
    dirs.put("QRS.hxd", hxd_bytes({{128, 3}}));
    EXPECT_EQ(dirs.run(retime, "QRS", no_header, 10, true).tables, 1);
    EXPECT_EQ(dirs.run(decode, "QRS", no_header, 10, true).tables, 1);
    EXPECT_EQ(dirs.output_file("QRS.csv"), testing::expected_table(row + row));
}

TEST(EventConverters, MissingRawFileIsNothingToDo) {
    struct Case {
        const char* what;
        Converter convert;
        std::string_view raw_name;  // the input each converter reads
    };
    // Swapping the two names would make the test put the converter's own input in place, since the
    // loop derives the other file from this one.
    const Case cases[] = {{"decoder", decode, "RR_interval.hxd"}, {"re-timer", retime, "RR_interval.csv"}};
    for (const Case& c : cases) {
        for (const bool directory_there : {false, true}) {
            Directories dirs;
            // The other converter's raw form is there: it must not count for this one.
            dirs.put(c.raw_name == "RR_interval.hxd" ? "RR_interval.csv" : "RR_interval.hxd", "");
            // A directory where the raw file would be is no raw file either.
            if (directory_there) std::filesystem::create_directory(dirs.source.path() / c.raw_name);
            const auto before = snapshot(dirs.source.path());
            // Declared before the object that installs it, so it is destroyed after it and
            // outlives the installation that refers to it.
            testing::FaultyFileSystem counting;
            const ScopedFileSystem installed(counting);
            ::testing::internal::CaptureStdout();
            // All the runs share one pair of directories. That works because none of them may
            // write anything, which the checks after the loop confirm.
            for (const RunOptions& flags : {no_header, header, header_epoch}) {
                for (bool to_output : {false, true}) {
                    const Converted result = dirs.run(c.convert, "RR_interval", flags, 0, to_output);
                    EXPECT_EQ(result, ConverterResult::nothing_to_do()) << c.what;
                }
            }
            // A missing input is silent, unlike an overlong path, which prints a message.
            EXPECT_EQ(::testing::internal::GetCapturedStdout(), "") << c.what;
            EXPECT_EQ(counting.open_files(), 0) << c.what;
            // Not even an empty table may appear. An input that exists but is empty does produce
            // one.
            EXPECT_TRUE(std::filesystem::is_empty(dirs.output.path())) << c.what;
            EXPECT_EQ(snapshot(dirs.source.path()), before) << c.what;
        }
    }
}

// How the re-timer reads an event table: an optional header line, then "%le,%le" pairs until
// the first place where no number begins.
TEST(EventRetimer, ScansPairsUntilNoNumber) {
    // One t and 126 x make 127 characters. Skipping ends there or after the first line feed,
    // whichever comes first, so the cases below sit just at and beyond that limit.
    const std::string long_header = "t" + std::string(126, 'x');  // the 127 characters that are skipped
    struct Case {
        const char* what;
        std::string events;
        double time_offset;
        std::string_view expected;
    };
    // A scan that finds one number but no comma right after it gives no row and goes on: "5" is
    // dropped and "2,2" is still read. A scan that finds no number ends the table. So in "1,1,1"
    // the rest ",1" stops it, and in "1 ,2" the 1 is dropped and the following scan meets the
    // comma. Line feeds and carriage returns before a number are skipped as white space.
    // Whole-number printing rounds a half to even, 2.5 to 2, and keeps the sign of -0.4 as -0.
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
        // An output directory is needed here, because without the epoch flag the re-timer writes
        // nothing in place. Leaving the header off makes the expected text just the scanned rows.
        const Converted done = dirs.run(retime, "QRS", no_header, c.time_offset, true);
        EXPECT_EQ(done.outcome, testing::done) << c.what;
        EXPECT_EQ(done.tables, 1) << c.what;
        EXPECT_EQ(dirs.output_file("QRS.csv"), testing::expected_table(c.expected)) << c.what;
        EXPECT_EQ(dirs.source_file("QRS.csv"), c.events) << c.what;
    }
}

// A directory holding both raw forms of a row: the pass calls the re-timer, then the decoder.
TEST(EventConverters, BothRawFormsOfOneRow) {
    // The event gives 0.5 and 3, the stream 256 / 256 = 1 and 7, so each row shows which converter
    // wrote it.
    const std::string events = "0.5,3\n";
    const std::string stream = hxd_bytes({{256, 7}});
    struct Case {
        const char* what;
        bool to_output;
        RunOptions flags;
        // Tables written by both converters together, not files left at the end: a table that is
        // replaced or appended to counts twice.
        std::int32_t tables;
        std::map<std::string, std::string> source;
        std::map<std::string, std::string> output;
    };
    // The merged cases leave both raw files untouched. In place without epoch the re-timer adds
    // nothing to the count, so only the decoder's table is counted. In the epoch case the _epoch
    // table must hold the event's row, 0.5 and 3; with the calls swapped it would hold the
    // decoder's 1 and 7.
    const Case cases[] = {
        {"merged, header: the decoder replaces the table",
         true,
         header,
         2,
         {{"QRS.csv", events}, {"QRS.hxd", stream}},
         {{"QRS.csv", std::string(qrs_header) + "1.00000000,7\n"}}},
        {"merged, no header: both append",
         true,
         no_header,
         2,
         {{"QRS.csv", events}, {"QRS.hxd", stream}},
         {{"QRS.csv", "0.50000000,3\n1.00000000,7\n"}}},
        {"in place: the decoder replaces the event table",
         false,
         header,
         1,
         {{"QRS.csv", testing::expected_table(std::string(qrs_header) + "1.00000000,7\n")}, {"QRS.hxd", stream}},
         {}},
        {"in place, epoch: re-timed first, then replaced",
         false,
         epoch,
         2,
         {{"QRS.csv", testing::expected_table("1.00000000,7\n")},
          {"QRS.hxd", stream},
          {"QRS_epoch.csv", testing::expected_table("0.50000000,3\n")}},
         {}},
    };
    for (const Case& c : cases) {
        Directories dirs;
        dirs.put("QRS.csv", events);
        dirs.put("QRS.hxd", stream);
        const Converted retimed = dirs.run(retime, "QRS", c.flags, 0, c.to_output);
        const Converted decoded = dirs.run(decode, "QRS", c.flags, 0, c.to_output);
        // The re-timer may be done or have nothing to do, depending on the case, so only giving up
        // is ruled out here; the sum of tables below tells the two apart.
        EXPECT_NE(retimed.outcome, testing::gave_up) << c.what;
        EXPECT_EQ(decoded.outcome, testing::done) << c.what;
        EXPECT_EQ(retimed.tables + decoded.tables, c.tables) << c.what;
        EXPECT_EQ(snapshot(dirs.source.path()), c.source) << c.what;
        EXPECT_EQ(snapshot(dirs.output.path()), testing::expected_tables(c.output)) << c.what;
    }
}

// Paths must fit 511 bytes. A longer one is refused whole, never truncated: for an input only
// when there is such a file (a missing input is no error), for a table always.
TEST(EventConverters, OverlongPaths) {
    Directories dirs;
    dirs.put("QRS.hxd", hxd_bytes({{256, 1}}));
    dirs.put("QRS.csv", "1,1\n");
    // "QRS.hxd" and "QRS.csv" have 7 characters and "QRS_epoch.csv" has 13. A directory of 504
    // gives 504 + 7 = 511, the longest path that fits; 505 + 7 and 499 + 13 both give 512, one too
    // many.
    const std::string source_504 = directory_of_length(dirs.source, 511 - 7);
    const std::string source_505 = directory_of_length(dirs.source, 512 - 7);
    // A second directory tree that gets no raw files, so its path is as overlong as source_505
    // while the input is really missing.
    const TempDir elsewhere;
    const std::string source_505_empty = directory_of_length(elsewhere, 512 - 7);
    const std::string output_505 = directory_of_length(dirs.output, 512 - 7);
    // The plain table name would fit here, 499 + 7 = 506; only the longer _epoch name goes over
    // the limit.
    const std::string output_499 = directory_of_length(dirs.output, 512 - 13);
    for (const std::string& directory : {source_504, source_505}) {
        write_file(directory + "QRS.hxd", hxd_bytes({{256, 1}}));
        write_file(directory + "QRS.csv", "1,1\n");
    }
    struct Case {
        const char* what;
        Converter convert;
        RunOptions flags;
        std::string source;
        std::optional<std::string> output;
        ConverterResult result;
        std::string message;
    };
    // The same input path length of 512 appears with and without a file behind it: without one the
    // result is nothing_to_do and no message, with one it is gave_up and the full path in the
    // message. The last two cases read from a short source directory, so only the table's path can
    // be the cause.
    const Case cases[] = {
        {"paths of 511 bytes are used", decode, header, source_504, std::nullopt, ConverterResult::done(), ""},
        {"missing stream behind a path of 512 bytes", decode, header, source_505_empty, std::nullopt,
         ConverterResult::nothing_to_do(), ""},
        {"missing event table behind a path of 512 bytes", retime, header_epoch, source_505_empty, std::nullopt,
         ConverterResult::nothing_to_do(), ""},
        {"stream path of 512 bytes", decode, header, source_505, std::nullopt, ConverterResult::gave_up(),
         "path too long: " + source_505 + "QRS.hxd. Aborted\n"},
        {"event table path of 512 bytes", retime, header_epoch, source_505, std::nullopt, ConverterResult::gave_up(),
         "path too long: " + source_505 + "QRS.csv. Aborted\n"},
        {"decoder's table path of 512 bytes", decode, header, dirs.source.slash(), output_505,
         ConverterResult::gave_up(), "path too long: " + output_505 + "QRS.csv. Aborted\n"},
        {"re-timer's table path of 512 bytes", retime, header_epoch, dirs.source.slash(), output_499,
         ConverterResult::gave_up(), "path too long: " + output_499 + "QRS_epoch.csv. Aborted\n"},
    };
    for (const Case& c : cases) {
        testing::FaultyFileSystem counting;
        const ScopedFileSystem installed(counting);
        // The view points into the string held by the case, which outlives the call. Naming the
        // optional type gives both branches of the conditional a common type.
        const ConverterCall call{c.source, c.output ? std::optional<std::string_view>(*c.output) : std::nullopt,
                                 c.flags, 0};
        ::testing::internal::CaptureStdout();
        const ConverterResult result = c.convert(call, testing::event("QRS"));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), c.message) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        // Giving up on the table's path must not leave the input open either.
        EXPECT_EQ(counting.open_files(), 0) << c.what;
    }
    // The first case decoded in place, so its table of 511 bytes replaced the "1,1" written during
    // setup.
    EXPECT_EQ(read_file(source_504 + "QRS.csv"), testing::expected_table(std::string(qrs_header) + "1.00000000,1\n"));
    EXPECT_FALSE(std::filesystem::exists(output_505 + "QRS.csv"));
}

}  // namespace
}  // namespace tabulon
