/*
 * Writes numbers as decimal text into a caller's buffer and returns the new end, with no
 * terminating zero. A double goes through append_fixed, which takes an integer path when its count
 * of 1/256 ticks gives the exact digits, and otherwise falls back to std::to_chars. Two caches sit
 * on top: one keeps the text of the last whole second, the other one text per raw sample, and both
 * change while formatting, so threads must not share an object without a lock.
 */
#include "csv/number_format.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace tabulon {
namespace {

// "%.8f" of k/256 for k = 0..255: the expansion is exact in eight decimals.
constexpr std::array<std::array<char, 8>, 256> make_fractions() {
    std::array<std::array<char, 8>, 256> table{};
    for (std::uint32_t k = 0; k < 256; ++k) {
        // The largest product, 255 * 390625 = 99609375, still has eight digits; k = 1 gives
        // "00390625", zeros included, because all eight positions are filled.
        std::uint32_t hundred_millionths = k * 390625U;  // k / 256 = k * 0.00390625
        for (int digit = 7; digit >= 0; --digit) {
            table[k][static_cast<std::size_t>(digit)] = static_cast<char>('0' + hundred_millionths % 10);
            hundred_millionths /= 10;
        }
    }
    return table;
}

constexpr char digit_pairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int decimal_digits(std::uint64_t value) {
    int digits = 1;
    // The digit count is tested first: for a 20-digit value `bound` wraps on its last
    // multiplication, and the wrapped value is never compared.
    for (std::uint64_t bound = 10; digits < 20 && value >= bound; bound *= 10) ++digits;
    return digits;
}

char* append_unsigned(char* out, std::uint64_t value) {
    char* const end = out + decimal_digits(value);
    char* p = end;
    // Digits go in backwards from the known end, two per division: 12345 gives "45", then "23",
    // and the 1 left over is written alone.
    while (value >= 100) {
        const auto pair = static_cast<std::size_t>(value % 100) * 2;
        value /= 100;
        *--p = digit_pairs[pair + 1];
        *--p = digit_pairs[pair];
    }
    if (value >= 10) {
        const auto pair = static_cast<std::size_t>(value) * 2;
        *--p = digit_pairs[pair + 1];
        *--p = digit_pairs[pair];
    } else {
        *--p = static_cast<char>('0' + value);
    }
    return end;
}

// When `seconds` is a whole number of ticks within range, stores |ticks| and returns true.
bool whole_tick_magnitude(double seconds, std::uint64_t& magnitude) {
    std::int64_t ticks = 0;
    if (!whole_ticks(seconds, ticks)) return false;
    magnitude = ticks < 0 ? static_cast<std::uint64_t>(-(ticks + 1)) + 1U : static_cast<std::uint64_t>(ticks);
    return true;
}

}  // namespace

const std::array<std::array<char, 8>, 256> eighth_decimal_fractions = make_fractions();

char* append_fixed(char* out, double value, int decimals) {
    // Whole numbers, and whole numbers of 1/256 with eight decimals, have exact short expansions.
    std::uint64_t ticks = 0;
    // 1.5 is 384 ticks: 384 >> 8 = 1 and 384 & 255 = 128 give "1.50000000". With two decimals its
    // fraction is not zero, so it goes to to_chars.
    if (decimals <= 8 && whole_tick_magnitude(value, ticks) && ((ticks & 255U) == 0 || decimals == 8)) {
        // The sign comes from the double, because the magnitude has lost it and -0.0 must print
        // with its minus.
        if (std::signbit(value)) *out++ = '-';
        out = append_unsigned(out, ticks >> 8);
        if (decimals == 8) {
            *out++ = '.';
            std::memcpy(out, eighth_decimal_fractions[ticks & 255U].data(), 8);
            return out + 8;
        }
        if (decimals > 0) {
            *out++ = '.';
            std::memcpy(out, "00000000", 8);  // fixed size: no library call
            out += decimals;
        }
        return out;
    }
    // to_chars prints as printf does in the "C" locale; the buffer is always large enough.
    return std::to_chars(out, out + max_number_length, value, std::chars_format::fixed, decimals).ptr;
}

char* append_integer(char* out, std::int64_t value) {
    if (value < 0) {
        *out++ = '-';
        // Adding 1 before negating avoids overflow for the lowest value: -(-2^63 + 1) is 2^63 - 1,
        // and the unsigned + 1 makes 2^63.
        return append_unsigned(out, static_cast<std::uint64_t>(-(value + 1)) + 1U);
    }
    return append_unsigned(out, static_cast<std::uint64_t>(value));
}

char* append_time_cell(char* out, double seconds) {
    out = append_fixed(out, seconds, 8);
    *out++ = ',';
    return out;
}

void TimeCellWriter::cache_seconds(std::uint64_t seconds) {
    char* end = append_unsigned(cached_text_.data(), seconds);
    *end++ = '.';
    cached_length_ = static_cast<std::size_t>(end - cached_text_.data());
    cached_seconds_ = seconds;
}

SampleValueCells::SampleValueCells(SampleScale scale, int decimals)
    : scale_(scale),
      decimals_(decimals),
      slots_(65536 * slot_size, BufferContents::zeroed),
      filled_(65536 * sizeof(std::uint16_t)) {}

SampleValueCells::~SampleValueCells() {
    // Each filled slot was recorded once, so this restores the all-zero state that the next user
    // of the pooled buffer relies on.
    for (std::size_t i = 0; i < filled_count_; ++i) {
        std::uint16_t bits = 0;
        std::memcpy(&bits, filled_.data() + i * sizeof bits, sizeof bits);
        std::memset(slots_.data() + std::size_t{bits} * slot_size, 0, slot_size);
    }
}

char* SampleValueCells::append_uncached(char* out, std::uint16_t sample_bits) {
    char* const end = append_fixed(out, scale_.value(sample_bits), decimals_);
    const auto length = static_cast<std::size_t>(end - out);
    // A text of up to 15 characters leaves the last byte free for its length; a longer one is
    // formatted again at each use.
    if (length < slot_size) {
        char* slot = slots_.data() + std::size_t{sample_bits} * slot_size;
        std::memcpy(slot, out, length);
        slot[slot_size - 1] = static_cast<char>(length);
        std::memcpy(filled_.data() + filled_count_++ * sizeof sample_bits, &sample_bits, sizeof sample_bits);
    }
    return end;
}

}  // namespace tabulon
