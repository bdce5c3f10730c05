/*
 * Synthesizes one recording's three acceleration signals and, in the same pass over the samples,
 * its step, posture and sleep events. Each sample time is looked up in the behavior model: the
 * segment's posture gives a gravity vector, to which step swing, breathing and noise are added.
 * The models are built here from the recording seed, as in the other channel writers, so the
 * channels agree without passing data around. Samples must be taken in time order, because step,
 * posture and sleep state carry over from one to the next.
 */
#include "channel_writers.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <numbers>

#include "behavior.h"
#include "channel_catalog.h"
#include "event_sink.h"
#include "lungs.h"
#include "random.h"
#include "steps.h"
#include "units.h"
#include "wav_file.h"

namespace synth {

namespace {

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Gravity as the device measures it (G) in a segment's posture: X runs along the body
// (up when standing), Y across it, Z out of the chest.
Vec3 gravity(const Segment& s) {
    Vec3 g;
    switch (s.posture) {
        case kSupine:
            g = {0.15, 0.0, 0.98};
            break;
        case kProne:
            g = {0.15, 0.0, -0.98};
            break;
        case kLeftSide:
            g = {0.1, 0.98, 0.1};
            break;
        case kRightSide:
            g = {0.1, -0.98, 0.1};
            break;
        // Postures without a case of their own get the upright vector, with gravity mostly along
        // X.
        default:
            g = {0.99, 0.03, 0.1};
            break;
    }
    g.y += s.tilt_y;
    g.z += s.tilt_z;
    // Neither the table values nor the tilts keep unit length, so the vector is scaled back to 1
    // G. Supine without tilt has length 0.991 and becomes X 0.151, Z 0.988.
    const double norm = std::sqrt(g.x * g.x + g.y * g.y + g.z * g.z);
    return {g.x / norm, g.y / norm, g.z / norm};
}

}  // namespace

void write_motion(const Context& ctx) {
    const std::filesystem::path& dir = ctx.rec.dir;
    const std::int64_t total = ctx.rec.total_ticks;
    WavFile accel_x(dir, kAccelX, total);
    WavFile accel_y(dir, kAccelY, total);
    WavFile accel_z(dir, kAccelZ, total);
    EventSink steps_out(dir, kStep, stream_form(ctx), total);
    EventSink device_position(dir, kDevicePosition, position_form(ctx), total);
    EventSink sleep_position(dir, kSleepPosition, position_form(ctx), total);
    EventSink sleep_phase(dir, kSleepPhase, stream_form(ctx), total);
    Behavior behavior(ctx.rec.seed);
    Lungs lungs(ctx.subject, ctx.rec.seed);
    Steps steps(ctx.rec.seed);
    Rng rng(derive(ctx.rec.seed, kStreamMotionNoise));
    // Sleep draws have their own generator, so changing them leaves the noise on the samples as it
    // was.
    Rng sleep_rng(derive(ctx.rec.seed, kStreamSleep));

    // Sleep phase codes: 0 awake, 1 REM, 2 light, 3 deep; judged every 30 s epoch.
    constexpr std::int64_t kEpoch = 30 * kTicksPerSecond;
    // No phase code is -1, so the epoch at tick 0 writes the first event.
    int phase = -1;
    int sleep_state = 2;
    // NaN stands for "not lying".
    double lying_since = std::numeric_limits<double>::quiet_NaN();
    double seen_start = std::numeric_limits<double>::quiet_NaN();
    int device_posture = -1;
    int sleeping_posture = -1;

    for (std::int64_t n = 0; n < accel_x.count(); ++n) {
        const std::int64_t tick = n * kSampled[kAccelX].period_ticks;
        const double t = accel_x.time_of(n);
        const Segment& s = behavior.at(t);

        // NaN equals nothing, so the first sample also counts as a new segment.
        if (!(s.start == seen_start)) {
            // A new segment: posture events when the posture changed.
            const bool first = std::isnan(seen_start);
            seen_start = s.start;
            const std::int64_t at = first ? 0 : tick;
            if (is_lying(s.posture)) {
                // Turning over from one lying posture to another keeps the old start time, so it
                // does not restart the wait for sleep.
                if (first || !is_lying(behavior.previous().posture)) {
                    lying_since = s.start;
                }
            } else {
                lying_since = std::numeric_limits<double>::quiet_NaN();
            }
            if (s.posture != device_posture) {
                device_posture = s.posture;
                device_position.add(at, static_cast<std::uint64_t>(s.posture));
            }
            // Upright postures are left out here, except that the first segment is recorded
            // whatever it is. Getting up and lying down again in the same posture adds no event,
            // since sleeping_posture is kept meanwhile.
            if ((first || is_lying(s.posture)) && s.posture != sleeping_posture) {
                sleeping_posture = s.posture;
                sleep_position.add(at, static_cast<std::uint64_t>(s.posture));
            }
        }

        if (tick % kEpoch == 0) {
            int now = 0;
            // Sleep needs more than 180 s of lying: for someone lying since 100 s, the epoch at
            // 270 s is still awake and the one at 300 s is asleep. Each sleeping epoch then has a
            // 12% chance to change phase. Light goes to deep (60%) or REM (40%), and both of these
            // go back to light.
            if (!std::isnan(lying_since) && t - lying_since > 180.0) {
                if (sleep_rng.chance(0.12)) {
                    sleep_state = sleep_state == 2 ? (sleep_rng.chance(0.6) ? 3 : 1) : 2;
                }
                now = sleep_state;
            } else {
                sleep_state = 2;
            }
            if (now != phase) {
                phase = now;
                sleep_phase.add(tick, static_cast<std::uint64_t>(phase));
            }
        }

        // Takes the steps due by now, each event carrying the step's own time and not the
        // sample's. Afterwards next() lies beyond t, which the phase p below relies on.
        while (steps.next() <= t) {
            steps_out.add(to_ticks(steps.next()), 1);
            steps.advance();
        }

        // Gravity, eased from the previous posture over the first two seconds of a segment.
        Vec3 g = gravity(s);
        const double since = t - s.start;
        // The blend needs an earlier segment to come from; without one the posture's own gravity
        // applies at once. At 0.5 s the weight is 0.25.
        if (since < 2.0 && s.start > behavior.previous().start) {
            const Vec3 before = gravity(behavior.previous());
            const double w = std::clamp(since / 2.0, 0.0, 1.0);
            g = {before.x + (g.x - before.x) * w, before.y + (g.y - before.y) * w, before.z + (g.z - before.z) * w};
        }
        Vec3 a = g;
        // The 1.5 s limit keeps the swing out of pauses between walks and out of the time before
        // the first step, when last() is hugely negative. p runs from 0 at one step towards 1 at
        // the next. With steps 0.5 s apart, 0.125 s after a step p is 0.25: X gains nothing and Y
        // moves 0.07 G to the side of that foot.
        if (s.walking && steps.next() - steps.last() < 1.5) {
            const double p = (t - steps.last()) / (steps.next() - steps.last());
            a.x += 0.28 * std::cos(kTwoPi * p);
            a.y += 0.10 * std::sin(std::numbers::pi * p) * (steps.left_foot() ? 1.0 : -1.0);
            a.z += 0.08 * std::cos(kTwoPi * p + 0.6);
        }
        a.z += 0.004 * lungs.volume(t) / ctx.subject.tidal_volume;
        const double noise = s.walking ? 0.02 : 0.006;
        accel_x.put(a.x + noise * rng.normal());
        accel_y.put(a.y + noise * rng.normal());
        accel_z.put(a.z + noise * rng.normal());
    }
}

}  // namespace synth
