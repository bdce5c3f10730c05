/*
 * Generates step times one by one, jumping from one walking segment to the next.
 */
#include "steps.h"

#include <algorithm>

namespace synth {

Steps::Steps(std::uint64_t recording_seed) : behavior_(recording_seed), rng_(derive(recording_seed, kStreamSteps)) {
    // Starting from the lowest double finds the first walking segment wherever it begins.
    next_ = first_step_from(-std::numeric_limits<double>::max());
}

void Steps::advance() {
    last_ = next_;
    ++count_;
    const Segment& segment = behavior_.at(last_);
    if (segment.walking) {
        const double t = last_ + 60.0 / segment.cadence * (1.0 + 0.03 * rng_.normal());
        // A step past the segment's end is dropped, and the search resumes there.
        if (t < segment.end) {
            next_ = t;
            return;
        }
    }
    next_ = first_step_from(segment.end);
}

double Steps::first_step_from(double t) {
    // Ends only once the behavior model yields a walking segment.
    for (;;) {
        const Segment& segment = behavior_.at(t);
        if (segment.walking) {
            return std::max(segment.start + 0.35, t);
        }
        t = segment.end;
    }
}

}  // namespace synth
