// Turns the raw sample file of one sampled channel in one directory into its table.
#pragma once

#include <optional>
#include <string_view>

#include "catalog/sampled_catalog.h"
#include "csv/converter.h"
#include "csv/output_table.h"

namespace tabulon {

// Printed when a channel's quality file is missing under -addquality.
inline constexpr std::string_view quality_file_missing = "quality signal file missing. Aborted\n";

// Converts a sampled write: one channel's raw file, with its quality file beside it when the
// write has a quality column. Gives up after printing a message (quality file missing, a table
// that cannot be created or written, a raw file that cannot be read, a path too long); a
// missing raw file is nothing to do.
ConverterResult convert_sampled_channel(const PlannedWrite& write, const WriteContext& context);

}  // namespace tabulon
