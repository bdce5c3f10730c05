// Refuses data that needs a newer decoder than this tool.
#pragma once

#include <string_view>

namespace tabulon {

inline constexpr int tool_version_major = 0;
inline constexpr int tool_version_minor = 4;
inline constexpr int tool_version_patch = 1;

// 0 lets the run go on; 1 after printing why the data is refused.
int check_decoder_version(std::string_view dataset_directory);

}  // namespace tabulon
