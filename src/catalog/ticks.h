// The recorder's clock: times are counted in ticks of 1/256 s.
#pragma once

#include <cstdint>

namespace tabulon {

inline constexpr double seconds_per_tick = 0.00390625;

inline double ticks_to_seconds(std::int64_t ticks) { return static_cast<double>(ticks) * seconds_per_tick; }

}  // namespace tabulon
