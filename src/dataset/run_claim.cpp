/*
 * Puts the steps that must precede any writing in one order and holds the claim until the tables
 * are in place. run_claimed opens the dataset, lets RunClaim prepare and lock the output, runs the
 * body and then finishes the tables, with `claim` still alive.
 */
#include "dataset/run_claim.h"

#include <string>

#include "platform/console.h"
#include "platform/temporary_files.h"

namespace tabulon {

std::optional<Refusal> RunClaim::claim(OutputTree& tree, const OpenedDataset& dataset) {
    const std::string_view dataset_directory = dataset.directory;
    // The directory must exist before its identity can be compared and before a lock can be taken
    // in it.
    if (std::optional<Refusal> refusal = tree.create_root()) return refusal;
    if (std::optional<Refusal> refusal = tree.root_apart_from(dataset_directory, dataset.recordings)) return refusal;
    const std::string_view merged_directory = tree.merged_directory(dataset.slash);
    // Only `held` stops the run. The stale files are removed after this test, since before it they
    // might belong to a run still at work.
    if (lock_.acquire(merged_directory) == RunLock::Outcome::held) {
        tree.remove_created_root();
        return Refusal(std::string(tree.merged_name(dataset_directory)) +
                       " is being converted by another run. Aborted\n");
    }
    // Where no lock file can be made, no table can be either: the run goes on and meets that.
    remove_stale_temporaries(merged_directory);
    return std::nullopt;
}

DatasetResult run_claimed(std::string_view dataset_directory, const RunOptions& options,
                          std::optional<std::string_view> output_root, const ClaimedRunBody& body) {
    const auto refused = [](const Refusal& refusal) {
        print_refusal(refusal);
        return DatasetResult{true, 0, refusal.counted};
    };
    const Refused<OpenedDataset> opened = open_dataset(dataset_directory, options);
    if (!opened) return refused(opened.refusal());
    OutputTree tree(output_root, options);
    RunClaim claim;
    if (const std::optional<Refusal> refusal = claim.claim(tree, *opened)) return refused(*refusal);
    DatasetResult result = body(*opened, tree);
    // Finishing can fail after a body that succeeded, so it may only add a failure and never
    // clears one.
    if (!tree.finish_tables()) result.failed = true;
    return result;
}

}  // namespace tabulon
