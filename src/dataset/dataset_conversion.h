// Converting one dataset directory: its start, its recording directories in start order, and
// the passes that write the merged tables and each recording's own tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/recording_discovery.h"

namespace tabulon {

// Group mode's check after each recording: every recording must hold as many grouped tables as
// the first one that has any (the total a whole multiple of its count) and the same grouped
// channels, or the merged table would put one channel's values under another's column.
class GroupedConsistency {
public:
    // `grouped`: the recording's grouped channels present; `converted_files`: the run's total so
    // far. False after the message.
    bool accept(std::uint32_t grouped, std::int32_t converted_files);

private:
    std::int32_t reference_count_ = 0;
    std::uint32_t reference_grouped_ = 0;
};
// The time base (in ticks) and flags of each pass of a conversion with `run_flags`. A dataset
// without recordings has one pass over its own directory; each recording has a merged pass (its
// rows gather in the dataset directory's tables, with a header row only from the first
// recording) and then a pass that writes its own tables.
struct PassTimes {
    static std::int64_t dataset(const DatasetRecordings& found, int run_flags);
    static int merged_flags(std::size_t recording_index, int run_flags);
    static std::int64_t merged(const Recording& recording) { return recording.start_key; }
    static std::int64_t own(const Recording& recording, int run_flags);
};

// The raw bytes of a directory's channel files (ending with "/"), for the progress line: the
// event files counted `event_reads` times (the EDF+ export reads them twice), the sample files once.
std::uint64_t raw_bytes_in(const std::string& directory, int event_reads = 1);

struct DatasetResult {
    bool failed = false;               // something was refused or gave up (a message says what)
    std::int32_t converted_files = 0;  // what the count line shows
    bool counted = true;               // false: stopped before the conversion began, no count line
};

// `output_root`: "-output DIR", the directory that takes every table instead of the dataset.
// The run holds the lock of the merged tables' directory while it writes, and a merged table
// stays in a temporary file until the run is done with it (run_claim.h, run_tables.h).
DatasetResult convert_dataset(std::string_view dataset_directory, int run_flags,
                              std::optional<std::string_view> output_root = std::nullopt);

}  // namespace tabulon
