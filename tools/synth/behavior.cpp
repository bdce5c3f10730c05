/*
 * Builds the chain of activity segments that the other generators consult. The constructor lays
 * down a first segment already under way at time 0; after that, at() calls follow() to choose the
 * next kind and make() to draw its details. Both draw from one random stream, so the number and
 * order of draws fix the whole sequence for a seed.
 */
#include "behavior.h"

namespace synth {

Behavior::Behavior(std::uint64_t recording_seed) : rng_(derive(recording_seed, kStreamBehavior)) {
    const double u = rng_.uniform();
    const Kind kind = u < 0.5 ? Kind::upright : (u < 0.75 ? Kind::walking : Kind::lying);
    current_ = make(kind, 0.0, kUpright);
    // Moves the segment back by at most 70% of its length, so that time 0 falls inside it and its
    // end stays positive.
    const double back = rng_.uniform(0.0, 0.7) * (current_.end - current_.start);
    current_.start -= back;
    current_.end -= back;
    previous_ = current_;
}

Segment Behavior::make(Kind kind, double start, int current_posture) {
    Segment s;
    s.start = start;
    double duration = 0.0;
    switch (kind) {
        case Kind::walking:
            s.walking = true;
            s.posture = kUpright;
            s.cadence = rng_.uniform(96.0, 124.0);
            duration = rng_.uniform(20.0, 150.0);
            break;
        case Kind::upright:
            s.posture = kUpright;
            duration = rng_.uniform(30.0, 400.0);
            break;
        case Kind::lying: {
            int posture = kSupine + rng_.below(4);
            // A new lying segment must change side: stepping 1 to 3 places round the four lying
            // postures cannot land on the same one. From 3 with a step of 2, the offset goes from
            // 2 to (2 + 2) % 4 = 0, which is posture 1.
            if (posture == current_posture) {
                posture = kSupine + (posture - kSupine + 1 + rng_.below(3)) % 4;
            }
            s.posture = posture;
            duration = rng_.uniform(60.0, 600.0);
            break;
        }
    }
    s.tilt_y = rng_.uniform(-0.08, 0.08);
    s.tilt_z = rng_.uniform(-0.08, 0.08);
    s.end = start + duration;
    return s;
}

Segment Behavior::follow(const Segment& last) {
    const double u = rng_.uniform();
    Kind kind = Kind::upright;
    if (last.walking) {
        kind = Kind::upright;
    } else if (last.posture == kUpright) {
        kind = u < 0.5 ? Kind::walking : (u < 0.75 ? Kind::lying : Kind::upright);
    } else {
        kind = u < 0.5 ? Kind::lying : Kind::upright;
    }
    return make(kind, last.end, last.posture);
}

}  // namespace synth
