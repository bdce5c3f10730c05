// Random numbers: independent seeded streams and the distributions the models draw from.
//
// Numbers come from std::mt19937_64 (whose output is fixed by the standard) through
// distributions written here, so a seed gives the same bytes with every standard library.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>

namespace synth {

// Seed of an independent stream, derived from a parent seed and a stream number.
std::uint64_t derive(std::uint64_t parent, std::uint64_t stream);

// Stream numbers: each generator draws from its own stream, so adding draws to one
// generator never changes what another produces.
enum Stream : std::uint64_t {
    kStreamSubject = 1,
    kStreamBehavior,
    kStreamLungs,
    kStreamHeart,
    kStreamSteps,
    kStreamEcgNoise,
    kStreamRespirationNoise,
    kStreamMotionNoise,
    kStreamPpgNoise,
    kStreamOneHertz,
    kStreamSleep,
    kStreamRecording,
    kStreamBeatQuality,
};

class Rng {
public:
    explicit Rng(std::uint64_t seed) : engine_(seed) {}

    // Uniform in [0, 1), 53 random bits.
    double uniform() { return static_cast<double>(engine_() >> 11U) * 0x1.0p-53; }

    double uniform(double low, double high) { return low + (high - low) * uniform(); }

    bool chance(double probability) { return uniform() < probability; }

    // Uniform integer in [0, count).
    int below(int count) {
        const auto value = static_cast<int>(uniform() * static_cast<double>(count));
        return std::min(value, count - 1);
    }

    // Standard normal (Box-Muller, both values used).
    double normal();

private:
    std::mt19937_64 engine_;
    double spare_ = 0.0;
    bool has_spare_ = false;
};

}  // namespace synth
