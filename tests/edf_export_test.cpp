// "-edf": every recording as one EDF+C file. The files are read back through EDFlib, an
// independent reader, and compared sample for sample with the raw files and annotation for
// annotation with the events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "edf/edf_recording.h"
#include "edf/edf_signals.h"
#include "edf/edf_writer.h"
#include "platform/file_system.h"
#include "support/changing_file_system.h"
#include "support/faulty_file_system.h"
#include "support/test_files.h"

#ifdef TABULON_HAVE_EDFLIB
#include <edflib.h>
#endif

namespace tabulon {
namespace {

using testing::DatasetDir;
using testing::hxd_bytes;
using testing::info_json;
using testing::wav_bytes;

constexpr std::int64_t second = 1472640625;  // 2016-08-31 10:50:25 UTC
constexpr std::int64_t start_ticks = second * 256;

// Writes the recording in `directory`, starting at start_ticks, with nothing selected away.
Refused<int> write_recording(const std::string& directory, const EdfPaths& paths) {
    return write_edf_recording(EdfSource{.directory = directory, .start = start_ticks}, paths);
}

// The refusal's text of a write that is refused; what it printed comes first (it should print
// nothing: its caller prints the refusal).
std::string refusal_of(const std::string& directory, const EdfPaths& paths) {
    ::testing::internal::CaptureStdout();
    const Refused<int> written = write_recording(directory, paths);
    std::string text = ::testing::internal::GetCapturedStdout();
    return written ? text + "(written: " + std::to_string(*written) + ")" : text + written.refusal().text;
}

std::string field(std::string_view text, std::size_t width) {
    std::string out(text);
    out.resize(width, ' ');
    return out;
}

TEST(EdfExport, HeaderBytesOfOneShortChannel) {
    DatasetDir dataset;
    dataset.input("info.json", info_json(start_ticks));
    dataset.input("record_1/info.json", info_json(start_ticks + 64));  // a quarter second later
    dataset.input("record_1/ECG_I.wav", wav_bytes({-32768, 0, 32767}));
    dataset.input("record_1/HRV_HF.wav", wav_bytes({}));  // no sample: not written
    const auto outcome = dataset.run({dataset.str(), "-edf"});
    EXPECT_EQ(outcome.output, "1 file converted\n");
    EXPECT_EQ(outcome.exit_status, 0);
    ASSERT_EQ(outcome.tables.size(), 1U);
    const std::string& file = outcome.tables.at("record_1.edf");

    const std::string header = "0       " + field("X X X X", 80) + field("Startdate 31-AUG-2016 X X X", 80) +
                               "31.08.16" + "10.50.25" + "768     " + field("EDF+C", 44) + "1       " + "5       " +
                               "2   " + field("ECG I", 16) + field("EDF Annotations", 16) + field("ECG electrode", 80) +
                               std::string(80, ' ') + "mV      " + "        " + "-218.42 " + "-1      " + "201.0048" +
                               "1       " + "-32768  -32768  " + "32767   32767   " + std::string(160, ' ') +
                               "1280    " + "23      " + std::string(64, ' ');
    ASSERT_EQ(file.size(), 768U + 2 * 1280 + 46);  // one five-second record
    EXPECT_EQ(file.substr(0, 768), header);
    // The samples as they are (signed), then pads repeating the last one.
    EXPECT_EQ(file.substr(768, 8), std::string("\x00\x80\x00\x00\xff\x7f\xff\x7f", 8));
    EXPECT_EQ(file.substr(768 + 2 * 1280), std::string("+0.25\x14\x14\0+0.26171875\x15"
                                                       "4.98828125\x14"
                                                       "ECG I padding\x14\0",
                                                       46));
}

// The per-beat events leave the main file for a file of annotations alone with the main file's
// start (header second and first time-keeping onset), in 30-second records; the others stay.
TEST(EdfExport, BeatsFileBytes) {
    DatasetDir dataset;
    dataset.input("info.json", info_json(start_ticks));
    dataset.input("record_1/info.json", info_json(start_ticks + 64));
    dataset.input("record_1/heart_rate.wav", wav_bytes({60, 61}));
    dataset.input("record_1/QRS.hxd", hxd_bytes({{300, 1}}));
    dataset.input("record_1/RR_interval.hxd", hxd_bytes({{300, 200}}));
    dataset.input("record_1/step.hxd", hxd_bytes({{256, 1}}));
    const auto outcome = dataset.run({dataset.str(), "-edf"});
    EXPECT_EQ(outcome.output, "2 file converted\n");
    EXPECT_EQ(outcome.exit_status, 0);
    ASSERT_EQ(outcome.tables.size(), 2U);
    const std::string& beats = outcome.tables.at("record_1_beats.edf");
    const std::string header = "0       " + field("X X X X", 80) + field("Startdate 31-AUG-2016 X X X", 80) +
                               "31.08.16" + "10.50.25" + "512     " + field("EDF+C", 44) + "1       " + "30      " +
                               "1   " + field("EDF Annotations", 16) + std::string(80, ' ') + "        " + "-1      " +
                               "1       " + "-32768  " + "32767   " + std::string(80, ' ') + "30      " +
                               std::string(32, ' ');
    const std::string tals(
        "+0.25\x14\x14\0+1.421875\x14QRS 1\x14\0+1.421875\x15"
        "0.78125000\x14RR_interval\x14\0",
        59);
    EXPECT_EQ(beats, header + tals + std::string(60 - tals.size(), '\0'));
    const std::string& main = outcome.tables.at("record_1.edf");
    EXPECT_EQ(main.substr(168, 16), beats.substr(168, 16));
    EXPECT_NE(main.find(std::string("+1.25\x14step 1\x14\0", 14)), std::string::npos);
    EXPECT_EQ(main.find("QRS"), std::string::npos);
    EXPECT_EQ(main.find("RR_interval"), std::string::npos);
}

// Whatever codes a signal holds, a reader's value of each lies within half a step of the
// channel's own; the range fields fit, and a constant signal gets a span of a few codes.
TEST(EdfExport, ScalesNearlyExactAndRangesFit) {
    std::set<std::tuple<double, double, bool>> scales;  // the error depends on these alone
    for (std::size_t i = 0; i < sampled_channels.size(); ++i) {
        const SampledChannel& channel = sampled_channels[i];
        const std::string_view label = channel.edf_label;
        if (scales.emplace(channel.value_scale, channel.value_offset, channel.signed_samples).second) {
            EXPECT_LE(edf_scale_error_in_steps(channel), 0.5) << label;
        }
        const EdfPhysicalRange range = edf_physical_range(channel);
        EXPECT_LE(range.minimum.size(), 8U) << label;
        EXPECT_LE(range.maximum.size(), 8U) << label;
    }
    struct Case {
        double value;
        bool up;
        const char* field;
    };
    const Case cases[] = {{-218.4192, false, "-218.42"},
                          {201.0048, true, "201.0048"},
                          {15.999755859375, true, "15.99976"},
                          {127.99609375, true, "127.9961"},
                          {-209.7152, false, "-209.716"},
                          {870304.8, true, "870304.8"},
                          {65535, true, "65535"},
                          {57, false, "57"},
                          {56.999999999, false, "56.99999"},
                          {56.999999999, true, "57"},
                          {0, false, "0"}};
    for (const Case& c : cases) EXPECT_EQ(edf_number_field(c.value, c.up), c.field) << c.value;
    // The declared range of held codes: as held, or widened to a few codes inside 16 bits.
    const SampledChannel& ecg = *sampled_channel_named("ECG_I");         // signed, 0.0064 mV a code, -8.704 mV at 0
    const SampledChannel& heart = *sampled_channel_named("heart_rate");  // unsigned, 1 bpm a code
    const struct {
        const SampledChannel* channel;
        int lowest, highest;
        int digital_minimum, digital_maximum;
        const char *physical_minimum, *physical_maximum;
    } ranges[] = {
        {&ecg, -32768, 32767, -32768, 32767, "-218.42", "201.0048"},
        {&ecg, -100, 250, -100, 250, "-9.344", "-7.104"},
        {&heart, 60 - 32768, 61 - 32768, -32711, -32703, "57", "65"},
        {&heart, -32768, -32768, -32768, -32760, "0", "8"},
        {&heart, 32767, 32767, 32759, 32767, "65527", "65535"},
    };
    for (const auto& r : ranges) {
        const EdfSignalRange range = edf_signal_range(*r.channel, r.lowest, r.highest);
        EXPECT_EQ(range.digital_minimum, r.digital_minimum) << r.lowest;
        EXPECT_EQ(range.digital_maximum, r.digital_maximum) << r.lowest;
        EXPECT_EQ(range.physical.minimum, r.physical_minimum) << r.lowest;
        EXPECT_EQ(range.physical.maximum, r.physical_maximum) << r.lowest;
    }
}

// The first pass sizes the annotation signal by onset lengths computed without formatting; a
// length one off would misplace every later record.
TEST(EdfExport, OnsetLengthMatchesTheOnsetText) {
    const std::int64_t ticks[] = {
        0,    1,     -1,    2,       128,     255,       256,           257,       2559,
        2560, -2560, -9999, 1048576, 1048672, INT64_MAX, INT64_MIN + 1, INT64_MIN, 99999999LL * 76800};
    for (const std::int64_t t : ticks) {
        char text[edf_time_room];
        EXPECT_EQ(edf_onset_length(t), static_cast<std::size_t>(append_edf_onset(text, t) - text)) << t;
    }
}

TEST(EdfExport, RefusedWithTableOptions) {
    for (const char* option : {"-group", "-addquality", "-epoch", "-noheader"}) {
        DatasetDir dataset;
        dataset.input("info.json", info_json(start_ticks));
        const auto outcome = dataset.run({dataset.str(), "-edf", option});
        EXPECT_EQ(outcome.output, std::string("Cannot have simultanously options -edf and ") + option + ". Aborted\n");
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_TRUE(outcome.tables.empty());
    }
}

TEST(EdfExport, OutputThatCannotBeCreatedOrWritten) {
    {
        DatasetDir dataset;
        dataset.input("info.json", info_json(start_ticks));
        dataset.input("record_1/info.json", info_json(start_ticks));
        dataset.input("record_1/heart_rate.wav", wav_bytes({60, 61}));
        std::filesystem::create_directory(dataset.path() / "record_1.edf");
        const auto outcome = dataset.run({dataset.str(), "-edf"});
        EXPECT_EQ(outcome.output, dataset.str() + "/record_1.edf cannot be created. Aborted\n0 file converted\n");
        EXPECT_EQ(outcome.exit_status, 1);
    }
    testing::TempDir source;
    testing::write_file(source.path() / "heart_rate.wav", wav_bytes({60, 61}));
    const std::string edf = source.slash() + "out.edf";
    const EdfPaths paths{edf, source.slash() + "out_5min.edf", source.slash() + "out_beats.edf"};
    testing::write_file(edf, "earlier");
    for (const std::size_t written : {std::size_t{0}, std::size_t{300}, std::size_t{800}}) {
        testing::FaultyFileSystem faulty;
        faulty.fail_writes("out.edf", written);
        const ScopedFileSystem installed(faulty);
        EXPECT_EQ(refusal_of(source.slash(), paths), edf + " cannot be written. Aborted\n");
        EXPECT_EQ(faulty.open_files(), 0);
        EXPECT_EQ(testing::read_file(edf), "earlier");  // no half file in its place
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(source.path()), {}), 2);
    }
    // A sample file that fails once its first sample is read: one that the assembling thread
    // reads, and ECG_I, which the writer's thread reads (three ECG leads and heart_rate).
    for (const char* input : {"ECG_II.wav", "ECG_I.wav"}) {
        for (const char* lead : {"ECG_I.wav", "ECG_II.wav", "ECG_III.wav"})
            testing::write_file(source.path() / lead, wav_bytes({1, -2, 3}));
        testing::FaultyFileSystem faulty;
        faulty.fail_reads(input, 46);
        const ScopedFileSystem installed(faulty);
        EXPECT_EQ(refusal_of(source.slash(), paths), source.slash() + input + " cannot be read. Aborted\n");
        EXPECT_EQ(faulty.open_files(), 0);
        EXPECT_EQ(testing::read_file(edf), "earlier");
    }
}

