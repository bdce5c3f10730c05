/*
 * Produces breaths end to end and reads a volume or a phase from the one in progress. Each breath
 * takes its rate and depth from the activity at its start and keeps them even if the activity
 * changes midway. Queries must move forward in time, since passed breaths are not kept beyond the
 * previous one.
 */
#include "lungs.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace synth {

Lungs::Lungs(const Subject& subject, std::uint64_t recording_seed)
    : subject_(subject),
      behavior_(recording_seed),
      rng_(derive(recording_seed, kStreamLungs)),
      rate_(subject.breathing_rate) {
    rate_ = target(behavior_.at(0.0));
    current_ = make(0.0);
    // Shifts the first breath back by up to its own length, so the recording can open mid-breath.
    const double back = rng_.uniform(0.0, current_.end - current_.start);
    current_.start -= back;
    current_.exhale -= back;
    current_.end -= back;
    previous_ = current_;
}

double Lungs::volume(double t) {
    const Breath& b = at(t);
    if (t < b.exhale) {
        const double f = std::clamp((t - b.start) / (b.exhale - b.start), 0.0, 1.0);
        // Half a cosine rises from 0 to the breath's volume, and the exhalation mirrors it down to
        // 0, so breaths of different depths join without a jump.
        return b.volume * 0.5 * (1.0 - std::cos(std::numbers::pi * f));
    }
    const double f = std::clamp((t - b.exhale) / (b.end - b.exhale), 0.0, 1.0);
    return b.volume * 0.5 * (1.0 + std::cos(std::numbers::pi * f));
}

double Lungs::phase(double t) {
    const Breath& b = at(t);
    return std::clamp((t - b.start) / (b.end - b.start), 0.0, 1.0);
}

double Lungs::target(const Segment& segment) const {
    double rate = subject_.breathing_rate;
    if (segment.walking) {
        rate += 8.0 + 0.05 * (segment.cadence - 100.0);
    } else if (is_lying(segment.posture)) {
        rate -= 1.5;
    }
    return rate;
}

Breath Lungs::make(double start) {
    const Segment& segment = behavior_.at(start);
    // Closes a quarter of the gap per breath: from 15 toward 23, the next rate is 17.
    rate_ += (target(segment) - rate_) * 0.25;
    // The clamp bounds the period between about 1.3 and 12 s, so the divisions in volume() and
    // phase() never meet a zero length.
    const double rate = std::clamp(rate_ * (1.0 + 0.05 * rng_.normal()), 5.0, 45.0);
    const double period = 60.0 / rate;
    Breath b;
    b.start = start;
    b.exhale = start + period * rng_.uniform(0.38, 0.45);
    b.end = start + period;
    const double depth = segment.walking ? 1.6 : 1.0;
    b.volume = std::clamp(subject_.tidal_volume * depth * (1.0 + 0.1 * rng_.normal()), 150.0, 2500.0);
    return b;
}

}  // namespace synth
