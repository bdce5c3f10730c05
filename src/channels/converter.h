// What every channel converter shares: the run flags, the directories it works on and the
// result convention.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace tabulon {

namespace run_flag {
inline constexpr int add_quality = 1;
inline constexpr int group = 2;
inline constexpr int header = 4;
inline constexpr int epoch = 8;
}  // namespace run_flag

// Result of a converter: done or nothing to do.
inline constexpr int converter_done = 0;
// Result of a converter that printed a message and gave up.
inline constexpr int converter_gave_up = 1;

// One converter call: where the raw files are, where the tables go, the flags, the time base.
struct ConverterCall {
    std::string_view source_directory;                 // ends with "/"
    std::optional<std::string_view> output_directory;  // ends with "/"; none: the source directory
    int run_flags;
    double time_offset;  // seconds added to every time written
    std::int32_t& converted_files;

    bool has(int flag) const { return (run_flags & flag) != 0; }
    std::string_view table_directory() const { return output_directory.value_or(source_directory); }
};

}  // namespace tabulon
