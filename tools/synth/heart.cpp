/*
 * Generates beats one after another, each placed one interval after the last. The interval comes
 * from a rate that drifts toward a target set by activity and posture, then is modulated by
 * breathing, a slow wave and noise. Activity and breathing are read at the previous beat's time,
 * which only advances, as those generators require.
 */
#include "heart.h"

#include <algorithm>
#include <cmath>

#include "units.h"

namespace synth {

Heart::Heart(const Subject& subject, std::uint64_t recording_seed)
    : subject_(subject),
      behavior_(recording_seed),
      lungs_(subject, recording_seed),
      rng_(derive(recording_seed, kStreamHeart)),
      rate_(subject.heart_rate),
      lf_phase_(rng_.uniform(0.0, kTwoPi)) {
    // Starts before time 0, so the first interval straddles the start of the recording.
    last_tick_ = -to_ticks(rng_.uniform(0.1, 0.9));
    const Segment& segment = behavior_.at(static_cast<double>(last_tick_) * kTickSeconds);
    rate_ = target(segment, 0.0);
}

Beat Heart::next() {
    const double t = static_cast<double>(last_tick_) * kTickSeconds;
    const Segment& segment = behavior_.at(t);
    // Closes the gap to the target with a time constant of about 15 s whatever the rate: at 60 bpm
    // a beat lasts 1 s, so a target of 84 moves the rate by 24 / 15 = 1.6.
    rate_ += (target(segment, t) - rate_) * std::min(1.0, (60.0 / rate_) / 15.0);
    const double rsa = (segment.walking ? 0.012 : 0.04) * std::sin(kTwoPi * lungs_.phase(t));
    const double lf = 0.015 * std::sin(kTwoPi * 0.1 * t + lf_phase_);
    double rr = 60.0 / rate_ * (1.0 + rsa + lf + 0.008 * rng_.normal());

    Beat beat;
    // The factors 0.68 and 1.32 add up to 2, so an early beat and its pause span about two normal
    // intervals. No ectopic draw is made here, so two never come in a row.
    if (pending_compensation_) {
        rr *= 1.32;
        beat.compensatory = true;
        pending_compensation_ = false;
    } else if (rng_.chance(0.004)) {
        rr *= 0.68;
        beat.premature = true;
        pending_compensation_ = true;
    }
    // The floor of 64 ticks (0.25 s) keeps beat times strictly increasing, which lets callers'
    // loops end.
    beat.rr = std::max<std::int64_t>(64, to_ticks(rr));
    beat.tick = last_tick_ + beat.rr;
    beat.walking = segment.walking;
    beat.ptt = std::clamp(0.26 - 0.0009 * (rate_ - 65.0) + 0.004 * rng_.normal(), 0.15, 0.4);
    last_tick_ = beat.tick;
    return beat;
}

double Heart::target(const Segment& segment, double t) const {
    double bpm = subject_.heart_rate + 3.0 * std::sin(kTwoPi * t / 700.0 + subject_.hr_phase);
    if (segment.walking) {
        bpm += 24.0 + 0.15 * (segment.cadence - 100.0);
    } else if (is_lying(segment.posture)) {
        bpm -= 4.0;
    }
    return bpm;
}

}  // namespace synth
