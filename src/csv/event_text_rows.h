// The rows of a one-event-channel table as text: "%.8f," time, the value with the channel's
// decimals, a line feed.
#pragma once

#include "catalog/event_catalog.h"
#include "csv/selection.h"
#include "platform/buffered_writer.h"
#include "read/row_sink.h"

namespace tabulon {

class EventTextRows final : public EventRowSink {
public:
    // `time_offset`: seconds added to every event's time.
    // `window`: the rows kept, by their printed times (every row without one).
    EventTextRows(const EventChannel& channel, double time_offset, BufferedWriter& table, RowWindow window = {})
        : channel_(channel), time_offset_(time_offset), table_(table), window_(window) {}

    bool takes_rows() const override { return table_.ok(); }
    void put(std::span<const EventRow> rows) override;

private:
    const EventChannel& channel_;
    double time_offset_;
    BufferedWriter& table_;
    RowWindow window_;
};

}  // namespace tabulon
