// The plan of a run: every table write a conversion makes, in order, each with everything its
// executor needs (csv/planned_write.h), worked out once from the opened dataset, the run's
// options and where its tables go. The conversion executes it, -info sizes it, the Python module
// builds its frames from it and -edf reads its sources; none of them knows which tables a pass
// writes, which passes there are, their time bases or their tables' names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "csv/planned_write.h"
#include "csv/run_options.h"
#include "csv/selection.h"
#include "dataset/output_tree.h"
#include "dataset/recording_discovery.h"

namespace tabulon {

// Where a pass's tables go: the dataset directory's own (a dataset without recordings), the
// merged tables (rows of every recording gathered, by default in the dataset directory), or a
// recording's own tables (by default in its directory).
enum class PassKind { dataset, merged, own };

struct PlannedPass {
    PassKind kind = PassKind::dataset;
    const Recording* recording = nullptr;  // the recording read; none for the dataset pass
    std::string source_directory;          // ends with "/"
    std::string table_directory;           // where its tables go; ends with "/"
    RunOptions options;                    // the run's; the merged passes after the first without header rows
    TimeBase time_base = TimeBase::zero;
    std::int64_t time_base_ticks = 0;
    bool checks_groups = false;         // group mode checks the recording's grouped channels after this pass
    std::uint32_t grouped_present = 0;  // group mode: the grouped channels the source has (bit i: column i)
    std::vector<PlannedWrite> writes;
    // Added to the tables' printed times to give the rows' times since the dataset start (the
    // keys of the run's window): 0 for the merged tables, the recording's offset for its own,
    // minus the dataset start in epoch time.
    double window_shift = 0.0;
};

// One source of the run's recordings as a whole (-edf reads these, not the table writes): a
// recording, or the dataset directory itself when it has none.
struct PlannedSource {
    const Recording* recording = nullptr;  // none: the dataset directory
    std::string name;                      // the recording's, or the dataset directory's
    std::string directory;                 // ends with "/"
    std::int64_t start = 0;                // ticks since 1970
    std::int64_t offset = 0;               // ticks after the dataset start: where its times meet the window's
    TimeWindow window;                     // the run's, resolved
    ChannelSelection channels;             // the run's
};

struct RunPlan {
    RunOptions options;
    std::vector<PlannedPass> passes;
    std::vector<PlannedSource> sources;
};

// The passes of a run with `options` over `dataset` (whose recordings the plan points to), its
// tables going where `tree` puts them. A dataset without recordings has one pass over its own
// directory; each recording has a merged pass (with a header row only from the first recording)
// and then a pass that writes its own tables (none under -merged). Each pass makes the grouped
// table alone in group mode (of the grouped channels whose raw files are there); otherwise each
// event channel's re-timed table, then its stream, then every sampled channel (a quality channel
// only without -addquality). Under -channels a pass keeps the writes of the listed channels only,
// as if the dataset held no other raw file.
RunPlan plan_run(const OpenedDataset& dataset, const RunOptions& options, const OutputTree& tree);
// The same with the options the dataset was opened with.
inline RunPlan plan_run(const OpenedDataset& dataset, const OutputTree& tree) {
    return plan_run(dataset, dataset.options, tree);
}

// Group mode's check after each recording: every recording must hold as many grouped tables as
// the first one that has any (the total a whole multiple of its count) and the same grouped
// channels, or the merged table would put one channel's values under another's column.
class GroupedConsistency {
public:
    // `grouped`: the recording's grouped channels present (bit i: column i); `converted_files`:
    // the run's count so far, none for the plan alone (where every write is done, so that the
    // counts follow the channels). Prints nothing.
    bool accept(std::uint32_t grouped, std::optional<std::int32_t> converted_files = std::nullopt);

private:
    std::int32_t reference_count_ = 0;
    std::uint32_t reference_grouped_ = 0;
};

// What the conversion prints when the check fails.
inline constexpr std::string_view grouped_mismatch_message =
    "Record subdirectories don't have the same number of files to decode. This may be due to a mix of synced and "
    "not synced data. Conversion aborted\n";

}  // namespace tabulon
