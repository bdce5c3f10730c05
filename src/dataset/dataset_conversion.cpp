#include "dataset/dataset_conversion.h"

#include <algorithm>
#include <string>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "csv/converter.h"
#include "csv/grouped_table.h"
#include "csv/selection.h"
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

// The raw bytes a pass reads: its writes' files, of a sampled table under a window only the
// header and the kept samples (the rest is sought past).
std::uint64_t raw_bytes_read(const PlannedPass& pass) {
    std::uint64_t total = 0;
    for (const PlannedWrite& write : pass.writes) {
        for (const std::string& input : write.inputs) {
            const std::uint64_t bytes = raw_size(write.source_directory, input);
            if (write.columns.empty() || !write.window.limited() || bytes < sample_file_header_size) {
                total += bytes;
                continue;
            }
            const RowWindow::IndexRange kept = write.kept_samples(samples_in_file_of(bytes));
            total += sample_file_header_size + 2 * (kept.end - kept.first);
        }
    }
    return total;
}

// What the progress line shows of a pass: "tables", or "record_1/ merged tables".
std::string pass_label(const PlannedPass& pass) {
    if (pass.recording == nullptr) return "tables";
    return pass.recording->name + (pass.kind == PassKind::merged ? "/ merged tables" : "/ own tables");
}

// The plan's passes, in a claimed run.
DatasetResult convert_claimed(const RunPlan& plan, OutputTree& tree) {
    std::uint64_t raw_total = 0;
    for (const PlannedPass& pass : plan.passes) raw_total += raw_bytes_read(pass);
    ProgressLine progress(raw_total);

    DatasetResult result;
    // The in-place pass meets again what failed in the merged pass for the same recording; a
    // failure only the merged tables meet (writing into the dataset directory) must still fail
    // the run.
    GroupedConsistency consistency;
    EarlierTables earlier;  // a run in place reports the tables of an earlier run that it reads
    const WriteContext context{tree.run_tables(), tree.in_place() ? &earlier : nullptr};
    for (const PlannedPass& pass : plan.passes) {
        const std::optional<Refusal> directory_refusal =
            pass.kind == PassKind::own ? tree.make_own_directory(*pass.recording) : std::nullopt;
        if (directory_refusal) print_refusal(*directory_refusal);
        progress.begin_pass(pass_label(pass));
        PassResult done;
        if (directory_refusal) {
            result.failed = true;
        } else {
            if (pass.kind == PassKind::own) remove_stale_temporaries(pass.table_directory);
            for (const PlannedWrite& write : pass.writes) done += execute_write(write, context);
        }
        result.converted_files += done.tables;
        if (done.gave_up != 0) result.failed = true;
        if (!pass.checks_groups) continue;

        if (!consistency.accept(pass.grouped_present, result.converted_files)) {
            print_message(grouped_mismatch_message);
            return {true, 0};
        }
    }
    return result;
}

}  // namespace

DatasetResult convert_dataset(std::string_view dataset_directory, const RunOptions& options,
                              std::optional<std::string_view> output_root) {
    return run_claimed(dataset_directory, options, output_root, [&](const OpenedDataset& dataset, OutputTree& tree) {
        return convert_claimed(plan_run(dataset, tree), tree);
    });
}

}  // namespace tabulon