// A sample file that ends before the samples it held when it was opened stops the recording:
// no file of it is left (an earlier one stays), whichever thread or file read it.
TEST(EdfExport, SampleFileTruncatedWhileReadIsAnError) {
    testing::TempDir source;
    for (const char* lead : {"ECG_I.wav", "ECG_II.wav", "ECG_III.wav"})
        testing::write_file(source.path() / lead, wav_bytes(std::vector<std::int32_t>(3000, 5)));
    testing::write_file(source.path() / "heart_rate.wav", wav_bytes(std::vector<std::int32_t>(10, 60)));
    testing::write_file(source.path() / "HRV_HF.wav", wav_bytes({7, 8, 9}));
    const EdfPaths paths{source.slash() + "out.edf", source.slash() + "out_5min.edf", source.slash() + "out_beats.edf"};
    testing::write_file(paths.main, "earlier");
    // ECG_I is read on the writer's thread (a third of the samples), heart_rate on the
    // assembling one; HRV_HF goes into the second file, after the main one is complete.
    for (const auto& [input, bytes] : {std::pair{"ECG_I.wav", 44 + 2 * 300}, std::pair{"heart_rate.wav", 44 + 2 * 4},
                                       std::pair{"HRV_HF.wav", 44 + 2}}) {
        SCOPED_TRACE(input);
        testing::ChangingFileSystem truncating(input, static_cast<std::size_t>(bytes));
        const ScopedFileSystem installed(truncating);
        EXPECT_EQ(refusal_of(source.slash(), paths),
                  source.slash() + input + " was truncated while it was read. Aborted\n");
        EXPECT_EQ(testing::read_file(paths.main), "earlier");
        EXPECT_FALSE(std::filesystem::exists(paths.slow));
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(source.path()), {}), 6);
    }
}

