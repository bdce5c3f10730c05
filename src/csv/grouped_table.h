// The grouped one-hertz table "outputData.csv": the catalog's grouped channels (`grouped_channels()`)
// side by side.
#pragma once

#include <cstdint>
#include <string_view>

#include "catalog/sampled_catalog.h"
#include "csv/converter.h"
#include "csv/output_table.h"

namespace tabulon {

inline constexpr std::string_view grouped_table_name = "outputData.csv";

// Builds a grouped write's table: its columns' raw files side by side. Done, counting one per
// column, when the table was written; gave up after a message (a column's file gone or
// unreadable, table cannot be created or written, read error, path too long).
ConverterResult build_grouped_table(const PlannedWrite& write, const WriteContext& context);

// The grouped channels whose raw files are in `directory` (ending with "/"): bit i stands for
// column i.
std::uint32_t grouped_channels_present(std::string_view directory);

}  // namespace tabulon
