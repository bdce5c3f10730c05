// What a run that writes (a conversion, -edf) does before it writes anything: it makes DIR and
// refuses it when it is the dataset or one of its recordings, takes the lock of the directory
// its merged tables go to, so that no other run writes the same tables at once, and removes the
// temporary files that killed runs left there. While it lives, an interrupted run removes what
// it has not finished (interruption.h).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "csv/selection.h"
#include "dataset/dataset_conversion.h"
#include "dataset/output_tree.h"
#include "platform/interruption.h"
#include "platform/run_lock.h"

namespace tabulon {

class RunClaim {
public:
    RunClaim() = default;
    RunClaim(const RunClaim&) = delete;
    RunClaim& operator=(const RunClaim&) = delete;

    // None when the run may write; otherwise why not: "%s cannot be created. Aborted\n" (DIR
    // cannot be made: counted; DIR is the dataset or a recording: not counted) or "%s is being
    // converted by another run. Aborted\n" naming the merged tables' directory as given (not
    // counted).
    std::optional<Refusal> claim(OutputTree& tree, const OpenedDataset& dataset);

private:
    InterruptionCleanup cleanup_;
    RunLock lock_;
};

// What every run that writes does first, then `body`: the dataset opened (open_dataset: the
// listing, the version gate, the start, the window, the recordings), the output tree of
// `output_root` and its claim, held while `body` writes. The tree's gathered tables take their
// places after `body`, also when it stopped on a message. A refusal is printed here.
using ClaimedRunBody = std::function<DatasetResult(const OpenedDataset& dataset, OutputTree& tree)>;
DatasetResult run_claimed(std::string_view dataset_directory, const RunOptions& options,
                          std::optional<std::string_view> output_root, const ClaimedRunBody& body);

}  // namespace tabulon
