/*
 * Reduces the beats of each five-minute window to seven heart rate variability values. Beats are
 * accumulated into a Window; when one arrives past the window's end, flush() writes one sample to
 * each file and clears the sums. The files share one period and length, so the count of one
 * governs the loop for all.
 */
#include "channel_writers.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "channel_catalog.h"
#include "heart.h"
#include "units.h"
#include "wav_file.h"

namespace synth {

void write_hrv(const Context& ctx) {
    const std::filesystem::path& dir = ctx.rec.dir;
    const std::int64_t total = ctx.rec.total_ticks;
    WavFile hf(dir, kHrvHf, total);
    WavFile lf_normalized(dir, kHrvLfNormalized, total);
    WavFile lf(dir, kHrvLf, total);
    WavFile nn_over_rr(dir, kNnOverRr, total);
    WavFile ann(dir, kAnn, total);
    WavFile sdnn(dir, kSdnn, total);
    WavFile triangular(dir, kHrvTriangular, total);
    if (hf.count() == 0) {
        return;
    }

    struct Window {
        double rr_count = 0.0;
        double nn_count = 0.0;
        double sum = 0.0;  // NN intervals, seconds
        double sum_sq = 0.0;
        double diff_sq = 0.0;  // squared successive NN differences
        double diff_count = 0.0;
        std::array<std::uint32_t, 512> histogram{};  // NN intervals in 1/128 s bins
    };
    Window w;
    auto flush = [&]() {
        const double mean = w.nn_count > 0.0 ? w.sum / w.nn_count : 0.0;
        // Sample variance from running sums. Rounding can push the difference slightly below zero,
        // and the max keeps the square root from giving NaN.
        const double variance =
            w.nn_count > 1.0 ? std::max(0.0, (w.sum_sq - w.nn_count * mean * mean) / (w.nn_count - 1.0)) : 0.0;
        const double sd = std::sqrt(variance);
        const double rmssd_ms = w.diff_count > 0.0 ? 1000.0 * std::sqrt(w.diff_sq / w.diff_count) : 0.0;
        const double hf_ms2 = rmssd_ms * rmssd_ms / 2.0;
        const double sd_ms2 = 1e6 * variance;
        // HF is taken from beat-to-beat differences and LF from the variance left over, with a
        // floor of 20% of the total. With sd 50 ms and rmssd 40 ms, HF is 800, LF is 0.3 * 1700 =
        // 510, and normalized LF is about 38.9.
        const double lf_ms2 = 0.3 * std::max(sd_ms2 - hf_ms2, 0.2 * sd_ms2);
        const std::uint32_t peak = *std::max_element(w.histogram.begin(), w.histogram.end());
        hf.put(hf_ms2);
        lf.put(lf_ms2);
        lf_normalized.put(lf_ms2 + hf_ms2 > 0.0 ? 100.0 * lf_ms2 / (lf_ms2 + hf_ms2) : 0.0);
        nn_over_rr.put(w.rr_count > 0.0 ? w.nn_count / w.rr_count : 0.0);
        ann.put(mean);
        sdnn.put(sd);
        // The NN count over the tallest histogram bin: 300 intervals with 40 in the fullest bin
        // give 7.5.
        triangular.put(peak > 0 ? w.nn_count / static_cast<double>(peak) : 0.0);
        w = Window{};
    };

    Heart heart(ctx.subject, ctx.rec.seed);
    std::int64_t index = 0;
    bool previous_normal = false;
    double previous_nn = 0.0;
    for (;;) {
        const Beat b = heart.next();
        // A beat exactly on a boundary belongs to the next window. The loop also flushes windows
        // that received no beats, as zeros, so samples stay aligned with time. Clearing
        // previous_normal keeps differences from crossing windows.
        while (index < hf.count() && b.tick >= (index + 1) * kFiveMinutes) {
            flush();
            ++index;
            previous_normal = false;
        }
        if (index >= hf.count()) {
            break;
        }
        if (b.tick - b.rr < 0) {
            continue;
        }
        w.rr_count += 1.0;
        const bool normal = !b.premature && !b.compensatory;
        if (normal) {
            const double nn = static_cast<double>(b.rr) * kTickSeconds;
            w.nn_count += 1.0;
            w.sum += nn;
            w.sum_sq += nn * nn;
            // Only two adjacent normal beats form a difference; an ectopic beat breaks the chain.
            if (previous_normal) {
                w.diff_sq += (nn - previous_nn) * (nn - previous_nn);
                w.diff_count += 1.0;
            }
            // Halving ticks gives 1/128 s bins, and intervals of 1022 ticks or more share the last
            // one.
            const auto bin = static_cast<std::size_t>(std::min<std::int64_t>(b.rr / 2, 511));
            ++w.histogram[bin];
            previous_nn = nn;
        }
        previous_normal = normal;
    }
}

}  // namespace synth
