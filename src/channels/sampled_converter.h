// Turns the raw sample file of one sampled channel in one directory into its table.
#pragma once

#include "channels/converter.h"

namespace tabulon {

// Converts catalog row `row` (0 to 34). Returns converter_gave_up after printing a message
// (quality file missing, a table that cannot be created or written, a raw file that cannot be
// read, a path too long), converter_done otherwise; the counter rises for each completed table.
int convert_sampled_channel(const ConverterCall& call, int row);

}  // namespace tabulon
