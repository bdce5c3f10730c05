/*
 * Synthesizes the four optical pulse channels and the pulse transit events of one recording. Beats
 * from the heart model become pulses that arrive after their transit time, wait in a queue and are
 * summed into the waveform at each sample. Breathing, walking and noise are then added, with the
 * state of the models at the same moment.
 */
#include "channel_writers.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>

#include "behavior.h"
#include "channel_catalog.h"
#include "event_sink.h"
#include "heart.h"
#include "lungs.h"
#include "random.h"
#include "units.h"
#include "wav_file.h"
#include "waveform_shapes.h"

namespace synth {

void write_ppg(const Context& ctx) {
    const std::filesystem::path& dir = ctx.rec.dir;
    const std::int64_t total = ctx.rec.total_ticks;
    WavFile ppgdo(dir, kPpgDo, total);
    WavFile ppg_disc(dir, kPpgDisc, total);
    WavFile ppg_oot(dir, kPpgOot, total);
    WavFile ppg(dir, kPpg, total);
    EventSink ptt(dir, kPtt, stream_form(ctx), total);
    Heart heart(ctx.subject, ctx.rec.seed);
    Lungs lungs(ctx.subject, ctx.rec.seed);
    Behavior behavior(ctx.rec.seed);
    Rng rng(derive(ctx.rec.seed, kStreamPpgNoise));
    const double drift_phase = rng.uniform(0.0, kTwoPi);

    struct Pulse {
        double arrival;
        double amplitude;
    };
    std::deque<Pulse> pulses;
    Beat upcoming = heart.next();
    for (std::int64_t n = 0; n < ppg.count(); ++n) {
        const double t = ppg.time_of(n);
        for (;;) {
            const double arrival = static_cast<double>(upcoming.tick) * kTickSeconds + upcoming.ptt;
            // Beats are fetched until one arrives more than 0.2 s ahead, so tau below can be
            // negative for a pulse about to arrive.
            if (arrival > t + 0.2) {
                break;
            }
            // A premature beat gives a weaker pulse.
            pulses.push_back({arrival, upcoming.premature ? 0.6 : 1.0});
            // The event sits at the arrival, and its value is the delay in ticks.
            ptt.add(to_ticks(arrival), static_cast<std::uint64_t>(to_ticks(upcoming.ptt)));
            upcoming = heart.next();
        }
        // Pulses older than 1.5 s leave the sum, which keeps the queue short.
        while (!pulses.empty() && pulses.front().arrival < t - 1.5) {
            pulses.pop_front();
        }
        double wave = 0.0;
        bool detected = false;
        for (const Pulse& p : pulses) {
            const double tau = t - p.arrival;
            wave += p.amplitude * pulse_shape(tau);
            // The window is 1/64 s long and half-open, so two samples 1/64 s apart cannot both
            // mark one pulse.
            detected = detected || (tau >= 0.13 && tau < 0.13 + 1.0 / 64.0);
        }
        const Segment& s = behavior.at(t);
        const double breath = lungs.volume(t) / ctx.subject.tidal_volume;
        const double motion = s.walking ? std::sin(kTwoPi * s.cadence / 60.0 * t) : 0.0;
        // Breathing in lowers this signal but raises the next one.
        ppg.put(31500.0 + 2600.0 * wave - 450.0 * breath + 1500.0 * motion + 40.0 * rng.normal());
        ppgdo.put(21000.0 + 300.0 * std::sin(kTwoPi * t / 400.0 + drift_phase) + 350.0 * breath + 600.0 * motion +
                  15.0 * rng.normal());
        ppg_disc.put(detected ? 1.0 : 0.0);
        ppg_oot.put((s.walking ? 1800.0 : 900.0) + 40.0 * rng.normal());
    }
}

}  // namespace synth
