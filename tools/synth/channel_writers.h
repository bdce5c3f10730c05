// The channel writers: each streams one group of a recording's files in one pass, from its
// own copies of the model's generators, so the groups can be written in any order.
#pragma once

#include "recording.h"

namespace synth {

// ECG_I, ECG_II and ECG_III at 256 Hz (lead III = II - I).
void write_ecg(const Context& ctx);

// Respiration bands at 128 Hz, with the inspiration and expiration events.
void write_respiration(const Context& ctx);

// Acceleration at 64 Hz, steps, device and sleep position, sleep phase.
void write_motion(const Context& ctx);

// Photoplethysmogram channels at 64 Hz, with the pulse transit time events.
void write_ppg(const Context& ctx);

// Heartbeat events: QRS, RR_interval, NN_interval, RR_interval_realigned and
// RR_interval_quality.
void write_beat_events(const Context& ctx);

// The one-hertz channels (sampled rows heart_rate to TEMP_ST_CHANNEL_CHAR).
void write_one_hertz(const Context& ctx);

// The five-minute heart rate variability measures (sampled rows HRV_HF to HRV_triangular),
// computed from the beats of each five-minute window.
void write_hrv(const Context& ctx);

}  // namespace synth
