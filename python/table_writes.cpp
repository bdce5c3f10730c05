#include "table_writes.h"

#include "channels/converter.h"
#include "channels/grouped_table.h"
#include "platform/file_system.h"

namespace tabulon::python {
namespace {

bool raw_file_present(std::string_view directory, std::string_view base_name, std::string_view extension) {
    std::string path(directory);
    path += base_name;
    path += extension;
    return file_system().kind(path) == PathKind::regular_file;
}

TableWrite make_write(std::string table, TableMode mode, WriteKind kind, const std::string& source,
                      double time_offset) {
    TableWrite write{};
    write.table = std::move(table);
    write.mode = mode;
    write.kind = kind;
    write.header_row = false;
    write.source_directory = source;
    write.time_offset = time_offset;
    return write;
}

}  // namespace

void list_pass_writes(std::string_view source_directory, bool merged, int run_flags, std::int64_t time_base,
                      std::vector<TableWrite>& writes) {
    const bool header = (run_flags & run_flag::header) != 0;
    const bool epoch = (run_flags & run_flag::epoch) != 0;
    const double time_offset = static_cast<double>(time_base) * seconds_per_tick;
    // A per-channel table is created anew, unless rows gather in the dataset directory without header rows.
    const TableMode channel_mode = !merged || header ? TableMode::create : TableMode::append;
    const std::string source(source_directory);

    if ((run_flags & run_flag::group) != 0) {
        const std::uint32_t present = grouped_channels_present(source);
        if (present == 0) return;
        TableWrite write =
            make_write(std::string(grouped_table_name.substr(0, grouped_table_name.size() - 4)),
                       header ? TableMode::create : TableMode::append, WriteKind::grouped, source, time_offset);
        write.grouped_present = present;
        write.header_row = header;
        writes.push_back(std::move(write));
        return;
    }
    for (const EventChannel& channel : event_channels) {
        // The re-timer writes only into the dataset directory, or in epoch time.
        if (raw_file_present(source, channel.base_name, ".csv") && (merged || epoch)) {
            TableWrite write =
                make_write(std::string(epoch ? channel.epoch_base_name : channel.base_name),
                           merged ? channel_mode : TableMode::create, WriteKind::event_table, source, time_offset);
            write.event = &channel;
            write.header_row = header;
            writes.push_back(std::move(write));
        }
        if (raw_file_present(source, channel.base_name, ".hxd")) {
            TableWrite write =
                make_write(std::string(channel.base_name), channel_mode, WriteKind::event_stream, source, time_offset);
            write.event = &channel;
            write.header_row = header;
            writes.push_back(std::move(write));
        }
    }
    const bool quality_column = (run_flags & run_flag::add_quality) != 0;
    for (const SampledChannel& channel : sampled_channels) {
        if (quality_column && channel.is_quality) continue;
        if (!raw_file_present(source, channel.input_name, ".wav")) continue;
        TableWrite write =
            make_write(std::string(channel.output_name), channel_mode, WriteKind::sampled, source, time_offset);
        write.sampled = &channel;
        if (quality_column && !channel.quality_name.empty()) {
            write.quality = sampled_channel_named(channel.quality_name);
            if (!raw_file_present(source, channel.quality_name, ".wav")) {
                write.kind = WriteKind::refused;
                write.message = "quality signal file missing. Aborted";
            }
        }
        write.header_row = header;
        writes.push_back(std::move(write));
    }
}

}  // namespace tabulon::python
