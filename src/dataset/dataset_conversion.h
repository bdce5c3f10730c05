// Converting one dataset directory: its start, its recording directories in start order, and
// the run's plan (run_plan.h) executed, pass by pass.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/run_options.h"
#include "dataset/recording_discovery.h"

namespace tabulon {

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
DatasetResult convert_dataset(std::string_view dataset_directory, const RunOptions& options,
                              std::optional<std::string_view> output_root = std::nullopt);

}  // namespace tabulon
