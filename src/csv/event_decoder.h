// Turns the ".hxd" event stream of one event channel into its table.
#pragma once

#include "catalog/event_catalog.h"
#include "csv/converter.h"
#include "csv/output_table.h"

namespace tabulon {

// Decodes an event stream write's ".hxd" file into its table. Gives up after printing a
// message; a missing stream is nothing to do.
ConverterResult decode_event_stream(const PlannedWrite& write, const WriteContext& context);

}  // namespace tabulon
