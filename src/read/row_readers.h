// Reading raw files into rows for a sink: the sample files of a table side by side, the records
// of an event stream, the value pairs of an event table.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/ticks.h"
#include "platform/buffered_reader.h"
#include "read/event_pair_scanner.h"
#include "read/raw_file.h"
#include "read/row_sink.h"

namespace tabulon {

// Reads sample files side by side, each positioned after its header: a row is there while every
// file has a whole sample left.
class SampleRowReader {
public:
    explicit SampleRowReader(std::span<BufferedReader* const> inputs);

    // The next rows, at most `limit` of them; none once a file has no whole sample left. The rows
    // stay valid until the next call.
    const SampleRows& next(std::size_t limit = SIZE_MAX);

    // Moves every file on to sample `index` (counted from the first sample; the files are still
    // at their first sample) without reading what comes before.
    void start_at(std::uint64_t index);
    // The index of the next row.
    std::uint64_t next_index() const { return rows_.first_index + rows_.count; }

private:
    std::vector<BufferedReader*> inputs_;
    std::vector<const char*> columns_;
    SampleRows rows_;
};

// Hands every row of `reader` before index `end` to `sink`, while it takes them.
void put_sample_rows(SampleRowReader& reader, SampleRowSink& sink, std::uint64_t end = UINT64_MAX);

// The event of one ".hxd" record: time = ticks / 256 s, value = raw * scale + offset.
inline EventRow event_row(const char* record, const EventChannel& channel) {
    return {static_cast<double>(u64_bits(record)) * seconds_per_tick,
            static_cast<double>(u64_bits(record + 8)) * channel.value_scale + channel.value_offset};
}

// Hands the events of the whole records in `records` to `sink`, while it takes them; returns the
// bytes of the records handed.
std::size_t put_event_records(std::string_view records, const EventChannel& channel, EventRowSink& sink);

// Hands every event of a ".hxd" stream to `sink`, while it takes them.
void put_event_stream_rows(BufferedReader& stream, const EventChannel& channel, EventRowSink& sink);

// Hands every time/value pair the scanner reads from an event table to `sink`, while it takes them.
void put_event_table_rows(CharSource& table, EventRowSink& sink);

}  // namespace tabulon
