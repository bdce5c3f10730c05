/*
 * Turns a pass's setting and a channel into a PlannedWrite, and later hands that write to the
 * converter for its kind. The planning functions start from the pass's common fields, add inputs,
 * columns and header cells, and set the table last, since its name and mode depend on the options.
 * The finished write also answers its executor's questions about row times, the rows kept and the
 * header text. It points to its channels instead of copying them, so they must outlive it.
 */
#include "csv/planned_write.h"

#include <algorithm>

#include "csv/event_decoder.h"
#include "csv/event_retimer.h"
#include "csv/grouped_table.h"
#include "csv/output_table.h"
#include "csv/sampled_converter.h"

namespace tabulon {
namespace {

// A write of `kind` from the pass, before its inputs, columns and table.
PlannedWrite pass_write(const PassSetting& setting, WriteKind kind) {
    PlannedWrite write;
    write.kind = kind;
    write.source_directory = std::string(setting.source_directory);
    write.header_row = setting.options.header;
    write.compression = setting.options.compression;
    write.time_base = setting.time_base;
    write.time_base_ticks = setting.time_base_ticks;
    // Derived from the same ticks as `time_base_ticks`, so the two must change together or integer
    // and floating-point times will disagree.
    write.time_offset = ticks_to_seconds(setting.time_base_ticks);
    write.source_start = setting.source_start;
    // The shift moves the selection onto the pass's printed times, while `selected_window` below
    // keeps the bounds unshifted.
    write.window = RowWindow(setting.options.window, setting.window_shift);
    write.selected_window = setting.options.window;
    return write;
}

PlannedTable pass_table(const PassSetting& setting, std::string_view file_name, TableMode mode) {
    return {std::string(setting.table_directory), compressed_table_name(file_name, setting.options.compression), mode,
            setting.gathered};
}

// A per-channel table is created anew, unless rows are being gathered without header rows.
TableMode channel_table_mode(const PassSetting& setting) {
    return !setting.gathered || setting.options.header ? TableMode::create : TableMode::append;
}

std::string header_cell(std::string_view name, std::string_view unit, int datatype) {
    std::string cell;
    append_header_cell(cell, name, unit, datatype);
    // header_text() puts a comma after each cell, so a separator kept here would appear twice.
    cell.pop_back();  // the separator
    return cell;
}

// Grows the three lists together, so that index i means the same column in `columns`, `inputs` and
// `header_cells`.
void add_column(PlannedWrite& write, const SampledChannel& channel, bool quality) {
    write.columns.push_back({&channel, quality});
    write.inputs.push_back(sample_file_name(channel));
    write.header_cells.push_back(header_cell(channel.input_name, channel.unit, channel.datatype));
}

// Leaves `columns` empty, so clock() and the row ranges built on it must not be asked of an event
// write.
PlannedWrite event_write(const PassSetting& setting, WriteKind kind, const EventChannel& channel, std::string input) {
    PlannedWrite write = pass_write(setting, kind);
    write.event = &channel;
    write.inputs.push_back(std::move(input));
    write.header_cells.push_back(header_cell(channel.base_name, channel.unit, channel.datatype));
    return write;
}

}  // namespace

SampleClock PlannedWrite::clock() const {
    // Needs at least one column; the first one's period and first-sample time serve for the whole
    // row.
    const SampledChannel& timing = *columns.front().channel;
    return SampleClock{timing.sample_period, time_offset, timing.first_sample_time};
}

RowWindow::IndexRange PlannedWrite::kept_samples(std::uint64_t samples) const {
    const RowWindow::IndexRange range = window.sample_range(clock());
    // Both ends are clamped: a window of [500, 900) over 600 samples gives [500, 600), and over
    // 300 samples the empty range [300, 300).
    return {std::min(range.first, samples), std::min(range.end, samples)};
}

RowWindow::IndexRange PlannedWrite::kept_rows(std::span<const std::uint64_t> samples) const {
    // std::ranges::min requires a non-empty range, so no inputs is handled apart and keeps no
    // rows.
    return kept_samples(samples.empty() ? 0 : std::ranges::min(samples));
}

std::string PlannedWrite::header_text() const {
    std::string row(header_row_start);
    for (const std::string& cell : header_cells) {
        row += cell;
        row += ',';
    }
    row += '\n';
    return row;
}

std::optional<PlannedWrite> plan_sampled_write(const PassSetting& setting, const SampledChannel& channel) {
    // With quality columns, a quality channel is read by the channel it belongs to.
    const bool add_quality = setting.options.add_quality;
    if (add_quality && channel.is_quality) return std::nullopt;
    PlannedWrite write = pass_write(setting, WriteKind::sampled);
    add_column(write, channel, false);
    // The quality column must follow the value column, because has_quality_column() looks only at
    // the last one. A non-empty `quality_name` has to name a catalog channel, as the lookup's
    // result is dereferenced.
    if (add_quality && !channel.quality_name.empty())
        add_column(write, *sampled_channel_named(channel.quality_name), true);
    write.table = pass_table(setting, table_name(channel), channel_table_mode(setting));
    return write;
}

std::optional<PlannedWrite> plan_grouped_write(const PassSetting& setting, std::uint32_t present) {
    PlannedWrite write = pass_write(setting, WriteKind::grouped);
    // A `present` of binary 101 adds columns 0 and 2, in catalog order. The shift needs fewer than
    // 33 grouped channels.
    for (std::size_t column = 0; column < grouped_channels().size(); ++column)
        if (((present >> column) & 1U) != 0) add_column(write, *grouped_channels()[column], false);
    if (write.columns.empty()) return std::nullopt;
    write.counted = static_cast<std::int32_t>(write.columns.size());
    // Unlike channel_table_mode(), this appends whenever header rows are off, even for a pass that
    // is not gathered.
    write.table =
        pass_table(setting, grouped_table_name, setting.options.header ? TableMode::create : TableMode::append);
    return write;
}

PlannedWrite plan_event_stream_write(const PassSetting& setting, const EventChannel& channel) {
    PlannedWrite write = event_write(setting, WriteKind::event_stream, channel, event_stream_name(channel));
    write.table = pass_table(setting, event_table_name(channel), channel_table_mode(setting));
    return write;
}

PlannedWrite plan_event_table_write(const PassSetting& setting, const EventChannel& channel) {
    PlannedWrite write = event_write(setting, WriteKind::event_table, channel, event_table_name(channel));
    const bool epoch = setting.options.epoch;
    // `table` stays empty here without -epoch, but the input is already listed, so the executor
    // can still open it and report a failure.
    if (!setting.gathered) {
        // In place, the table without -epoch would be its own input.
        if (epoch) write.table = pass_table(setting, epoch_table_name(channel), TableMode::create);
        return write;
    }
    write.table =
        pass_table(setting, epoch ? epoch_table_name(channel) : event_table_name(channel), channel_table_mode(setting));
    return write;
}

ConverterResult execute_write(const PlannedWrite& write, const WriteContext& context) {
    // With no default case, compilers can warn when a new kind is not handled; the return after
    // the switch covers values outside the enumerators.
    switch (write.kind) {
        case WriteKind::sampled:
            return convert_sampled_channel(write, context);
        case WriteKind::grouped:
            return build_grouped_table(write, context);
        case WriteKind::event_stream:
            return decode_event_stream(write, context);
        case WriteKind::event_table:
            return retime_event_table(write, context);
    }
    return ConverterResult::nothing_to_do();
}

}  // namespace tabulon
