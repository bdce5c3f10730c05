// Writing one recording directory as EDF+ files: the channels of a period of a second or less
// and the events in the main file, in five-second data records; the slower channels (the
// five-minute measures) in a companion file; the events of every heartbeat (the catalog's
// per-beat channels) in a file of annotations alone, beside the main file and with its start.
// Streams in constant memory: at most one data record of each signal is held at a time. The
// parts: edf_file_plan (which signal or event goes where), edf_event_source and edf_annotations
// (the TALs), edf_layout (the first pass), edf_records (the data records); this file checks and
// writes the files.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalog/ticks.h"
#include "csv/selection.h"

namespace tabulon {

// Seconds of each data record of the companion file: one sample of the five-minute measures.
inline constexpr int edf_slow_record_seconds = 300;

// Where a recording's files go.
struct EdfPaths {
    std::string main;   // written when it holds a signal or an event
    std::string slow;   // written when a channel slower than one sample a second has samples
    std::string beats;  // written when a per-beat event channel has events

    // Every file an export of the recording may write, in the order of edf_file_suffixes.
    std::array<const std::string*, 3> every() const { return {&main, &slow, &beats}; }
    std::array<std::string*, 3> every() { return {&main, &slow, &beats}; }
};

// What follows the recording's name in the name of each of its files, in the order of
// EdfPaths::every().
inline constexpr std::array<std::string_view, 3> edf_file_suffixes = {".edf", "_5min.edf", "_beats.edf"};

// The paths of the files of the recording named `name` in `directory`; nothing after the message
// of a path too long.
std::optional<EdfPaths> edf_paths(std::string_view directory, std::string_view name);

// What a selection (-channels, -from, -to) keeps of a recording: the listed channels' signals
// and events, the samples and onsets whose times since the dataset start lie in the window.
struct EdfSelection {
    ChannelSelection channels;
    TimeWindow window;            // seconds since the dataset start, resolved
    double recording_offset = 0;  // seconds from the dataset start to the recording start

    // Whether an event `ticks` after the recording start is kept.
    bool keeps_onset(std::int64_t ticks) const { return keeps_time(ticks_to_seconds(ticks)); }
    // Whether an event `seconds` after the recording start is kept.
    bool keeps_time(double seconds) const {
        if (!window.limited()) return true;
        const double key = seconds + recording_offset;
        return (!window.from || key >= window.from->seconds) && (!window.to || key < window.to->seconds);
    }
};

// "<source_directory>info.json gives a start outside the years 1985 to 2084 that EDF+ can
// date. Aborted\n": the recording's start, or that of one of its files.
void report_start_edf_cannot_date(std::string_view source_directory);

// Writes the channels and events of `source_directory` (ending with "/"), whose recording starts
// `start_ticks` after 1970 (UTC); a file that would hold no signal and no event is not written.
// Returns the number of files written, or -1 after a message
// (a header field that does not fit, an event beyond the last sample, a file that cannot be
// created or written, an input that cannot be read). Every check that refuses the recording
// comes before a file is written; a file that fails is left as it was before. Under a window the
// main file starts at its first kept sample (or onset), on the grid its signals' periods share.
// `equipment`: the recording device, as the header's recording field names it ("X": unknown).
int write_edf_recording(std::string_view source_directory, const EdfPaths& paths, std::int64_t start_ticks,
                        const EdfSelection& selection = {}, std::string_view equipment = "X");

}  // namespace tabulon
