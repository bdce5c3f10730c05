#include "dataset/run_claim.h"

#include <string>

#include "platform/console.h"
#include "platform/paths.h"
#include "platform/temporary_files.h"

namespace tabulon {

std::optional<DatasetResult> RunClaim::claim(OutputTree& tree, std::string_view dataset_directory,
                                             std::string_view dataset_slash, const DatasetRecordings& found) {
    if (!tree.create_root()) return DatasetResult{true, 0};
    if (!tree.root_apart_from(dataset_directory, found.recordings)) return DatasetResult{true, 0, false};
    const std::string_view merged_directory = tree.merged_directory(dataset_slash);
    if (lock_.acquire(merged_directory) == RunLock::Outcome::held) {
        print_message(std::string(tree.merged_name(dataset_directory)) +
                      " is being converted by another run. Aborted\n");
        tree.remove_created_root();
        return DatasetResult{true, 0, false};
    }
    // Where no lock file can be made, no table can be either: the run goes on and meets that.
    remove_stale_temporaries(merged_directory);
    return std::nullopt;
}

DatasetResult run_claimed(std::string_view dataset_directory, const RunOptions& options,
                          std::optional<std::string_view> output_root, const ClaimedRunBody& body) {
    const DatasetResult refused{true, 0};
    const std::optional<DatasetRecordings> found = find_recordings(dataset_directory, options);
    if (!found) return refused;
    RunOptions resolved = options;
    if (const std::optional<std::string> refusal = resolve_window(resolved.window, found->dataset_start)) {
        print_message(*refusal);
        return {true, 0, false};  // before the run: no count line
    }
    const auto dataset_slash = compose_path({dataset_directory, "/"});
    if (!dataset_slash) return refused;
    OutputTree tree(output_root, options);
    RunClaim claim;
    if (const std::optional<DatasetResult> stopped = claim.claim(tree, dataset_directory, *dataset_slash, *found))
        return *stopped;
    DatasetResult result = body(*found, *dataset_slash, tree, resolved);
    if (!tree.finish_tables()) result.failed = true;
    return result;
}

}  // namespace tabulon
