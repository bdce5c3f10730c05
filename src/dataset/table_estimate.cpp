#include "dataset/table_estimate.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <string>
#include <utility>

#include "csv/converter.h"
#include "csv/grouped_table.h"
#include "csv/number_format.h"
#include "csv/output_table.h"
#include "csv/sample_time_cells.h"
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

// A table's bytes as the replayed passes leave it: created anew or appended to. Tables are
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

struct PassPlan {
    std::string directory;  // where the pass writes its tables, ending with "/"
    int run_flags;
    TimeBase base;
    std::int64_t base_ticks;
    bool merged;  // has an output directory (the merged tables)
};

// One directory pass, as run_directory_pass runs it. False when a converter would give up.
bool replay_pass(const RecordingSummary& recording, const PassPlan& plan, TableLedger& ledger) {
    const bool header = (plan.run_flags & run_flag::header) != 0;
    const bool epoch = (plan.run_flags & run_flag::epoch) != 0;
    const bool create = !plan.merged || header;
    const double line_end = line_end_bytes;
    if ((plan.run_flags & run_flag::group) != 0) {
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
        if (header) bytes += static_cast<double>(header_row_text.size()) + line_end;
        bytes += sampled_time_bytes(*present.front()->sampled, plan.base_ticks, rows);
        for (const RawFileSummary* file : present) bytes += file->value_bytes_of(rows);
        bytes += static_cast<double>(rows) * (static_cast<double>(present.size() - 1) + line_end);
        ledger.write(plan.directory + std::string(grouped_table_name), header, bytes);
        return true;
    }

    bool complete = true;
    for (const EventChannel& channel : event_channels) {
        const double header_row_bytes = header ? header_bytes(channel.base_name, channel.unit, channel.datatype) : 0;
        const RawFileSummary* table = recording.find(RawKind::event_table, channel.base_name);
        if (table != nullptr && (plan.merged || epoch)) {
            const std::string name = epoch ? epoch_table_name(channel) : event_table_name(channel);
            ledger.write(plan.directory + name, create,
                         header_row_bytes + table->row_bytes[static_cast<std::size_t>(plan.base)]);
        }
        if (const RawFileSummary* stream = recording.find(RawKind::event_stream, channel.base_name)) {
            ledger.write(plan.directory + event_table_name(channel), create,
                         header_row_bytes + stream->row_bytes[static_cast<std::size_t>(plan.base)]);
        }
    }
    const bool quality_columns = (plan.run_flags & run_flag::add_quality) != 0;
    for (const SampledChannel& channel : sampled_channels) {
        if (quality_columns && channel.is_quality) continue;
        const RawFileSummary* raw = recording.find(RawKind::sampled, channel.input_name);
        if (raw == nullptr) continue;
        const RawFileSummary* quality = nullptr;
        if (quality_columns && !channel.quality_name.empty()) {
            quality = recording.find(RawKind::sampled, channel.quality_name);
            if (quality == nullptr) {
                complete = false;
                continue;
            }
        }
        std::uint64_t rows = raw->count;
        double bytes = 0;
        if (header) bytes += header_bytes(channel.input_name, channel.unit, channel.datatype);
        if (quality != nullptr) {
            rows = std::min(rows, quality->count);
            std::string cell;
            append_header_cell(cell, quality->sampled->input_name, quality->sampled->unit, quality->sampled->datatype);
            if (header) bytes += static_cast<double>(cell.size());
            bytes += quality->quality_bytes_of(rows);
        }
        bytes += sampled_time_bytes(channel, plan.base_ticks, rows) + raw->value_bytes_of(rows) +
                 static_cast<double>(rows) * line_end;
        ledger.write(plan.directory + table_name(channel), create, bytes);
    }
    return complete;
}

OptionSetEstimate estimate_option_set(const DatasetSummary& summary, std::optional<std::string_view> output_root,
                                      std::string name, int run_flags) {
    OptionSetEstimate estimate;
    estimate.options = std::move(name);
    TableLedger ledger;
    const bool epoch = (run_flags & run_flag::epoch) != 0;
    const std::string root_slash = output_root ? std::string(*output_root) + "/" : std::string();
    std::uint32_t reference_grouped = 0;
    for (std::size_t i = 0; i < summary.recordings.size(); ++i) {
        const RecordingSummary& recording = summary.recordings[i];
        if (summary.recordings_in_dataset) {
            const PassPlan own{output_root ? root_slash : recording.directory, run_flags,
                               epoch ? TimeBase::absolute : TimeBase::zero, epoch ? recording.start : 0, false};
            estimate.refused = !replay_pass(recording, own, ledger) || estimate.refused;
            continue;
        }
        const PassPlan own{output_root ? root_slash + recording.name + "/" : recording.directory, run_flags,
                           epoch ? TimeBase::absolute : TimeBase::zero, epoch ? recording.start : 0, false};
        const std::string dataset_slash =
            recording.directory.substr(0, recording.directory.size() - recording.name.size() - 1);
        const PassPlan merged{
            output_root ? root_slash : dataset_slash, i == 0 ? run_flags : run_flags & ~run_flag::header,
            epoch ? TimeBase::absolute : TimeBase::relative, epoch ? recording.start : recording.start_key, true};
        estimate.refused = !replay_pass(recording, merged, ledger) || estimate.refused;
        estimate.refused = !replay_pass(recording, own, ledger) || estimate.refused;
        if ((run_flags & run_flag::group) == 0) continue;
        std::uint32_t grouped = 0;
        for (std::size_t column = 0; column < grouped_channels().size(); ++column) {
            if (recording.find(RawKind::sampled, grouped_channels()[column]->input_name) != nullptr)
                grouped |= std::uint32_t{1} << column;
        }
        if (reference_grouped == 0) reference_grouped = grouped;
        if (grouped != 0 && grouped != reference_grouped) estimate.refused = true;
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

void estimate_tables(DatasetSummary& summary, std::optional<std::string_view> output_root) {
    summary.estimates.clear();
    const std::pair<const char*, int> option_sets[] = {{"none", run_flag::header},
                                                       {"-epoch", run_flag::header | run_flag::epoch},
                                                       {"-addquality", run_flag::header | run_flag::add_quality},
                                                       {"-group", run_flag::header | run_flag::group}};
    for (const auto& [name, run_flags] : option_sets)
        summary.estimates.push_back(estimate_option_set(summary, output_root, name, run_flags));
}

}  // namespace tabulon
