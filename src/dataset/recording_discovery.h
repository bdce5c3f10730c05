// Opening a dataset: every check a run makes before it touches a table, in one place, so that the
// conversion, -info, -edf, -report and the Python module refuse exactly the same datasets with the
// same messages. The directory must list, its information file must pass the version gate and
// give a start in range, the run's window is resolved against that start, and the recording
// directories are found and put in the order the merged tables take them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/run_options.h"
#include "platform/refusal.h"

namespace tabulon {

// Dataset starts outside this range of ticks are refused.
inline constexpr std::int64_t earliest_dataset_start = 300000000000;
// The last second of 32-bit Unix time, 2038-01-19 03:14:07 UTC.
inline constexpr std::int64_t latest_dataset_start = std::int64_t{0x7FFFFFFF} * 256;

inline constexpr std::size_t max_recordings = 256;

// A recording directory, with its start on both clocks.
struct Recording {
    std::string name;         // the directory's own name ("record_1"): its tables' directory under -output
    std::string directory;    // ends with "/"
    std::int64_t start = 0;   // ticks since 1970, as its information file gives it
    std::int64_t offset = 0;  // ticks after the dataset start (wrapping, for starts no clock can hold)

    // Its start on the clock of a run in epoch time or not.
    std::int64_t start_on(bool epoch) const { return epoch ? start : offset; }
};

// True when a directory of this name (UTF-8) is taken for a recording: it holds "record_".
constexpr bool is_recording_name(std::string_view name) { return name.find("record_") != std::string_view::npos; }

// An opened dataset: the checks passed, and what they found.
struct OpenedDataset {
    std::string directory;              // as given
    std::string slash;                  // the directory with "/"
    std::string name;                   // the directory's own name, "." and ".." resolved ("dataset" when none)
    std::int64_t dataset_start = 0;     // ticks since 1970
    RunOptions options;                 // the run's, its window resolved against the start
    std::vector<Recording> recordings;  // in the merged tables' order: by start, equal starts as listed
    std::vector<std::string> skipped;   // the "record_" directories passed over for lack of an information file
};

// The refusal of a directory that cannot be listed: "%s is not a valid directory. Aborted\n".
std::optional<Refusal> listing_refusal(std::string_view directory);

// Opens `directory` for a run with `options`: the listing, the version gate, the start and its
// range, the window, the recordings (ordered on the clock `options.epoch` gives). `started`, when
// given, is called once the start and the window have passed, before the recordings are looked
// for, with the dataset as far as it is known. The refusals of the start and of the recordings
// are counted (the count line follows).
Refused<OpenedDataset> open_dataset(std::string_view directory, const RunOptions& options,
                                    const std::function<void(const OpenedDataset& so_far)>& started = {});

}  // namespace tabulon
