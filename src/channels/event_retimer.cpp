/*
 * Copies one event channel's text table into another with the time offset applied. The input is
 * opened first, choose_table then decides whether and where to write, and put_event_table_rows
 * passes the rows from the source to the EventTextRows that write them out. A missing input or the
 * lack of a destination ends the run as nothing to do, before any table is opened.
 */
#include "channels/event_retimer.h"

#include <cstddef>

#include "channels/event_catalog.h"
#include "channels/event_pair_scanner.h"
#include "channels/event_table_source.h"
#include "channels/event_text_rows.h"
#include "channels/output_table.h"
#include "channels/raw_file.h"
#include "channels/row_readers.h"
#include "platform/buffered_reader.h"

namespace tabulon {
namespace {

// Holds views only, so the call and the catalog texts behind them must outlive it.
struct TableChoice {
    std::string_view directory;
    std::string_view base_name;
    TableMode mode;
};

// Where the re-timed rows go; none when there is no output directory and no epoch time.
std::optional<TableChoice> choose_table(const ConverterCall& call, const EventChannel& channel) {
    const bool epoch = call.has(run_flag::epoch);
    if (!call.output_directory) {
        if (!epoch) return std::nullopt;
        return TableChoice{call.table_directory(), channel.epoch_base_name, TableMode::create};
    }
    return TableChoice{*call.output_directory, epoch ? channel.epoch_base_name : channel.base_name,
                       channel_table_mode(call)};
}

}  // namespace

ConverterResult retime_event_table(const ConverterCall& call, const EventChannel& channel) {
    InputFile events = open_input({call.source_directory, channel.base_name, ".csv"}, OpenMode::read_text);
    if (!events) return events.refused ? ConverterResult::gave_up() : ConverterResult::nothing_to_do();

    const auto choice = choose_table(call, channel);
    if (!choice) return ConverterResult::nothing_to_do();
    const std::string table_name = std::string(choice->base_name) + ".csv";
    // With the source directory as output directory and no epoch time, the table name equals the
    // input's; passing the input along lets open_table refuse that.
    auto table = open_table(choice->directory, table_name,
                            run_table_mode(call.run_tables, choice->directory, table_name, choice->mode), {&events});
    if (!table) return ConverterResult::gave_up();

    EventTableSource source(*events.reader);
    // The input's own header line has to be consumed before the rows are read; a new one is
    // written only when the flag asks for it.
    source.skip_header_line();
    if (call.has(run_flag::header)) table->writer->write(header_row(channel.base_name, channel.unit, channel.datatype));
    EventTextRows rows(channel, call.time_offset, *table->writer);
    put_event_table_rows(source, rows);
    return finish_conversion(*table, report_read_failures({&events}));
}

}  // namespace tabulon
