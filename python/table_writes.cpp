/*
 * Flattens a planned pass into TableWrite records, appended to the caller's list in plan order.
 * list_pass_writes drops the writes without a table or without their first raw file, listed_write
 * copies the fields common to all kinds, and the switch then adjusts what is particular to a kind.
 * The records keep pointers to the catalog's channels, not copies.
 */
#include "table_writes.h"

#include "csv/grouped_table.h"
#include "csv/sampled_converter.h"
#include "platform/file_system.h"

namespace tabulon::python {
namespace {

// The directory has to end with "/", as the two parts are simply joined. Anything but a regular
// file, such as a directory of that name, counts as absent.
bool raw_file_present(std::string_view directory, std::string_view file_name) {
    return file_system().kind(std::string(directory) + std::string(file_name)) == PathKind::regular_file;
}

// The write of a planned table, named without ".csv".
TableWrite listed_write(const PlannedWrite& planned, WriteKind kind) {
    TableWrite write{};
    const std::string& file_name = planned.table->file_name;
    // Cuts the extension by length, so "QRS.csv" gives "QRS"; the name has to end with it.
    write.table = file_name.substr(0, file_name.size() - table_extension.size());
    write.mode = planned.table->mode;
    write.kind = kind;
    write.header_row = planned.header_row;
    write.source_directory = planned.source_directory;
    write.time_offset = planned.time_offset;
    write.source_start = planned.source_start;
    write.event = planned.event;
    if (!planned.columns.empty()) write.sampled = planned.columns.front().channel;
    // The quality column comes last, after the values; a lone column is taken as values whatever
    // its flag.
    if (planned.columns.size() > 1 && planned.columns.back().quality) write.quality = planned.columns.back().channel;
    write.window = planned.window;
    return write;
}

}  // namespace

void list_pass_writes(const PlannedPass& pass, std::int64_t /*dataset_start*/, std::vector<TableWrite>& writes) {
    for (const PlannedWrite& planned : pass.writes) {
        // Has to come before listed_write, which dereferences the table.
        if (!planned.table) continue;
        if (!raw_file_present(planned.source_directory, planned.inputs.front())) continue;
        // Two enums share a name here: the qualified one is the plan's, the other is this
        // namespace's and adds `refused`.
        switch (planned.kind) {
            case tabulon::WriteKind::event_table:
                writes.push_back(listed_write(planned, WriteKind::event_table));
                break;
            case tabulon::WriteKind::event_stream:
                writes.push_back(listed_write(planned, WriteKind::event_stream));
                break;
            case tabulon::WriteKind::sampled: {
                TableWrite write = listed_write(planned, WriteKind::sampled);
                if (write.quality != nullptr && !raw_file_present(planned.source_directory, planned.inputs[1])) {
                    // The refused write stays in the list, so that whoever goes through it meets
                    // the message in the table's place.
                    write.kind = WriteKind::refused;
                    write.message = quality_file_missing;
                    write.message.pop_back();  // the line end
                }
                writes.push_back(std::move(write));
                break;
            }
            case tabulon::WriteKind::grouped: {
                writes.push_back(listed_write(planned, WriteKind::grouped));
                // listed_write stored the first column's channel, but a grouped table has no
                // single one; the bits of grouped_present tell its columns instead.
                writes.back().sampled = nullptr;
                writes.back().grouped_present = pass.grouped_present;
                break;
            }
        }
    }
}

}  // namespace tabulon::python