// Refusals come before any file is written: the message names the input that causes it, the
// run ends with status 1 and leaves no file.
TEST(EdfExport, RefusedBeforeAnyFileIsWritten) {
    const std::int64_t day_ticks = 86400LL * 256;
    const std::int64_t year_1985 = 5479 * day_ticks;   // 1985-01-01
    const std::int64_t year_2085 = 42004 * day_ticks;  // 2085-01-01
    std::string dense_events = "time,value\n";
    for (int k = 0; k < 6200; ++k) dense_events += "1,1\n";
    struct Case {
        const char* what;
        std::int64_t start;
        std::map<std::string, std::string> files;  // in record_1
        std::string message;                       // after the dataset path
    };
    const Case cases[] = {
        {"an event stream 3.5 days after 2 s of samples",
         start_ticks,
         {{"heart_rate.wav", wav_bytes({60, 61})}, {"QRS.hxd", hxd_bytes({{1, 1}, {302400 * 256, 1}})}},
         "/record_1/QRS.hxd holds an event at 302400.00000000 s, beyond the recording's last sample. Aborted\n"},
        {"an event table row in the record after the 10 minutes allowed beyond the samples (3 s)",
         start_ticks,
         {{"heart_rate.wav", wav_bytes({60, 61})}, {"device_position.csv", "time,value\n9.99,1\n605,3\n"}},
         "/record_1/device_position.csv holds an event at 605.00000000 s, beyond the recording's last sample. "
         "Aborted\n"},
        {"a beat at the main file's bound (605 s), inside a record of the beats file",
         start_ticks,
         {{"heart_rate.wav", wav_bytes({60, 61})}, {"QRS.hxd", hxd_bytes({{604 * 256, 1}, {605 * 256, 1}})}},
         "/record_1/QRS.hxd holds an event at 605.00000000 s, beyond the recording's last sample. Aborted\n"},
        {"an event after the 1 % of a long recording allowed beyond its samples (100,001 s)",
         start_ticks,
         {{"heart_rate.wav", wav_bytes(std::vector<std::int32_t>(100000, 60))},
          {"device_position.csv", "time,value\n101005,3\n"}},
         "/record_1/device_position.csv holds an event at 101005.00000000 s, beyond the recording's last sample. "
         "Aborted\n"},
        // Times beyond any file's reach, named as the table's conversion prints them.
        {"an event table row far beyond any onset",
         start_ticks,
         {{"heart_rate.wav", wav_bytes({60, 61})}, {"device_position.csv", "time,value\n1,1\n3.07e10,3\n"}},
         "/record_1/device_position.csv holds an event at 30700000000.00000000 s, beyond the recording's last "
         "sample. Aborted\n"},
        {"an event table row at 1e30 s in a file of events alone",
         start_ticks,
         {{"device_position.csv", "time,value\n1e30,3\n1,1\n"}},
         "/record_1/device_position.csv holds an event at 1000000000000000019884624838656.00000000 s, beyond the "
         "recording's last sample. Aborted\n"},
        {"an event table row at no time",
         start_ticks,
         {{"step.csv", "time,value\n1,1\nnan,1\n"}},
         "/record_1/step.csv holds an event at nan s, beyond the recording's last sample. Aborted\n"},
        {"a stream event at the last tick a stream can hold",
         start_ticks,
         {{"heart_rate.wav", wav_bytes({60, 61})}, {"QRS.hxd", hxd_bytes({{1, 1}, {UINT64_MAX, 1}})}},
         "/record_1/QRS.hxd holds an event at 72057594037927936.00000000 s, beyond the recording's last sample. "
         "Aborted\n"},
        {"a recording start of 0",
         0,
         {{"heart_rate.wav", wav_bytes({60})}},
         "/record_1/info.json gives a start outside the years 1985 to 2084 that EDF+ can date. Aborted\n"},
        {"the earliest start of all",
         INT64_MIN,
         {{"heart_rate.wav", wav_bytes({60})}},
         "/record_1/info.json gives a start outside the years 1985 to 2084 that EDF+ can date. Aborted\n"},
        {"the latest start of all",
         INT64_MAX,
         {{"heart_rate.wav", wav_bytes({60})}},
         "/record_1/info.json gives a start outside the years 1985 to 2084 that EDF+ can date. Aborted\n"},
        {"the last second before 1985",
         year_1985 - 256,
         {{"heart_rate.wav", wav_bytes({60})}},
         "/record_1/info.json gives a start outside the years 1985 to 2084 that EDF+ can date. Aborted\n"},
        {"the first second of 2085",
         year_2085,
         {{"heart_rate.wav", wav_bytes({60})}},
         "/record_1/info.json gives a start outside the years 1985 to 2084 that EDF+ can date. Aborted\n"},
        {"a five-minute file starting in 2085",
         year_2085 - 120 * 256,
         {{"heart_rate.wav", wav_bytes({60})}, {"HRV_HF.wav", wav_bytes({7})}},
         "/record_1/info.json gives a start outside the years 1985 to 2084 that EDF+ can date. Aborted\n"},
        {"more annotations in one record than 61,440 bytes hold",
         start_ticks,
         {{"heart_rate.wav", wav_bytes({60})}, {"step.csv", dense_events}},
         "/record_1.edf cannot be written: the annotations of one data record need 68256 bytes, more than a record "
         "of 61440 bytes holds. Aborted\n"},
        {"more beats in one record than 61,440 bytes hold",
         start_ticks,
         {{"heart_rate.wav", wav_bytes({60})}, {"QRS.csv", dense_events}},
         "/record_1_beats.edf cannot be written: the annotations of one data record need 62006 bytes, more than a "
         "record of 61440 bytes holds. Aborted\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DatasetDir dataset;
        dataset.input("info.json", info_json(start_ticks));
        dataset.input("record_1/info.json", info_json(c.start));
        for (const auto& [name, bytes] : c.files) dataset.input("record_1/" + name, bytes);
        const auto outcome = dataset.run({dataset.str(), "-edf"});
        EXPECT_EQ(outcome.output, dataset.str() + c.message + "0 file converted\n");
        EXPECT_EQ(outcome.exit_status, 1);
        EXPECT_TRUE(outcome.tables.empty());
    }
    // At the edges of the range, and in the last record allowed after the last sample, the files
    // are written (the beat in the beats file).
    for (const std::int64_t start : {year_1985, year_2085 - 256}) {
        DatasetDir dataset;
        dataset.input("info.json", info_json(start_ticks));
        dataset.input("record_1/info.json", info_json(start));
        dataset.input("record_1/heart_rate.wav", wav_bytes({60, 61}));
        dataset.input("record_1/QRS.hxd", hxd_bytes({{605 * 256 - 1, 1}}));
        const auto outcome = dataset.run({dataset.str(), "-edf"});
        EXPECT_EQ(outcome.output, "2 file converted\n");
        EXPECT_EQ(outcome.exit_status, 0);
    }
    // A window far on moves the file's start out of the range too.
    DatasetDir dataset;
    dataset.input("info.json", info_json(start_ticks));
    dataset.input("record_1/info.json", info_json(start_ticks));
    dataset.input("record_1/QRS.hxd", hxd_bytes({{256, 1}, {2950000000ULL * 256, 1}}));
    const auto outcome = dataset.run({dataset.str(), "-edf", "-from", "2900000000"});
    EXPECT_EQ(outcome.output, dataset.str() +
                                  "/record_1/info.json gives a start outside the years 1985 to 2084 that EDF+ can "
                                  "date. Aborted\n0 file converted\n");
    EXPECT_EQ(outcome.exit_status, 1);
    EXPECT_TRUE(outcome.tables.empty());
}

// The file holds every annotation: an event after the last sample (up to the allowance) extends
// it by records of marked pads, the end of every duration by records (the intervals are beats:
// their file has 30-second records); a duration that would last past the allowance keeps its
// value in the text.
TEST(EdfExport, LateEventsAndDurationsExtendTheFile) {
    const struct {
        const char* what;
        std::vector<std::pair<std::uint64_t, std::uint64_t>> intervals;  // RR_interval: ticks, value
        std::string table;                                               // device_position.csv
        long long records;                                               // of the file holding the event
        std::vector<std::string> tals;                                   // found in that file
    } cases[] = {
        {"an event 97 s after the last sample",
         {},
         "time,value\n100.5,3\n",
         21,
         {"+100.5\x14"
          "device_position 3\x14",
          "+11\x15"
          "94\x14Heart rate padding\x14"}},
        {"an interval ending in the next record",
         {{29 * 256, 512}},
         "",
         2,
         {"+29\x15"
          "2.00000000\x14RR_interval\x14"}},
        {"an interval ending on the last record's end",
         {{28 * 256, 512}},
         "",
         1,
         {"+28\x15"
          "2.00000000\x14RR_interval"}},
        {"an interval lasting past the allowance",
         {{14 * 256, 256000}},
         "",
         1,
         {"+14\x14RR_interval 1000.00000000\x14"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir source;
        testing::write_file(source.path() / "heart_rate.wav", wav_bytes(std::vector<std::int32_t>(10, 60)));  // 11 s
        if (!c.intervals.empty()) testing::write_file(source.path() / "RR_interval.hxd", hxd_bytes(c.intervals));
        if (!c.table.empty()) testing::write_file(source.path() / "device_position.csv", c.table);
        const EdfPaths paths{source.slash() + "out.edf", source.slash() + "out_5min.edf",
                             source.slash() + "out_beats.edf"};
        const bool beats = !c.intervals.empty();
        const Refused<int> written = write_recording(source.slash(), paths);
        ASSERT_TRUE(written) << written.refusal().text;
        ASSERT_EQ(*written, beats ? 2 : 1);
        const std::string file = testing::read_file(beats ? paths.beats : paths.main);
        EXPECT_EQ(std::stoll(file.substr(236, 8)), c.records);
        for (const std::string& tal : c.tals)
            EXPECT_NE(file.find(tal), std::string::npos) << ::testing::PrintToString(tal);
    }
}

// The size the README promises: at most the longest channel with every channel complete, plus the
// allowance for late events, plus one record; channels that hold one sample are padded to the
// longest.
TEST(EdfExport, SizeIsBoundedByTheLongestChannel) {
    const std::string readme = testing::read_file(std::filesystem::path(TABULON_SOURCE_DIR) / "README.md");
    EXPECT_NE(readme.find("A main file never exceeds what the recording's\n  longest channel would take with every "
                          "channel complete"),
              std::string::npos);
    const char* fast[] = {"ECG_I",
                          "ECG_II",
                          "ECG_III",
                          "respiration_thoracic",
                          "respiration_abdominal",
                          "acceleration_X",
                          "acceleration_Y",
                          "acceleration_Z",
                          "ppgdo",
                          "ppgDisc",
                          "ppgOOT",
                          "PPG"};
    const struct {
        const char* what;
        std::string events;  // device_position.csv
    } cases[] = {{"samples alone", ""}, {"an event 599 s after the last sample", "time,value\n2600,1\n"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testing::TempDir source;
        testing::write_file(source.path() / "heart_rate.wav", wav_bytes(std::vector<std::int32_t>(2000, 60)));
        for (const char* name : fast) testing::write_file(source.path() / (std::string(name) + ".wav"), wav_bytes({1}));
        if (!c.events.empty()) testing::write_file(source.path() / "device_position.csv", c.events);
        const EdfPaths paths{source.slash() + "out.edf", source.slash() + "out_5min.edf",
                             source.slash() + "out_beats.edf"};
        const Refused<int> written = write_recording(source.slash(), paths);
        ASSERT_TRUE(written) << written.refusal().text;
        ASSERT_EQ(*written, 1);
        const std::string file = testing::read_file(paths.main);
        const long long records = std::stoll(file.substr(236, 8));
        std::uint64_t record_bytes = 0;  // every signal complete in every record, annotations included
        for (std::size_t i = 0; i < 14; ++i) record_bytes += 2 * std::stoull(file.substr(256 + 14 * 216 + 8 * i, 8));
        const long long span_records = (2001 + 4) / 5;  // heart_rate, one period in, is the longest
        const long long allowance_records = 600 / 5;
        EXPECT_GE(records, span_records);
        EXPECT_LE(records, span_records + allowance_records + 1);
        EXPECT_EQ(file.size(), 256 * 15 + static_cast<std::uint64_t>(records) * record_bytes);
        if (c.events.empty()) {
            EXPECT_EQ(records, span_records);
        }
    }
}

// Every file name of the run is worked out first: a recording whose file would be an earlier
// recording's is refused, and the others are exported.
TEST(EdfExport, FileOfAnotherRecordingIsNeverReplaced) {
    DatasetDir dataset;
    dataset.input("info.json", info_json(start_ticks));
    dataset.input("record_1/info.json", info_json(start_ticks));
    dataset.input("record_1/heart_rate.wav", wav_bytes({60, 61}));
    dataset.input("record_1/HRV_HF.wav", wav_bytes({7}));
    dataset.input("record_1_5min/info.json", info_json(start_ticks + 3600 * 256));
    dataset.input("record_1_5min/heart_rate.wav", wav_bytes({70}));
    dataset.input("record_2/info.json", info_json(start_ticks + 7200 * 256));
    dataset.input("record_2/heart_rate.wav", wav_bytes({80}));
    const auto outcome = dataset.run({dataset.str(), "-edf"});
    EXPECT_EQ(outcome.output, dataset.str() + "/record_1_5min.edf would replace the file of " + dataset.str() +
                                  "/record_1/. Aborted\n3 file converted\n");
    EXPECT_EQ(outcome.exit_status, 1);
    ASSERT_EQ(outcome.tables.size(), 3U);
    EXPECT_NE(outcome.tables.at("record_1_5min.edf").find("HRV HF"), std::string::npos);  // record_1's own
    EXPECT_EQ(outcome.tables.count("record_2.edf"), 1U);
}

// The beats file's name is one of a recording's file names: another recording named like it is
// refused.
TEST(EdfExport, BeatsFileOfAnotherRecordingIsNeverReplaced) {
    DatasetDir dataset;
    dataset.input("info.json", info_json(start_ticks));
    dataset.input("record_1/info.json", info_json(start_ticks));
    dataset.input("record_1/heart_rate.wav", wav_bytes({60, 61}));
    dataset.input("record_1/QRS.hxd", hxd_bytes({{256, 1}}));
    dataset.input("record_1_beats/info.json", info_json(start_ticks + 3600 * 256));
    dataset.input("record_1_beats/heart_rate.wav", wav_bytes({70}));
    const auto outcome = dataset.run({dataset.str(), "-edf"});
    EXPECT_EQ(outcome.output, dataset.str() + "/record_1_beats.edf would replace the file of " + dataset.str() +
                                  "/record_1/. Aborted\n2 file converted\n");
    EXPECT_EQ(outcome.exit_status, 1);
    ASSERT_EQ(outcome.tables.size(), 2U);
    EXPECT_NE(outcome.tables.at("record_1_beats.edf").find("QRS 1"), std::string::npos);  // record_1's own
}

// A recording of which nothing is selected gets no file, and is not counted.
TEST(EdfExport, NothingSelectedWritesNoFile) {
    DatasetDir dataset;
    dataset.input("info.json", info_json(start_ticks));
    dataset.input("record_1/info.json", info_json(start_ticks));
    dataset.input("record_1/ECG_I.wav", wav_bytes(std::vector<std::int32_t>(768, 1)));  // 3 s
    dataset.input("record_1/HRV_HF.wav", wav_bytes({7}));
    dataset.input("record_1/QRS.hxd", hxd_bytes({{256, 1}}));
    const struct {
        std::vector<std::string> selection;
        std::vector<std::string> files;
    } cases[] = {
        {{"-channels", "ECG_I", "-from", "20", "-to", "30"}, {}},
        {{"-channels", "QRS", "-from", "2", "-to", "30"}, {}},
        {{"-channels", "QRS", "-to", "2"}, {"record_1.edf", "record_1_beats.edf"}},  // EDF+D, one beat
        {{"-channels", "HRV_HF"}, {"record_1_5min.edf"}},
        {{"-from", "20", "-to", "30"}, {}},
        {{"-from", "99999999999999999"}, {}},  // beyond every tick count a file can start at
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.selection));
        std::vector<std::string> arguments{dataset.str(), "-edf", "-output", (dataset.path() / "out").string()};
        arguments.insert(arguments.end(), c.selection.begin(), c.selection.end());
        const auto outcome = dataset.run(arguments);
        EXPECT_EQ(outcome.output, std::to_string(c.files.size()) + " file converted\n");
        EXPECT_EQ(outcome.exit_status, 0);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : outcome.tables) names.push_back(name.substr(4));
        EXPECT_EQ(names, c.files);
        std::filesystem::remove_all(dataset.path() / "out");
    }
}

// A duration has no sign: an interval of -0 lasts 0.00000000 s.
TEST(EdfExport, DurationOfMinusZeroHasNoSign) {
    DatasetDir dataset;
    dataset.input("info.json", info_json(start_ticks));
    dataset.input("record_1/info.json", info_json(start_ticks));
    dataset.input("record_1/heart_rate.wav", wav_bytes({60, 61}));
    dataset.input("record_1/RR_interval.csv", "time,value\n1,-0\n2,0\n3,-0.5\n");
    const auto outcome = dataset.run({dataset.str(), "-edf"});
    ASSERT_EQ(outcome.exit_status, 0) << outcome.output;
    const std::string& file = outcome.tables.at("record_1_beats.edf");
    for (const std::string& tal : {std::string("+1\x15"
                                               "0.00000000\x14RR_interval\x14\0",
                                               27),
                                   std::string("+2\x15"
                                               "0.00000000\x14RR_interval\x14\0",
                                               27),
                                   std::string("+3\x14RR_interval -0.50000000\x14\0", 28)})
        EXPECT_NE(file.find(tal), std::string::npos) << ::testing::PrintToString(tal);
}

// The recording field names the device where the recording's information file, or else the
// dataset's, gives its serial; "X" otherwise.
TEST(EdfExport, EquipmentIsTheDeviceSerial) {
    const auto with = [](std::int64_t start, const std::string& line) {
        std::string info = info_json(start);
        return info.insert(info.find("    \"name\""), line + ",\n");
    };
    const struct {
        const char* what;
        std::string dataset_line, recording_line;  // "" for none
        const char* equipment;
    } cases[] = {
        {"none", "", "", "X"},
        {"the dataset's", "    \"device_serial\": \"HX 12/34\\\"b\"", "", "HX_12/34\"b"},
        {"the recording's first", "    \"device_serial\": \"A1\"", "  \"Serial_Number\":70023", "70023"},
        {"another key", "", "    \"sensor_name\": \"chest\"", "X"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DatasetDir dataset;
        dataset.input("info.json", c.dataset_line.empty() ? info_json(start_ticks) : with(start_ticks, c.dataset_line));
        dataset.input("record_1/info.json",
                      c.recording_line.empty() ? info_json(start_ticks) : with(start_ticks, c.recording_line));
        dataset.input("record_1/heart_rate.wav", wav_bytes({60}));
        const auto outcome = dataset.run({dataset.str(), "-edf"});
        ASSERT_EQ(outcome.exit_status, 0) << outcome.output;
        EXPECT_EQ(outcome.tables.at("record_1.edf").substr(88, 80),
                  field(std::string("Startdate 31-AUG-2016 X X ") + c.equipment, 80));
    }
    EXPECT_EQ(edf_subfield(std::string(60, 'a') + "\x80", 54), std::string(54, 'a'));
    EXPECT_EQ(edf_subfield("a\x80\tb", 54), "a__b");
    EXPECT_EQ(edf_subfield("", 54), "X");
}

// A value too wide for its header field stops the export before anything is written: 100
// million five-minute samples need 100 million records of the companion file.
TEST(EdfExport, FieldThatDoesNotFitIsRefused) {
    testing::TempDir source;
    const std::string header = wav_bytes({}).substr(0, 44);
    testing::write_file(source.path() / "HRV_HF.wav", header);
    std::filesystem::resize_file(source.path() / "HRV_HF.wav", 44 + 2 * 100000000ULL);  // sparse
    testing::write_file(source.path() / "heart_rate.wav", wav_bytes({60}));
    const EdfPaths paths{source.slash() + "out.edf", source.slash() + "out_5min.edf", source.slash() + "out_beats.edf"};
    EXPECT_EQ(
        refusal_of(source.slash(), paths),
        paths.slow + " cannot be written: the number of data records (100000000) does not fit its field. Aborted\n");
    EXPECT_FALSE(std::filesystem::exists(paths.main));
    EXPECT_FALSE(std::filesystem::exists(paths.slow));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(source.path()), {}), 2);
}

