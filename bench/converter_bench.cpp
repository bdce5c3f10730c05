// Microbenchmarks of the converter loops on synthetic files: the sampled-channel converter, the
// event-stream decoder and the grouped one-hertz table. Each writes its table either into a
// file on disk or into /dev/null (through a symbolic link named like the table), and reports
// the rows it writes per second ("rows/s") and the bytes of table text per second, both per
// second of wall time, since writing a file is part of the work.
//
// The files live in a scratch directory under $TABULON_BENCH_DIR, or under the system's
// temporary directory when that is not set; it is removed when the benchmarks end.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "csv/converter.h"
#include "csv/event_decoder.h"
#include "csv/grouped_table.h"
#include "csv/sampled_converter.h"
#include "support/converter_call.h"

namespace fs = std::filesystem;

namespace {

// Samples in each synthetic ".wav" file: ten minutes of electrocardiogram.
constexpr std::size_t samples_per_file = 256 * 600;
// Records in each synthetic ".hxd" stream: about nine days of heartbeats.
constexpr std::size_t records_per_stream = 1000000;
// Samples in each grouped one-hertz file: one day.
constexpr std::size_t grouped_samples = 86400;

// 1171875000 s: a time offset of an "-epoch" run.
constexpr double epoch_offset = 1171875000.0;

class Scratch {
public:
    Scratch() {
        const char* chosen = std::getenv("TABULON_BENCH_DIR");
        const fs::path base = chosen != nullptr && *chosen != '\0' ? fs::path(chosen) : fs::temp_directory_path();
        const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
        root_ = base / ("tabulon_microbench_" + std::to_string(stamp));
        fs::create_directories(root_ / "input");
        fs::create_directories(root_ / "disk");
        fs::create_directories(root_ / "null");
    }
    ~Scratch() {
        std::error_code ignored;
        fs::remove_all(root_, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    std::string input() const { return directory("input"); }
    std::string disk() const { return directory("disk"); }
    std::string null() const { return directory("null"); }

private:
    std::string directory(const char* name) const { return (root_ / name).string() + "/"; }
    fs::path root_;
};

Scratch& scratch() {
    static Scratch instance;
    return instance;
}

void write_file(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

void put_u16(std::vector<unsigned char>& bytes, std::uint32_t value) {
    bytes.push_back(static_cast<unsigned char>(value & 0xFFU));
    bytes.push_back(static_cast<unsigned char>((value >> 8) & 0xFFU));
}

void put_u32(std::vector<unsigned char>& bytes, std::uint32_t value) {
    put_u16(bytes, value & 0xFFFFU);
    put_u16(bytes, value >> 16);
}

void put_u64(std::vector<unsigned char>& bytes, std::uint64_t value) {
    put_u32(bytes, static_cast<std::uint32_t>(value & 0xFFFFFFFFU));
    put_u32(bytes, static_cast<std::uint32_t>(value >> 32));
}

// A wandering signal with noise around `centre`, as 16-bit samples.
std::vector<std::uint16_t> signal(std::size_t count, int centre, int swing, std::uint32_t seed) {
    std::vector<std::uint16_t> samples(count);
    int level = centre;
    for (std::uint16_t& sample : samples) {
        seed = seed * 1664525U + 1013904223U;
        level += static_cast<int>((seed >> 24) % 9U) - 4;
        if (level > centre + swing) level = centre + swing;
        if (level < centre - swing) level = centre - swing;
        sample = static_cast<std::uint16_t>(level);
    }
    return samples;
}

// Writes "<input name>.wav" of a sampled catalog row with a signal that suits the channel.
void write_sample_file(int row, std::size_t count) {
    const tabulon::SampledChannel& channel = tabulon::sampled_channels.at(static_cast<std::size_t>(row));
    const std::string path = scratch().input() + std::string(channel.input_name) + ".wav";
    if (fs::exists(path)) return;
    int centre = 100;
    int swing = 40;
    if (channel.sample_period < 0.005) {
        centre = 1360;  // electrocardiogram around 0 mV
        swing = 400;
    } else if (channel.value_scale == 0.00390625) {
        centre = 256;  // acceleration around 1 G, temperature, activity
        swing = 96;
    } else if (channel.is_quality) {
        centre = 2;
        swing = 2;
    }
    const std::vector<std::uint16_t> samples = signal(count, centre, swing, static_cast<std::uint32_t>(row) + 1U);
    std::vector<unsigned char> bytes;
    bytes.reserve(44 + 2 * count);
    const auto data_size = static_cast<std::uint32_t>(2 * count);
    for (char c : std::string_view("RIFF")) bytes.push_back(static_cast<unsigned char>(c));
    put_u32(bytes, 36 + data_size);
    for (char c : std::string_view("WAVEfmt ")) bytes.push_back(static_cast<unsigned char>(c));
    put_u32(bytes, 16);
    put_u16(bytes, 1);    // PCM
    put_u16(bytes, 1);    // one channel
    put_u32(bytes, 256);  // sample rate (not read by the tool)
    put_u32(bytes, 512);
    put_u16(bytes, 2);
    put_u16(bytes, 16);
    for (char c : std::string_view("data")) bytes.push_back(static_cast<unsigned char>(c));
    put_u32(bytes, data_size);
    for (std::uint16_t sample : samples) put_u16(bytes, sample);
    write_file(path, bytes);
}

// Writes "<base name>.hxd" of an event catalog row: heartbeats about 0.8 s apart.
void write_event_stream(int row, std::size_t count) {
    const tabulon::EventChannel& channel = tabulon::event_channels.at(static_cast<std::size_t>(row));
    const std::string path = scratch().input() + std::string(channel.base_name) + ".hxd";
    if (fs::exists(path)) return;
    std::vector<unsigned char> bytes;
    bytes.reserve(16 * count);
    std::uint32_t seed = 99;
    std::uint64_t ticks = 0;
    for (std::size_t k = 0; k < count; ++k) {
        seed = seed * 1664525U + 1013904223U;
        const std::uint64_t interval = 180 + (seed >> 26);  // 180 to 243 ticks
        ticks += interval;
        put_u64(bytes, ticks);
        put_u64(bytes, interval);
    }
    write_file(path, bytes);
}

// The directory a table goes to; for the /dev/null sink, a link named like the table is made.
std::string output_directory(bool to_null, std::string_view table_name) {
    if (!to_null) return scratch().disk();
    const fs::path link = fs::path(scratch().null()) / std::string(table_name);
    std::error_code error;
    if (!fs::is_symlink(link, error)) fs::create_symlink("/dev/null", link, error);
    return scratch().null();
}

std::uintmax_t table_size(std::string_view table_name) {
    std::error_code error;
    const std::uintmax_t size = fs::file_size(fs::path(scratch().disk()) / std::string(table_name), error);
    return error ? 0 : size;
}

// A run of the tool creates its tables anew: on disk, the table of the previous iteration is
// removed (untimed) first, so that no iteration truncates and rewrites a file.
void remove_disk_table(benchmark::State& state, bool to_null, std::string_view table_name) {
    if (to_null) return;
    state.PauseTiming();
    std::error_code ignored;
    fs::remove(fs::path(scratch().disk()) / std::string(table_name), ignored);
    state.ResumeTiming();
}

void count_rows(benchmark::State& state, std::size_t rows, std::uintmax_t table_bytes) {
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["rows/s"] = benchmark::Counter(iterations * static_cast<double>(rows), benchmark::Counter::kIsRate);
    state.counters["bytes/s"] = benchmark::Counter(iterations * static_cast<double>(table_bytes),
                                                   benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

// Arguments: catalog row, quality column (0 or 1), epoch offset (0 or 1), sink (0 disk, 1 /dev/null).
void BM_convert_sampled_channel(benchmark::State& state) {
    const auto row = static_cast<int>(state.range(0));
    const bool with_quality = state.range(1) != 0;
    const double offset = state.range(2) != 0 ? epoch_offset : 0.0;
    const tabulon::SampledChannel& channel = tabulon::sampled_channels.at(static_cast<std::size_t>(row));
    write_sample_file(row, samples_per_file);
    if (with_quality) {
        const tabulon::SampledChannel* quality = tabulon::sampled_channel_named(channel.quality_name);
        write_sample_file(static_cast<int>(quality - tabulon::sampled_channels.data()), samples_per_file);
    }
    const std::string table_name = std::string(channel.output_name) + ".csv";
    const tabulon::RunOptions flags{.add_quality = with_quality};

    // One conversion onto disk first, to learn the table's size.
    const std::string input = scratch().input();
    const std::string disk = scratch().disk();
    const tabulon::ConverterCall to_disk{input, std::string_view(disk), flags, offset};
    if (tabulon::convert_sampled_channel(to_disk, channel).outcome != tabulon::ConverterOutcome::done) {
        state.SkipWithError("the conversion failed");
        return;
    }
    const std::uintmax_t bytes = table_size(table_name);

    const bool to_null = state.range(3) != 0;
    const std::string output = output_directory(to_null, table_name);
    const tabulon::ConverterCall call{input, std::string_view(output), flags, offset};
    for (auto _ : state) {
        remove_disk_table(state, to_null, table_name);
        if (tabulon::convert_sampled_channel(call, channel).outcome != tabulon::ConverterOutcome::done) {
            state.SkipWithError("the conversion failed");
            return;
        }
    }
    count_rows(state, samples_per_file, bytes);
    state.SetLabel(std::string(channel.input_name));
}
BENCHMARK(BM_convert_sampled_channel)
    ->ArgNames({"row", "quality", "epoch", "null"})
    ->Args({0, 0, 0, 0})   // ECG_I, "%.5f", 256 per second, onto disk
    ->Args({0, 0, 0, 1})   // the same into /dev/null
    ->Args({0, 0, 1, 1})   // the same with epoch times
    ->Args({5, 0, 0, 1})   // acceleration_X, "%.8f"
    ->Args({9, 0, 0, 1})   // ppgDisc, "%.0f"
    ->Args({11, 1, 0, 1})  // heart_rate with its quality column
    ->Args({11, 1, 0, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// Arguments: event catalog row, sink (0 disk, 1 /dev/null).
void BM_decode_event_stream(benchmark::State& state) {
    const auto row = static_cast<int>(state.range(0));
    const tabulon::EventChannel& channel = tabulon::event_channels.at(static_cast<std::size_t>(row));
    write_event_stream(row, records_per_stream);
    const std::string table_name = std::string(channel.base_name) + ".csv";

    const std::string input = scratch().input();
    const std::string disk = scratch().disk();
    const tabulon::ConverterCall to_disk{input, std::string_view(disk), tabulon::RunOptions{}, 0.0};
    if (tabulon::decode_event_stream(to_disk, channel).outcome != tabulon::ConverterOutcome::done) {
        state.SkipWithError("the decoding failed");
        return;
    }
    const std::uintmax_t bytes = table_size(table_name);

    const bool to_null = state.range(1) != 0;
    const std::string output = output_directory(to_null, table_name);
    const tabulon::ConverterCall call{input, std::string_view(output), tabulon::RunOptions{}, 0.0};
    for (auto _ : state) {
        remove_disk_table(state, to_null, table_name);
        if (tabulon::decode_event_stream(call, channel).outcome != tabulon::ConverterOutcome::done) {
            state.SkipWithError("the decoding failed");
            return;
        }
    }
    count_rows(state, records_per_stream, bytes);
    state.SetLabel(std::string(channel.base_name));
}
BENCHMARK(BM_decode_event_stream)
    ->ArgNames({"row", "null"})
    ->Args({0, 0})  // QRS, "%.0f", onto disk
    ->Args({0, 1})
    ->Args({1, 1})  // RR_interval, "%.8f"
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

// The grouped one-hertz table: one line cycle over fourteen files per row.
// Argument: sink (0 disk, 1 /dev/null).
void BM_build_grouped_table(benchmark::State& state) {
    // The one-hertz files live in a directory of their own, so that their length is one day.
    static const std::string input = [] {
        const std::string directory = scratch().input() + "grouped/";
        fs::create_directories(directory);
        std::uint32_t seed = 0;
        for (const tabulon::SampledChannel* channel : tabulon::grouped_channels()) {
            const std::vector<std::uint16_t> samples = signal(grouped_samples, 80, 30, ++seed);
            std::vector<unsigned char> bytes(44, 0);
            for (std::uint16_t sample : samples) put_u16(bytes, sample);
            write_file(directory + std::string(channel->input_name) + ".wav", bytes);
        }
        return directory;
    }();
    const std::string table_name(tabulon::grouped_table_name);

    const std::string disk = scratch().disk();
    const tabulon::ConverterCall to_disk{input, std::string_view(disk), tabulon::RunOptions{}, 0.0};
    if (tabulon::build_grouped_table(to_disk).outcome != tabulon::ConverterOutcome::done) {
        state.SkipWithError("the grouped table failed");
        return;
    }
    const std::uintmax_t bytes = table_size(table_name);

    const bool to_null = state.range(0) != 0;
    const std::string output = output_directory(to_null, table_name);
    const tabulon::ConverterCall call{input, std::string_view(output), tabulon::RunOptions{}, 0.0};
    for (auto _ : state) {
        remove_disk_table(state, to_null, table_name);
        if (tabulon::build_grouped_table(call).outcome != tabulon::ConverterOutcome::done) {
            state.SkipWithError("the grouped table failed");
            return;
        }
    }
    count_rows(state, grouped_samples, bytes);
}
BENCHMARK(BM_build_grouped_table)->ArgName("null")->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
