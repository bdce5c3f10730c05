// The names of the files a dataset holds and a run writes: raw sample files ".wav", event
// streams ".hxd", event tables and every table written ".csv".
#pragma once

#include <string>
#include <string_view>

namespace tabulon {

inline constexpr std::string_view sample_file_extension = ".wav";
inline constexpr std::string_view event_stream_extension = ".hxd";
inline constexpr std::string_view table_extension = ".csv";

// "<base>.csv".
inline std::string table_name(std::string_view base) { return std::string(base) + std::string(table_extension); }

}  // namespace tabulon
