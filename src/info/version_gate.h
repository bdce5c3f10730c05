// Refuses data that needs a newer decoder than this tool.
#pragma once

#include <optional>
#include <string_view>

#include "platform/refusal.h"

#include "tabulon_version.h"

namespace tabulon {

// The tool's own version, from project(VERSION) through the generated header.
inline constexpr int tool_version_major = TABULON_VERSION_MAJOR;
inline constexpr int tool_version_minor = TABULON_VERSION_MINOR;
inline constexpr int tool_version_patch = TABULON_VERSION_PATCH;

// None lets the run go on; otherwise why the data is refused.
std::optional<Refusal> decoder_version_refusal(std::string_view dataset_directory);

}  // namespace tabulon
