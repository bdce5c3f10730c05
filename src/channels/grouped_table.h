// The grouped one-hertz table "outputData.csv": the fourteen one-hertz channels side by side.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "channels/converter.h"

namespace tabulon {

// Sampled catalog rows of the grouped channels, in column order.
inline constexpr std::array<int, 14> group_rows = {11, 12, 13, 14, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26};

inline constexpr std::string_view grouped_table_name = "outputData.csv";

enum class GroupedResult {
    written,    // the table was written; the counter rose by the number of channels found
    no_input,   // none of the grouped raw files is there: nothing was touched
    gave_up,    // a message was printed (table cannot be created or written, read error, path too long)
};

GroupedResult build_grouped_table(const ConverterCall& call);

// The grouped channels whose raw files are in `directory` (ending with "/"): bit i stands for
// column i.
std::uint32_t grouped_channels_present(std::string_view directory);

}  // namespace tabulon
