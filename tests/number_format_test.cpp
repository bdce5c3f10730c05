// The fast cell formatting must print exactly what printf prints for the plain formula.
#include "csv/number_format.h"
#include "csv/sample_time_cells.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"

namespace tabulon {
namespace {

// Gives the reference text. The largest double has 309 digits before the point, so with a sign, a
// point and 8 decimals it takes 319 characters, well within the buffer.
std::string printf_fixed(double value, int decimals) {
    char text[512];
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
#ifdef _WIN32
    // The cells are glibc's on every system; MinGW's printf drops the sign of a NaN.
    if (std::isnan(value) && std::signbit(value)) return std::string("-") + text;
#endif
    return text;
}

std::string printf_time_cell(double seconds) { return printf_fixed(seconds, 8) + ","; }

// The string's extent comes from the value append_time_cell returns, so no terminating NUL is
// needed in text.
std::string fast_time_cell(double seconds) {
    char text[max_time_cell_length];
    return std::string(text, append_time_cell(text, seconds));
}

TEST(NumberFormat, EverySampleOfEverySampledRowPrintsAsPrintf) {
    for (const SampledChannel& channel : sampled_channels) {
        const int decimals = channel.decimals;
        // Created outside the pass loop on purpose: a new object for each pass would leave the
        // second pass without cached texts to read.
        SampleValueCells cells({channel.value_scale, channel.value_offset, channel.signed_samples}, decimals);
        for (int pass = 0; pass < 2; ++pass) {  // the second pass reads the cached texts
            for (std::int32_t bits = 0; bits < 65536; ++bits) {
                // The same 16 bits stand for different numbers by channel: 65535 becomes -1 when
                // samples are signed and stays 65535 otherwise. The formatter gets the bare bits
                // and must make the same choice from its settings.
                const std::int32_t raw = channel.signed_samples ? static_cast<std::int16_t>(bits) : bits;
                const double value = static_cast<double>(raw) * channel.value_scale + channel.value_offset;
                char text[max_number_length];
                const std::string fast(text, cells.append(text, static_cast<std::uint16_t>(bits)));
                ASSERT_EQ(fast, printf_fixed(value, decimals)) << channel.input_name << " raw " << raw;
            }
        }
    }
}

TEST(NumberFormat, ValuesOfEveryPrecisionIncludingTiesAndSpecials) {
    // With no decimals, 0.5, 1.5 and 2.5 are exact ties that printf rounds to even, giving 0, 2
    // and 2. Negative values that round to zero keep their sign, so -0.4 gives "-0". The values
    // near 2^63 sit where a conversion to a 64-bit integer stops being possible.
    const double specials[] = {0.0,
                               -0.0,
                               0.5,
                               1.5,
                               2.5,
                               -0.4,
                               2.7,
                               0.125,
                               1e-9,
                               -1e-300,
                               123456789.123456789,
                               -0.00390625,
                               36028797018963967.0,
                               9223372036854775807.0,
                               -9223372036854775808.0,
                               9223372036854775807.0 / 256.0,
                               72057594037927936.5,
                               18446744073709551616.0,
                               1.7976931348623157e308,
                               std::numeric_limits<double>::infinity(),
                               -std::numeric_limits<double>::infinity(),
                               std::numeric_limits<double>::quiet_NaN(),
                               -std::numeric_limits<double>::quiet_NaN()};
    std::mt19937_64 random(7);
    std::vector<double> values(std::begin(specials), std::end(specials));
    for (int i = 0; i < 20000; ++i) {
        std::uint64_t bits = random();
        double value = 0;
        // Reinterprets random bits as a double, which reaches very large and very small
        // magnitudes, and can reach infinities and NaNs, far more evenly than scaled integers
        // would.
        std::memcpy(&value, &bits, sizeof value);
        values.push_back(value);
        // The shift leaves 44 bits, which a double holds exactly. Steps of 1/4096 need 12
        // decimals, so even the 8-decimal output has to round.
        values.push_back(static_cast<double>(static_cast<std::int64_t>(random() >> 20)) / 4096.0);
        // Whole numbers and whole numbers of 1/256, of every magnitude and both signs.
        const auto whole = static_cast<std::int64_t>(random() >> (random() % 64));
        values.push_back(static_cast<double>(whole));
        // Steps of 1/256 include exact ties at 4 and 5 decimals: a whole of 4 gives -0.015625,
        // which rounds to -0.01562 at 5 decimals.
        values.push_back(-static_cast<double>(whole) / 256.0);
    }
    for (double value : values) {
        for (int decimals : {0, 4, 5, 8}) {
            char text[max_number_length];
            const std::string fast(text, append_fixed(text, value, decimals));
            // Comparing texts, not numbers, lets NaN match itself and tells -0 from 0.
            ASSERT_EQ(fast, printf_fixed(value, decimals)) << value;
        }
    }
}

// Times of the sampled rows, computed as the converter does, across offsets from 0 to far
// beyond what whole ticks in a double can express.
TEST(NumberFormat, SampledTimesPrintAsPrintfOverWideRanges) {
    // Bases are in ticks of 1/256 second, so 25600 is 100 seconds. From 2^53 on, a double no
    // longer holds every whole tick: 2^53 + 1 becomes 2^53 when converted.
    const std::int64_t time_bases[] = {0,
                                       25600,
                                       -25600,
                                       -1,
                                       300000000000,
                                       400000000000,
                                       (std::int64_t{1} << 53) - 1000,
                                       -(std::int64_t{1} << 53) + 1000,
                                       std::int64_t{1} << 53,
                                       (std::int64_t{1} << 53) + 1,
                                       std::int64_t{1} << 60,
                                       std::numeric_limits<std::int64_t>::max(),
                                       std::numeric_limits<std::int64_t>::min()};
    // Index ranges that cross the end of the exact integer path for each period.
    const std::uint64_t start_indexes[] = {0,
                                           1000000,
                                           std::uint64_t{1} << 40,
                                           (std::uint64_t{1} << 45) - 300,
                                           (std::uint64_t{1} << 47) - 300,
                                           (std::uint64_t{1} << 51) - 300,
                                           (std::uint64_t{1} << 53) / 76800 - 300,
                                           (std::uint64_t{1} << 53) - 300};
    for (const SampledChannel& channel : sampled_channels) {
        for (std::int64_t base : time_bases) {
            const double offset = static_cast<double>(base) * 0.00390625;
            for (std::uint64_t start : start_indexes) {
                // Both objects live through one run of 600 consecutive samples, so anything they
                // carry from one cell to the next is tested too. The runs that start 300 before a
                // limit cover both sides of it.
                SampleTimeCells cells(channel.sample_period, offset, channel.first_sample_time);
                TimeCellWriter writer;
                for (std::uint64_t i = start; i < start + 600; ++i) {
                    // The order of the additions matters, because floating-point sums round at
                    // each step; grouping the offset with the first sample time could change the
                    // last digits.
                    const double time =
                        static_cast<double>(i) * channel.sample_period + offset + channel.first_sample_time;
                    char text[max_time_cell_length];
                    ASSERT_EQ(std::string(text, writer.append(text, time)), printf_time_cell(time));
                    // Copied into a string at once, because append_exact below writes into the
                    // same buffer.
                    const std::string fast(text, cells.append(text, i));
                    // append_exact is called only for an index that exact_between accepts, and
                    // must then agree with append.
                    if (cells.exact_between(i, i + 1)) {
                        ASSERT_EQ(std::string(text, cells.append_exact(text, i)), fast)
                            << channel.input_name << " i " << i;
                    }
                    ASSERT_EQ(fast, printf_time_cell(time)) << channel.input_name << " base " << base << " i " << i;
                }
            }
        }
    }
}

TEST(NumberFormat, EventTimesPrintAsPrintf) {
    std::mt19937_64 random(11);
    const double offsets[] = {0.0, 100.0, 1171875000.0, -1171875000.0, 1e300, -0.0};
    for (int i = 0; i < 200000; ++i) {
        // The varying shift spreads tick counts over every magnitude up to 64 bits; 512 ticks give
        // 2 seconds. Large counts lose low bits in the conversion to double, equally for both
        // sides of the comparison.
        const std::uint64_t ticks = random() >> (random() % 64);
        const double time = static_cast<double>(ticks) * 0.00390625 + offsets[i % 6];
        ASSERT_EQ(fast_time_cell(time), printf_time_cell(time)) << ticks;
    }
    // A negative zero has to be passed directly: in the loop above, 0 ticks plus an offset of -0.0
    // gives +0.0. The quotients by 256 equal 2^55 and -2^55, whose tick counts lie at the edges of
    // the 64-bit signed range.
    for (double special : {-0.0, 0.001, -0.001, 1e-20, std::numeric_limits<double>::quiet_NaN(),
                           -std::numeric_limits<double>::infinity(), 9223372036854775807.0 / 256.0,
                           -9223372036854775808.0 / 256.0, 36028797018963968.0}) {
        EXPECT_EQ(fast_time_cell(special), printf_time_cell(special)) << special;
    }
}

TEST(NumberFormat, IntegersPrintAsPrintf) {
    // The smallest value has no positive counterpart in 64 bits, so negating it before printing
    // would overflow. It is also the longest, at 20 characters with its sign.
    for (std::int64_t value :
         {std::int64_t{0}, std::int64_t{-1}, std::int64_t{9}, std::int64_t{10}, std::int64_t{-32768},
          std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max()}) {
        char text[32];
        EXPECT_EQ(std::string(text, append_integer(text, value)), std::to_string(value));
    }
}

}  // namespace
}  // namespace tabulon
