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
    // The shortest cell is one digit, the point, eight decimals and the comma: 11 bytes. With a
    // period of 1 tick, a start of 0 and 3000 rows this gives 33000; the loop then finds 2560 rows
    // under 10 seconds, adds 440 for the others and ends at 33440.
    double total = static_cast<double>(rows) * 11;  // one digit at least
    // Every further digit: the rows whose ticks reach 256 * 10^d.
    std::int64_t power = 10;
    for (int d = 1; d < 19; ++d, power *= 10) {
        // Keeps power * 256 within 64 bits. It also ends the loop before power itself could
        // overflow.
        if (power > INT64_MAX / 256) break;
        const std::int64_t threshold = power * 256;
        std::uint64_t below = 0;  // rows under the threshold
        // When the first row is already at the threshold, below stays 0 and all rows get the
        // further digit.
        if (threshold > start_ticks) {
            const std::int64_t gap = threshold - start_ticks;
            // Division rounded up, since row 0 sits at the start itself: with a gap of 10 and a
            // period of 3, the rows at 0, 3, 6 and 9 are below, which is (10 + 2) / 3 = 4. The
            // period must be positive.
            below = static_cast<std::uint64_t>((gap + period_ticks - 1) / period_ticks);
        }
        // Higher thresholds have at least as many rows below them, so no later digit can add
        // anything.
        if (below >= rows) break;
        total += static_cast<double>(rows - below);
    }
    return total;
}

// A table's bytes as the planned writes leave it: created anew or appended to. Tables are
// known by their paths, of which the first one too long to be written is kept.
class TableLedger {
public:
    // A path seen for the first time starts at 0, so appending to a table not yet written counts
    // as making it. Creating with 100 bytes and appending 50 leaves 150; creating again with 80
    // leaves 80. A path that is too long is still counted among the tables.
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

// The share of an event file's rows the window keeps: its events taken as spread evenly between
// its first and last times (since the dataset start, as the window's bounds are).
double kept_event_share(const TimeWindow& window, const RawFileSummary& raw) {
    if (!window.limited() || !raw.has_times) return 1;
    const double from = window.from ? std::max(window.from->seconds, raw.first_time) : raw.first_time;
    const double to = window.to ? std::min(window.to->seconds, raw.last_time) : raw.last_time;
    if (raw.last_time <= raw.first_time) return from <= raw.first_time && raw.first_time < to + 1e-9 ? 1 : 0;
    return std::clamp((to - from) / (raw.last_time - raw.first_time), 0.0, 1.0);
}

// The bytes of a sampled write's table from its columns' raw files: none when the first is not
// there (nothing to do); false when a quality file is missing (the converter would give up).
bool size_sampled_write(const RecordingSummary& recording, const PlannedWrite& write, double& bytes) {
    std::vector<const RawFileSummary*> files;
    std::vector<std::uint64_t> samples;
    for (const std::string& input : write.inputs) {
        const RawFileSummary* file = recording.find_file(input);
        if (file == nullptr) return files.empty();  // a missing quality file: the converter gives up
        files.push_back(file);
        samples.push_back(file->count);
    }
    const RowWindow::IndexRange kept = write.kept_rows(samples);
    const SampledChannel& timing = *write.columns.front().channel;
    bytes += sampled_time_bytes(timing, write.time_base_ticks, kept.end) -
             sampled_time_bytes(timing, write.time_base_ticks, kept.first);
    std::size_t value_columns = 0;
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (write.columns[k].quality) {
            bytes += files[k]->quality_bytes_of(kept.end) - files[k]->quality_bytes_of(kept.first);
        } else {
            bytes += files[k]->value_bytes_of(kept.end) - files[k]->value_bytes_of(kept.first);
            ++value_columns;
        }
    }
    // The separators between value columns and the line ends.
    bytes += static_cast<double>(kept.end - kept.first) *
             (static_cast<double>(value_columns - 1) + static_cast<double>(line_end_bytes));
    return true;
}

// The bytes of one planned write, entered in the ledger when its raw file is there. False when
// the converter would give up.
bool size_write(const RecordingSummary& recording, const PlannedWrite& write, TableLedger& ledger) {
    if (!write.table) return true;
    const RawFileSummary* first = recording.find_file(write.inputs.front());
    if (first == nullptr) return true;
    double bytes = write.header_row ? static_cast<double>(write.header_text().size()) + (line_end_bytes - 1) : 0;
    if (write.columns.empty()) {
        bytes += first->row_bytes[static_cast<std::size_t>(write.time_base)] *
                 kept_event_share(write.selected_window, *first);
    } else if (!size_sampled_write(recording, write, bytes)) {
        return false;
    }
    ledger.write(write.table->path(), write.table->mode == TableMode::create, bytes);
    return true;
}

OptionSetEstimate estimate_option_set(DatasetSummary& summary, std::optional<std::string_view> output_root,
                                      std::string name, const RunOptions& options) {
    OptionSetEstimate estimate;
    estimate.options = std::move(name);
    if (summary.recordings.empty()) return estimate;
    const OutputTree tree(output_root, options);
    const OpenedDataset& dataset = summary.dataset;
    const RunPlan plan = plan_run(dataset, options, tree);

    TableLedger ledger;
    GroupedConsistency consistency;
    for (const PlannedPass& pass : plan.passes) {
        const std::size_t index =
            pass.recording == nullptr ? 0 : static_cast<std::size_t>(pass.recording - dataset.recordings.data());
        const RecordingSummary& recording = summary.recordings[index];
        bool complete = true;
        for (const PlannedWrite& write : pass.writes) {
            complete = size_write(recording, write, ledger) && complete;
            if (pass.kind == PassKind::merged && write.table) summary.merged_table_names.insert(write.table->file_name);
        }
        if (!complete) estimate.refused = true;
        if (pass.checks_groups && !consistency.accept(pass.grouped_present)) {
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
    summary.merged_table_names.clear();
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
