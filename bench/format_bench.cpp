// Microbenchmarks of the cell formatting: the time cell and the value cell of each precision
// code, with and without the per-table caches, beside snprintf() as the plain way of doing it.
// Every benchmark reports the rows (cells) it formats per second of CPU time in the "rows/s"
// counter.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "csv/number_format.h"
#include "csv/sample_time_cells.h"

namespace {

// Cells formatted per benchmark iteration, into one buffer that stays in the cache.
constexpr std::size_t batch = 4096;

// 1171875000 s: a time offset of an "-epoch" run, so that whole seconds take ten digits.
constexpr double epoch_offset = 1171875000.0;

void count_rows(benchmark::State& state, std::size_t rows_per_iteration) {
    state.counters["rows/s"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * static_cast<double>(rows_per_iteration), benchmark::Counter::kIsRate);
}

// How a precision code's channel turns raw samples into values, as in the channel catalog.
struct ValueKind {
    double scale;
    double offset;
    bool is_signed;
    int centre;  // typical raw sample
    int swing;   // typical spread around it
};

ValueKind value_kind(int decimals) {
    if (decimals == 0) return {1.0, 0.0, false, 72, 20};          // heart_rate
    if (decimals == 4) return {0.0064, -8.704, true, 1360, 400};  // an electrocardiogram scale
    if (decimals == 5) return {0.0064, -8.704, true, 1360, 400};  // ECG_I
    return {0.00390625, 0.0, true, 256, 96};                      // acceleration_X
}

// Raw samples of a slowly wandering signal with some noise, as the recorder delivers them.
std::vector<std::int32_t> raw_samples(const ValueKind& kind, std::size_t count) {
    std::vector<std::int32_t> samples(count);
    std::uint32_t state = 12345;
    int level = kind.centre;
    for (std::int32_t& sample : samples) {
        state = state * 1664525U + 1013904223U;
        const int step = static_cast<int>((state >> 24) % 9U) - 4;
        level += step;
        if (level > kind.centre + kind.swing) level = kind.centre + kind.swing;
        if (level < kind.centre - kind.swing) level = kind.centre - kind.swing;
        const auto bits = static_cast<std::uint16_t>(level);
        sample = kind.is_signed ? static_cast<std::int16_t>(bits) : bits;
    }
    return samples;
}

// Time cells of consecutive rows. Arguments: samples per second, epoch offset (0 or 1).
void BM_TimeCellWriter(benchmark::State& state) {
    const double period = 1.0 / static_cast<double>(state.range(0));
    const double offset = state.range(1) != 0 ? epoch_offset : 0.0;
    std::vector<char> buffer(batch * tabulon::max_time_cell_length);
    tabulon::TimeCellWriter writer;
    std::uint64_t index = 0;
    for (auto _ : state) {
        char* out = buffer.data();
        for (std::size_t k = 0; k < batch; ++k, ++index) {
            out = writer.append(out, static_cast<double>(index) * period + offset + 0.0);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    count_rows(state, batch);
}
BENCHMARK(BM_TimeCellWriter)->ArgNames({"rate", "epoch"})->Args({256, 0})->Args({256, 1})->Args({1, 0});

// The same cells without the cache of whole seconds.
void BM_append_time_cell(benchmark::State& state) {
    const double period = 1.0 / static_cast<double>(state.range(0));
    const double offset = state.range(1) != 0 ? epoch_offset : 0.0;
    std::vector<char> buffer(batch * tabulon::max_time_cell_length);
    std::uint64_t index = 0;
    for (auto _ : state) {
        char* out = buffer.data();
        for (std::size_t k = 0; k < batch; ++k, ++index) {
            out = tabulon::append_time_cell(out, static_cast<double>(index) * period + offset + 0.0);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    count_rows(state, batch);
}
BENCHMARK(BM_append_time_cell)->ArgNames({"rate", "epoch"})->Args({256, 0})->Args({256, 1})->Args({1, 0});

// Time cells of a sampled channel found from the sample index in integers, as the converter
// makes them. Arguments: samples per second, epoch offset (0 or 1).
void BM_SampleTimeCells(benchmark::State& state) {
    const double period = 1.0 / static_cast<double>(state.range(0));
    const double offset = state.range(1) != 0 ? epoch_offset : 0.0;
    std::vector<char> buffer(batch * tabulon::max_time_cell_length);
    tabulon::SampleTimeCells cells(period, offset, 0.0);
    std::uint64_t index = 0;
    for (auto _ : state) {
        char* out = buffer.data();
        for (std::size_t k = 0; k < batch; ++k, ++index) out = cells.append(out, index);
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    count_rows(state, batch);
}
BENCHMARK(BM_SampleTimeCells)->ArgNames({"rate", "epoch"})->Args({256, 0})->Args({256, 1})->Args({1, 0});

// A time that is no whole number of ticks takes the general path (event tables with odd times).
void BM_append_time_cell_general(benchmark::State& state) {
    std::vector<char> buffer(batch * tabulon::max_time_cell_length);
    std::uint64_t index = 0;
    for (auto _ : state) {
        char* out = buffer.data();
        for (std::size_t k = 0; k < batch; ++k, ++index) {
            out = tabulon::append_time_cell(out, static_cast<double>(index) * 0.001 + 0.0001);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    count_rows(state, batch);
}
BENCHMARK(BM_append_time_cell_general);

// Value cells of one table through the per-table cache. Argument: the precision code.
void BM_SampleValueCells(benchmark::State& state) {
    const auto decimals = static_cast<int>(state.range(0));
    const ValueKind kind = value_kind(decimals);
    const std::vector<std::int32_t> samples = raw_samples(kind, 65536);
    std::vector<char> buffer(batch * tabulon::max_number_length);
    tabulon::SampleValueCells cells({kind.scale, kind.offset, true}, decimals);
    std::size_t next = 0;
    for (auto _ : state) {
        char* out = buffer.data();
        for (std::size_t k = 0; k < batch; ++k, next = (next + 1) & 65535U)
            out = cells.append(out, static_cast<std::uint16_t>(samples[next]));
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    count_rows(state, batch);
}
BENCHMARK(BM_SampleValueCells)->ArgName("precision")->Arg(0)->Arg(4)->Arg(5)->Arg(8);

// The cache's cost for a table that is short (a new SampleValueCells for every 4096 rows).
void BM_SampleValueCells_fresh(benchmark::State& state) {
    const auto decimals = static_cast<int>(state.range(0));
    const ValueKind kind = value_kind(decimals);
    const std::vector<std::int32_t> samples = raw_samples(kind, batch);
    std::vector<char> buffer(batch * tabulon::max_number_length);
    for (auto _ : state) {
        tabulon::SampleValueCells cells({kind.scale, kind.offset, true}, decimals);
        char* out = buffer.data();
        for (std::size_t k = 0; k < batch; ++k) out = cells.append(out, static_cast<std::uint16_t>(samples[k]));
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    count_rows(state, batch);
}
BENCHMARK(BM_SampleValueCells_fresh)->ArgName("precision")->Arg(5)->Arg(8);

// Value cells formatted one by one. Argument: the precision code.
void BM_append_value(benchmark::State& state) {
    const auto decimals = static_cast<int>(state.range(0));
    const ValueKind kind = value_kind(decimals);
    const std::vector<std::int32_t> samples = raw_samples(kind, 65536);
    std::vector<char> buffer(batch * tabulon::max_number_length);
    std::size_t next = 0;
    for (auto _ : state) {
        char* out = buffer.data();
        for (std::size_t k = 0; k < batch; ++k, next = (next + 1) & 65535U) {
            const double value = static_cast<double>(samples[next]) * kind.scale + kind.offset;
            out = tabulon::append_fixed(out, value, decimals);
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    count_rows(state, batch);
}
BENCHMARK(BM_append_value)->ArgName("precision")->Arg(0)->Arg(4)->Arg(5)->Arg(8);

// A whole sampled row (time cell, value, line end) the fast way. Argument: the precision code.
void BM_sampled_row(benchmark::State& state) {
    const auto decimals = static_cast<int>(state.range(0));
    const ValueKind kind = value_kind(decimals);
    const std::vector<std::int32_t> samples = raw_samples(kind, 65536);
    std::vector<char> buffer(batch * (tabulon::max_time_cell_length + tabulon::max_number_length + 1));
    tabulon::TimeCellWriter times;
    tabulon::SampleValueCells values({kind.scale, kind.offset, true}, decimals);
    std::uint64_t index = 0;
    for (auto _ : state) {
        char* out = buffer.data();
        for (std::size_t k = 0; k < batch; ++k, ++index) {
            out = times.append(out, static_cast<double>(index) * 0.00390625 + 0.0 + 0.0);
            out = values.append(out, static_cast<std::uint16_t>(samples[index & 65535U]));
            *out++ = '\n';
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    count_rows(state, batch);
}
BENCHMARK(BM_sampled_row)->ArgName("precision")->Arg(0)->Arg(5)->Arg(8);

// The same row with snprintf("%.8f,%.*f\n"): the plain formatted-output baseline.
void BM_snprintf_row(benchmark::State& state) {
    const auto decimals = static_cast<int>(state.range(0));
    const ValueKind kind = value_kind(decimals);
    const std::vector<std::int32_t> samples = raw_samples(kind, 65536);
    constexpr std::size_t room = 64;
    std::vector<char> buffer(batch * room);
    std::uint64_t index = 0;
    for (auto _ : state) {
        char* out = buffer.data();
        for (std::size_t k = 0; k < batch; ++k, ++index) {
            const double time = static_cast<double>(index) * 0.00390625 + 0.0 + 0.0;
            const double value = static_cast<double>(samples[index & 65535U]) * kind.scale + kind.offset;
            const int length = std::snprintf(out, room, "%.8f,%.*f\n", time, decimals, value);
            out += length > 0 ? static_cast<std::size_t>(length) : 0U;
        }
        benchmark::DoNotOptimize(out);
        benchmark::ClobberMemory();
    }
    count_rows(state, batch);
}
BENCHMARK(BM_snprintf_row)->ArgName("precision")->Arg(0)->Arg(5)->Arg(8);

}  // namespace
