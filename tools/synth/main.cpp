// tabulon_synth: writes a synthetic dataset directory laid out the way the recorder's
// download leaves it, so that Tabulon has realistic input for the quick start, the
// end-to-end tests and the benchmarks.
//
//   DIR/info.json                      dataset information (decoder version, start)
//   DIR/record_N/info.json             recording information (its own start)
//   DIR/record_N/<channel>.wav         one file per sampled channel: 44-byte WAVE header,
//                                      then little-endian 16-bit samples
//   DIR/record_N/<channel>.hxd         one file per event channel: 16-byte records
//                                      (u64 time in ticks, u64 raw value), little-endian
//   DIR/record_N/<channel>.csv         with --event-tables: some event channels as text
//
// The signals come from one small model of a person per recording (activity and posture
// segments, breaths, heartbeats), so that the channels agree with one another: the QRS
// events sit on the R peaks of the ECG, RR intervals are the distances between them, the
// heart rate channel follows the beats, the breathing events follow the respiration
// waveform, steps follow the walking segments, and so on.
//
// Every generator is a pure function of the seed and is consumed in time order, so each
// output group builds its own copies of the generators it needs and streams its files in
// one pass with constant memory (see channel_writers.h).

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "info_file.h"
#include "options.h"
#include "output_file.h"
#include "random.h"
#include "recording.h"
#include "recording_writer.h"
#include "subject.h"
#include "units.h"

namespace {

std::string human_bytes(std::uint64_t bytes) {
    char text[32];
    const auto b = static_cast<double>(bytes);
    if (bytes >= (std::uint64_t{1} << 20U)) {
        std::snprintf(text, sizeof text, "%.1f MiB", b / 1048576.0);
    } else if (bytes >= 1024U) {
        std::snprintf(text, sizeof text, "%.1f KiB", b / 1024.0);
    } else {
        std::snprintf(text, sizeof text, "%llu bytes", static_cast<unsigned long long>(bytes));
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace synth;
    const Options options = parse_options(argc, argv);
    make_directory(options.out);

    const Subject subject = make_subject(options.seed);
    const std::int64_t total_ticks = static_cast<std::int64_t>(std::floor(options.duration * 256.0));
    const std::int64_t gap_ticks = static_cast<std::int64_t>(std::floor(options.gap * 256.0));
    const int count = options.recordings;
    const std::int64_t end = options.start + static_cast<std::int64_t>(std::max(count, 1)) * total_ticks +
                             static_cast<std::int64_t>(std::max(count - 1, 0)) * gap_ticks;

    write_info(options.out / "info.json",
               {quoted("decoder_version", options.decoder_version), number("start", options.start), number("end", end),
                quoted("device_type", "corvexa"),
                quoted("device_serial", "CX" + std::to_string(100000 + options.seed % 900000)),
                number("record_count", count), quoted("timezone", "UTC"), quoted("generator", "tabulon_synth")});

    if (count == 0) {
        // No recording directories: the channel files sit in the dataset directory itself.
        const Recording rec{options.out,   1,           derive(derive(options.seed, kStreamRecording), 1),
                            options.start, total_ticks, 0.0};
        write_recording(rec, subject, options, false);
    }
    for (int k = 1; k <= count; ++k) {
        const std::int64_t offset = static_cast<std::int64_t>(k - 1) * (total_ticks + gap_ticks);
        const Recording rec{options.out / ("record_" + std::to_string(k)),
                            k,
                            derive(derive(options.seed, kStreamRecording), static_cast<std::uint64_t>(k)),
                            options.start + offset,
                            total_ticks,
                            static_cast<double>(offset) * kTickSeconds};
        write_recording(rec, subject, options, true);
    }

    const Totals& totals = written_totals();
    std::printf("tabulon_synth: wrote %d recording%s of %g s (seed %llu) into %s: %llu files, %s\n", count,
                count == 1 ? "" : "s", static_cast<double>(total_ticks) * kTickSeconds,
                static_cast<unsigned long long>(options.seed), options.out.string().c_str(),
                static_cast<unsigned long long>(totals.files), human_bytes(totals.bytes).c_str());
    return 0;
}