// -edf draws the progress line on a terminal (made by script(1)) as a conversion does, with the
// recording's pass, and erases it; the files are the same without a terminal.
TEST(EdfExport, ShowsProgressOnATerminal) {
#ifdef _WIN32
    GTEST_SKIP() << "needs script(1) and a POSIX shell to give the tool a terminal";
#else
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";
    testing::TempDir dir;
    const std::filesystem::path dataset = dir.path() / "data";
    ASSERT_EQ(testing::run_program(TABULON_SYNTH_BINARY,
                                   {"--out", dataset.string(), "--duration", "400", "--recordings", "1"})
                  .exit_status,
              0);
    const auto quoted = [](const std::string& text) { return "'" + text + "'"; };
    const std::string tool =
        "TABULON_PROGRESS_AFTER_MS=0 " + quoted(TABULON_BINARY) + " " + quoted(dataset.string()) + " -edf -output ";
    const testing::ToolRun terminal =
        testing::run_program("script", {"-qec", tool + quoted((dir.path() / "terminal").string()), "/dev/null"});
    EXPECT_EQ(terminal.exit_status, 0) << terminal.output;
    EXPECT_NE(terminal.output.find("record_1/ EDF+: "), std::string::npos) << terminal.output;
    EXPECT_NE(terminal.output.find(" MB/s, "), std::string::npos) << terminal.output;
    const std::size_t count = terminal.output.find("3 file converted");
    ASSERT_NE(count, std::string::npos) << terminal.output;
    EXPECT_NE(terminal.output.rfind('\r', count), std::string::npos);  // erased before the count line
    const testing::ToolRun plain =
        testing::run_program("sh", {"-c", tool + quoted((dir.path() / "plain").string()) + " 2>/dev/null"});
    EXPECT_EQ(plain.output, "3 file converted\n");
    for (const char* name : {"record_1.edf", "record_1_5min.edf", "record_1_beats.edf"})
        EXPECT_EQ(testing::read_file(dir.path() / "terminal" / name), testing::read_file(dir.path() / "plain" / name))
            << name;
#endif
}

