// Refuses data that needs a newer decoder than this tool.
#pragma once

#include <string_view>

#include "tabulon_version.h"

namespace tabulon {

// The tool's own version, from project(VERSION) through the generated header.
inline constexpr int tool_version_major = TABULON_VERSION_MAJOR;
inline constexpr int tool_version_minor = TABULON_VERSION_MINOR;
inline constexpr int tool_version_patch = TABULON_VERSION_PATCH;

// 0 lets the run go on; 1 after printing why the data is refused.
int check_decoder_version(std::string_view dataset_directory);

}  // namespace tabulon
