// Turns the ".hxd" event stream of one event channel into its table.
#pragma once

#include "catalog/event_catalog.h"
#include "csv/converter.h"
#include "csv/output_table.h"

namespace tabulon {

// The table of `channel`'s event stream.
TablePlan plan_event_stream_table(const ConverterCall& call, const EventChannel& channel);

// Converts `channel` from "<base name>.hxd". Gives up after printing a message (table cannot be
// created or written, stream cannot be read, path too long); a missing stream is nothing to do.
ConverterResult decode_event_stream(const ConverterCall& call, const EventChannel& channel);

}  // namespace tabulon
