// Re-times the event ".csv" table of one event channel: every time gets the time offset, every
// value is printed with the channel's decimals.
#pragma once

#include <optional>
#include "csv/converter.h"

#include "catalog/event_catalog.h"
#include "csv/output_table.h"

namespace tabulon {

// The table of `channel`'s re-timed events; none when there is no output directory and no
// epoch time.
std::optional<TablePlan> plan_retimed_table(const ConverterCall& call, const EventChannel& channel);

// Converts `channel` from "<base name>.csv". Without an output directory it writes only in epoch
// time (into "<epoch base name>.csv"), since the table it would otherwise write is its own input.
// Gives up after printing a message; a missing event table is nothing to do.
ConverterResult retime_event_table(const ConverterCall& call, const EventChannel& channel);

}  // namespace tabulon
