// The plan of a run: every table write a conversion makes, in order, worked out once from the
// recordings discovery found and the run's options. The conversion executes it, the Python
// module builds its tables from it and -info sizes it; none of them knows which tables a pass
// writes, which passes there are or their time bases.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "csv/run_options.h"
#include "csv/run_tables.h"
#include "csv/selection.h"
#include "dataset/recording_discovery.h"

namespace tabulon {

// The time bases a pass writes its rows with: none (a recording's own tables), the recording's
// start relative to the dataset start (merged tables), and its start since 1970 (-epoch).
enum class TimeBase { zero = 0, relative = 1, absolute = 2 };
inline constexpr std::size_t time_base_count = 3;

// Which converter makes a write.
enum class WriteKind { event_table, event_stream, sampled, grouped };

// One converter call of a pass and the table it writes when its raw file is there (a missing
// raw file is nothing to do). Without a table the call only opens its raw file: the re-timer of
// a pass in place without -epoch, whose table would be its own input, still reports a raw file
// that cannot be read.
struct PlannedWrite {
    WriteKind kind = WriteKind::sampled;
    const EventChannel* event = nullptr;      // event_table and event_stream
    const SampledChannel* sampled = nullptr;  // sampled
    const SampledChannel* quality = nullptr;  // sampled under -addquality: its quality column's channel
    std::optional<std::string> table;         // the table's file name ("QRS.csv")
    TableMode mode = TableMode::create;
    bool header_row = false;  // the write begins with a header row
};

// Where a pass's tables go: the dataset directory's own (a dataset without recordings), the
// merged tables (rows of every recording gathered, by default in the dataset directory), or a
// recording's own tables (by default in its directory).
enum class PassKind { dataset, merged, own };

struct PlannedPass {
    PassKind kind;
    const Recording* recording = nullptr;  // the recording read; none for the dataset pass
    std::string source_directory;          // ends with "/"
    RunOptions options;                    // the run's; the merged passes after the first without header rows
    TimeBase time_base = TimeBase::zero;
    std::int64_t time_base_ticks = 0;
    bool checks_groups = false;  // group mode checks the recording's grouped channels after this pass
    std::vector<PlannedWrite> writes;
    // Added to the tables' printed times to give the rows' times since the dataset start (the
    // keys of the run's window): 0 for the merged tables, the recording's offset for its own,
    // minus the dataset start in epoch time.
    double window_shift = 0.0;

    double time_offset() const;  // seconds added to every time written
    // The samples [first, end) of a file of `samples` of `channel` that the pass's window keeps,
    // the samples' times taken with the pass's time base.
    RowWindow::IndexRange kept_samples(const SampledChannel& channel, std::uint64_t samples) const;
};

struct RunPlan {
    RunOptions options;
    std::vector<PlannedPass> passes;
};

// The passes of a run over `found` (whose recordings the plan points to) in the dataset
// directory `dataset_slash` (ending with "/"). A dataset without recordings has one pass over
// its own directory; each recording has a merged pass (with a header row only from the first
// recording) and then a pass that writes its own tables (none under -merged). Each pass makes the grouped table alone
// in group mode; otherwise each event channel's re-timed table, then its stream, then every
// sampled channel (a quality channel only without -addquality). Under -channels a pass keeps the
// writes of the listed channels only, as if the dataset held no other raw file.
RunPlan plan_run(const DatasetRecordings& found, std::string_view dataset_slash, const RunOptions& options);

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
