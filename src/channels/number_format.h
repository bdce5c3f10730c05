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
#include <cstddef>
#include <cstdint>
#include <vector>

namespace tabulon {

// Room that one formatted number may need, whatever the double ("%.8f" of 1.8e308 included).
inline constexpr std::size_t max_number_length = 330;
// Room for one time cell ("%.8f,").
inline constexpr std::size_t max_time_cell_length = max_number_length + 1;

// Precision codes as the catalogs store them; any other code prints nothing.
// Returns the number of decimals for a code, or -1 when the code prints nothing.
int decimals_for_precision_code(double precision_code);

// Appends `value` as "%.{decimals}f" would print it; returns the end of the text.
char* append_fixed(char* out, double value, int decimals);

// Appends `value` as the precision code says (nothing for an unknown code).
char* append_value(char* out, double value, double precision_code);

// Appends a time cell: "%.8f," of `seconds`.
char* append_time_cell(char* out, double seconds);

// Appends a signed integer in decimal ("%i" / "%lld").
char* append_integer(char* out, std::int64_t value);

// Time cells of consecutive rows: remembers the text of the whole seconds, which changes far
// less often than once per row.
class TimeCellWriter {
public:
    char* append(char* out, double seconds);

private:
    std::int64_t cached_ticks_high_ = -1;  // whole seconds (non-negative) whose text is cached
    std::size_t cached_length_ = 0;
    std::array<char, 24> cached_text_{};
};

// Value cells of one sampled channel: the text for each of the 65,536 raw samples, made on
// first use from value = raw * scale + offset.
class SampleValueCells {
public:
    SampleValueCells(double scale, double offset, double precision_code);
    char* append(char* out, std::int32_t raw_sample);

private:
    static constexpr std::size_t slot_size = 24;  // the longest 16-bit value text is 14 bytes
    double scale_;
    double offset_;
    int decimals_;
    std::vector<char> text_;               // 65,536 slots of slot_size bytes
    std::vector<std::uint8_t> length_;    // 0 = not yet formatted
};

}  // namespace tabulon
