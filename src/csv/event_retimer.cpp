/*
 * Reads an event table as text and feeds its rows through EventTextRows, which shifts the times
 * and writes them to the new table. The source's header line is consumed before the rows and is
 * also what the earlier-run check compares.
 */
#include "csv/event_retimer.h"

#include <cstddef>
#include <string>

#include "catalog/event_catalog.h"
#include "csv/event_text_rows.h"
#include "csv/output_table.h"
#include "platform/buffered_reader.h"
#include "read/event_pair_scanner.h"
#include "read/event_table_source.h"
#include "read/raw_file.h"
#include "read/row_readers.h"

namespace tabulon {

ConverterResult retime_event_table(const PlannedWrite& write, const WriteContext& context) {
    InputFile events = open_input({write.source_directory, write.inputs.front()}, OpenMode::read_text);
    if (!events) return events.refused ? ConverterResult::gave_up() : ConverterResult::nothing_to_do();
    // Tested after the open, so that a refused input still counts as gave up even when there is no
    // table to write.
    if (!write.table) return ConverterResult::nothing_to_do();

    auto table = open_table(write, context, {&events});
    if (!table) return ConverterResult::gave_up();

    const EventChannel& channel = *write.event;
    EventTableSource source(*events.reader);
    source.skip_header_line();
    // The tracker is optional, and its warning does not stop the conversion.
    if (context.earlier_tables != nullptr)
        context.earlier_tables->note_read(write.source_directory + write.inputs.front(), write.source_directory,
                                          channel, source.first_line());
    if (write.header_row) table->writer->write(write.header_text());
    EventTextRows rows(channel, write.time_offset, *table->writer, write.window);
    put_event_table_rows(source, rows);
    return finish_conversion(*table, report_read_failures({&events}));
}

}  // namespace tabulon
