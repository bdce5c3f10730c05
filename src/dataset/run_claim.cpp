#include "dataset/run_claim.h"

#include <string>

#include "platform/console.h"
#include "platform/temporary_files.h"

namespace tabulon {

std::optional<DatasetResult> RunClaim::claim(OutputTree& tree, const OpenedDataset& dataset) {
    const std::string_view dataset_directory = dataset.directory;
    if (!tree.create_root()) return DatasetResult{true, 0};
    if (!tree.root_apart_from(dataset_directory, dataset.recordings)) return DatasetResult{true, 0, false};
    const std::string_view merged_directory = tree.merged_directory(dataset.slash);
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
    const Refused<OpenedDataset> opened = open_dataset(dataset_directory, options);
    if (!opened) {
        print_refusal(opened.refusal());
        return {true, 0, opened.refusal().counted};
    }
    OutputTree tree(output_root, options);
    RunClaim claim;
    if (const std::optional<DatasetResult> stopped = claim.claim(tree, *opened)) return *stopped;
    DatasetResult result = body(*opened, tree);
    if (!tree.finish_tables()) result.failed = true;
    return result;
}

}  // namespace tabulon
