// Turns the raw sample file of one sampled channel in one directory into its table.
#pragma once

#include "channels/converter.h"
#include "channels/sampled_catalog.h"

namespace tabulon {

// Converts `channel`'s raw file. Gives up after printing a message (quality file missing, a
// table that cannot be created or written, a raw file that cannot be read, a path too long);
// a missing raw file is nothing to do.
ConverterResult convert_sampled_channel(const ConverterCall& call, const SampledChannel& channel);

}  // namespace tabulon
