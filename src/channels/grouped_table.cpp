#include "channels/grouped_table.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "channels/number_format.h"
#include "channels/output_table.h"
#include "channels/raw_file.h"
#include "channels/sampled_catalog.h"

namespace tabulon {
namespace {

// One-hertz files are small; modest buffers keep fourteen of them cheap.
constexpr std::size_t grouped_read_capacity = 64 * 1024;
constexpr std::size_t max_row_length = max_time_cell_length + group_rows.size() * (max_number_length + 1) + 2;

struct GroupSlot {
    const SampledChannel* channel;
    InputFile input;
};

// Reads the next sample of a slot; false when the file has no whole sample left.
bool next_sample(GroupSlot& slot, double& value) {
    BufferedReader& file = *slot.input.reader;
    if (file.ensure(2) < 2) return false;
    const std::uint16_t bits = sample_bits(file.data());
    file.consume(2);
    const double sample = slot.channel->signed_samples != 0.0 ? static_cast<double>(static_cast<std::int16_t>(bits))
                                                              : static_cast<double>(bits);
    value = sample * slot.channel->value_scale + slot.channel->value_offset;
    return true;
}

// One line cycle per row: each present slot delivers one sample; the row is written only when
// all of them delivered, and the cycles end when none did.
void write_rows(std::vector<GroupSlot>& present, double time_offset, BufferedWriter& table) {
    std::int64_t row_counter = 0;
    while (table.ok()) {
        char* const line = table.reserve(max_row_length);
        char* out = line;
        std::size_t delivered = 0;
        for (std::size_t s = 0; s < present.size(); ++s) {
            double value = 0;
            if (next_sample(present[s], value)) {
                const SampledChannel& channel = *present[s].channel;
                if (delivered == 0) {
                    out = append_time_cell(out, static_cast<double>(row_counter) * channel.sample_period +
                                                    time_offset + channel.first_sample_time);
                }
                out = append_value(out, value, channel.precision_code);
                ++delivered;
            }
            if (delivered > 0) *out++ = s + 1 == present.size() ? '\n' : ',';
        }
        if (delivered == 0) return;
        ++row_counter;
        if (delivered == present.size()) table.commit(out);
    }
}

}  // namespace

GroupedResult build_grouped_table(const ConverterCall& call) {
    std::vector<GroupSlot> present;
    for (int row : group_rows) {
        const SampledChannel& channel = sampled_channels.at(static_cast<std::size_t>(row));
        InputFile input = open_input({call.source_directory, channel.input_name, ".wav"}, OpenMode::read_binary,
                                     grouped_read_capacity);
        if (input.refused) return GroupedResult::gave_up;
        if (!input) continue;
        input.reader->skip(sample_file_header_size);
        present.push_back({&channel, std::move(input)});
    }
    if (present.empty()) return GroupedResult::no_input;

    auto table = open_table(call.table_directory(), grouped_table_name,
                            call.has(run_flag::header) ? TableMode::create : TableMode::append);
    if (!table) return GroupedResult::gave_up;

    if (call.has(run_flag::header)) {
        std::string header(header_row_start);
        for (const GroupSlot& slot : present)
            append_header_cell(header, slot.channel->input_name, slot.channel->unit, slot.channel->datatype);
        header += '\n';
        table->writer->write(header);
    }
    write_rows(present, call.time_offset, *table->writer);

    bool read_failed = false;
    for (const GroupSlot& slot : present) read_failed = report_read_failures({&slot.input}) || read_failed;
    const int result = finish_conversion(call, *table, read_failed, static_cast<std::int32_t>(present.size()));
    return result == converter_done ? GroupedResult::written : GroupedResult::gave_up;
}

std::uint32_t grouped_channels_present(std::string_view directory) {
    std::uint32_t present = 0;
    for (std::size_t column = 0; column < group_rows.size(); ++column) {
        const SampledChannel& channel = sampled_channels.at(static_cast<std::size_t>(group_rows[column]));
        const std::string path = std::string(directory) + std::string(channel.input_name) + ".wav";
        if (file_system().kind(path) == PathKind::regular_file) present |= std::uint32_t{1} << column;
    }
    return present;
}

}  // namespace tabulon
