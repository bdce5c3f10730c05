#include "csv/sample_time_cells.h"

#include <algorithm>

namespace tabulon {
namespace {

constexpr std::int64_t exact_limit = std::int64_t{1} << 53;  // whole ticks a double holds exactly

// The number of ticks in `seconds`, when it is a whole number below 2^53 in magnitude.
bool exact_ticks(double seconds, std::int64_t& ticks) {
    return whole_ticks(seconds, ticks) && ticks < exact_limit && ticks > -exact_limit;
}

}  // namespace

SampleTimeCells::SampleTimeCells(double sample_period, double time_offset, double first_sample_time)
    : clock_{sample_period, time_offset, first_sample_time} {
    std::int64_t offset_ticks = 0;
    std::int64_t first_ticks = 0;
    if (!exact_ticks(sample_period, period_ticks_) || period_ticks_ <= 0 || !exact_ticks(time_offset, offset_ticks) ||
        !exact_ticks(first_sample_time, first_ticks))
        return;
    start_ticks_ = offset_ticks + first_ticks;
    if (std::max({start_ticks_, offset_ticks}) >= exact_limit || std::min({start_ticks_, offset_ticks}) <= -exact_limit)
        return;
    // Every partial sum grows with the index: index * P, then + O, then + F must all stay
    // below 2^53 in magnitude (they are above -2^53 from index 0 on).
    const std::int64_t largest_partial = std::max({std::int64_t{0}, offset_ticks, start_ticks_});
    exact_index_limit_ = static_cast<std::uint64_t>((exact_limit - 1 - largest_partial) / period_ticks_) + 1;
}

}  // namespace tabulon
