#include "table_writes.h"

#include "csv/grouped_table.h"
#include "csv/sampled_converter.h"
#include "platform/file_system.h"

namespace tabulon::python {
namespace {

bool raw_file_present(std::string_view directory, std::string_view base_name, std::string_view extension) {
    std::string path(directory);
    path += base_name;
    path += extension;
    return file_system().kind(path) == PathKind::regular_file;
}

// The write of a planned table, named without ".csv".
TableWrite listed_write(const PlannedPass& pass, std::int64_t dataset_start, const PlannedWrite& planned,
                        WriteKind kind) {
    TableWrite write{};
    write.table = planned.table->substr(0, planned.table->size() - table_extension.size());
    write.mode = planned.mode;
    write.kind = kind;
    write.header_row = planned.header_row;
    write.source_directory = pass.source_directory;
    write.time_offset = pass.time_offset();
    write.source_start = pass.recording != nullptr ? pass.recording->start : dataset_start;
    write.event = planned.event;
    write.sampled = planned.sampled;
    write.quality = planned.quality;
    write.window = RowWindow(pass.options.window, pass.window_shift);
    return write;
}

}  // namespace

void list_pass_writes(const PlannedPass& pass, std::int64_t dataset_start, std::vector<TableWrite>& writes) {
    const std::string_view source = pass.source_directory;
    for (const PlannedWrite& planned : pass.writes) {
        if (!planned.table) continue;
        switch (planned.kind) {
            case tabulon::WriteKind::event_table:
                if (raw_file_present(source, planned.event->base_name, table_extension))
                    writes.push_back(listed_write(pass, dataset_start, planned, WriteKind::event_table));
                break;
            case tabulon::WriteKind::event_stream:
                if (raw_file_present(source, planned.event->base_name, event_stream_extension))
                    writes.push_back(listed_write(pass, dataset_start, planned, WriteKind::event_stream));
                break;
            case tabulon::WriteKind::sampled: {
                if (!raw_file_present(source, planned.sampled->input_name, sample_file_extension)) break;
                TableWrite write = listed_write(pass, dataset_start, planned, WriteKind::sampled);
                if (planned.quality != nullptr &&
                    !raw_file_present(source, planned.quality->input_name, sample_file_extension)) {
                    write.kind = WriteKind::refused;
                    write.message = quality_file_missing;
                    write.message.pop_back();  // the line end
                }
                writes.push_back(std::move(write));
                break;
            }
            case tabulon::WriteKind::grouped: {
                const std::uint32_t present = grouped_channels_present(source);
                if (present == 0) break;
                writes.push_back(listed_write(pass, dataset_start, planned, WriteKind::grouped));
                writes.back().grouped_present = present;
                break;
            }
        }
    }
}

}  // namespace tabulon::python
