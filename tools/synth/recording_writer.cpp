/*
 * Creates a recording's directory, writes its info.json if asked, and runs the channel writers one
 * after another. They share only the read-only context, and nothing is passed from one to the
 * next.
 */
#include "recording_writer.h"

#include <cstdint>
#include <string>
#include <system_error>

#include "channel_writers.h"
#include "fail.h"
#include "info_file.h"
#include "units.h"

namespace synth {

void make_directory(const std::filesystem::path& dir) {
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // The second test catches a path that exists as something else without an error being set.
    if (error || !std::filesystem::is_directory(dir)) {
        fail("cannot create directory " + dir.string() + ": " +
             (error ? error.message() : std::string("not a directory")));
    }
}

void write_recording(const Recording& rec, const Subject& subject, const Options& options, bool with_info) {
    make_directory(rec.dir);
    if (with_info) {
        const std::int64_t end = rec.start + rec.total_ticks;
        write_info(rec.dir / "info.json",
                   {quoted("decoder_version", options.decoder_version), number("start", rec.start), number("end", end),
                    number("duration_s", rec.total_ticks / kTicksPerSecond), number("index", rec.index),
                    quoted("sync_state", "synced")});
    }
    // Holds references to rec and subject, so it must not outlive them.
    const Context ctx{rec, subject, options.events, options.event_tables};
    write_beat_events(ctx);
    write_respiration(ctx);
    write_motion(ctx);
    write_ppg(ctx);
    write_one_hertz(ctx);
    write_hrv(ctx);
    write_ecg(ctx);
}

}  // namespace synth
