// Activity and posture over time: a chain of segments (walking, sitting or standing,
// lying on one side or another), produced as time advances.
#pragma once

#include <cstdint>

#include "random.h"

namespace synth {

// Postures, coded as the device_position and sleep_position events give them.
constexpr int kUpright = 0;
constexpr int kSupine = 1;
constexpr int kProne = 2;
constexpr int kLeftSide = 3;
constexpr int kRightSide = 4;

inline bool is_lying(int posture) { return posture != kUpright; }

// One stretch of constant activity and posture.
struct Segment {
    double start = 0.0;  // seconds from the recording start
    double end = 0.0;
    bool walking = false;
    int posture = kUpright;
    double cadence = 0.0;  // steps per minute while walking
    double tilt_y = 0.0;   // how the device sits on the body in this stretch
    double tilt_z = 0.0;
};

class Behavior {
public:
    explicit Behavior(std::uint64_t recording_seed);

    // The segment at time t; t must not decrease from one call to the next.
    const Segment& at(double t) {
        while (t >= current_.end) {
            previous_ = current_;
            current_ = follow(previous_);
        }
        return current_;
    }

    const Segment& previous() const { return previous_; }

private:
    enum class Kind { upright, walking, lying };

    Segment make(Kind kind, double start, int current_posture);
    Segment follow(const Segment& last);

    Rng rng_;
    Segment current_;
    Segment previous_;
};

}  // namespace synth
