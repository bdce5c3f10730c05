// Paths are built by plain concatenation and must fit the tool's 512-byte path buffers.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "platform/refusal.h"

namespace tabulon {

inline constexpr std::size_t max_path_length = 511;

// Concatenates the pieces. A path longer than max_path_length is never truncated: it is reported
// with "path too long: %s. Aborted\n" and nullopt is returned.
std::optional<std::string> compose_path(std::initializer_list<std::string_view> pieces);
// The same, handing the refusal back instead of printing it.
Refused<std::string> composed_path(std::initializer_list<std::string_view> pieces);

// The same for a file that is only read, and whose absence is no error: a path too long is
// refused (with the message, and `refused` set) only when there is such a file; otherwise
// nullopt is returned silently, as for any missing input.
std::optional<std::string> compose_input_path(std::initializer_list<std::string_view> pieces, bool& refused);

}  // namespace tabulon

namespace tabulon {

// compose_input_path handing the refusal back instead of printing it: the path, none when it is
// too long and no such file is there, or the refusal when there is one.
Refused<std::optional<std::string>> composed_input_path(std::initializer_list<std::string_view> pieces);

}  // namespace tabulon
