// "-edf": every recording as one EDF+C file. The files are read back through EDFlib, an
// independent reader, and compared sample for sample with the raw files and annotation for
// annotation with the events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "channels/edf_recording.h"
#include "channels/edf_signals.h"
#include "channels/edf_writer.h"
#include "channels/sampled_catalog.h"
#include "platform/file_system.h"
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
    const auto outcome = dataset.run({dataset.str(), "-edf"});
    EXPECT_EQ(outcome.output, "1 file converted\n");
    EXPECT_EQ(outcome.exit_status, 0);
    ASSERT_EQ(outcome.tables.size(), 1U);
    const std::string& file = outcome.tables.at("record_1.edf");

    const std::string header = "0       " + field("X X X X", 80) + field("Startdate 31-AUG-2016 X X X", 80) +
                               "31.08.16" + "10.50.25" + "768     " + field("EDF+C", 44) + "1       " + "300     " +
                               "2   " + field("ECG I", 16) + field("EDF Annotations", 16) + std::string(160, ' ') +
                               "mV      " + "        " + "-218.42 " + "-1      " + "201.0048" + "1       " +
                               "-32768  -32768  " + "32767   32767   " + std::string(160, ' ') + "76800   " +
                               "24      " + std::string(64, ' ');
    ASSERT_EQ(file.size(), 768U + 2 * 76800 + 48);  // sized for the busiest record
    EXPECT_EQ(file.substr(0, 768), header);
    // Samples as they are (signed), then pads holding the code of a raw 0.
    EXPECT_EQ(file.substr(768, 8), std::string("\x00\x80\x00\x00\xff\x7f\x00\x00", 8));
    EXPECT_EQ(file.substr(768 + 2 * 76800), std::string("+0.25\x14\x14\0+0.26171875\x15"
                                                        "299.98828125\x14"
                                                        "ECG I padding\x14\0",
                                                        48));
}

TEST(EdfExport, LabelsAreShortDistinctAndScalesNearlyExact) {
    for (std::size_t i = 0; i < sampled_channels.size(); ++i) {
        const std::string_view label = edf_signal_labels[i];
        EXPECT_LE(label.size(), 16U) << label;
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(label, edf_signal_labels[j]);
        EXPECT_LT(edf_scale_error_in_steps(sampled_channels[i]), 0.2) << label;
        const EdfPhysicalRange range = edf_physical_range(sampled_channels[i]);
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
                          {0, false, "0"}};
    for (const Case& c : cases) EXPECT_EQ(edf_number_field(c.value, c.up), c.field) << c.value;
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
    testing::write_file(edf, "earlier");
    for (const std::size_t written : {std::size_t{0}, std::size_t{300}, std::size_t{1000}}) {
        testing::FaultyFileSystem faulty;
        faulty.fail_writes("out.edf", written);
        const ScopedFileSystem installed(faulty);
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(write_edf_recording(source.slash(), edf, start_ticks));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), edf + " cannot be written. Aborted\n");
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
        ::testing::internal::CaptureStdout();
        EXPECT_FALSE(write_edf_recording(source.slash(), edf, start_ticks));
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), source.slash() + input + " cannot be read. Aborted\n");
        EXPECT_EQ(faulty.open_files(), 0);
        EXPECT_EQ(testing::read_file(edf), "earlier");
    }
}

struct RawSignal {
    std::string input_name;
    std::vector<std::int32_t> samples;
};
struct RawEvent {
    std::string file;  // "<channel>.hxd" or "<channel>.csv"
    std::int64_t ticks;
    std::string text;  // what the annotation must say
};

