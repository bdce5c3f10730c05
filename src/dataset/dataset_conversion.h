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

struct DatasetResult {
    bool failed = false;               // something was refused or gave up (a message says what)
    std::int32_t converted_files = 0;  // what the count line shows
};

// `output_root`: "-output DIR", the directory that takes every table instead of the dataset.
DatasetResult convert_dataset(std::string_view dataset_directory, int run_flags,
                              std::optional<std::string_view> output_root = std::nullopt);

}  // namespace tabulon
