// Re-times the event ".csv" table of one event channel: every time gets the time offset, every
// value is printed with the channel's decimals.
#pragma once

#include <optional>
#include "csv/converter.h"

#include "catalog/event_catalog.h"
#include "csv/output_table.h"

namespace tabulon {

// Re-times an event table write's "<base name>.csv" into its table. A write without a table (in
// place without -epoch, where the table would be its own input) only opens the raw file, and
// gives up when it cannot be read. Gives up after printing a message; a missing event table is
// nothing to do.
ConverterResult retime_event_table(const PlannedWrite& write, const WriteContext& context);

}  // namespace tabulon
