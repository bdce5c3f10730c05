#include "channels/event_decoder.h"

#include <cstdint>
#include <cstring>

#include "channels/event_catalog.h"
#include "channels/number_format.h"
#include "channels/output_table.h"
#include "channels/raw_file.h"
#include "platform/paths.h"

namespace tabulon {
namespace {

constexpr std::size_t record_size = 16;
constexpr std::size_t max_row_length = max_time_cell_length + max_number_length + 8;

std::uint64_t read_u64_le(const char* bytes) {
    std::uint64_t value = 0;
    for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
    return value;
}

void write_rows(const EventChannel& channel, double time_offset, BufferedReader& stream, BufferedWriter& table) {
    while (table.ok() && stream.ensure(record_size) >= record_size) {
        const std::size_t records = stream.available() / record_size;
        const char* bytes = stream.data();
        for (std::size_t k = 0; k < records; ++k, bytes += record_size) {
            char* out = table.reserve(max_row_length);
            const double time = static_cast<double>(read_u64_le(bytes)) * 0.00390625 + time_offset;
            const double value =
                static_cast<double>(read_u64_le(bytes + 8)) * channel.value_scale + channel.value_offset;
            out = append_time_cell(out, time);
            out = append_value(out, value, channel.precision_code);
            *out++ = '\n';
            table.commit(out);
        }
        stream.consume(records * record_size);
    }
}

}  // namespace

int decode_event_stream(const ConverterCall& call, int row) {
    const EventChannel& channel = event_channels.at(static_cast<std::size_t>(row));

    bool refused = false;
    const auto stream_path = compose_input_path({call.source_directory, channel.base_name, ".hxd"}, refused);
    if (!stream_path) return refused ? converter_gave_up : converter_done;
    auto stream = open_raw_file(*stream_path);
    if (stream == nullptr) return converter_done;

    const auto table_path = compose_path({call.table_directory(), channel.base_name, ".csv"});
    if (!table_path) return converter_gave_up;
    const bool create = !call.output_directory || call.has(run_flag::header);
    auto table = open_table(*table_path, create ? TableMode::create : TableMode::append);
    if (table == nullptr) return converter_gave_up;

    if (call.has(run_flag::header)) table->write(header_row(channel.base_name, channel.unit, channel.datatype));
    write_rows(channel, call.time_offset, *stream, *table);

    bool failed = report_read_failure(*stream, *stream_path);
    if (!finish_table(*table, *table_path)) failed = true;
    if (failed) return converter_gave_up;
    ++call.converted_files;
    return converter_done;
}

}  // namespace tabulon
