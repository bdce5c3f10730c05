// The checks every run makes before it touches a table: the dataset start, its range, and the
// recording directories in the order the merged tables take them. The conversion and -info
// share them, so both refuse a dataset with the same message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/run_options.h"

namespace tabulon {

// Dataset starts outside this range of ticks are refused.
inline constexpr std::int64_t earliest_dataset_start = 300000000000;
// The last second of 32-bit Unix time, 2038-01-19 03:14:07 UTC.
inline constexpr std::int64_t latest_dataset_start = std::int64_t{0x7FFFFFFF} * 256;

inline constexpr std::size_t max_recordings = 256;

struct Recording {
    std::int64_t start_key;  // ticks: relative to the dataset start, or since 1970 in epoch time
    std::string directory;   // ends with "/"
    std::int64_t start = 0;  // ticks since 1970, as its information file gives it
};

// True when a directory of this name (UTF-8) is taken for a recording: it holds "record_".
constexpr bool is_recording_name(std::string_view name) { return name.find("record_") != std::string_view::npos; }

// Reads the start of the dataset's information file; false after the message that refuses it
// (missing, undecodable, or out of range).
bool read_dataset_start(std::string_view dataset_directory, std::int64_t& start);

// Finds the recording directories in listing order and keeps them ordered by start key, equal
// keys in the order found. False after a message when discovery must stop the conversion.
// `skipped`, when given, receives the "record_" directories passed over for lack of an
// information file.
bool discover_recordings(std::string_view dataset_directory, std::int64_t dataset_start, const RunOptions& options,
                         std::vector<Recording>& recordings, std::vector<std::string>* skipped = nullptr);

// A dataset that passed the start checks, with its recording directories in start order.
struct DatasetRecordings {
    std::int64_t dataset_start = 0;  // ticks since 1970
    std::vector<Recording> recordings;
};

// The two above in one: the start, its range and the recordings (start keys as `options`
// ask: epoch time or relative); none, after the message, when the run must stop.
std::optional<DatasetRecordings> find_recordings(std::string_view dataset_directory, const RunOptions& options);

}  // namespace tabulon
