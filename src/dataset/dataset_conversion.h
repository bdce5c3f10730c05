// Converting one dataset directory: its start, its recording directories in start order, and
// the passes that write the merged tables and each recording's own tables.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tabulon {

// Dataset starts outside this range of ticks are refused.
inline constexpr std::int64_t earliest_dataset_start = 300000000000;
// The last second of 32-bit Unix time, 2038-01-19 03:14:07 UTC.
inline constexpr std::int64_t latest_dataset_start = std::int64_t{0x7FFFFFFF} * 256;

inline constexpr std::size_t max_recordings = 256;

// Returns 0 when every pass ran without a converter giving up, nonzero otherwise (having
// printed why). The counter rises by the tables written.
int convert_dataset(std::string_view dataset_directory, int run_flags, std::int32_t& converted_files);

}  // namespace tabulon
