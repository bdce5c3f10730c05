// What "-info" learns about a dataset without converting it: the recordings in conversion
// order, every raw file in them with what a conversion would make of it, the traps the known
// quirks set, and the tables each option set would write.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "csv/run_options.h"
#include "csv/selection.h"
#include "dataset/recording_discovery.h"
#include "dataset/run_plan.h"
#include "info/info_file.h"
#include "info/version_gate.h"
#include "platform/console.h"

namespace tabulon {

enum class RawKind { sampled, event_stream, event_table };

struct RawFileSummary {
    RawKind kind;
    std::string file_name;  // "ECG_I.wav", "QRS.hxd", "QRS.csv"
    const SampledChannel* sampled = nullptr;
    const EventChannel* event = nullptr;
    std::uint64_t size = 0;   // bytes
    std::uint64_t count = 0;  // samples or events
    bool has_times = false;   // false when there is no sample or event
    double first_time = 0;    // seconds, as in the merged tables
    double last_time = 0;
    bool odd_trailing_byte = false;    // sampled: one byte after the last whole sample
    bool shorter_than_header = false;  // sampled: fewer bytes than the header
    // Sampled: bytes of the value cells of all samples (without separators), and of the
    // ",<quality>" cells when the file is read as a quality column. Estimated from spread
    // blocks of a large file, exact for a small one.
    double value_bytes = 0;
    double quality_cell_bytes = 0;
    // The same for the first samples only, at the sample counts of the other files of the
    // recording (a table of two files has the rows of the shorter one): {count, value, quality}.
    std::vector<std::array<double, 3>> prefix_bytes;
    // Events: bytes of every row (line end included) for each time base (run_plan.h).
    std::array<double, time_base_count> row_bytes{};
    bool read_failed = false;

    // Bytes of the value cells, or of the ",<quality>" cells, of the first `rows` samples.
    double value_bytes_of(std::uint64_t rows) const { return prefix_of(rows, 1, value_bytes); }
    double quality_bytes_of(std::uint64_t rows) const { return prefix_of(rows, 2, quality_cell_bytes); }
    double prefix_of(std::uint64_t rows, std::size_t column, double whole) const;
};

struct RecordingSummary {
    std::string directory;              // ends with "/"
    std::string name;                   // the directory's own name; "" for the dataset directory itself
    std::int64_t start = 0;             // ticks since 1970
    std::int64_t offset = 0;            // ticks after the dataset start, the merged tables' time base
    std::vector<RawFileSummary> files;  // in the order the conversion reads them

    const RawFileSummary* find(RawKind kind, std::string_view channel) const;
    const RawFileSummary* find_file(std::string_view file_name) const;
};

// The tables one option set would write, and their bytes.
struct OptionSetEstimate {
    std::string options;  // "none", "-epoch", "-addquality", "-group"
    std::int32_t tables = 0;
    std::uint64_t bytes = 0;
    bool refused = false;  // the conversion would stop or fail (a warning says why)
    // The command line's refusal of this option set together with the selection, without its
    // line end (then nothing is estimated), or "".
    std::string refusal;
    bool groups_differ = false;  // the recordings hold different sets of grouped channels
    std::string too_long_path;   // the first table whose path is too long to be written, if any
};

struct DatasetSummary {
    std::string directory;
    OpenedDataset dataset;  // as a conversion opens it
    std::optional<DecoderVersion> decoder_version;
    std::int64_t start = 0;
    bool recordings_in_dataset = false;  // no recording directory: the dataset directory is converted in place
    std::vector<RecordingSummary> recordings;
    std::vector<OptionSetEstimate> estimates;
    std::string destination;                  // where the tables would go
    std::optional<std::uint64_t> free_bytes;  // free space there, when known
    std::vector<std::string> warnings;
    bool read_failed = false;  // a file or directory could not be read: a warning names it
    // The selection of the run shown (-channels, -from, -to: only `channels` and `window` count);
    // every option set's estimate is of the selected run.
    RunOptions selection;
    // The option sets (by name) that the command line refuses together with the selection, with
    // the message it prints; given before the inspection. Their estimates are only the refusal,
    // and no warning concerns them.
    std::map<std::string, std::string, std::less<>> refusals;
    // The names of the tables the estimated option sets write beside the recordings (the merged
    // tables), which a rerun in place adds rows to.
    std::set<std::string, std::less<>> merged_table_names;
};

// The steps of an inspection, in order; each is reported once it is known, before the check
// that may refuse the dataset prints its message.
enum class InfoStage { version, start, complete };

// The stages, one by one (inspect_dataset calls them in order).
void inspect_version(std::string_view dataset_directory, DatasetSummary& summary);  // only reads it
void inspect_recordings(std::optional<std::string_view> output_root, DatasetSummary& summary);

// Inspects the dataset as a conversion into `output_root` (or in place) would see it, with the
// conversion's own checks (open_dataset). Calls `reached` after each stage. Returns false after
// the refusal message a conversion would print.
template <typename OnStage>
bool inspect_dataset(std::string_view dataset_directory, std::optional<std::string_view> output_root,
                     DatasetSummary& summary, OnStage reached) {
    summary.directory = std::string(dataset_directory);
    inspect_version(dataset_directory, summary);
    reached(InfoStage::version);
    RunOptions options;
    options.window = summary.selection.window;
    Refused<OpenedDataset> opened = open_dataset(dataset_directory, options, [&](const OpenedDataset& so_far) {
        summary.start = so_far.dataset_start;
        summary.selection.window = so_far.options.window;
        reached(InfoStage::start);
    });
    if (!opened) {
        print_refusal(opened.refusal());
        return false;
    }
    summary.dataset = std::move(*opened);
    inspect_recordings(output_root, summary);
    reached(InfoStage::complete);
    return true;
}

}  // namespace tabulon
