// Heartbeats over time: the rate follows activity and posture with some lag, with
// respiratory sinus arrhythmia, a slow (0.1 Hz) oscillation, noise and rare ectopic beats.
#pragma once

#include <cstdint>

#include "behavior.h"
#include "lungs.h"
#include "random.h"
#include "subject.h"

namespace synth {

// One heartbeat (its R peak).
struct Beat {
    std::int64_t tick = 0;      // time of the R peak, ticks from the recording start
    std::int64_t rr = 0;        // ticks since the previous beat
    bool premature = false;     // an ectopic beat
    bool compensatory = false;  // the beat after an ectopic one
    bool walking = false;
    double ptt = 0.0;  // pulse transit time to the finger, seconds
};

class Heart {
public:
    Heart(const Subject& subject, std::uint64_t recording_seed);

    // The next beat after the previous one.
    Beat next();

private:
    double target(const Segment& segment, double t) const;

    Subject subject_;
    Behavior behavior_;
    Lungs lungs_;
    Rng rng_;
    double rate_;
    double lf_phase_;
    std::int64_t last_tick_ = 0;
    bool pending_compensation_ = false;
};

}  // namespace synth