struct RawSignal {
    std::string input_name;
    std::vector<std::int32_t> samples;
};
struct RawEvent {
    std::string file;  // "<channel>.hxd" or "<channel>.csv"
    std::int64_t ticks;
    std::string text;            // what the annotation must say
    std::int64_t duration = -1;  // ticks; -1: none
    std::uint64_t value = 0;     // the raw value, when the text does not hold it
};

// Ticks of an onset or duration text "+S[.fffffff]" (exact multiples of 1/256 s).
std::int64_t ticks_of(std::string_view text) {
    const bool negative = text.front() == '-';
    if (text.front() == '+' || text.front() == '-') text.remove_prefix(1);
    const std::size_t point = text.find('.');
    std::int64_t whole = std::stoll(std::string(text.substr(0, point)));
    std::int64_t eighths = 0;  // the fraction in units of 1e-8 s
    if (point != std::string_view::npos) {
        std::string digits(text.substr(point + 1));
        digits.resize(8, '0');
        eighths = std::stoll(digits);
    }
    const std::int64_t ticks = whole * 256 + eighths / 390625;
    return negative ? -ticks : ticks;
}

// Every TAL of every data record of the EDF+ file `bytes` (annotation signal last): checks that
// each annotation's onset lies in the span of the record holding it (from its time-keeping onset
// on, for `record_ticks`), except `out_of_order` of them, and that the header agrees with the size.
// `texts`, when given, receives the text of every annotation but the time-keeping ones.
// Used by the EDFlib read-back only (not built where EDFlib is missing, as in the Windows build).
[[maybe_unused]] void expect_annotations_in_their_records(const std::string& bytes, std::int64_t record_ticks,
                                                          int out_of_order = 0,
                                                          std::vector<std::string>* texts = nullptr) {
    ASSERT_GE(bytes.size(), 256U);
    const int signals = std::stoi(bytes.substr(252, 4));
    const long long records = std::stoll(bytes.substr(236, 8));
    std::vector<long long> per_record;
    long long record_bytes = 0;
    for (std::size_t i = 0; i < static_cast<std::size_t>(signals); ++i) {
        per_record.push_back(std::stoll(bytes.substr(256 + static_cast<std::size_t>(signals) * 216 + 8 * i, 8)));
        record_bytes += 2 * per_record.back();
    }
    const auto header_bytes = static_cast<std::size_t>(256 * (signals + 1));
    ASSERT_EQ(bytes.size(), header_bytes + static_cast<std::size_t>(records * record_bytes));
    EXPECT_LE(record_bytes, 61440);
    int misplaced = 0;
    for (long long r = 0; r < records; ++r) {
        const std::size_t begin =
            header_bytes + static_cast<std::size_t>(r * record_bytes + record_bytes - 2 * per_record.back());
        const std::string annotations = bytes.substr(begin, static_cast<std::size_t>(2 * per_record.back()));
        std::int64_t record_start = 0;
        for (std::size_t at = 0; at < annotations.size() && annotations[at] != '\0';) {
            const std::size_t end = annotations.find('\0', at);
            const std::string tal = annotations.substr(at, end - at);
            const std::int64_t onset = ticks_of(tal.substr(0, tal.find_first_of("\x14\x15")));
            if (at == 0) record_start = onset;
            else if (onset < record_start || onset >= record_start + record_ticks) ++misplaced;
            if (at != 0 && texts != nullptr)
                texts->push_back(tal.substr(tal.find('\x14') + 1, tal.size() - tal.find('\x14') - 2));
            at = end + 1;
        }
    }
    EXPECT_EQ(misplaced, out_of_order);
}

