/*
 * Builds heartbeat and pulse curves as sums of Gaussian bumps, which gauss cuts to zero past five
 * widths, so the early returns of pqrst and pulse_shape skip only points where the sum is zero
 * anyway.
 */
#include "waveform_shapes.h"

#include <algorithm>
#include <cmath>

namespace synth {

double gauss(double x, double centre, double width) {
    const double d = (x - centre) / width;
    return d * d > 25.0 ? 0.0 : std::exp(-0.5 * d * d);
}

double pqrst(double dt, double rr_seconds) {
    if (dt < -0.35 || dt > 0.75) {
        return 0.0;
    }
    // An RR of 1 s puts T at 0.27 s.
    const double t_wave = 0.27 * std::sqrt(std::clamp(rr_seconds, 0.3, 2.0));
    return 0.14 * gauss(dt, -0.17, 0.022)      // P
           - 0.11 * gauss(dt, -0.028, 0.009)   // Q
           + 1.15 * gauss(dt, 0.0, 0.0095)     // R
           - 0.24 * gauss(dt, 0.028, 0.010)    // S
           + 0.30 * gauss(dt, t_wave, 0.048);  // T
}

double pulse_shape(double tau) {
    if (tau < -0.1 || tau > 1.2) {
        return 0.0;
    }
    return gauss(tau, 0.13, 0.045) + 0.4 * gauss(tau, 0.34, 0.07) + 0.1 * gauss(tau, 0.55, 0.12);
}

}  // namespace synth
