#include "dataset/run_plan.h"

#include <algorithm>

#include "csv/converter.h"
#include "csv/event_decoder.h"
#include "csv/event_retimer.h"
#include "csv/grouped_table.h"
#include "csv/output_table.h"
#include "csv/sampled_converter.h"

namespace tabulon {
namespace {

PlannedWrite planned(WriteKind kind, const std::optional<TablePlan>& table, const ConverterCall& call) {
    PlannedWrite write;
    write.kind = kind;
    if (table) {
        write.table = compressed_table_name(table->file_name, call.options.compression);
        write.mode = table->mode;
    }
    write.header_row = call.options.header;
    return write;
}

// The converter calls of `pass`, in the order the pass makes them, with the tables the
// converters plan for them.
void plan_writes(PlannedPass& pass) {
    // The table directory does not matter here, only whether the tables gather elsewhere.
    const std::optional<std::string_view> gathered =
        pass.kind == PassKind::merged ? std::optional<std::string_view>("") : std::nullopt;
    const ConverterCall call{pass.source_directory, gathered, pass.options, pass.time_offset()};
    const ChannelSelection& selected = pass.options.channels;
    if (pass.options.group) {
        pass.writes.push_back(planned(WriteKind::grouped, plan_grouped_table(call), call));
        return;
    }
    for (const EventChannel& channel : event_channels) {
        if (!selected.keeps_event(static_cast<std::size_t>(&channel - event_channels.data()))) continue;
        pass.writes.push_back(planned(WriteKind::event_table, plan_retimed_table(call, channel), call));
        pass.writes.back().event = &channel;
        pass.writes.push_back(planned(WriteKind::event_stream, plan_event_stream_table(call, channel), call));
        pass.writes.back().event = &channel;
    }
    for (const SampledChannel& channel : sampled_channels) {
        if (!selected.keeps_sampled(static_cast<std::size_t>(&channel - sampled_channels.data()))) continue;
        const std::optional<TablePlan> table = plan_sampled_table(call, channel);
        if (!table) continue;  // a quality channel read beside its channel
        PlannedWrite write = planned(WriteKind::sampled, table, call);
        write.sampled = &channel;
        if (pass.options.add_quality && !channel.quality_name.empty())
            write.quality = sampled_channel_named(channel.quality_name);
        pass.writes.push_back(write);
    }
}

}  // namespace

double PlannedPass::time_offset() const { return ticks_to_seconds(time_base_ticks); }

RowWindow::IndexRange PlannedPass::kept_samples(const SampledChannel& channel, std::uint64_t samples) const {
    const RowWindow::IndexRange range =
        RowWindow(options.window, window_shift)
            .sample_range(SampleClock{channel.sample_period, time_offset(), channel.first_sample_time});
    return {std::min(range.first, samples), std::min(range.end, samples)};
}

RunPlan plan_run(const DatasetRecordings& found, std::string_view dataset_slash, const RunOptions& options) {
    RunPlan plan{options, {}};
    if (found.recordings.empty()) {
        plan.passes.push_back({PassKind::dataset,
                               nullptr,
                               std::string(dataset_slash),
                               options,
                               options.epoch ? TimeBase::absolute : TimeBase::zero,
                               options.epoch ? found.dataset_start : 0,
                               false,
                               {}});
    }
    for (std::size_t i = 0; i < found.recordings.size(); ++i) {
        const Recording& recording = found.recordings[i];
        RunOptions merged_options = options;
        merged_options.header = options.header && i == 0;
        // In epoch time the recording's start since 1970 is both passes' base.
        const TimeBase merged_base = options.epoch ? TimeBase::absolute : TimeBase::relative;
        // Under -merged the merged pass is the recording's only one, and group mode checks after it.
        plan.passes.push_back({PassKind::merged,
                               &recording,
                               recording.directory,
                               merged_options,
                               merged_base,
                               options.epoch ? recording.start : recording.start_key,
                               options.group && options.merged_only,
                               {}});
        if (options.merged_only) continue;
        plan.passes.push_back({PassKind::own,
                               &recording,
                               recording.directory,
                               options,
                               options.epoch ? TimeBase::absolute : TimeBase::zero,
                               options.epoch ? recording.start : 0,
                               options.group,
                               {}});
    }
    const double dataset_start = ticks_to_seconds(found.dataset_start);
    for (PlannedPass& pass : plan.passes) {
        if (options.epoch) pass.window_shift = -dataset_start;
        else if (pass.kind == PassKind::own) pass.window_shift = ticks_to_seconds(pass.recording->start_key);
        plan_writes(pass);
    }
    return plan;
}

bool GroupedConsistency::accept(std::uint32_t grouped, std::optional<std::int32_t> converted_files) {
    if (reference_grouped_ == 0) reference_grouped_ = grouped;
    const bool same_channels = grouped == 0 || grouped == reference_grouped_;
    bool same_count = true;
    if (converted_files) {
        if (reference_count_ == 0) reference_count_ = *converted_files;
        else same_count = *converted_files % reference_count_ == 0;
    }
    return same_count && same_channels;
}

}  // namespace tabulon
