// The grouped one-hertz table "outputData.csv": the fourteen one-hertz channels side by side.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "catalog/sampled_catalog.h"
#include "csv/converter.h"
#include "csv/output_table.h"

namespace tabulon {

// The grouped channels' input names, in column order.
inline constexpr std::array<std::string_view, 14> grouped_channel_names = {"heart_rate",
                                                                           "heart_rate_quality",
                                                                           "breathing_rate",
                                                                           "breathing_rate_quality",
                                                                           "minute_ventilation_cl",
                                                                           "tidal_volume_ml",
                                                                           "activity",
                                                                           "cadence",
                                                                           "temperature_celcius",
                                                                           "systolic_pressure",
                                                                           "SPO2",
                                                                           "SPO2_quality",
                                                                           "BATT_ST_CHANNEL_CHAR",
                                                                           "TEMP_ST_CHANNEL_CHAR"};

inline constexpr std::string_view grouped_table_name = "outputData.csv";

// The catalog rows of the grouped channels, in column order.
const std::array<const SampledChannel*, grouped_channel_names.size()>& grouped_channels();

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
