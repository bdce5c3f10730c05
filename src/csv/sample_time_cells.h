// Time cells of a sampled channel: time = index * period + offset + first-sample time, in
// doubles and in that order, printed as "%.8f,".
//
// When the period, the offset and the first-sample time are whole numbers of ticks (1/256 s)
// and every partial sum stays below 2^53 ticks, each double of that formula is exact, so the
// time is exactly (index * P + O + F) / 256 and can be found in integers. Outside that range,
// the formula itself is evaluated and printed.
#pragma once

#include <cstdint>

#include "csv/number_format.h"

namespace tabulon {

class SampleTimeCells {
public:
    SampleTimeCells(double sample_period, double time_offset, double first_sample_time);

    // Appends the time cell of sample `index`; the caller leaves max_time_cell_length bytes of room.
    char* append(char* out, std::uint64_t index) {
        if (index < exact_index_limit_) {
            const std::int64_t ticks = ticks_of(index);
            if (ticks >= 0) return writer_.append_ticks(out, static_cast<std::uint64_t>(ticks));
        }
        return writer_.append(out, clock_.seconds(index));
    }

    // True when the samples from `first` to before `end` all take the integer path, whose times
    // are not negative: append_exact() may then be used for them.
    bool exact_between(std::uint64_t first, std::uint64_t end) const {
        return end <= exact_index_limit_ && (first >= end || ticks_of(first) >= 0);
    }
    char* append_exact(char* out, std::uint64_t index) {
        return writer_.append_ticks(out, static_cast<std::uint64_t>(ticks_of(index)));
    }

private:
    std::int64_t ticks_of(std::uint64_t index) const {
        return period_ticks_ * static_cast<std::int64_t>(index) + start_ticks_;
    }

    SampleClock clock_;
    std::int64_t period_ticks_ = 0;
    std::int64_t start_ticks_ = 0;         // offset + first-sample time, in ticks
    std::uint64_t exact_index_limit_ = 0;  // indexes below it take the integer path
    TimeCellWriter writer_;
};

}  // namespace tabulon
