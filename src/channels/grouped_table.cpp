/*
 * Merges the grouped channels into one table, a column for each raw file found.
 * build_grouped_table collects the readable files as slots in column order, and that one vector
 * drives both the header cells and write_rows, which keeps headings and values aligned. The slots
 * own their readers and must stay in place once pointers to them have been handed to open_table.
 * Absent files narrow the table, while a refused one stops the conversion before the table is
 * opened.
 */
#include "channels/grouped_table.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "channels/number_format.h"
#include "channels/output_table.h"
#include "channels/raw_file.h"
#include "channels/sample_time_cells.h"

namespace tabulon {
namespace {

// One-hertz files are small; modest buffers keep fourteen of them cheap.
constexpr std::size_t grouped_read_capacity = 64 * 1024;
constexpr std::size_t row_room = max_row_length(grouped_channel_names.size());

struct GroupSlot {
    const SampledChannel* channel;
    InputFile input;
    SampleTimeCells times;
    SampleScale scale;
};

// One line cycle per row: each present slot delivers one sample; the row is written only when
// all of them delivered, and the cycles end when none did. The time is that of the first slot
// to deliver.
void write_rows(std::vector<GroupSlot>& present, BufferedWriter& table) {
    // Counts cycles, not written rows. With slots of 5, 5 and 4 samples, cycles 0 to 3 are
    // written, cycle 4 delivers two values and is dropped, and cycle 5 delivers none and ends the
    // loop.
    std::uint64_t row_counter = 0;
    while (table.ok()) {
        char* const line = table.reserve(row_room);
        char* out = line;
        std::size_t delivered = 0;
        for (std::size_t s = 0; s < present.size(); ++s) {
            GroupSlot& slot = present[s];
            BufferedReader& file = *slot.input.reader;
            // A lone odd byte at the end of a file is no sample; the slot then counts as
            // exhausted.
            if (file.ensure(2) >= 2) {
                if (delivered == 0) out = slot.times.append(out, row_counter);
                out = append_fixed(out, slot.scale.value(sample_bits(file.data())), slot.channel->decimals);
                file.consume(2);
                ++delivered;
            }
            // The separator depends on the position in the row, so the last column ends the line
            // without a comma.
            if (delivered > 0) *out++ = s + 1 == present.size() ? '\n' : ',';
        }
        if (delivered == 0) return;
        ++row_counter;
        // An incomplete row is left uncommitted, and the next cycle reserves afresh.
        if (delivered == present.size()) table.commit(out);
    }
}

}  // namespace

// Built once, on the first call. The index is both the column and the bit number used by
// grouped_channels_present.
const std::array<const SampledChannel*, grouped_channel_names.size()>& grouped_channels() {
    static const auto channels = [] {
        std::array<const SampledChannel*, grouped_channel_names.size()> found{};
        for (std::size_t column = 0; column < found.size(); ++column)
            found[column] = sampled_channel_named(grouped_channel_names[column]);
        return found;
    }();
    return channels;
}

ConverterResult build_grouped_table(const ConverterCall& call) {
    std::vector<GroupSlot> present;
    for (const SampledChannel* channel : grouped_channels()) {
        InputFile input = open_input({call.source_directory, channel->input_name, ".wav"}, OpenMode::read_binary,
                                     grouped_read_capacity);
        if (input.refused) return ConverterResult::gave_up();
        if (!input) continue;
        // The samples start behind the file header; without this skip its bytes would be read as
        // the first rows.
        input.reader->skip(sample_file_header_size);
        present.push_back({channel, std::move(input),
                           SampleTimeCells(channel->sample_period, call.time_offset, channel->first_sample_time),
                           SampleScale{channel->value_scale, channel->value_offset, channel->signed_samples}});
    }
    if (present.empty()) return ConverterResult::nothing_to_do();

    const TableMode mode = call.has(run_flag::header) ? TableMode::create : TableMode::append;
    std::vector<const InputFile*> inputs;
    inputs.reserve(present.size());
    // Pointers are taken only now that the vector is complete, since a later push_back could move
    // the slots.
    for (const GroupSlot& slot : present) inputs.push_back(&slot.input);
    auto table = open_table(call.table_directory(), grouped_table_name,
                            run_table_mode(call.run_tables, call.table_directory(), grouped_table_name, mode), inputs);
    if (!table) return ConverterResult::gave_up();

    if (call.has(run_flag::header)) {
        std::string header(header_row_start);
        for (const GroupSlot& slot : present)
            append_header_cell(header, slot.channel->input_name, slot.channel->unit, slot.channel->datatype);
        header += '\n';
        table->writer->write(header);
    }
    write_rows(present, *table->writer);

    bool read_failed = false;
    // The call stands left of the || so that a failure already found does not short-circuit the
    // reports for the remaining files.
    for (const GroupSlot& slot : present) read_failed = report_read_failures({&slot.input}) || read_failed;
    return finish_conversion(*table, read_failed, static_cast<std::int32_t>(present.size()));
}

// Tests only that a regular file exists, without opening it. Files for columns 0 and 3 alone give
// 1 + 8 = 9.
std::uint32_t grouped_channels_present(std::string_view directory) {
    std::uint32_t present = 0;
    for (std::size_t column = 0; column < grouped_channels().size(); ++column) {
        const std::string path = std::string(directory) + std::string(grouped_channels()[column]->input_name) + ".wav";
        if (file_system().kind(path) == PathKind::regular_file) present |= std::uint32_t{1} << column;
    }
    return present;
}

}  // namespace tabulon