#ifdef TABULON_HAVE_EDFLIB
// Reads the EDF+ file `path` through EDFlib and compares it with `signals` (those of this file,
// in catalog order) and `events`: the file starts `start` ticks after `second` and has
// `records` data records of `record_seconds`.
void expect_read_back(const std::string& path, const std::vector<RawSignal>& signals,
                      const std::vector<RawEvent>& events, std::int64_t start, long long records, int record_seconds) {
    edf_hdr_struct header{};
    ASSERT_EQ(edfopen_file_readonly(path.c_str(), &header, EDFLIB_READ_ALL_ANNOTATIONS), 0) << header.filetype;
    EXPECT_EQ(header.filetype, EDFLIB_FILETYPE_EDFPLUS);
    EXPECT_EQ(header.datarecords_in_file, records);
    EXPECT_EQ(header.datarecord_duration, record_seconds * 10000000LL);
    EXPECT_EQ(header.starttime_subsecond, (start % 256) * 10000000 / 256);
    EXPECT_EQ(header.starttime_hour * 3600 + header.starttime_minute * 60 + header.starttime_second,
              (second + start / 256) % 86400);
    ASSERT_EQ(header.edfsignals, static_cast<int>(signals.size()));
    // Expected annotations: onset in 100 ns from the file start, duration in ticks, text.
    using Annotation = std::tuple<long long, std::int64_t, std::string>;
    std::vector<Annotation> expected_annotations;
    // EDFlib counts onsets from the header's second plus the sub-second start cut to whole units
    // of 100 ns; a tick is 39,062.5 units.
    const auto at = [start](std::int64_t ticks) { return (ticks + start % 256) * 78125 / 2 - start % 256 * 78125 / 2; };
    for (std::size_t i = 0; i < signals.size(); ++i) {
        const SampledChannel& channel = *sampled_channel_named(signals[i].input_name);
        const edf_param_struct& param = header.signalparam[i];
        EXPECT_EQ(std::string(param.label), field(channel.edf_label, 16));
        EXPECT_NE(std::string(param.transducer), std::string(80, ' '));
        EXPECT_NE(std::string(param.physdimension).substr(0, 2), "na");
        const auto per_record = static_cast<long long>(record_seconds / channel.sample_period);
        EXPECT_EQ(param.smp_in_datarecord, per_record);
        ASSERT_EQ(param.smp_in_file, per_record * records);
        // Expected codes: leading pads up to the first sample (one period in for the 1 Hz
        // channels, none in the five-minute file, which starts at its first sample), the
        // samples, then pads; pads repeat the nearest sample.
        const auto period = static_cast<std::int64_t>(channel.sample_period * 256);
        const std::size_t leading =
            record_seconds == 300 ? 0 : static_cast<std::size_t>(channel.first_sample_time / channel.sample_period);
        std::vector<int> expected(
            leading, edf_digital_code(static_cast<std::uint16_t>(signals[i].samples.front()), channel.signed_samples));
        if (leading > 0)
            expected_annotations.emplace_back(at(0), static_cast<std::int64_t>(leading) * period,
                                              std::string(channel.edf_label) + " padding");
        for (const std::int32_t raw : signals[i].samples)
            expected.push_back(edf_digital_code(static_cast<std::uint16_t>(raw), channel.signed_samples));
        const auto stored = static_cast<std::int64_t>(expected.size());
        if (stored < param.smp_in_file)
            expected_annotations.emplace_back(at(stored * period), (param.smp_in_file - stored) * period,
                                              std::string(channel.edf_label) + " padding");
        expected.resize(static_cast<std::size_t>(param.smp_in_file), expected.back());
        std::vector<int> read(expected.size());
        ASSERT_EQ(
            edfread_digital_samples(header.handle, static_cast<int>(i), static_cast<int>(read.size()), read.data()),
            static_cast<int>(read.size()));
        EXPECT_EQ(read, expected) << signals[i].input_name;
        // The declared range is that of the codes held (at least a few codes wide), and the
        // physical scale gives back the channel's values.
        const auto [lowest, highest] = std::minmax_element(expected.begin(), expected.end());
        if (*highest - *lowest >= 8) {
            EXPECT_EQ(param.dig_min, *lowest) << signals[i].input_name;
            EXPECT_EQ(param.dig_max, *highest) << signals[i].input_name;
        } else {
            EXPECT_EQ(param.dig_max - param.dig_min, 8) << signals[i].input_name;
            EXPECT_TRUE(param.dig_min <= *lowest && param.dig_max >= *highest) << signals[i].input_name;
        }
        const double gain = (param.phys_max - param.phys_min) / (param.dig_max - param.dig_min);
        for (const int code : expected) {
            const double edf_value = param.phys_min + gain * (code - param.dig_min);
            const double raw = channel.signed_samples ? code : code + 32768;
            EXPECT_NEAR(edf_value, raw * channel.value_scale + channel.value_offset, 0.5 * channel.value_scale);
        }
    }
    for (const RawEvent& event : events) expected_annotations.emplace_back(at(event.ticks), event.duration, event.text);
    ASSERT_EQ(header.annotations_in_file, static_cast<long long>(expected_annotations.size()));
    std::vector<Annotation> read_annotations;
    for (long long n = 0; n < header.annotations_in_file; ++n) {
        edf_annotation_struct annotation{};
        ASSERT_EQ(edf_get_annotation(header.handle, static_cast<int>(n), &annotation), 0);
        const std::string duration = annotation.duration;
        read_annotations.emplace_back(annotation.onset, duration.empty() ? -1 : ticks_of(duration),
                                      annotation.annotation);
    }
    std::sort(read_annotations.begin(), read_annotations.end());
    std::sort(expected_annotations.begin(), expected_annotations.end());
    EXPECT_EQ(read_annotations, expected_annotations);
    edfclose_file(header.handle);
}
#endif

// Whether the event of `file` ("<channel>.hxd" or ".csv") goes into the beats file. Used by the
// EDFlib read-back only.
[[maybe_unused]] bool is_beat(const std::string& file) {
    const std::string channel = file.substr(0, file.find('.'));
    for (const EventChannel& row : event_channels)
        if (row.base_name == channel) return row.per_beat;
    ADD_FAILURE() << channel;
    return false;
}

