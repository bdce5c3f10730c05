// Exact decimal formatting of the table cells, byte-identical to the C library's "%.Nf".
//
// Every cell of a table is a double printed with a fixed number of decimals. The general path
// uses std::to_chars, which rounds exactly as printf does (ties to even, "-0", "inf", "-nan").
// The hot loops add two fast paths on top of it:
//   - times that are whole multiples of 1/256 s (every sampled time, and every event time in the
//     common range) have an eight-decimal expansion that is exact, so they are printed as an
//     integer part and one of 256 precomputed fractions;
//   - a sampled value depends only on its 16-bit raw sample, so each distinct value is formatted
//     once per table and copied afterwards.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "catalog/sampled_catalog.h"
#include "platform/buffer_pool.h"

namespace tabulon {

// Room that one formatted number may need, whatever the double ("%.8f" of 1.8e308 included).
inline constexpr std::size_t max_number_length = 330;
// Room for one time cell ("%.8f,").
inline constexpr std::size_t max_time_cell_length = max_number_length + 1;

// Room for one table row: a time cell, `value_cells` cells with their separators, and the line end.
constexpr std::size_t max_row_length(std::size_t value_cells) {
    return max_time_cell_length + value_cells * (max_number_length + 1) + 2;
}

// 2^63 as a double: the bound of whole tick counts that the integer paths take.
inline constexpr double tick_count_limit = 9223372036854775808.0;

// When `seconds` is a whole number of ticks (1/256 s) strictly between -2^63 and 2^63, stores
// that number in `ticks` and returns true.
inline bool whole_ticks(double seconds, std::int64_t& ticks) {
    const double scaled = seconds * 256.0;                                         // exact: a power of two
    if (!(scaled > -tick_count_limit && scaled < tick_count_limit)) return false;  // NaN too
    ticks = static_cast<std::int64_t>(scaled);
    return static_cast<double>(ticks) == scaled;
}

// Appends `value` as "%.{decimals}f" would print it; returns the end of the text.
char* append_fixed(char* out, double value, int decimals);

// Appends a time cell: "%.8f," of `seconds`.
char* append_time_cell(char* out, double seconds);

// "%.8f" of k / 256 for k = 0..255, without the "0.": eight exact decimals.
extern const std::array<std::array<char, 8>, 256> eighth_decimal_fractions;

// Appends a signed integer in decimal ("%i" / "%lld").
char* append_integer(char* out, std::int64_t value);

// Time cells of consecutive rows: remembers the text of the whole seconds, which changes far
// less often than once per row. The caller leaves max_time_cell_length bytes of room at `out`.
class TimeCellWriter {
public:
    char* append(char* out, double seconds) {
        std::int64_t ticks = 0;
        if (whole_ticks(seconds, ticks) && ticks >= 0 && !std::signbit(seconds))
            return append_ticks(out, static_cast<std::uint64_t>(ticks));
        return append_time_cell(out, seconds);
    }

    // The time cell of `ticks` / 256 seconds.
    char* append_ticks(char* out, std::uint64_t ticks) {
        if ((ticks >> 8) != cached_seconds_) cache_seconds(ticks >> 8);
        std::memcpy(out, cached_text_.data(), cached_text_.size());  // fixed size: no library call
        out += cached_length_;
        std::memcpy(out, eighth_decimal_fractions[ticks & 255U].data(), 8);
        out[8] = ',';
        return out + 9;
    }

private:
    void cache_seconds(std::uint64_t seconds);

    std::uint64_t cached_seconds_ = ~std::uint64_t{0};
    std::size_t cached_length_ = 0;  // digits and "."
    std::array<char, 24> cached_text_{};
};

// How a raw 16-bit sample becomes a value: the bits taken as a signed or an unsigned sample,
// times the scale, plus the offset, in doubles.
struct SampleScale {
    double scale;
    double offset;
    bool signed_samples;

    double value(std::uint16_t bits) const {
        const std::int32_t sample = signed_samples ? std::int32_t{static_cast<std::int16_t>(bits)} : bits;
        return static_cast<double>(sample) * scale + offset;
    }
};

// The scale of a sampled channel's samples, from its catalog row.
inline SampleScale sample_scale(const SampledChannel& channel) {
    return {channel.value_scale, channel.value_offset, channel.signed_samples};
}

// The time of a sampled channel's sample: index * period + offset + first-sample time, in
// doubles and in that order.
struct SampleClock {
    double period;
    double offset;  // the time base, in seconds
    double first;   // the first sample's time

    double seconds(std::uint64_t index) const { return static_cast<double>(index) * period + offset + first; }
};

// Value cells of one sampled channel: the text for each of the 65,536 raw samples, made on
// first use. The caller leaves max_number_length bytes of room.
class SampleValueCells {
public:
    SampleValueCells(SampleScale scale, int decimals);
    ~SampleValueCells();
    SampleValueCells(const SampleValueCells&) = delete;
    SampleValueCells& operator=(const SampleValueCells&) = delete;

    char* append(char* out, std::uint16_t sample_bits) {
        const char* slot = slots_.data() + std::size_t{sample_bits} * slot_size;
        const auto length = static_cast<unsigned char>(slot[slot_size - 1]);
        if (length == 0) return append_uncached(out, sample_bits);
        std::memcpy(out, slot, slot_size);  // fixed size: no library call
        return out + length;
    }

private:
    // A slot holds the text and, in its last byte, the text's length (0: not formatted yet, or
    // too long for a slot, which no catalog row's value is: the longest is 14 bytes).
    static constexpr std::size_t slot_size = 16;
    char* append_uncached(char* out, std::uint16_t sample_bits);

    SampleScale scale_;
    int decimals_;
    // The slots come all empty and go back all empty: only the slots filled are emptied again,
    // so that a table of a few values does not pay for clearing a megabyte.
    PooledBuffer slots_;   // 65,536 slots
    PooledBuffer filled_;  // the sample bits of the filled slots, as 16-bit numbers
    std::size_t filled_count_ = 0;
};

}  // namespace tabulon
