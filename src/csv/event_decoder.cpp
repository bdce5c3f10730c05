#include "csv/event_decoder.h"

#include "catalog/event_catalog.h"
#include "csv/event_text_rows.h"
#include "csv/output_table.h"
#include "read/raw_file.h"
#include "read/row_readers.h"

namespace tabulon {

TablePlan plan_event_stream_table(const ConverterCall& call, const EventChannel& channel) {
    return {call.table_directory(), event_table_name(channel), channel_table_mode(call)};
}

ConverterResult decode_event_stream(const ConverterCall& call, const EventChannel& channel) {
    InputFile stream = open_input({call.source_directory, event_stream_name(channel)}, OpenMode::read_binary);
    if (!stream) return stream.refused ? ConverterResult::gave_up() : ConverterResult::nothing_to_do();

    auto table = open_table(call, plan_event_stream_table(call, channel), {&stream});
    if (!table) return ConverterResult::gave_up();

    if (call.options.header) table->writer->write(header_row(channel.base_name, channel.unit, channel.datatype));
    EventTextRows rows(channel, call.time_offset, *table->writer, call.window());
    put_event_stream_rows(*stream.reader, channel, rows);
    return finish_conversion(*table, report_read_failures({&stream}));
}

}  // namespace tabulon
