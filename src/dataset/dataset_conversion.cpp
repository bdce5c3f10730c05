#include "dataset/dataset_conversion.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "csv/converter.h"
#include "csv/grouped_table.h"
#include "csv/selection.h"
#include "dataset/directory_pass.h"
#include "dataset/output_tree.h"
#include "dataset/recording_discovery.h"
#include "dataset/run_claim.h"
#include "dataset/run_plan.h"
#include "info/info_file.h"
#include "platform/console.h"
#include "platform/directories.h"
#include "platform/directory_listing.h"
#include "platform/file_system.h"
#include "platform/io_messages.h"
#include "platform/paths.h"
#include "platform/progress_line.h"
#include "platform/temporary_files.h"
#include "read/raw_file.h"

namespace tabulon {
namespace {

std::string pass_label(std::string_view dataset_slash, std::string_view directory, const char* tables) {
    return std::string(directory.substr(std::min(dataset_slash.size(), directory.size()))) + " " + tables;
}

}  // namespace

namespace {

// The size of the raw file `file_name` in `directory` (ending with "/"); 0 when it is not there.
std::uint64_t raw_size(const std::string& directory, const std::string& file_name) {
    return file_system().size(directory + file_name).value_or(0);
}

}  // namespace

std::uint64_t raw_bytes_in(const std::string& directory, int event_reads) {
    std::uint64_t events = 0;
    std::uint64_t samples = 0;
    for (const EventChannel& channel : event_channels)
        events += raw_size(directory, event_stream_name(channel)) + raw_size(directory, event_table_name(channel));
    for (const SampledChannel& channel : sampled_channels) samples += raw_size(directory, sample_file_name(channel));
    return static_cast<std::uint64_t>(event_reads) * events + samples;
}

namespace {

// The raw bytes a selected pass reads: its writes' files, of a sampled table only the header and
// the kept samples (the rest is sought past).
std::uint64_t selected_raw_bytes(const PlannedPass& pass) {
    const bool windowed = pass.options.window.limited();
    const auto size = [&](const std::string& file_name) { return raw_size(pass.source_directory, file_name); };
    const auto kept_bytes = [&](const SampledChannel& timing, std::uint64_t bytes) -> std::uint64_t {
        if (!windowed || bytes < sample_file_header_size) return bytes;
        const RowWindow::IndexRange kept = pass.kept_samples(timing, samples_in_file_of(bytes));
        return sample_file_header_size + 2 * (kept.end - kept.first);
    };
    std::uint64_t total = 0;
    for (const PlannedWrite& write : pass.writes) {
        switch (write.kind) {
            case WriteKind::event_table:
                total += size(event_table_name(*write.event));
                break;
            case WriteKind::event_stream:
                total += size(event_stream_name(*write.event));
                break;
            case WriteKind::sampled:
                total += kept_bytes(*write.sampled, size(sample_file_name(*write.sampled)));
                if (write.quality != nullptr)
                    total += kept_bytes(*write.sampled, size(sample_file_name(*write.quality)));
                break;
            case WriteKind::grouped: {
                const SampledChannel* timing = nullptr;
                for (const SampledChannel* channel : grouped_channels()) {
                    const std::uint64_t bytes = size(sample_file_name(*channel));
                    if (bytes == 0) continue;
                    if (timing == nullptr) timing = channel;
                    total += kept_bytes(*timing, bytes);
                }
                break;
            }
        }
    }
    return total;
}

// The plan's passes, in a claimed run.
DatasetResult convert_claimed(std::string_view dataset_slash, const RunPlan& plan, OutputTree& tree) {
    const std::string_view merged_directory = tree.merged_directory(dataset_slash);
    std::uint64_t raw_total = 0;  // every pass reads its source directory's raw files (a selection's: less)
    const bool selected = !plan.options.channels.all || plan.options.window.limited();
    for (const PlannedPass& pass : plan.passes)
        raw_total += selected ? selected_raw_bytes(pass) : raw_bytes_in(pass.source_directory);
    ProgressLine progress(raw_total);

    DatasetResult result;
    // The in-place pass meets again what failed in the merged pass for the same recording; a
    // failure only the merged tables meet (writing into the dataset directory) must still fail
    // the run.
    GroupedConsistency consistency;
    EarlierTables earlier;  // a run in place reports the tables of an earlier run that it reads
    EarlierTables* const earlier_tables = tree.in_place() ? &earlier : nullptr;
    for (const PlannedPass& pass : plan.passes) {
        PassResult done;
        switch (pass.kind) {
            case PassKind::dataset:
                progress.begin_pass("tables");
                done = run_directory_pass(pass, std::nullopt, tree.dataset_tables(), tree.run_tables(), earlier_tables);
                break;
            case PassKind::merged:
                progress.begin_pass(pass_label(dataset_slash, pass.source_directory, "merged tables"));
                done = run_directory_pass(pass, merged_directory, std::nullopt, tree.run_tables(), earlier_tables);
                break;
            case PassKind::own: {
                const OutputTree::RecordingTables own_tables =
                    tree.recording_tables(dataset_slash, pass.source_directory);
                progress.begin_pass(pass_label(dataset_slash, pass.source_directory, "own tables"));
                if (own_tables.created) {
                    remove_stale_temporaries(own_tables.directory.value_or(pass.source_directory));
                    done =
                        run_directory_pass(pass, std::nullopt, own_tables.directory, tree.run_tables(), earlier_tables);
                } else {
                    result.failed = true;
                }
                break;
            }
        }
        result.converted_files += done.tables;
        if (done.gave_up != 0) result.failed = true;
        if (!pass.checks_groups) continue;

        if (!consistency.accept(grouped_channels_present(pass.source_directory), result.converted_files)) {
            print_message(grouped_mismatch_message);
            return {true, 0};
        }
    }
    return result;
}

}  // namespace

DatasetResult convert_dataset(std::string_view dataset_directory, const RunOptions& options,
                              std::optional<std::string_view> output_root) {
    return run_claimed(dataset_directory, options, output_root,
                       [&](const DatasetRecordings& found, const std::string& dataset_slash, OutputTree& tree,
                           const RunOptions& resolved) {
                           return convert_claimed(dataset_slash, plan_run(found, dataset_slash, resolved), tree);
                       });
}

}  // namespace tabulon