#ifdef TABULON_HAVE_EDFLIB
// Reads `path` through EDFlib and compares (signals in catalog order) it with the recording made of `signals` and
// `events`, starting `start` ticks after `second`; `records` data records are expected.
void expect_read_back(const std::string& path, const std::vector<RawSignal>& signals,
                      const std::vector<RawEvent>& events, std::int64_t start, long long records) {
    edf_hdr_struct header{};
    ASSERT_EQ(edfopen_file_readonly(path.c_str(), &header, EDFLIB_READ_ALL_ANNOTATIONS), 0) << header.filetype;
    EXPECT_EQ(header.filetype, EDFLIB_FILETYPE_EDFPLUS);
    EXPECT_EQ(header.datarecords_in_file, records);
    EXPECT_EQ(header.starttime_subsecond, (start % 256) * 10000000 / 256);
    EXPECT_EQ(header.starttime_hour * 3600 + header.starttime_minute * 60 + header.starttime_second,
              (second + start / 256) % 86400);
    ASSERT_EQ(header.edfsignals, static_cast<int>(signals.size()));
    std::size_t padded = 0;
    for (std::size_t i = 0; i < signals.size(); ++i) {
        const SampledChannel& channel = *sampled_channel_named(signals[i].input_name);
        const edf_param_struct& param = header.signalparam[i];
        EXPECT_EQ(std::string(param.label), field(edf_label(channel), 16));
        const auto per_record = static_cast<long long>(300 / channel.sample_period);
        EXPECT_EQ(param.smp_in_datarecord, per_record);
        ASSERT_EQ(param.smp_in_file, per_record * records);
        // Expected codes: a leading pad for channels whose first sample is one period in, the
        // samples, then pads; pads hold the code of a raw 0.
        std::vector<int> expected;
        const int pad = edf_digital_code(0, channel.signed_samples);
        if (channel.first_sample_time > 0) expected.push_back(pad);
        for (const std::int32_t raw : signals[i].samples)
            expected.push_back(edf_digital_code(static_cast<std::uint16_t>(raw), channel.signed_samples));
        if (expected.size() < static_cast<std::size_t>(param.smp_in_file)) ++padded;
        expected.resize(static_cast<std::size_t>(param.smp_in_file), pad);
        std::vector<int> read(expected.size());
        ASSERT_EQ(
            edfread_digital_samples(header.handle, static_cast<int>(i), static_cast<int>(read.size()), read.data()),
            static_cast<int>(read.size()));
        EXPECT_EQ(read, expected) << signals[i].input_name;
        // The physical scale gives back the channel's values.
        const double gain = (param.phys_max - param.phys_min) / 65535.0;
        for (const int code : {-32768, 0, 32767}) {
            const double edf_value = param.phys_min + gain * (code + 32768);
            const double raw = channel.signed_samples ? code : code + 32768;
            EXPECT_NEAR(edf_value, raw * channel.value_scale + channel.value_offset, 0.2 * channel.value_scale);
        }
    }
    ASSERT_EQ(header.annotations_in_file, static_cast<long long>(events.size() + padded));
    std::vector<std::pair<long long, std::string>> read_events;
    for (long long n = 0; n < header.annotations_in_file; ++n) {
        edf_annotation_struct annotation{};
        ASSERT_EQ(edf_get_annotation(header.handle, static_cast<int>(n), &annotation), 0);
        const std::string text = annotation.annotation;
        if (text.size() > 8 && text.substr(text.size() - 8) == " padding") continue;
        read_events.emplace_back(annotation.onset, text);
    }
    std::vector<std::pair<long long, std::string>> expected_events;
    // EDFlib gives onsets in 100 ns from the recording start, its whole second plus the
    // sub-second part, cut to whole units: a tick is 39,062.5 of them.
    for (const RawEvent& event : events) expected_events.emplace_back(event.ticks * 78125 / 2, event.text);
    std::sort(read_events.begin(), read_events.end());
    std::sort(expected_events.begin(), expected_events.end());
    EXPECT_EQ(read_events, expected_events);
    edfclose_file(header.handle);
}
#endif

