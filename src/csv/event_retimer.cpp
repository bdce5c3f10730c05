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

std::optional<TablePlan> plan_retimed_table(const ConverterCall& call, const EventChannel& channel) {
    const bool epoch = call.options.epoch;
    if (!call.output_directory) {
        if (!epoch) return std::nullopt;
        return TablePlan{call.table_directory(), epoch_table_name(channel), TableMode::create};
    }
    return TablePlan{*call.output_directory, epoch ? epoch_table_name(channel) : event_table_name(channel),
                     channel_table_mode(call)};
}

ConverterResult retime_event_table(const ConverterCall& call, const EventChannel& channel) {
    InputFile events = open_input({call.source_directory, event_table_name(channel)}, OpenMode::read_text);
    if (!events) return events.refused ? ConverterResult::gave_up() : ConverterResult::nothing_to_do();

    const std::optional<TablePlan> plan = plan_retimed_table(call, channel);
    if (!plan) return ConverterResult::nothing_to_do();
    auto table = open_table(call, *plan, {&events});
    if (!table) return ConverterResult::gave_up();

    EventTableSource source(*events.reader);
    source.skip_header_line();
    if (call.earlier_tables != nullptr)
        call.earlier_tables->note_read(std::string(call.source_directory) + event_table_name(channel),
                                       call.source_directory, channel, source.first_line());
    if (call.options.header) table->writer->write(header_row(channel.base_name, channel.unit, channel.datatype));
    EventTextRows rows(channel, call.time_offset, *table->writer, call.window());
    put_event_table_rows(source, rows);
    return finish_conversion(*table, report_read_failures({&events}));
}

}  // namespace tabulon