TEST(EdfExport, ReadBackThroughEdflib) {
#ifndef TABULON_HAVE_EDFLIB
    GTEST_SKIP() << "EDFlib (Debian: libedf-dev) was not found when the build was configured";
#else
    struct Case {
        const char* what;
        std::int64_t start;  // ticks after `second`
        std::vector<RawSignal> signals;
        std::vector<RawEvent> events;
        long long records;       // of the main file
        long long beat_records;  // of the beats file; 0: none
        long long slow_records;  // of the five-minute file; 0: none
        int out_of_order = 0;    // beats placed in a record after their onset's
    };
    std::vector<std::int32_t> rates(35);
    for (std::size_t k = 0; k < rates.size(); ++k) rates[k] = 70 + static_cast<std::int32_t>(k);
    std::vector<Case> cases = {
        {"signed and unsigned, a 1 Hz channel with its offset, events in both forms, sub-second start",
         128,
         {{"ECG_I", {-32768, -1, 0, 1, 32767}},
          {"respiration_thoracic", {0, 1, 32768, 65535}},
          {"heart_rate", {60, 61, 62}}},
         {{"RR_interval.hxd", 200, "RR_interval", 200},
          {"RR_interval.hxd", 456, "RR_interval", 204},
          {"PTT.hxd", 456, "PTT", 70},
          {"QRS.hxd", 1, "QRS 1"},
          {"device_position.csv", 768, "device_position 3"}},
         1,
         1,
         0},
        {"events in the last tick of a record and the first of the next, a start 255 ticks past the second",
         255,
         {{"heart_rate", rates}},
         {{"QRS.hxd", 30 * 256 - 1, "QRS 2"},
          {"QRS.hxd", 30 * 256, "QRS 1"},
          {"sleep_phase.hxd", 5 * 256 - 1, "sleep_phase 4"},
          {"sleep_phase.hxd", 5 * 256, "sleep_phase 4"},
          {"step.hxd", 10 * 256 + 3, "step 1"}},
         8,
         2,
         0},
        {"events alone: both files EDF+D, with a record only for each record span that holds events",
         3,
         {},
         {{"QRS.hxd", 256, "QRS 1"}, {"QRS.hxd", 3 * 86400 * 256 + 7, "QRS 2"}, {"step.hxd", 1000, "step 1"}},
         1,
         2,
         0},
        {"five-minute channels in their own file, of different lengths; no beat, no beats file",
         255,
         {{"ECG_III", {5, 6}}, {"HRV_HF", {7}}, {"ANN", {0, 4096, 65535}}},
         {{"inspiration.hxd", 300, "inspiration 1"}},
         1,
         0,
         3},
    };
    // Event files large enough for the first pass to count them on two threads (40,798 events,
    // 652,784 bytes), every 64 ticks over 170 thirty-second records (and a 171st for the last
    // interval's end), with one event of QRS out
    // of order at the end of its file: it goes into the last record with events, whose size
    // must count it.
    Case large{"event files counted on two threads, one event out of order",
               64,
               {{"heart_rate", std::vector<std::int32_t>(5100, 60)}},
               {},
               1021,
               171,
               0,
               1};
    for (std::int64_t k = 0; k < 20399; ++k) {
        large.events.push_back({"QRS.hxd", 64 * k + 1, "QRS 1"});
        large.events.push_back({"RR_interval.hxd", 64 * k + 2, "RR_interval", 200});
    }
    large.events.push_back({"QRS.hxd", 10, "QRS 2"});
    cases.push_back(std::move(large));
    const auto raw_value = [](const RawEvent& event) -> std::uint64_t {
        if (event.duration >= 0) return static_cast<std::uint64_t>(event.duration);
        return std::stoull(event.text.substr(event.text.find(' ') + 1));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DatasetDir dataset;
        dataset.input("info.json", info_json(start_ticks));
        dataset.input("record_a/info.json", info_json(start_ticks + c.start));
        std::vector<RawSignal> main_signals;
        std::vector<RawSignal> slow_signals;
        for (const RawSignal& signal : c.signals) {
            dataset.input("record_a/" + signal.input_name + ".wav", wav_bytes(signal.samples));
            (sampled_channel_named(signal.input_name)->sample_period > 1 ? slow_signals : main_signals)
                .push_back(signal);
        }
        std::map<std::string, std::vector<std::pair<std::uint64_t, std::uint64_t>>> streams;
        std::map<std::string, std::string> tables;
        std::vector<RawEvent> main_events;
        std::vector<RawEvent> beat_events;
        for (const RawEvent& event : c.events) {
            (is_beat(event.file) ? beat_events : main_events).push_back(event);
            if (event.file.ends_with(".hxd"))
                streams[event.file].emplace_back(static_cast<std::uint64_t>(event.ticks), raw_value(event));
            else
                tables[event.file] += std::to_string(static_cast<double>(event.ticks) / 256) + "," +
                                      std::to_string(raw_value(event)) + "\n";
        }
        for (const auto& [name, records] : streams) dataset.input("record_a/" + name, hxd_bytes(records));
        for (const auto& [name, text] : tables) dataset.input("record_a/" + name, "time,value\n" + text);
        const auto outcome = dataset.run({dataset.str(), "-edf", "-output", (dataset.path() / "out").string()});
        const int files = 1 + (c.beat_records > 0 ? 1 : 0) + (c.slow_records > 0 ? 1 : 0);
        EXPECT_EQ(outcome.output, std::to_string(files) + " file converted\n");
        EXPECT_EQ(outcome.exit_status, 0);
        const auto main_path = dataset.path() / "out" / "record_a.edf";
        const auto beats_path = dataset.path() / "out" / "record_a_beats.edf";
        const auto slow_path = dataset.path() / "out" / "record_a_5min.edf";
        EXPECT_EQ(std::filesystem::exists(beats_path), c.beat_records > 0);
        EXPECT_EQ(std::filesystem::exists(slow_path), c.slow_records > 0);
        const std::string main_file = testing::read_file(main_path);
        if (c.signals.empty()) {
            // EDF+D, which EDFlib does not open: read here.
            for (const auto& [path, records, record_ticks, events] :
                 {std::tuple{main_path, c.records, 5 * 256, &main_events},
                  std::tuple{beats_path, c.beat_records, 30 * 256, &beat_events}}) {
                const std::string file = testing::read_file(path);
                EXPECT_EQ(file.substr(192, 5), "EDF+D");
                EXPECT_EQ(std::stoll(file.substr(236, 8)), records);
                std::vector<std::string> texts;
                expect_annotations_in_their_records(file, record_ticks, 0, &texts);
                std::vector<std::string> expected;
                for (const RawEvent& event : *events) expected.push_back(event.text);
                std::sort(texts.begin(), texts.end());
                std::sort(expected.begin(), expected.end());
                EXPECT_EQ(texts, expected);
            }
            continue;
        }
        expect_read_back(main_path.string(), main_signals, main_events, c.start, c.records, 5);
        EXPECT_EQ(main_file.substr(192, 5), "EDF+C");
        expect_annotations_in_their_records(main_file, 5 * 256);
        if (c.beat_records > 0) {
            // Annotations alone, from the main file's start.
            expect_read_back(beats_path.string(), {}, beat_events, c.start, c.beat_records, 30);
            const std::string beats_file = testing::read_file(beats_path);
            EXPECT_EQ(beats_file.substr(168, 16), main_file.substr(168, 16));  // the start's date and second
            EXPECT_EQ(beats_file.substr(192, 5), "EDF+C");
            expect_annotations_in_their_records(beats_file, 30 * 256, c.out_of_order);
        }
        if (c.slow_records == 0) continue;
        expect_read_back(slow_path.string(), slow_signals, {}, c.start + 300 * 256, c.slow_records, 300);
        expect_annotations_in_their_records(testing::read_file(slow_path), 300 * 256);
    }
#endif
}

#ifdef TABULON_HAVE_EDFLIB
// One EDF+ file as EDFlib reads it: its start in ticks since 1970, each signal's label and
// digital samples, and the annotations other than pad marks as (ticks from the file start, text).
struct EdfContent {
    std::int64_t start = 0;
    std::map<std::string, std::vector<int>> samples;
    std::multiset<std::pair<std::int64_t, std::string>> annotations;
};

