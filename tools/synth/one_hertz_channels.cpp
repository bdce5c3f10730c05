/*
 * Produces the channels with one value per second: heart and breathing rates, volumes, activity,
 * temperature, blood pressure, oxygen saturation, battery and quality figures. Each pass advances
 * the heart, lung and behavior models to the end of that second, derives the values and puts one
 * sample into every file. Skin temperature and saturation are running states that drift towards
 * targets, and one noise generator serves all channels, so adding or reordering draws changes the
 * values that follow.
 */
#include "channel_writers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "behavior.h"
#include "channel_catalog.h"
#include "heart.h"
#include "lungs.h"
#include "random.h"
#include "units.h"
#include "wav_file.h"

namespace synth {

void write_one_hertz(const Context& ctx) {
    const std::filesystem::path& dir = ctx.rec.dir;
    const std::int64_t total = ctx.rec.total_ticks;
    WavFile heart_rate(dir, kHeartRate, total);
    WavFile heart_rate_quality(dir, kHeartRateQuality, total);
    WavFile breathing_rate(dir, kBreathingRate, total);
    WavFile breathing_rate_quality(dir, kBreathingRateQuality, total);
    WavFile minute_ventilation(dir, kMinuteVentilation, total);
    WavFile tidal_volume(dir, kTidalVolume, total);
    WavFile minute_ventilation_cl(dir, kMinuteVentilationCl, total);
    WavFile tidal_volume_ml(dir, kTidalVolumeMl, total);
    WavFile activity(dir, kActivity, total);
    WavFile cadence(dir, kCadence, total);
    WavFile temperature(dir, kTemperature, total);
    WavFile systolic(dir, kSystolic, total);
    WavFile spo2(dir, kSpo2, total);
    WavFile spo2_quality(dir, kSpo2Quality, total);
    WavFile battery(dir, kBatteryStatus, total);
    WavFile temperature_status(dir, kTemperatureStatus, total);

    Heart heart(ctx.subject, ctx.rec.seed);
    Lungs lungs(ctx.subject, ctx.rec.seed);
    Behavior behavior(ctx.rec.seed);
    Rng rng(derive(ctx.rec.seed, kStreamOneHertz));

    // Ring of the latest beat intervals in seconds; rr_count keeps growing and its remainder picks
    // the slot to overwrite.
    std::array<double, 5> recent_rr{};
    std::size_t rr_count = 0;
    int irregular = 0;  // seconds left during which an ectopic beat lowers the quality
    Beat beat = heart.next();
    double skin = ctx.subject.temperature;
    double saturation = ctx.subject.spo2;

    for (std::int64_t i = 0; i < heart_rate.count(); ++i) {
        // Sample i describes the second that ends at i + 1 s.
        const double t = static_cast<double>(i + 1);
        const std::int64_t now = (i + 1) * kTicksPerSecond;
        // beat is the first one not yet counted, so a beat after this second waits here for a
        // later pass.
        while (beat.tick <= now) {
            recent_rr[rr_count % recent_rr.size()] = static_cast<double>(beat.rr) * kTickSeconds;
            ++rr_count;
            if (beat.premature) {
                irregular = 4;
            }
            beat = heart.next();
        }
        const std::size_t used = std::min(rr_count, recent_rr.size());
        double mean_rr = 0.0;
        for (std::size_t k = 0; k < used; ++k) {
            mean_rr += recent_rr[k];
        }
        // Before five beats have come, only those present are averaged, and none gives 0. Five
        // intervals adding up to 4.0 s give 300 / 4 = 75 bpm.
        const double bpm = used == 0 ? 0.0 : 60.0 * static_cast<double>(used) / mean_rr;

        const Segment& s = behavior.at(t);
        // Called to move the lungs to t, so that previous() below is the breath before the one at
        // t. The floor of 0.5 s caps the rate at 120.
        lungs.at(t);
        const double period = std::max(lungs.previous().end - lungs.previous().start, 0.5);
        const double rpm = 60.0 / period;
        const double tidal = lungs.previous().volume;
        const double ventilation = rpm * tidal;

        heart_rate.put(std::round(bpm));
        double hr_quality = s.walking ? rng.uniform(70.0, 92.0) : rng.uniform(94.0, 100.0);
        if (irregular > 0) {
            // Replaces the value drawn above. The count starts at 4 and drops here, so the second
            // of the premature beat and the three after it are affected.
            hr_quality = rng.uniform(45.0, 70.0);
            --irregular;
        }
        heart_rate_quality.put(hr_quality);
        breathing_rate.put(std::round(rpm));
        breathing_rate_quality.put(s.walking ? rng.uniform(55.0, 85.0) : rng.uniform(88.0, 100.0));
        minute_ventilation.put(ventilation);
        tidal_volume.put(tidal);
        minute_ventilation_cl.put(ventilation);
        tidal_volume_ml.put(tidal);

        double g = 0.0;
        if (s.walking) {
            // A cadence of 110 gives 0.12 + 0.05 = 0.17 before noise. The noise can be negative
            // here, hence the floor at 0 when the value is written.
            g = 0.12 + 0.0025 * (s.cadence - 90.0) + 0.015 * rng.normal();
        } else if (is_lying(s.posture)) {
            g = 0.004 + std::abs(0.003 * rng.normal());
        } else {
            g = 0.012 + std::abs(0.006 * rng.normal());
        }
        if (t - s.start < 3.0) {
            g += 0.08;  // changing posture
        }
        activity.put(std::max(g, 0.0));
        cadence.put(s.walking ? std::round(s.cadence + 2.0 * rng.normal()) : 0.0);

        // Counting from the dataset start lets the temperature wave and the battery drain carry on
        // across recordings.
        const double absolute = ctx.rec.elapsed_before + t;
        const double skin_target =
            ctx.subject.temperature + (s.walking ? 0.3 : 0.0) + 0.1 * std::sin(kTwoPi * absolute / 7200.0);
        // Closes 1/300 of the gap each second, so about 63% of a change is reached after five
        // minutes.
        skin += (skin_target - skin) / 300.0;
        temperature.put(skin + 0.015 * rng.normal());

        systolic.put(std::round(ctx.subject.systolic + 0.6 * (bpm - ctx.subject.heart_rate) + 1.5 * rng.normal()));
        // The noise feeds back into the state, giving a slow wander. Rounding and clamping touch
        // only the written value.
        saturation += (ctx.subject.spo2 - (s.walking ? 0.8 : 0.0) - saturation) * 0.05 + 0.12 * rng.normal();
        spo2.put(std::clamp(std::round(saturation), 85.0, 100.0));
        spo2_quality.put(s.walking ? rng.uniform(50.0, 85.0) : rng.uniform(85.0, 100.0));

        // Loses 3.2 an hour: 66 after ten hours, and never below 3.
        battery.put(std::clamp(std::floor(98.0 - 3.2 * absolute / 3600.0), 3.0, 100.0));
        // Tests the smoothed value, so the noise added to the temperature channel cannot make the
        // status flicker.
        temperature_status.put(skin > 37.8 ? 1.0 : 0.0);
    }
}

}  // namespace synth