TEST(EdfExport, ReadBackThroughEdflib) {
#ifndef TABULON_HAVE_EDFLIB
    GTEST_SKIP() << "EDFlib (Debian: libedf-dev) was not found when the build was configured";
#else
    struct Case {
        const char* what;
        std::int64_t start;  // ticks after `second`
        std::vector<RawSignal> signals;
        std::vector<RawEvent> events;
        long long records;
    };
    std::vector<Case> cases = {
        {"signed and unsigned, a 1 Hz channel with its offset, events in both forms, sub-second start",
         128,
         {{"ECG_I", {-32768, -1, 0, 1, 32767}},
          {"respiration_thoracic", {0, 1, 32768, 65535}},
          {"heart_rate", {60, 61, 62}}},
         {{"RR_interval.hxd", 200, "RR_interval 0.78125000"},
          {"RR_interval.hxd", 456, "RR_interval 0.79687500"},
          {"QRS.hxd", 1, "QRS 1"},
          {"device_position.csv", 768, "device_position 3"}},
         1},
        {"events after the last sample extend the records",
         0,
         {{"heart_rate", {70, 71}}},
         {{"QRS.hxd", 700 * 256, "QRS 2"}, {"sleep_phase.hxd", 301 * 256 + 3, "sleep_phase 4"}},
         3},
        {"five-minute channels over several records",
         255,
         {{"ECG_III", {5, 6}}, {"HRV_HF", {7}}, {"ANN", {0, 4096, 65535}}},
         {},
         4},
    };
    // Event files large enough for the first pass to count them on two threads (40,798 events,
    // 652,784 bytes), every 64 ticks over 17 full records, with one event of QRS out of order at
    // the end of its file: it goes into the last record, the busiest, whose size must count it.
    Case large{"event files counted on two threads, one event out of order", 64, {{"heart_rate", {60}}}, {}, 17};
    for (std::int64_t k = 0; k < 20399; ++k) {
        large.events.push_back({"QRS.hxd", 64 * k + 1, "QRS 1"});
        large.events.push_back({"RR_interval.hxd", 64 * k + 2, "RR_interval 0.78125000"});
    }
    large.events.push_back({"QRS.hxd", 10, "QRS 2"});
    cases.push_back(std::move(large));
    const auto raw_value = [](const RawEvent& event) -> std::uint64_t {
        const std::string value = event.text.substr(event.text.find(' ') + 1);
        if (event.file.rfind("RR_interval", 0) == 0) return static_cast<std::uint64_t>(std::stod(value) * 256);
        return std::stoull(value);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DatasetDir dataset;
        dataset.input("info.json", info_json(start_ticks));
        dataset.input("record_a/info.json", info_json(start_ticks + c.start));
        for (const RawSignal& signal : c.signals)
            dataset.input("record_a/" + signal.input_name + ".wav", wav_bytes(signal.samples));
        std::map<std::string, std::vector<std::pair<std::uint64_t, std::uint64_t>>> streams;
        std::map<std::string, std::string> tables;
        for (const RawEvent& event : c.events) {
            if (event.file.ends_with(".hxd"))
                streams[event.file].emplace_back(static_cast<std::uint64_t>(event.ticks), raw_value(event));
            else
                tables[event.file] += std::to_string(static_cast<double>(event.ticks) / 256) + "," +
                                      std::to_string(raw_value(event)) + "\n";
        }
        for (const auto& [name, records] : streams) dataset.input("record_a/" + name, hxd_bytes(records));
        for (const auto& [name, text] : tables) dataset.input("record_a/" + name, "time,value\n" + text);
        const auto outcome = dataset.run({dataset.str(), "-edf", "-output", (dataset.path() / "out").string()});
        EXPECT_EQ(outcome.output, "1 file converted\n");
        EXPECT_EQ(outcome.exit_status, 0);
        expect_read_back((dataset.path() / "out" / "record_a.edf").string(), c.signals, c.events, c.start, c.records);
    }
#endif
}

}  // namespace
}  // namespace tabulon
