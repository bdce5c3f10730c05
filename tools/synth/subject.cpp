/*
 * Draws one subject's resting values from a seed.
 */
#include "subject.h"

#include "random.h"
#include "units.h"

namespace synth {

Subject make_subject(std::uint64_t seed) {
    Rng rng(derive(seed, kStreamSubject));
    Subject s{};
    // The draws share one stream, so inserting or moving one changes the values after it.
    s.heart_rate = rng.uniform(63.0, 74.0);
    s.breathing_rate = rng.uniform(12.0, 16.0);
    s.tidal_volume = rng.uniform(450.0, 600.0);
    s.temperature = rng.uniform(36.3, 36.8);
    s.spo2 = rng.uniform(96.5, 98.5);
    s.systolic = rng.uniform(110.0, 125.0);
    s.ecg_gain = rng.uniform(0.8, 1.3);
    s.hr_phase = rng.uniform(0.0, kTwoPi);
    return s;
}

}  // namespace synth
