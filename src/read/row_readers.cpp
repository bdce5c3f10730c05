/*
 * Turns raw bytes into rows and hands them to a sink in blocks, asking takes_rows() before each
 * block. Sample rows are not copied: their columns point into the readers' buffers until the next
 * call of next(). Event rows are first decoded into a local block of up to 256.
 */
#include "read/row_readers.h"

#include <algorithm>
#include <array>

namespace tabulon {
namespace {

// Events are handed over in blocks of this many rows.
constexpr std::size_t event_block = 256;

}  // namespace

SampleRowReader::SampleRowReader(std::span<BufferedReader* const> inputs)
    : inputs_(inputs.begin(), inputs.end()), columns_(inputs.size(), nullptr) {
    rows_.columns = columns_;
}

const SampleRows& SampleRowReader::next(std::size_t limit) {
    // The rows handed out last time are released only now, 2 bytes a sample, because the caller
    // may have been reading them in the buffers until this call.
    for (BufferedReader* input : inputs_) input->consume(2 * rows_.count);
    rows_.first_index += rows_.count;
    std::size_t count = limit;
    // The smallest buffer sets the count: with 100, 80 and 90 samples ready it goes 100, 80, 80,
    // and the surplus waits for the next call.
    for (std::size_t c = 0; c < inputs_.size() && count > 0; ++c) {
        BufferedReader& input = *inputs_[c];
        count = std::min(count, input.ensure(2) / 2);
        columns_[c] = input.data();
    }
    // With no inputs the loop leaves `limit` standing, which would announce rows without columns.
    rows_.count = inputs_.empty() ? 0 : count;
    return rows_;
}

void SampleRowReader::start_at(std::uint64_t index) {
    for (BufferedReader* input : inputs_) input->skip_far(2 * index);
    rows_.first_index = index;
    rows_.count = 0;
}

void put_sample_rows(SampleRowReader& reader, SampleRowSink& sink, std::uint64_t end) {
    while (sink.takes_rows() && reader.next_index() < end) {
        const std::uint64_t left = end - reader.next_index();
        const SampleRows& rows = reader.next(left < SIZE_MAX ? static_cast<std::size_t>(left) : SIZE_MAX);
        if (rows.count == 0) return;
        sink.put(rows);
    }
}

std::size_t put_event_records(std::string_view records, const EventChannel& channel, EventRowSink& sink) {
    std::array<EventRow, event_block> rows;
    // 40 bytes hold 2 whole records: 32 bytes are reported back, and the other 8 stay with the
    // caller to be completed.
    const std::size_t whole = records.size() / event_record_size;
    std::size_t done = 0;
    while (done < whole && sink.takes_rows()) {
        const std::size_t count = std::min(event_block, whole - done);
        const char* record = records.data() + done * event_record_size;
        for (std::size_t k = 0; k < count; ++k, record += event_record_size) rows[k] = event_row(record, channel);
        sink.put({rows.data(), count});
        done += count;
    }
    return done * event_record_size;
}

void put_event_stream_rows(BufferedReader& stream, const EventChannel& channel, EventRowSink& sink) {
    while (sink.takes_rows() && stream.ensure(event_record_size) >= event_record_size) {
        stream.consume(put_event_records({stream.data(), stream.available()}, channel, sink));
    }
}

void put_event_table_rows(CharSource& table, EventRowSink& sink) {
    std::array<EventRow, event_block> rows;
    std::size_t count = 0;
    for (;;) {
        const EventPairScan pair = scan_event_pair(table);
        // A scan that converted just one number is dropped and scanning goes on; fewer than one
        // ends the table.
        if (pair.converted == 2) rows[count++] = {pair.time, pair.value};
        const bool ended = pair.converted < 1;
        if (count == rows.size() || (ended && count > 0)) {
            if (!sink.takes_rows()) return;
            sink.put({rows.data(), count});
            count = 0;
        }
        if (ended) return;
    }
}

}  // namespace tabulon
