// Turns the ".hxd" event stream of one event channel into its table.
#pragma once

#include "channels/converter.h"

namespace tabulon {

// Converts event catalog row `row` (0 to 11) from "<base name>.hxd". Returns converter_gave_up
// after printing a message (table cannot be created or written, stream cannot be read, path too
// long), converter_done otherwise; a missing stream is nothing to do.
int decode_event_stream(const ConverterCall& call, int row);

}  // namespace tabulon
