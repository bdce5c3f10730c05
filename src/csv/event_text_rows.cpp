/*
 * Formats events as text lines directly in room reserved from the table's writer, leaving out
 * those outside the window.
 */
#include "csv/event_text_rows.h"

#include "csv/number_format.h"

namespace tabulon {
namespace {

constexpr std::size_t row_room = max_row_length(1);

}  // namespace

void EventTextRows::put(std::span<const EventRow> rows) {
    const bool windowed = window_.limited();
    for (const EventRow& row : rows) {
        const double time = row.time + time_offset_;
        // Judged on the shifted time: with an offset of 10, an event at 2.5 is tested as 12.5.
        if (windowed && !window_.keeps(time)) continue;
        char* out = table_.reserve(row_room);
        out = append_time_cell(out, time);
        out = append_fixed(out, row.value, channel_.decimals);
        *out++ = '\n';
        table_.commit(out);
    }
}

}  // namespace tabulon
