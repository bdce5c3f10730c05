// The window's decisions against the plain definition: a row is kept when strtod of its printed
// "%.8f" time, plus the table's shift, lies in [from, to). The sampled tables' first and last
// kept rows are found by bisection over the times' formula; here they are held to that
// row-by-row filter, on bounds placed at, just beside and between printed times.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "csv/selection.h"

namespace tabulon {
namespace {

double printf_time(double seconds) {
    char text[512];
    std::snprintf(text, sizeof text, "%.8f", seconds);
    return std::strtod(text, nullptr);
}

TimeWindow window_of(std::optional<double> from, std::optional<double> to) {
    TimeWindow window;
    if (from) window.from = TimeBound{"", false, *from, 0, 0};
    if (to) window.to = TimeBound{"", false, *to, 0, 0};
    return window;
}

TEST(Selection, PrintedTimeIsPrintfReadBack) {
    for (const double seconds : {0.0, 0.001953125, 0.000000005, 0.000000015, 1.0 / 3, 2.5e-9, 12.00390625, -0.004,
                                 1472656250.123456789, 1472656250.00390625, 86399.999999995, 1e300, -7.5e-9})
        EXPECT_EQ(printed_time(seconds), printf_time(seconds)) << seconds;
}

TEST(Selection, SampleRangeIsTheRowByRowFilter) {
    struct Clock {
        double period, offset, first, shift;
    };
    const std::vector<Clock> clocks = {
        {1.0 / 256, 0, 0, 0},                     // whole ticks, a merged table
        {0.004, 45.0, 0, 0},                      // times printed rounded
        {1.0 / 3, 12345.6789, 0.1, -100.5},       // neither, with a shift
        {1.0, 1472656295.0, 1.0, -1472656250.0},  // epoch time: large times, a large shift
        {0.004, 1472656250.00390625, 0, -1472656250.0},
        {300, 0, 300, 45},  // five-minute measures
    };
    constexpr std::uint64_t rows = 3000;
    for (const Clock& clock : clocks) {
        std::vector<double> keys(rows);
        for (std::uint64_t i = 0; i < rows; ++i)
            keys[i] = printf_time(static_cast<double>(i) * clock.period + clock.offset + clock.first) + clock.shift;
        // Bounds at keys, a hair beside them, and halfway between two.
        std::vector<double> bounds;
        for (const std::uint64_t i : {std::uint64_t{0}, std::uint64_t{1}, std::uint64_t{777}, std::uint64_t{2999}}) {
            bounds.insert(bounds.end(), {keys[i], std::nextafter(keys[i], -1e308), std::nextafter(keys[i], 1e308),
                                         keys[i] - 5e-9, keys[i] + 5e-9});
            if (i + 1 < rows) bounds.push_back((keys[i] + keys[i + 1]) / 2);
        }
        bounds.push_back(keys[0] - 1000);
        bounds.push_back(keys[rows - 1] + 1000);
        for (const double from : bounds) {
            for (const std::optional<double> to : {std::optional<double>(), std::optional<double>(keys[1500]),
                                                   std::optional<double>(keys[2999] + 1e-9)}) {
                if (to && !(from < *to)) continue;
                const RowWindow window(window_of(from, to), clock.shift);
                const RowWindow::IndexRange range =
                    window.sample_range(SampleClock{clock.period, clock.offset, clock.first});
                for (std::uint64_t i = 0; i < rows; ++i) {
                    const bool kept = keys[i] >= from && (!to || keys[i] < *to);
                    const bool in_range = i >= range.first && i < range.end;
                    ASSERT_EQ(in_range, kept) << "row " << i << " from " << from << " shift " << clock.shift;
                    const double time = static_cast<double>(i) * clock.period + clock.offset + clock.first;
                    ASSERT_EQ(window.keeps(time), kept) << "row " << i;
                }
            }
        }
    }
}

TEST(Selection, BoundsAreDecimalSecondsOrUtc) {
    const struct {
        std::string text;
        bool valid;
        double seconds;  // since a dataset start of 1472656250 s (2016-08-31T15:10:50Z)
    } cases[] = {
        {"0", true, 0},
        {"12.5", true, 12.5},
        {".5", true, 0.5},
        {"-3", true, -3},
        {"2016-08-31T15:20:00Z", true, 550},
        {"2016-08-31T15:10:49.25Z", true, -0.75},
        {"2024-02-29T00:00:00Z", true, 1709164800.0 - 1472656250.0},
        // The forms people write: an offset east or west of UTC, a space for T, no seconds, any
        // number of decimals (a value below the least double is 0).
        {"2016-08-31T17:20:00+02:00", true, 550},
        {"2016-08-31T10:50:00.5-0430", true, 550.5},
        {"2016-08-31 15:20:00Z", true, 550},
        {"2016-08-31T15:20Z", true, 550},
        {"2016-09-01 00:50+09:30", true, 550},
        {"2016-08-31T15:20:00-00:00", true, 550},
        {"2016-08-31T15:10:50.00000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001Z",
         true, 0},
        {"0.000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001",
         true, 0},
        {"12.50000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000001", true,
         12.5},
        {"", false, 0},
        {".", false, 0},
        {"1e3", false, 0},
        {"+5", false, 0},
        {"5s", false, 0},
        {"2023-02-29T00:00:00Z", false, 0},
        {"2016-08-31T24:00:00Z", false, 0},
        {"2016-08-31T15:20:00.Z", false, 0},
        // No zone, a leap second, offsets and clocks that do not exist.
        {"2016-08-31T15:20:00", false, 0},
        {"2016-08-31 15:20", false, 0},
        {"2016-12-31T23:59:60Z", false, 0},
        {"2016-08-31T15:20:00+02", false, 0},
        {"2016-08-31T15:20:00+2:00", false, 0},
        {"2016-08-31T15:20:00+24:00", false, 0},
        {"2016-08-31T15:20:00+02:60", false, 0},
        {"2016-08-31T15:20:00 +02:00", false, 0},
        {"2016-08-31T15:20.5Z", false, 0},
        {"2016-08-31T15:2Z", false, 0},
        {"2016-08-31T15:20:0Z", false, 0},
        {"2016-08-31t15:20:00Z", false, 0},
        {"1" + std::string(400, '0'), false, 0},  // beyond the largest double
    };
    for (const auto& c : cases) {
        std::optional<TimeBound> bound = parse_time_bound(c.text);
        ASSERT_EQ(bound.has_value(), c.valid) << c.text;
        if (!bound) continue;
        TimeWindow window;
        window.from = bound;
        EXPECT_EQ(resolve_window(window, std::int64_t{1472656250} * 256), std::nullopt);
        EXPECT_EQ(window.from->seconds, c.seconds) << c.text;
        EXPECT_EQ(window.from->text, c.text);
    }
}

}  // namespace
}  // namespace tabulon