EdfContent read_edf(const std::string& path) {
    EdfContent content;
    edf_hdr_struct header{};
    EXPECT_EQ(edfopen_file_readonly(path.c_str(), &header, EDFLIB_READ_ALL_ANNOTATIONS), 0) << path;
    if (header.handle < 0) return content;
    const std::int64_t day = (second / 86400) * 86400;  // the tests' recordings start on that day
    content.start =
        (day + header.starttime_hour * 3600 + header.starttime_minute * 60 + header.starttime_second) * 256 +
        header.starttime_subsecond * 256 / 10000000;
    for (int i = 0; i < header.edfsignals; ++i) {
        std::vector<int> read(static_cast<std::size_t>(header.signalparam[i].smp_in_file));
        EXPECT_EQ(edfread_digital_samples(header.handle, i, static_cast<int>(read.size()), read.data()),
                  static_cast<int>(read.size()));
        std::string label = header.signalparam[i].label;
        label.erase(label.find_last_not_of(' ') + 1);
        content.samples[label] = std::move(read);
    }
    for (long long n = 0; n < header.annotations_in_file; ++n) {
        edf_annotation_struct annotation{};
        EXPECT_EQ(edf_get_annotation(header.handle, static_cast<int>(n), &annotation), 0);
        const std::string text = annotation.annotation;
        if (text.ends_with(" padding")) continue;
        content.annotations.emplace(std::llround(static_cast<double>(annotation.onset) / 39062.5), text);
    }
    edfclose_file(header.handle);
    return content;
}
#endif

// -edf with -channels, -from and -to is the whole recording's file cut: the selected signals
// only, the file starting at the first kept sample (on the grid of its signals' periods), each
// kept sample where the whole file has it, the selected events whose onsets lie in the window.
TEST(EdfExport, SelectionIsTheWholeFileCut) {
#ifndef TABULON_HAVE_EDFLIB
    GTEST_SKIP() << "EDFlib (Debian: libedf-dev) was not found when the build was configured";
#else
    testing::TempDir dir;
    const std::filesystem::path dataset = dir.path() / "data";
    ASSERT_EQ(testing::run_program(TABULON_SYNTH_BINARY, {"--out", dataset.string(), "--duration", "60", "--recordings",
                                                          "1", "--seed", "8", "--start", std::to_string(start_ticks)})
                  .exit_status,
              0);
    const auto inputs = testing::snapshot(dataset);
    const std::filesystem::path whole_out = dir.path() / "whole";
    ASSERT_EQ(testing::run_tabulon({dataset.string(), "-edf", "-output", whole_out.string()}).exit_status, 0);
    EdfContent whole = read_edf((whole_out / "record_1.edf").string());
    ASSERT_EQ(whole.start, start_ticks);
    const EdfContent whole_beats = read_edf((whole_out / "record_1_beats.edf").string());
    ASSERT_EQ(whole_beats.start, start_ticks);
    whole.annotations.insert(whole_beats.annotations.begin(), whole_beats.annotations.end());
    const struct {
        std::vector<std::string> selection;
        std::vector<std::string> signals;  // raw file names; {"*"}: every signal and event
        std::vector<std::string> events;   // channel names
        std::int64_t from, to;             // ticks from the recording start
        std::int64_t file_start;           // ticks from the recording start
        bool beats;                        // a beats file
    } cases[] = {
        {{"-channels", "ECG_I,QRS,RR_interval", "-from", "10.5", "-to", "30"},
         {"ECG_I"},
         {"QRS", "RR_interval"},
         2688,
         7680,
         2688,
         true},
        {{"-channels", "ECG_I,heart_rate,inspiration", "-from", "10.5"},
         {"ECG_I", "heart_rate"},
         {"inspiration"},
         2688,
         60 * 256,
         2560,
         false},
        {{"-from", "20.25", "-to", "40"}, {"*"}, {}, 5184, 10240, 5120, true},
        {{"-channels", "QRS,breathing_rate", "-from", "2016-08-31T10:50:35Z"},
         {"breathing_rate"},
         {"QRS"},
         2560,
         60 * 256,
         2560,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.selection));
        const std::filesystem::path out = dir.path() / "selected";
        std::filesystem::remove_all(out);
        std::vector<std::string> arguments{dataset.string(), "-edf", "-output", out.string()};
        arguments.insert(arguments.end(), c.selection.begin(), c.selection.end());
        const testing::ToolRun run = testing::run_tabulon(arguments);
        ASSERT_EQ(run.exit_status, 0) << run.output;
        EXPECT_EQ(run.output, c.beats ? "2 file converted\n" : "1 file converted\n");
        EXPECT_EQ(testing::snapshot(dataset), inputs);
        EdfContent selected = read_edf((out / "record_1.edf").string());
        EXPECT_EQ(selected.start, start_ticks + c.file_start);
        ASSERT_EQ(std::filesystem::exists(out / "record_1_beats.edf"), c.beats);
        if (c.beats) {
            // The beats file starts with the main file, whatever its own first kept onset.
            const EdfContent beats = read_edf((out / "record_1_beats.edf").string());
            EXPECT_EQ(beats.start, selected.start);
            EXPECT_TRUE(beats.samples.empty());
            selected.annotations.insert(beats.annotations.begin(), beats.annotations.end());
        }
        std::vector<std::string> labels;
        for (const auto& [label, samples] : selected.samples) labels.push_back(label);
        const bool every = c.signals == std::vector<std::string>{"*"};
        std::vector<std::string> expected_labels;
        for (const std::string& name : c.signals)
            if (!every) expected_labels.emplace_back(sampled_channel_named(name)->edf_label);
        std::sort(expected_labels.begin(), expected_labels.end());
        if (every) EXPECT_EQ(labels.size(), whole.samples.size());
        else EXPECT_EQ(labels, expected_labels);
        for (const auto& [label, samples] : selected.samples) {
            const SampledChannel* channel = nullptr;
            for (const SampledChannel& row : sampled_channels)
                if (row.edf_label == label) channel = &row;
            ASSERT_NE(channel, nullptr) << label;
            const auto period = static_cast<std::int64_t>(channel->sample_period * 256);
            const auto first = static_cast<std::int64_t>(channel->first_sample_time * 256);
            const auto raw_count = static_cast<std::int64_t>(
                (std::filesystem::file_size(dataset / "record_1" / (std::string(channel->input_name) + ".wav")) - 44) /
                2);
            const std::vector<int>& all = whole.samples.at(label);
            int compared = 0;
            for (std::size_t k = 0; k < samples.size(); ++k) {
                const std::int64_t time = c.file_start + static_cast<std::int64_t>(k) * period;
                const std::int64_t index = (time - first) / period;  // the raw sample at that time
                if (time < c.from || time >= c.to || time < first || index >= raw_count) continue;
                ASSERT_EQ(samples[k], all[static_cast<std::size_t>(time / period)]) << label << " sample " << k;
                ++compared;
            }
            const std::int64_t kept_first = std::max((c.from - first + period - 1) / period, std::int64_t{0});
            const std::int64_t kept_end = std::min((c.to - first + period - 1) / period, raw_count);
            EXPECT_EQ(compared, kept_end - kept_first) << label;
        }
        std::multiset<std::pair<std::int64_t, std::string>> expected;
        for (const auto& [onset, text] : whole.annotations) {
            const std::string channel = text.substr(0, text.find(' '));
            const bool listed = every || std::find(c.events.begin(), c.events.end(), channel) != c.events.end();
            if (listed && onset >= c.from && onset < c.to) expected.emplace(onset - c.file_start, text);
        }
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(selected.annotations, expected);
    }
#endif
}

}  // namespace
}  // namespace tabulon
