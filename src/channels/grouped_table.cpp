#include "channels/grouped_table.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "channels/number_format.h"
#include "channels/output_table.h"
#include "channels/raw_file.h"
#include "channels/sampled_catalog.h"
#include "platform/paths.h"

namespace tabulon {
namespace {

// One-hertz files are small; modest buffers keep fourteen of them cheap.
constexpr std::size_t grouped_read_capacity = 64 * 1024;
constexpr std::size_t max_row_length = max_time_cell_length + group_rows.size() * (max_number_length + 1) + 2;

struct GroupSlot {
    const SampledChannel* channel;
    std::string path;
    std::unique_ptr<BufferedReader> file;
};

// Reads the next sample of a slot; false when the file has no whole sample left.
bool next_sample(GroupSlot& slot, double& value) {
    BufferedReader& file = *slot.file;
    if (file.ensure(2) < 2) return false;
    const auto bits = static_cast<std::uint16_t>(static_cast<unsigned char>(file.data()[0]) |
                                                 (static_cast<unsigned char>(file.data()[1]) << 8));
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
        bool refused = false;
        auto path = compose_input_path({call.source_directory, channel.input_name, ".wav"}, refused);
        if (refused) return GroupedResult::gave_up;
        if (!path) continue;
        auto file = open_raw_file(*path, grouped_read_capacity);
        if (file == nullptr) continue;
        file->skip(sample_file_header_size);
        present.push_back({&channel, std::move(*path), std::move(file)});
    }
    if (present.empty()) return GroupedResult::no_input;

    const auto table_path = compose_path({call.table_directory(), grouped_table_name});
    if (!table_path) return GroupedResult::gave_up;
    auto table = open_table(*table_path, call.has(run_flag::header) ? TableMode::create : TableMode::append);
    if (table == nullptr) return GroupedResult::gave_up;

    if (call.has(run_flag::header)) {
        std::string header(header_row_start);
        for (const GroupSlot& slot : present)
            append_header_cell(header, slot.channel->input_name, slot.channel->unit, slot.channel->datatype);
        header += '\n';
        table->write(header);
    }
    write_rows(present, call.time_offset, *table);

    bool failed = false;
    for (const GroupSlot& slot : present) failed = report_read_failure(*slot.file, slot.path) || failed;
    if (!finish_table(*table, *table_path)) failed = true;
    if (failed) return GroupedResult::gave_up;
    call.converted_files += static_cast<std::int32_t>(present.size());
    return GroupedResult::written;
}

}  // namespace tabulon
