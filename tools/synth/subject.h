// Traits of the person wearing the recorder, the same for all recordings of a dataset.
#pragma once

#include <cstdint>

namespace synth {

struct Subject {
    double heart_rate;      // resting heart rate, bpm
    double breathing_rate;  // resting breathing rate, breaths per minute
    double tidal_volume;    // resting tidal volume, ml
    double temperature;     // skin temperature, Celsius
    double spo2;            // oxygen saturation, percent
    double systolic;        // resting systolic pressure, mmHg
    double ecg_gain;        // R amplitude factor of the electrocardiogram
    double hr_phase;        // phase of the slow heart rate oscillation
};

// The subject of the dataset with this seed.
Subject make_subject(std::uint64_t seed);

}  // namespace synth
