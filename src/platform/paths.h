// Paths are built by plain concatenation and must fit the tool's 512-byte path buffers.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace tabulon {

inline constexpr std::size_t max_path_length = 511;

// Concatenates the pieces. A path longer than max_path_length is never truncated: it is reported
// with "path too long: %s. Aborted\n" and nullopt is returned.
std::optional<std::string> compose_path(std::initializer_list<std::string_view> pieces);

}  // namespace tabulon
