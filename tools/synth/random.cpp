/*
 * Mixes seeds into stream seeds and turns uniform draws into normal ones.
 */
#include "random.h"

#include <cmath>

#include "units.h"

namespace synth {

namespace {

std::uint64_t splitmix64(std::uint64_t x) {
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30U)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27U)) * 0x94D049BB133111EBULL;
    return x ^ (x >> 31U);
}

}  // namespace

std::uint64_t derive(std::uint64_t parent, std::uint64_t stream) {
    // The parent is mixed before the stream number joins it, so neighboring seeds do not give
    // related streams.
    return splitmix64(splitmix64(parent) ^ (stream * 0xD1B54A32D192ED03ULL));
}

double Rng::normal() {
    if (has_spare_) {
        has_spare_ = false;
        return spare_;
    }
    // The logarithm of 0 is infinite, so a zero draw is repeated.
    double u1 = uniform();
    while (u1 <= 0.0) {
        u1 = uniform();
    }
    const double u2 = uniform();
    const double radius = std::sqrt(-2.0 * std::log(u1));
    spare_ = radius * std::sin(kTwoPi * u2);
    has_spare_ = true;
    return radius * std::cos(kTwoPi * u2);
}

}  // namespace synth
