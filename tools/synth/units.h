// Time units of the recorder and the constants the signal models share.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

namespace synth {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr std::int64_t kTicksPerSecond = 256;
constexpr double kTickSeconds = 1.0 / 256.0;
constexpr std::int64_t kFiveMinutes = 300 * kTicksPerSecond;

// Seconds to the nearest tick (1/256 s).
inline std::int64_t to_ticks(double seconds) { return std::llround(seconds * 256.0); }

}  // namespace synth
