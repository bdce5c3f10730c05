/*
 * Lays out a whole run as data before anything is converted: the passes in order, each with its
 * directories, clock and writes. plan_run sets up the passes first and then has plan_writes fill
 * each one from its finished settings. GroupedConsistency is the running check that compares the
 * passes with one another in group mode.
 */
#include "dataset/run_plan.h"

#include "csv/grouped_table.h"

namespace tabulon {
namespace {

// The writes of `pass`, in the order the pass makes them.
void plan_writes(PlannedPass& pass, std::int64_t source_start) {
    const PassSetting setting{pass.source_directory, pass.table_directory, pass.kind == PassKind::merged,
                              pass.options,          pass.time_base,       pass.time_base_ticks,
                              source_start,          pass.window_shift};
    const ChannelSelection& selected = pass.options.channels;
    // Group mode replaces the separate channel tables by at most one grouped write. The channels
    // found are kept in the pass, because the consistency check needs them even when no write is
    // planned.
    if (pass.options.group) {
        pass.grouped_present = grouped_channels_present(pass.source_directory);
        if (std::optional<PlannedWrite> write = plan_grouped_write(setting, pass.grouped_present))
            pass.writes.push_back(std::move(*write));
        return;
    }
    for (const EventChannel& channel : event_channels) {
        // The channel's index comes from its address within the table, so the loop must go by
        // reference; a copy would give a meaningless index.
        if (!selected.keeps_event(static_cast<std::size_t>(&channel - event_channels.data()))) continue;
        pass.writes.push_back(plan_event_table_write(setting, channel));
        pass.writes.push_back(plan_event_stream_write(setting, channel));
    }
    for (const SampledChannel& channel : sampled_channels) {
        if (!selected.keeps_sampled(static_cast<std::size_t>(&channel - sampled_channels.data()))) continue;
        // A sampled channel may yield no write, whereas a selected event channel gives two, its
        // table and then its stream.
        if (std::optional<PlannedWrite> write = plan_sampled_write(setting, channel))
            pass.writes.push_back(std::move(*write));
    }
}

}  // namespace

RunPlan plan_run(const OpenedDataset& dataset, const RunOptions& options, const OutputTree& tree) {
    RunPlan plan{options, {}, {}};
    const bool epoch = options.epoch;
    if (dataset.recordings.empty()) {
        PlannedPass pass;
        pass.source_directory = dataset.slash;
        pass.table_directory = tree.dataset_tables_directory(dataset.slash);
        pass.options = options;
        pass.time_base = epoch ? TimeBase::absolute : TimeBase::zero;
        pass.time_base_ticks = epoch ? dataset.dataset_start : 0;
        plan.passes.push_back(std::move(pass));
        plan.sources.push_back(
            {nullptr, dataset.name, dataset.slash, dataset.dataset_start, 0, options.window, options.channels});
    }
    // Two recordings give the order merged 1, own 1, merged 2, own 2, or just the two merged
    // passes under -merged. Passes and sources point into dataset.recordings, so the dataset must
    // outlive the plan and its recordings must stay unchanged.
    for (std::size_t i = 0; i < dataset.recordings.size(); ++i) {
        const Recording& recording = dataset.recordings[i];
        plan.sources.push_back({&recording, recording.name, recording.directory, recording.start, recording.offset,
                                options.window, options.channels});
        PlannedPass merged;
        merged.kind = PassKind::merged;
        merged.recording = &recording;
        merged.source_directory = recording.directory;
        merged.table_directory = std::string(tree.merged_directory(dataset.slash));
        merged.options = options;
        // The merged tables are shared by all recordings, so only the first one may write the
        // header row. Own tables keep the option as given.
        merged.options.header = options.header && i == 0;
        // In epoch time the recording's start since 1970 is both passes' base.
        merged.time_base = epoch ? TimeBase::absolute : TimeBase::relative;
        merged.time_base_ticks = recording.start_on(epoch);
        // Under -merged the merged pass is the recording's only one, and group mode checks after it.
        merged.checks_groups = options.group && options.merged_only;
        plan.passes.push_back(std::move(merged));
        if (options.merged_only) continue;
        PlannedPass own;
        own.kind = PassKind::own;
        own.recording = &recording;
        own.source_directory = recording.directory;
        own.table_directory = tree.own_tables_directory(recording);
        own.options = options;
        own.time_base = epoch ? TimeBase::absolute : TimeBase::zero;
        own.time_base_ticks = epoch ? recording.start : 0;
        own.checks_groups = options.group;
        plan.passes.push_back(std::move(own));
    }
    const double dataset_start = ticks_to_seconds(dataset.dataset_start);
    for (PlannedPass& pass : plan.passes) {
        // The shift brings a pass's times to seconds after the dataset start. With a dataset start
        // of 1000 s and a recording start of 1600 s, an own time of 5 s gets +600 and an epoch
        // time of 1605 s gets -1000, both giving 605. Merged times outside epoch time already
        // include the offset. plan_writes reads the shift, so it is set first.
        if (epoch) pass.window_shift = -dataset_start;
        else if (pass.kind == PassKind::own) pass.window_shift = ticks_to_seconds(pass.recording->offset);
        plan_writes(pass, pass.recording != nullptr ? pass.recording->start : dataset.dataset_start);
    }
    return plan;
}

// The first pass with grouped channels sets the reference, and passes without any are accepted: 0,
// 5, 5 pass, then 7 fails. Counts must be multiples of the first non-zero one: after 3, a count of
// 6 or 0 passes and 4 fails. The references live in the object, so one object must see a run's
// passes in order.
bool GroupedConsistency::accept(std::uint32_t grouped, std::optional<std::int32_t> converted_files) {
    if (reference_grouped_ == 0) reference_grouped_ = grouped;
    const bool same_channels = grouped == 0 || grouped == reference_grouped_;
    bool same_count = true;
    if (converted_files) {
        // While the reference is zero no remainder is taken, so there is no division by zero.
        if (reference_count_ == 0) reference_count_ = *converted_files;
        else same_count = *converted_files % reference_count_ == 0;
    }
    return same_count && same_channels;
}

}  // namespace tabulon
