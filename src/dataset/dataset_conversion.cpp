#include "dataset/dataset_conversion.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "csv/converter.h"
#include "csv/grouped_table.h"
#include "dataset/directory_pass.h"
#include "dataset/output_tree.h"
#include "dataset/recording_discovery.h"
#include "dataset/run_claim.h"
#include "info/info_file.h"
#include "platform/console.h"
#include "platform/directories.h"
#include "platform/directory_listing.h"
#include "platform/file_system.h"
#include "platform/io_messages.h"
#include "platform/paths.h"
#include "platform/progress_line.h"
#include "platform/temporary_files.h"

namespace tabulon {
namespace {

std::string pass_label(std::string_view dataset_slash, std::string_view directory, const char* tables) {
    return std::string(directory.substr(std::min(dataset_slash.size(), directory.size()))) + " " + tables;
}

}  // namespace

std::uint64_t raw_bytes_in(const std::string& directory, int event_reads) {
    std::uint64_t events = 0;
    std::uint64_t samples = 0;
    const auto size = [&](std::string_view name, std::string_view extension) -> std::uint64_t {
        return file_system().size(directory + std::string(name) + std::string(extension)).value_or(0);
    };
    for (const EventChannel& channel : event_channels)
        events += size(channel.base_name, ".hxd") + size(channel.base_name, ".csv");
    for (const SampledChannel& channel : sampled_channels) samples += size(channel.input_name, ".wav");
    return static_cast<std::uint64_t>(event_reads) * events + samples;
}

bool GroupedConsistency::accept(std::uint32_t grouped, std::int32_t converted_files) {
    if (reference_grouped_ == 0) reference_grouped_ = grouped;
    const bool same_channels = grouped == 0 || grouped == reference_grouped_;
    bool same_count = true;
    if (reference_count_ == 0) reference_count_ = converted_files;
    else same_count = converted_files % reference_count_ == 0;
    if (same_count && same_channels) return true;
    print_message(
        "Record subdirectories don't have the same number of files to decode. This may be due to a mix of "
        "synced and not synced data. Conversion aborted\n");
    return false;
}

std::int64_t PassTimes::dataset(const DatasetRecordings& found, int run_flags) {
    return (run_flags & run_flag::epoch) != 0 ? found.dataset_start : 0;
}

int PassTimes::merged_flags(std::size_t recording_index, int run_flags) {
    return recording_index == 0 ? run_flags : run_flags & ~run_flag::header;
}

std::int64_t PassTimes::own(const Recording& recording, int run_flags) {
    return (run_flags & run_flag::epoch) != 0 ? recording.start_key : 0;
}

namespace {

// The passes of a claimed run.
DatasetResult convert_claimed(const DatasetRecordings& found, std::string_view dataset_slash, int run_flags,
                              OutputTree& tree) {
    const std::vector<Recording>& recordings = found.recordings;
    const std::string_view merged_directory = tree.merged_directory(dataset_slash);
    const std::string dataset(dataset_slash);
    std::uint64_t raw_total = 0;
    for (const Recording& recording : recordings) raw_total += 2 * raw_bytes_in(recording.directory);
    if (recordings.empty()) raw_total = raw_bytes_in(dataset);
    ProgressLine progress(raw_total);
    if (recordings.empty()) {
        progress.begin_pass("tables");
        const PassResult pass =
            run_directory_pass(dataset_slash, std::nullopt, run_flags, PassTimes::dataset(found, run_flags),
                               tree.dataset_tables(), tree.run_tables());
        return {pass.gave_up != 0, pass.tables};
    }

    DatasetResult result;
    // The in-place pass meets again what failed in the merged pass for the same recording; a
    // failure only the merged tables meet (writing into the dataset directory) must still fail
    // the run.
    GroupedConsistency consistency;
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        const Recording& recording = recordings[i];
        progress.begin_pass(pass_label(dataset_slash, recording.directory, "merged tables"));
        const PassResult merged =
            run_directory_pass(recording.directory, merged_directory, PassTimes::merged_flags(i, run_flags),
                               PassTimes::merged(recording), std::nullopt, tree.run_tables());
        const OutputTree::RecordingTables own_tables = tree.recording_tables(dataset_slash, recording.directory);
        PassResult in_place;
        progress.begin_pass(pass_label(dataset_slash, recording.directory, "own tables"));
        if (own_tables.created) {
            remove_stale_temporaries(own_tables.directory.value_or(recording.directory));
            in_place =
                run_directory_pass(recording.directory, std::nullopt, run_flags, PassTimes::own(recording, run_flags),
                                   own_tables.directory, tree.run_tables());
        }
        result.converted_files += merged.tables + in_place.tables;
        if (merged.gave_up != 0 || in_place.gave_up != 0 || !own_tables.created) result.failed = true;
        if ((run_flags & run_flag::group) == 0) continue;

        if (!consistency.accept(grouped_channels_present(recording.directory), result.converted_files))
            return {true, 0};
    }
    return result;
}

}  // namespace

DatasetResult convert_dataset(std::string_view dataset_directory, int run_flags,
                              std::optional<std::string_view> output_root) {
    const DatasetResult refused{true, 0};
    std::optional<DatasetRecordings> found = find_recordings(dataset_directory, run_flags);
    if (!found) return refused;

    const auto dataset_slash = compose_path({dataset_directory, "/"});
    if (!dataset_slash) return refused;
    OutputTree tree(output_root, run_flags);
    RunClaim claim;
    if (const std::optional<DatasetResult> stopped = claim.claim(tree, dataset_directory, *dataset_slash, *found))
        return *stopped;
    DatasetResult result = convert_claimed(*found, *dataset_slash, run_flags, tree);
    // The merged tables take their places, also after a stop on a message (the group-mode check):
    // what the run has written so far is kept.
    if (!tree.finish_tables()) result.failed = true;
    return result;
}

}  // namespace tabulon
