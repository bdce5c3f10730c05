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

// The grouped table: created with a header row, appended to without.
TablePlan plan_grouped_table(const ConverterCall& call);

// Builds the grouped table of the call's source directory. Done, counting one per channel
// found, when the table was written; nothing to do, touching nothing, when none of the grouped
// raw files is there; gave up after a message (table cannot be created or written, read error,
// path too long).
ConverterResult build_grouped_table(const ConverterCall& call);

// The grouped channels whose raw files are in `directory` (ending with "/"): bit i stands for
// column i.
std::uint32_t grouped_channels_present(std::string_view directory);

}  // namespace tabulon
