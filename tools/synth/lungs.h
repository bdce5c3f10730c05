// Breathing over time, faster and deeper while walking.
#pragma once

#include <cstdint>

#include "behavior.h"
#include "random.h"
#include "subject.h"

namespace synth {

// One breath: inhalation from start to exhale, exhalation from exhale to end.
struct Breath {
    double start = 0.0;
    double exhale = 0.0;
    double end = 0.0;
    double volume = 0.0;  // tidal volume, ml
};

class Lungs {
public:
    Lungs(const Subject& subject, std::uint64_t recording_seed);

    // The breath in progress at time t; t must not decrease from one call to the next.
    const Breath& at(double t) {
        while (t >= current_.end) {
            previous_ = current_;
            current_ = make(previous_.end);
        }
        return current_;
    }

    const Breath& previous() const { return previous_; }

    // Lung volume above the resting level at time t, in ml (calls at(t)).
    double volume(double t);

    // Position of t within the breath in progress, 0 to 1 (calls at(t)).
    double phase(double t);

private:
    // Breathing rate (per minute) that the body settles to in a segment.
    double target(const Segment& segment) const;

    Breath make(double start);

    Subject subject_;
    Behavior behavior_;
    Rng rng_;
    double rate_;
    Breath current_;
    Breath previous_;
};

}  // namespace synth
