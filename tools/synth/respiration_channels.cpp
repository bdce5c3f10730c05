/*
 * Synthesizes the chest and belly breathing signals with the inspiration and expiration events.
 * For each sample the lung model gives the volume and current breath, and the behavior model gives
 * posture and walking motion.
 */
#include "channel_writers.h"

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>

#include "behavior.h"
#include "channel_catalog.h"
#include "event_sink.h"
#include "lungs.h"
#include "random.h"
#include "units.h"
#include "wav_file.h"

namespace synth {

void write_respiration(const Context& ctx) {
    const std::filesystem::path& dir = ctx.rec.dir;
    WavFile thoracic(dir, kRespThoracic, ctx.rec.total_ticks);
    WavFile abdominal(dir, kRespAbdominal, ctx.rec.total_ticks);
    EventSink inspiration(dir, kInspiration, stream_form(ctx), ctx.rec.total_ticks);
    EventSink expiration(dir, kExpiration, stream_form(ctx), ctx.rec.total_ticks);
    Lungs lungs(ctx.subject, ctx.rec.seed);
    Behavior behavior(ctx.rec.seed);
    Rng rng(derive(ctx.rec.seed, kStreamRespirationNoise));

    double seen_start = std::numeric_limits<double>::quiet_NaN();
    for (std::int64_t n = 0; n < thoracic.count(); ++n) {
        const double t = thoracic.time_of(n);
        const double volume = lungs.volume(t);
        const Breath& b = lungs.at(t);
        // Both events are written when a breath is first seen, so the expiration's time can lie
        // ahead of the current sample.
        if (!(b.start == seen_start)) {
            seen_start = b.start;
            inspiration.add(to_ticks(b.start), 1);
            expiration.add(to_ticks(b.exhale), 1);
        }
        const Segment& s = behavior.at(t);
        const bool lying = is_lying(s.posture);
        const double motion = s.walking ? 260.0 * std::sin(kTwoPi * s.cadence / 60.0 * t) : 0.0;
        // Lying shifts breathing from chest to belly: a volume of 500 adds 2000 here and 2750
        // below, and the other way round when upright.
        thoracic.put(31000.0 + (lying ? 4.0 : 5.5) * volume + motion + 12.0 * rng.normal());
        abdominal.put(29500.0 + (lying ? 5.5 : 4.0) * volume + 0.6 * motion + 12.0 * rng.normal());
    }
}

}  // namespace synth
