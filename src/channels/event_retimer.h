// Re-times the event ".csv" table of one event channel: every time gets the time offset, every
// value is written as a whole number.
#pragma once

#include "channels/converter.h"

namespace tabulon {

// Converts event catalog row `row` (0 to 11) from "<base name>.csv". Without an output directory
// it writes only in epoch time (into "<epoch base name>.csv"), since the table it would otherwise
// write is its own input. Returns converter_gave_up after printing a message, else converter_done.
int retime_event_table(const ConverterCall& call, int row);

}  // namespace tabulon
