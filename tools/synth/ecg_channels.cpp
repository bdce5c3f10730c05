#include "channel_writers.h"

#include <cmath>
#include <cstdint>
#include <deque>
#include <filesystem>

#include "behavior.h"
#include "channel_catalog.h"
#include "heart.h"
#include "lungs.h"
#include "random.h"
#include "units.h"
#include "wav_file.h"
#include "waveform_shapes.h"

namespace synth {

void write_ecg(const Context& ctx) {
    const std::filesystem::path& dir = ctx.rec.dir;
    WavFile lead_i(dir, kEcgI, ctx.rec.total_ticks);
    WavFile lead_ii(dir, kEcgII, ctx.rec.total_ticks);
    WavFile lead_iii(dir, kEcgIII, ctx.rec.total_ticks);
    Heart heart(ctx.subject, ctx.rec.seed);
    Lungs lungs(ctx.subject, ctx.rec.seed);
    Behavior behavior(ctx.rec.seed);
    Rng rng(derive(ctx.rec.seed, kStreamEcgNoise));
    const double wander_phase = rng.uniform(0.0, kTwoPi);

    std::deque<Beat> window;
    Beat upcoming = heart.next();
    for (std::int64_t n = 0; n < lead_ii.count(); ++n) {
        const double t = lead_ii.time_of(n);
        // A beat's waveform begins before its R peak, so beats are fetched 100 ticks ahead. A beat
        // at tick 1000 contributes to samples 900 through 1200. Comparing n with ticks works
        // because the ECG period is one tick.
        while (upcoming.tick <= n + 100) {
            window.push_back(upcoming);
            upcoming = heart.next();
        }
        while (!window.empty() && window.front().tick < n - 200) {
            window.pop_front();
        }
        double heart_mv = 0.0;
        for (const Beat& b : window) {
            const double dt = static_cast<double>(n - b.tick) * kTickSeconds;
            const double shape = pqrst(dt, static_cast<double>(b.rr) * kTickSeconds);
            heart_mv += b.premature ? 1.3 * shape : shape;
        }
        heart_mv *= ctx.subject.ecg_gain;
        // Relative to the resting tidal volume, so deeper breaths while walking can take this
        // above 1.
        const double breath = lungs.volume(t) / ctx.subject.tidal_volume;
        const double wander = 0.08 * std::sin(kTwoPi * 0.03 * t + wander_phase);
        const double muscle = behavior.at(t).walking ? 0.035 : 0.008;
        const double ii = heart_mv + wander + 0.05 * breath;
        const double i = 0.6 * heart_mv + 0.5 * wander - 0.03 * breath;
        lead_i.put(i + muscle * rng.normal());
        lead_ii.put(ii + muscle * rng.normal());
        lead_iii.put(ii - i + muscle * rng.normal());
    }
}

}  // namespace synth
