/*
 * Turns one channel's raw 16-bit samples, with a quality sample beside each when asked, into rows
 * of text. The conversion opens its inputs, then the table, skips the sample file headers and
 * works out which sample indexes the time window keeps. A row reader and a text sink then meet in
 * put_sample_rows: the sink takes rows in blocks and picks one of four specialised loops for each
 * block, which format straight into the table writer's buffer. The sink only borrows that writer,
 * so the table must outlive it.
 */
#include "csv/sampled_converter.h"

#include <array>
#include <cstdint>
#include <span>

#include "catalog/sampled_catalog.h"
#include "csv/number_format.h"
#include "csv/output_table.h"
#include "csv/sample_time_cells.h"
#include "platform/console.h"
#include "read/raw_file.h"
#include "read/row_readers.h"

namespace tabulon {
namespace {

// The longest data row: time cell, value and quality cell.
constexpr std::size_t row_room = max_row_length(2);

// The rows of one block of samples, by the loop specialised for the block's case.
template <bool with_quality, bool exact_times>
void write_block(SampleTimeCells& times, SampleValueCells& values, const char* raw_bytes, const char* quality_bytes,
                 std::size_t samples, std::uint64_t first_index, BufferedWriter& table) {
    char* out = table.reserve(row_room);
    // The last position from which a longest row still fits, so one comparison per row covers all
    // its cells.
    const char* last_start = table.limit() - row_room;
    for (std::size_t k = 0; k < samples; ++k) {
        if (out > last_start) {
            // The finished rows are committed before more room is reserved, and both pointers are
            // then taken afresh from the new reservation.
            table.commit(out);
            out = table.reserve(row_room);
            last_start = table.limit() - row_room;
        }
        // Counted from the file's first sample, not the block's: with first_index 1000, k = 3
        // reads bytes 6 and 7 of the block but gets the time of sample 1003.
        const std::uint64_t index = first_index + k;
        out = exact_times ? times.append_exact(out, index) : times.append(out, index);
        out = values.append(out, sample_bits(raw_bytes + 2 * k));
        if constexpr (with_quality) {
            *out++ = ',';
            out = append_integer(out, static_cast<std::int16_t>(sample_bits(quality_bytes + 2 * k)));  // always signed
        }
        *out++ = '\n';
    }
    table.commit(out);
}

// The rows of one channel as text, with its quality column beside them under -addquality.
class SampledTextRows final : public SampleRowSink {
public:
    SampledTextRows(const SampledChannel& channel, double time_offset, bool with_quality, BufferedWriter& table)
        : times_(channel.sample_period, time_offset, channel.first_sample_time),
          values_(sample_scale(channel), channel.decimals),
          with_quality_(with_quality),
          table_(table) {}

    bool takes_rows() const override { return table_.ok(); }

    void put(const SampleRows& rows) override {
        // Decided once for the whole block, because append_exact checks nothing itself. With a
        // period of 256 ticks and a start of -512, a block from index 0 takes the checked path,
        // one from index 2 (tick 0) the integer path.
        const bool exact = times_.exact_between(rows.first_index, rows.first_index + rows.count);
        const char* raw = rows.columns[0];
        // The second column is looked at only with quality on, as the reader otherwise has a
        // single input.
        const char* quality = with_quality_ ? rows.columns[1] : nullptr;
        if (with_quality_) {
            if (exact) write_block<true, true>(times_, values_, raw, quality, rows.count, rows.first_index, table_);
            else write_block<true, false>(times_, values_, raw, quality, rows.count, rows.first_index, table_);
        } else {
            if (exact) write_block<false, true>(times_, values_, raw, nullptr, rows.count, rows.first_index, table_);
            else write_block<false, false>(times_, values_, raw, nullptr, rows.count, rows.first_index, table_);
        }
    }

private:
    SampleTimeCells times_;
    SampleValueCells values_;
    bool with_quality_;
    BufferedWriter& table_;
};

}  // namespace

ConverterResult convert_sampled_channel(const PlannedWrite& write, const WriteContext& context) {
    const SampledChannel& channel = *write.columns.front().channel;
    InputFile raw = open_input({write.source_directory, write.inputs.front()}, OpenMode::read_binary);
    if (!raw) return raw.refused ? ConverterResult::gave_up() : ConverterResult::nothing_to_do();

    const bool quality_column = write.has_quality_column();
    InputFile quality;
    if (quality_column) {
        quality = open_input({write.source_directory, write.inputs[1]}, OpenMode::read_binary);
        // Tested before the missing case, so that a refused file is not reported as missing.
        if (quality.refused) return ConverterResult::gave_up();
        if (!quality) {
            print_message(quality_file_missing);
            return ConverterResult::gave_up();
        }
    }

    // Opened after both inputs, so a missing or refused one returns before the table is touched.
    auto table = open_table(write, context, {&raw, &quality});
    if (!table) return ConverterResult::gave_up();

    raw.reader->skip(sample_file_header_size);
    if (quality) quality.reader->skip(sample_file_header_size);
    if (write.header_row) table->writer->write(write.header_text());

    SampledTextRows rows(channel, write.time_offset, quality_column, *table->writer);
    std::array<BufferedReader*, 2> inputs{raw.reader.get(), quality.reader.get()};
    // Without a quality file its reader pointer is left out of the span.
    SampleRowReader reader(std::span(inputs.data(), quality ? 2 : 1));
    // Under -from/-to the kept samples are found by their times alone, and read alone.
    const RowWindow::IndexRange kept = write.window.sample_range(write.clock());
    // When the window keeps no sample the table is still finished, with at most its header row.
    if (kept.first < kept.end) {
        reader.start_at(kept.first);
        put_sample_rows(reader, rows, kept.end);
    }
    return finish_conversion(*table, report_read_failures({&raw, &quality}));
}

}  // namespace tabulon
