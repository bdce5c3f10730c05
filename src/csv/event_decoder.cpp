/*
 * Opens the stream, then pushes its events through EventTextRows into the table's writer; read
 * failures are collected after the last row and handed to finish_conversion with the table.
 */
#include "csv/event_decoder.h"

#include "catalog/event_catalog.h"
#include "csv/event_text_rows.h"
#include "csv/output_table.h"
#include "read/raw_file.h"
#include "read/row_readers.h"

namespace tabulon {

ConverterResult decode_event_stream(const PlannedWrite& write, const WriteContext& context) {
    InputFile stream = open_input({write.source_directory, write.inputs.front()}, OpenMode::read_binary);
    if (!stream) return stream.refused ? ConverterResult::gave_up() : ConverterResult::nothing_to_do();

    // Opened only after the stream, so a missing stream ends the call before any table is opened.
    auto table = open_table(write, context, {&stream});
    if (!table) return ConverterResult::gave_up();

    if (write.header_row) table->writer->write(write.header_text());
    EventTextRows rows(*write.event, write.time_offset, *table->writer, write.window);
    put_event_stream_rows(*stream.reader, *write.event, rows);
    return finish_conversion(*table, report_read_failures({&stream}));
}

}  // namespace tabulon
