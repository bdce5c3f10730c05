// The information files (info.json): one key per line, four-space indentation.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace synth {

// Writes a JSON object of the given "key": value lines.
void write_info(const std::filesystem::path& path, const std::vector<std::string>& lines);

// A "key": "value" line.
std::string quoted(std::string_view key, std::string_view value);

// A "key": number line.
std::string number(std::string_view key, std::int64_t value);

}  // namespace synth
