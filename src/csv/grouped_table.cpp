/*
 * Joins several sampled channels into one table, with a row per sample index and a value column
 * per channel. build_grouped_table opens every planned input before the table, then the row reader
 * hands blocks of samples to GroupedTextRows, which formats them into the table's writer. Columns
 * are matched by index alone, since the time comes from the first one. grouped_channels_present
 * tells which channels have a file in a directory.
 */
#include "csv/grouped_table.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "csv/number_format.h"
#include "csv/output_table.h"
#include "csv/sample_time_cells.h"
#include "platform/io_messages.h"
#include "read/raw_file.h"
#include "read/row_readers.h"

namespace tabulon {
namespace {

// One-hertz files are small; modest buffers keep fourteen of them cheap.
constexpr std::size_t grouped_read_capacity = 64 * 1024;
constexpr std::size_t row_room = max_row_length(grouped_channel_count);

struct GroupSlot {
    const SampledChannel* channel;
    InputFile input;
};

// The grouped rows as text: the time of the first column's channel, then every column's value.
class GroupedTextRows final : public SampleRowSink {
public:
    // `present` must hold at least one slot, as its front supplies the clock, and must outlive
    // this object, which keeps a reference to it.
    GroupedTextRows(const std::vector<GroupSlot>& present, double time_offset, BufferedWriter& table)
        : present_(present),
          times_(present.front().channel->sample_period, time_offset, present.front().channel->first_sample_time),
          table_(table) {
        scales_.reserve(present.size());
        for (const GroupSlot& slot : present) scales_.push_back(sample_scale(*slot.channel));
    }

    bool takes_rows() const override { return table_.ok(); }

    void put(const SampleRows& rows) override {
        for (std::size_t k = 0; k < rows.count; ++k) {
            char* out = table_.reserve(row_room);
            out = times_.append(out, rows.first_index + k);
            for (std::size_t s = 0; s < present_.size(); ++s) {
                // A sample takes two bytes, so row 3 of a block is read from byte 6 of its column.
                out = append_fixed(out, scales_[s].value(sample_bits(rows.columns[s] + 2 * k)),
                                   present_[s].channel->decimals);
                *out++ = s + 1 == present_.size() ? '\n' : ',';
            }
            table_.commit(out);
        }
    }

private:
    const std::vector<GroupSlot>& present_;
    SampleTimeCells times_;
    std::vector<SampleScale> scales_;
    BufferedWriter& table_;
};

}  // namespace

ConverterResult build_grouped_table(const PlannedWrite& write, const WriteContext& context) {
    std::vector<GroupSlot> present;
    for (std::size_t column = 0; column < write.columns.size(); ++column) {
        InputFile input =
            open_input({write.source_directory, write.inputs[column]}, OpenMode::read_binary, grouped_read_capacity);
        if (input.refused) return ConverterResult::gave_up();
        // Unlike a missing event file this is a failure, because the plan has already fixed the
        // table's columns.
        if (!input) {  // planned, then gone
            report_cannot_read(input.path);
            return ConverterResult::gave_up();
        }
        input.reader->skip(sample_file_header_size);
        present.push_back({write.columns[column].channel, std::move(input)});
    }

    std::vector<const InputFile*> inputs;
    inputs.reserve(present.size());
    // Pointers are taken only once `present` has stopped growing, since a push_back could move the
    // slots and leave them dangling.
    for (const GroupSlot& slot : present) inputs.push_back(&slot.input);
    auto table = open_table(write, context, inputs);
    if (!table) return ConverterResult::gave_up();
    if (write.header_row) table->writer->write(write.header_text());

    // A row is written while every column has a sample left.
    std::vector<BufferedReader*> readers;
    readers.reserve(present.size());
    for (const GroupSlot& slot : present) readers.push_back(slot.input.reader.get());
    SampleRowReader reader(readers);
    GroupedTextRows rows(present, write.time_offset, *table->writer);
    // The rows' times are the first column's channel's.
    const RowWindow::IndexRange kept = write.window.sample_range(write.clock());
    // With an empty range no samples are read, yet the table is still finished, with its header
    // row if one was asked for.
    if (kept.first < kept.end) {
        reader.start_at(kept.first);
        put_sample_rows(reader, rows, kept.end);
    }

    bool read_failed = false;
    // The call stands left of `||` so that it runs for each slot; on the right, the first failure
    // would silence the later ones.
    for (const GroupSlot& slot : present) read_failed = report_read_failures({&slot.input}) || read_failed;
    return finish_conversion(*table, read_failed, write.counted);
}

// Bit n stands for column n, so files for columns 0 and 2 alone give 5.
std::uint32_t grouped_channels_present(std::string_view directory) {
    std::uint32_t present = 0;
    for (std::size_t column = 0; column < grouped_channels().size(); ++column) {
        const std::string path = std::string(directory) + sample_file_name(*grouped_channels()[column]);
        if (file_system().kind(path) == PathKind::regular_file) present |= std::uint32_t{1} << column;
    }
    return present;
}

}  // namespace tabulon
