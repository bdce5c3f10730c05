// Footsteps during the walking segments.
#pragma once

#include <cstdint>
#include <limits>

#include "behavior.h"
#include "random.h"

namespace synth {

class Steps {
public:
    explicit Steps(std::uint64_t recording_seed);

    // Time of the last step taken and of the next one, seconds from the recording start.
    double last() const { return last_; }
    double next() const { return next_; }
    // Left or right foot for the step at last().
    bool left_foot() const { return (count_ % 2U) == 0U; }

    // Takes the next step.
    void advance();

private:
    double first_step_from(double t);

    Behavior behavior_;
    Rng rng_;
    double last_ = -std::numeric_limits<double>::max();
    double next_ = 0.0;
    std::uint64_t count_ = 0;
};

}  // namespace synth
