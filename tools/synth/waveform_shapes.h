// Shapes of the electrocardiogram and the pulse wave.
#pragma once

namespace synth {

// Gaussian bump of the given width around centre, 1 at its peak.
double gauss(double x, double centre, double width);

// One PQRST complex of lead II around an R peak at dt = 0 (mV).
double pqrst(double dt, double rr_seconds);

// Pulse wave of one heartbeat at the finger, tau seconds after its arrival.
double pulse_shape(double tau);

}  // namespace synth
