/*
 * Turns a binary stream of fixed-size event records into a text table with one time and value row
 * per record. The stream is opened before the table, so a missing or refused one leaves an
 * existing table untouched. The optional header goes out first, then write_rows drains the reader,
 * and finish_conversion closes the table and settles the result.
 */
#include "channels/event_decoder.h"

#include <cstdint>
#include <cstring>

#include "channels/event_catalog.h"
#include "channels/number_format.h"
#include "channels/output_table.h"
#include "channels/raw_file.h"

namespace tabulon {
namespace {

constexpr std::size_t row_room = max_row_length(1);

void write_rows(const EventChannel& channel, double time_offset, BufferedReader& stream, BufferedWriter& table) {
    while (table.ok() && stream.ensure(event_record_size) >= event_record_size) {
        // Handles every whole record already buffered in one pass. A record cut by the buffer's
        // end stays unconsumed for the next ensure; a fragment at the end of the stream ends the
        // loop and yields no row.
        const std::size_t records = stream.available() / event_record_size;
        const char* bytes = stream.data();
        for (std::size_t k = 0; k < records; ++k, bytes += event_record_size) {
            // The worst-case length is reserved up front because the append calls take no limit;
            // commit then keeps only what was written.
            char* out = table.reserve(row_room);
            const double time = static_cast<double>(u64_bits(bytes)) * seconds_per_tick + time_offset;
            const double value = static_cast<double>(u64_bits(bytes + 8)) * channel.value_scale + channel.value_offset;
            out = append_time_cell(out, time);
            out = append_fixed(out, value, channel.decimals);
            *out++ = '\n';
            table.commit(out);
        }
        stream.consume(records * event_record_size);
    }
}

}  // namespace

ConverterResult decode_event_stream(const ConverterCall& call, const EventChannel& channel) {
    InputFile stream = open_input({call.source_directory, channel.base_name, ".hxd"}, OpenMode::read_binary);
    if (!stream) return stream.refused ? ConverterResult::gave_up() : ConverterResult::nothing_to_do();

    const std::string table_name = std::string(channel.base_name) + ".csv";
    auto table = open_table(
        call.table_directory(), table_name,
        run_table_mode(call.run_tables, call.table_directory(), table_name, channel_table_mode(call)), {&stream});
    if (!table) return ConverterResult::gave_up();

    if (call.has(run_flag::header)) table->writer->write(header_row(channel.base_name, channel.unit, channel.datatype));
    write_rows(channel, call.time_offset, *stream.reader, *table->writer);
    return finish_conversion(*table, report_read_failures({&stream}));
}

}  // namespace tabulon
