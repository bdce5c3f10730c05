#include "csv/event_text_rows.h"

#include "csv/number_format.h"

namespace tabulon {
namespace {

constexpr std::size_t row_room = max_row_length(1);

}  // namespace

void EventTextRows::put(std::span<const EventRow> rows) {
    for (const EventRow& row : rows) {
        char* out = table_.reserve(row_room);
        out = append_time_cell(out, row.time + time_offset_);
        out = append_fixed(out, row.value, channel_.decimals);
        *out++ = '\n';
        table_.commit(out);
    }
}

}  // namespace tabulon
