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

struct DatasetResult {
    bool failed = false;               // something was refused or gave up (a message says what)
    std::int32_t converted_files = 0;  // what the count line shows
};

struct Recording {
    std::int64_t start_key;  // ticks: relative to the dataset start, or since 1970 in epoch time
    std::string directory;   // ends with "/"
};

// A dataset that passed the start checks, with its recording directories in start order.
struct DatasetRecordings {
    std::int64_t dataset_start = 0;  // ticks since 1970
    std::vector<Recording> recordings;
};

// Reads the dataset start, checks its range and finds the recordings (start keys as
// `run_flags` ask: epoch time or relative), printing the conversion's messages; none when the
// run must stop.
std::optional<DatasetRecordings> find_recordings(std::string_view dataset_directory, int run_flags);

// `output_root`: "-output DIR", the directory that takes every table instead of the dataset.
DatasetResult convert_dataset(std::string_view dataset_directory, int run_flags,
                              std::optional<std::string_view> output_root = std::nullopt);

}  // namespace tabulon
