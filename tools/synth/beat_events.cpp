/*
 * Runs the heart model once, in time order, and spreads its beats over five event files until a
 * beat falls at or past the recording's end. An interval is filed under the beat that closes it,
 * and once more under the beat that opens it. Quality values come from their own random stream, so
 * they cannot shift the beat times.
 */
#include "channel_writers.h"

#include <cmath>
#include <cstdint>
#include <filesystem>

#include "channel_catalog.h"
#include "event_sink.h"
#include "heart.h"
#include "random.h"

namespace synth {

void write_beat_events(const Context& ctx) {
    if (!ctx.events) {
        return;
    }
    const std::filesystem::path& dir = ctx.rec.dir;
    const std::int64_t total = ctx.rec.total_ticks;
    const EventSink::Form form = stream_form(ctx);
    EventSink qrs(dir, kQrs, form, total);
    EventSink rr(dir, kRrInterval, form, total);
    EventSink nn(dir, kNnInterval, form, total);
    EventSink realigned(dir, kRrRealigned, form, total);
    EventSink quality(dir, kRrQuality, form, total);
    Heart heart(ctx.subject, ctx.rec.seed);
    Rng rng(derive(ctx.rec.seed, kStreamBeatQuality));

    for (;;) {
        const Beat b = heart.next();
        if (b.tick >= total) {
            break;
        }
        // Beat types: 1 normal, 2 premature (ectopic).
        qrs.add(b.tick, b.premature ? 2 : 1);
        const std::int64_t previous = b.tick - b.rr;
        if (previous < 0) {
            continue;  // the interval began before the recording
        }
        const auto interval = static_cast<std::uint64_t>(b.rr);
        rr.add(b.tick, interval);
        // A beat at tick 1000 with rr 200 puts 200 at tick 1000 in rr and at tick 800 here.
        realigned.add(previous, interval);
        double q = b.walking ? rng.uniform(70.0, 95.0) : rng.uniform(92.0, 100.0);
        // The beat after an ectopic one has a stretched interval, so both are rated low and kept
        // out of NN. The first draw of q is discarded but still advances rng.
        if (b.premature || b.compensatory) {
            q = rng.uniform(30.0, 60.0);
        } else {
            nn.add(b.tick, interval);
        }
        quality.add(b.tick, static_cast<std::uint64_t>(std::lround(q)));
    }
}

}  // namespace synth
