// Converting one dataset directory: its start, its recording directories in start order, and
// the passes that write the merged tables and each recording's own tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tabulon {

// Dataset starts outside this range of ticks are refused.
inline constexpr std::int64_t earliest_dataset_start = 300000000000;
// The last second of 32-bit Unix time, 2038-01-19 03:14:07 UTC.
inline constexpr std::int64_t latest_dataset_start = std::int64_t{0x7FFFFFFF} * 256;

inline constexpr std::size_t max_recordings = 256;

// A recording directory as the conversion sees it.
struct DatasetRecording {
    std::int64_t start;      // ticks since 1970, as its information file gives it
    std::int64_t start_key;  // what orders it: relative to the dataset start, or `start` in epoch time
    std::string directory;   // ends with "/"
};

// The dataset start and the recordings in conversion order (by start key, equal keys in
// listing order). Nullopt after a message when the conversion would stop there.
struct DatasetLayout {
    std::int64_t start = 0;
    std::vector<DatasetRecording> recordings;
};
std::optional<DatasetLayout> read_dataset_layout(std::string_view dataset_directory, int run_flags);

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

struct DatasetResult {
    bool failed = false;               // something was refused or gave up (a message says what)
    std::int32_t converted_files = 0;  // what the count line shows
};

// `output_root`: "-output DIR", the directory that takes every table instead of the dataset.
DatasetResult convert_dataset(std::string_view dataset_directory, int run_flags,
                              std::optional<std::string_view> output_root = std::nullopt);

}  // namespace tabulon
