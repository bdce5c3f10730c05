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
#include <string>
#include <string_view>

#include "csv/selection.h"
#include "platform/refusal.h"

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

// The paths of the files of the recording named `name` in `directory`, or the refusal of a path
// too long ("path too long: %s. Aborted\n").
Refused<EdfPaths> edf_paths(std::string_view directory, std::string_view name);

// One source of an export, on its own clock: a recording directory, or a dataset directory
// without recordings; and what the run keeps of it (-channels, -from, -to).
struct EdfSource {
    std::string directory;        // ends with "/"
    std::int64_t start = 0;       // ticks since 1970 (UTC)
    std::int64_t offset = 0;      // ticks from the dataset start to `start`: where its times meet the window's
    TimeWindow window{};          // seconds since the dataset start, resolved
    ChannelSelection channels{};  // the listed channels' signals and events
};

// "<source_directory>info.json gives a start outside the years 1985 to 2084 that EDF+ can
// date. Aborted\n": the recording's start, or that of one of its files.
Refusal start_edf_cannot_date(std::string_view source_directory);

// Writes the channels and events of `source` that its selection keeps; a file that would hold no
// signal and no event is not written. Returns the number of files written, or the refusal that
// stands in their place, printed by nobody here: a start that a header cannot date, a header
// field that does not fit, an event beyond the last sample, a file that cannot be created or
// written, an input that cannot be read (every input that failed, one message each). Every check
// that refuses the recording comes before a file is written; a file that fails is left as it was
// before. A window keeps the samples and events whose times since the dataset start it keeps
// (RowWindow, the tables' rule, on the times the file holds); under it the main file starts at
// its first kept sample (or onset), on the grid its signals' periods share.
// `equipment`: the recording device, as the header's recording field names it ("X": unknown).
Refused<int> write_edf_recording(const EdfSource& source, const EdfPaths& paths, std::string_view equipment = "X");

}  // namespace tabulon
