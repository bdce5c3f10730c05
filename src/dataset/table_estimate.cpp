#include "dataset/table_estimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "csv/grouped_table.h"
#include "csv/number_format.h"
#include "csv/output_table.h"
#include "csv/sample_time_cells.h"
#include "dataset/output_tree.h"
#include "dataset/run_plan.h"
#include "platform/paths.h"

namespace tabulon {
namespace {

// Indexes past which the time cells are sampled instead of counted one by one.
constexpr std::uint64_t counted_time_cells = 65536;

// "%.8f," of whole ticks: the digits of the whole seconds, ".", eight decimals and ",".
double exact_time_bytes(std::int64_t period_ticks, std::int64_t start_ticks, std::uint64_t rows) {
    double total = static_cast<double>(rows) * 11;  // one digit at least
    // Every further digit: the rows whose ticks reach 256 * 10^d.
    std::int64_t power = 10;
    for (int d = 1; d < 19; ++d, power *= 10) {
        if (power > INT64_MAX / 256) break;
        const std::int64_t threshold = power * 256;
        std::uint64_t below = 0;  // rows under the threshold
        if (threshold > start_ticks) {
            const std::int64_t gap = threshold - start_ticks;
            below = static_cast<std::uint64_t>((gap + period_ticks - 1) / period_ticks);
        }
        if (below >= rows) break;
        total += static_cast<double>(rows - below);
    }
    return total;
}

// A table's bytes as the planned writes leave it: created anew or appended to. Tables are
// known by their paths, of which the first one too long to be written is kept.
class TableLedger {
public:
    void write(const std::string& table, bool create, double bytes) {
        double& size = tables_[table];
        size = create ? bytes : size + bytes;
        if (too_long_.empty() && table.size() > max_path_length) too_long_ = table;
    }
    const std::string& too_long() const { return too_long_; }
    std::int32_t tables() const { return static_cast<std::int32_t>(tables_.size()); }
    double bytes() const {
        double total = 0;
        for (const auto& [name, size] : tables_) total += size;
        return total;
    }

private:
    std::map<std::string, double> tables_;
    std::string too_long_;
};

double header_bytes(std::string_view name, std::string_view unit, int datatype) {
    return static_cast<double>(header_row(name, unit, datatype).size()) + (line_end_bytes - 1);
}

// The grouped channels whose raw files the recording has: bit i stands for column i.
std::uint32_t grouped_set(const RecordingSummary& recording) {
    std::uint32_t present = 0;
    for (std::size_t column = 0; column < grouped_channels().size(); ++column) {
        if (recording.find(RawKind::sampled, grouped_channels()[column]->input_name) != nullptr)
            present |= std::uint32_t{1} << column;
    }
    return present;
}

// The rows [first, end) of `rows` samples that the pass's window keeps, the samples' times
// being `channel`'s with the pass's time base.
struct KeptRows {
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::uint64_t count() const { return end - first; }
};

KeptRows kept_samples(const PlannedPass& pass, const SampledChannel& channel, std::uint64_t rows) {
    const RowWindow::IndexRange range = pass.kept_samples(channel, rows);
    return {range.first, range.end};
}

// The bytes of the time cells of the kept rows.
double kept_time_bytes(const SampledChannel& channel, const PlannedPass& pass, KeptRows kept) {
    return sampled_time_bytes(channel, pass.time_base_ticks, kept.end) -
           sampled_time_bytes(channel, pass.time_base_ticks, kept.first);
}

// The share of an event file's rows the window keeps: its events taken as spread evenly between
// its first and last times (since the dataset start, as the window's bounds are).
double kept_event_share(const TimeWindow& window, const RawFileSummary& raw) {
    if (!window.limited() || !raw.has_times) return 1;
    const double from = window.from ? std::max(window.from->seconds, raw.first_time) : raw.first_time;
    const double to = window.to ? std::min(window.to->seconds, raw.last_time) : raw.last_time;
    if (raw.last_time <= raw.first_time) return from <= raw.first_time && raw.first_time < to + 1e-9 ? 1 : 0;
    return std::clamp((to - from) / (raw.last_time - raw.first_time), 0.0, 1.0);
}

// The bytes of one planned write into `directory`, entered in the ledger when its raw file is
// there. False when the converter would give up.
bool size_write(const RecordingSummary& recording, const PlannedPass& pass, const PlannedWrite& write,
                const std::string& directory, TableLedger& ledger) {
    if (!write.table) return true;
    const std::string table = directory + *write.table;
    const bool create = write.mode == TableMode::create;
    const double line_end = line_end_bytes;
    switch (write.kind) {
        case WriteKind::grouped: {
            std::vector<const RawFileSummary*> present;
            for (const SampledChannel* channel : grouped_channels()) {
                if (const RawFileSummary* file = recording.find(RawKind::sampled, channel->input_name))
                    present.push_back(file);
            }
            if (present.empty()) return true;
            std::uint64_t rows = present.front()->count;
            double bytes = 0;
            std::string header_row_text(header_row_start);
            for (const RawFileSummary* file : present) {
                rows = std::min(rows, file->count);
                append_header_cell(header_row_text, file->sampled->input_name, file->sampled->unit,
                                   file->sampled->datatype);
            }
            if (write.header_row) bytes += static_cast<double>(header_row_text.size()) + line_end;
            const KeptRows kept = kept_samples(pass, *present.front()->sampled, rows);
            bytes += kept_time_bytes(*present.front()->sampled, pass, kept);
            for (const RawFileSummary* file : present)
                bytes += file->value_bytes_of(kept.end) - file->value_bytes_of(kept.first);
            bytes += static_cast<double>(kept.count()) * (static_cast<double>(present.size() - 1) + line_end);
            ledger.write(table, create, bytes);
            return true;
        }
        case WriteKind::event_table:
        case WriteKind::event_stream: {
            const EventChannel& channel = *write.event;
            const RawKind kind = write.kind == WriteKind::event_table ? RawKind::event_table : RawKind::event_stream;
            const RawFileSummary* raw = recording.find(kind, channel.base_name);
            if (raw == nullptr) return true;
            const double header_row_bytes =
                write.header_row ? header_bytes(channel.base_name, channel.unit, channel.datatype) : 0;
            ledger.write(table, create,
                         header_row_bytes + raw->row_bytes[static_cast<std::size_t>(pass.time_base)] *
                                                kept_event_share(pass.options.window, *raw));
            return true;
        }
        case WriteKind::sampled: {
            const SampledChannel& channel = *write.sampled;
            const RawFileSummary* raw = recording.find(RawKind::sampled, channel.input_name);
            if (raw == nullptr) return true;
            const RawFileSummary* quality = nullptr;
            if (write.quality != nullptr) {
                quality = recording.find(RawKind::sampled, write.quality->input_name);
                if (quality == nullptr) return false;
            }
            std::uint64_t rows = raw->count;
            double bytes = 0;
            if (write.header_row) bytes += header_bytes(channel.input_name, channel.unit, channel.datatype);
            if (quality != nullptr) {
                rows = std::min(rows, quality->count);
                std::string cell;
                append_header_cell(cell, quality->sampled->input_name, quality->sampled->unit,
                                   quality->sampled->datatype);
                if (write.header_row) bytes += static_cast<double>(cell.size());
            }
            const KeptRows kept = kept_samples(pass, channel, rows);
            if (quality != nullptr)
                bytes += quality->quality_bytes_of(kept.end) - quality->quality_bytes_of(kept.first);
            bytes += kept_time_bytes(channel, pass, kept) + raw->value_bytes_of(kept.end) -
                     raw->value_bytes_of(kept.first) + static_cast<double>(kept.count()) * line_end;
            ledger.write(table, create, bytes);
            return true;
        }
    }
    return true;
}

OptionSetEstimate estimate_option_set(const DatasetSummary& summary, std::optional<std::string_view> output_root,
                                      std::string name, const RunOptions& options) {
    OptionSetEstimate estimate;
    estimate.options = std::move(name);
    if (summary.recordings.empty()) return estimate;
    // The recordings as discovery gave them, in the summary's order.
    DatasetRecordings found{summary.start, {}};
    if (!summary.recordings_in_dataset) {
        for (const RecordingSummary& recording : summary.recordings)
            found.recordings.push_back({recording.start_key, recording.directory, recording.start});
    }
    const RecordingSummary& first = summary.recordings.front();
    const std::string dataset_slash = summary.recordings_in_dataset
                                          ? first.directory
                                          : first.directory.substr(0, first.directory.size() - first.name.size() - 1);
    const RunPlan plan = plan_run(found, dataset_slash, options);
    const OutputTree tree(output_root, options);

    TableLedger ledger;
    GroupedConsistency consistency;
    for (const PlannedPass& pass : plan.passes) {
        const std::size_t index =
            pass.recording == nullptr ? 0 : static_cast<std::size_t>(pass.recording - found.recordings.data());
        const RecordingSummary& recording = summary.recordings[index];
        const std::string directory = tree.pass_directory(pass, dataset_slash);
        bool complete = true;
        for (const PlannedWrite& write : pass.writes)
            complete = size_write(recording, pass, write, directory, ledger) && complete;
        if (!complete) estimate.refused = true;
        if (pass.checks_groups && !consistency.accept(grouped_set(recording))) {
            estimate.refused = true;
            estimate.groups_differ = true;
        }
    }
    estimate.too_long_path = ledger.too_long();
    if (!estimate.too_long_path.empty()) estimate.refused = true;
    estimate.tables = ledger.tables();
    estimate.bytes = static_cast<std::uint64_t>(std::llround(ledger.bytes()));
    return estimate;
}

}  // namespace

double sampled_time_bytes(const SampledChannel& channel, std::int64_t base_ticks, std::uint64_t rows) {
    if (rows == 0) return 0;
    const double offset = ticks_to_seconds(base_ticks);
    SampleTimeCells times(channel.sample_period, offset, channel.first_sample_time);
    std::int64_t period_ticks = 0;
    std::int64_t offset_ticks = 0;
    std::int64_t first_ticks = 0;
    if (times.exact_between(0, rows) && whole_ticks(channel.sample_period, period_ticks) &&
        whole_ticks(offset, offset_ticks) && whole_ticks(channel.first_sample_time, first_ticks))
        return exact_time_bytes(period_ticks, offset_ticks + first_ticks, rows);
    // Elsewhere the formula is printed as it is: count the cells, or spread samples of them.
    std::array<char, max_time_cell_length> cell{};
    const std::uint64_t step = rows <= counted_time_cells ? 1 : rows / counted_time_cells;
    double total = 0;
    std::uint64_t counted = 0;
    for (std::uint64_t index = 0; index < rows; index += step, ++counted)
        total += static_cast<double>(times.append(cell.data(), index) - cell.data());
    return total * static_cast<double>(rows) / static_cast<double>(counted);
}

std::span<const EstimatedOptionSet> estimated_option_sets() {
    static const std::array<EstimatedOptionSet, 4> sets{{{"none", RunOptions{}},
                                                         {"-epoch", RunOptions{.epoch = true}},
                                                         {"-addquality", RunOptions{.add_quality = true}},
                                                         {"-group", RunOptions{.group = true}}}};
    return sets;
}

void estimate_tables(DatasetSummary& summary, std::optional<std::string_view> output_root) {
    summary.estimates.clear();
    for (const auto& [name, set_options] : estimated_option_sets()) {
        if (const auto refused = summary.refusals.find(name); refused != summary.refusals.end()) {
            OptionSetEstimate estimate;
            estimate.options = std::string(name);
            estimate.refused = true;
            estimate.refusal = refused->second;
            summary.estimates.push_back(std::move(estimate));
            continue;
        }
        RunOptions options = set_options;
        // Without -channels, -group converts the selection's window of every grouped channel.
        if (!options.group) options.channels = summary.selection.channels;
        options.window = summary.selection.window;
        options.compression = summary.selection.compression;
        options.merged_only = summary.selection.merged_only;
        summary.estimates.push_back(estimate_option_set(summary, output_root, std::string(name), options));
    }
}

}  // namespace tabulon
