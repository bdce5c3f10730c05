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

// The table of `channel`; none for a quality channel whose rows go beside its channel's.
std::optional<TablePlan> plan_sampled_table(const ConverterCall& call, const SampledChannel& channel);

// Converts `channel`'s raw file. Gives up after printing a message (quality file missing, a
// table that cannot be created or written, a raw file that cannot be read, a path too long);
// a missing raw file is nothing to do.
ConverterResult convert_sampled_channel(const ConverterCall& call, const SampledChannel& channel);

}  // namespace tabulon
