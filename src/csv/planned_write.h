// One table write of a run, with everything its executor needs: the raw files it reads, how their
// rows are timed and decoded, the table's columns and header cells, the table's path, mode and
// compression, and the rows a selection keeps. The run's plan (dataset/run_plan.h) makes them;
// the conversion executes them (`execute_write`, the one place that tells the kinds apart), and
// -info, the progress line and the Python module read their fields.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/file_names.h"
#include "catalog/sampled_catalog.h"
#include "catalog/ticks.h"
#include "csv/converter.h"
#include "csv/earlier_tables.h"
#include "csv/number_format.h"
#include "csv/run_options.h"
#include "csv/run_tables.h"
#include "csv/selection.h"

namespace tabulon {

// The time bases a pass writes its rows with: none (a recording's own tables), the recording's
// start relative to the dataset start (merged tables), and its start since 1970 (-epoch).
enum class TimeBase { zero = 0, relative = 1, absolute = 2 };
inline constexpr std::size_t time_base_count = 3;

// What a write reads and how: one sampled channel's file (with its quality file beside it under
// -addquality), the grouped one-hertz files side by side, an event stream, an event table.
enum class WriteKind { sampled, grouped, event_stream, event_table };

// One column of a sampled write's rows, read from the raw file `sample_file_name(*channel)`.
struct SampledColumn {
    const SampledChannel* channel = nullptr;
    bool quality = false;  // printed as the quality column (a signed integer) beside a channel's values
};

// What the plan knows of a pass when it plans its writes.
struct PassSetting {
    std::string_view source_directory;  // ends with "/"
    std::string_view table_directory;   // where the pass's tables go; ends with "/"
    bool gathered = false;              // its tables gather the rows of every recording (the merged tables)
    RunOptions options;
    TimeBase time_base = TimeBase::zero;
    std::int64_t time_base_ticks = 0;  // ticks added to every time written
    std::int64_t source_start = 0;     // ticks since 1970: the start of the source's recording, or the dataset's
    double window_shift = 0.0;         // added to a printed time to give its key in the run's window
};

struct PlannedTable {
    std::string directory;  // ends with "/"
    std::string file_name;  // "QRS.csv", or "QRS.csv.zst" when compressed
    TableMode mode = TableMode::create;
    bool gathered = false;  // one of the tables the run gathers across recordings (run_tables.h)

    std::string path() const { return directory + file_name; }
    // The table's name, without ".csv" and the compression's suffix: "QRS".
    std::string name() const { return file_name.substr(0, file_name.rfind(table_extension)); }
};

struct PlannedWrite {
    WriteKind kind = WriteKind::sampled;
    std::string source_directory;         // ends with "/"
    std::vector<std::string> inputs;      // the raw files read, in source_directory: one per column, or the event file
    std::vector<SampledColumn> columns;   // sampled and grouped: in the rows' order, values before quality
    const EventChannel* event = nullptr;  // event_stream and event_table
    // The table written; none when the write only opens its raw file (the re-timer of a pass in
    // place without -epoch, whose table would be its own input, still reports a raw file that
    // cannot be read).
    std::optional<PlannedTable> table;
    bool header_row = false;                // the write begins with a header row
    std::vector<std::string> header_cells;  // "ECG_I [mV] (/api/datatype/...)", one per column after the time
    Compression compression{};
    TimeBase time_base = TimeBase::zero;
    std::int64_t time_base_ticks = 0;
    double time_offset = 0;         // seconds added to every time written: the time base's ticks
    std::int64_t source_start = 0;  // ticks since 1970 of the source's start
    RowWindow window;               // the rows kept (-from, -to), by their printed times
    TimeWindow selected_window;     // the same, as the run's options gave it
    std::int32_t counted = 1;       // what the count line counts once it is done (the grouped table: its columns)

    // The clock of the rows' times: the first column's channel with the time offset (sampled).
    SampleClock clock() const;
    // The samples [first, end) of files of `samples` samples that the window keeps (sampled).
    RowWindow::IndexRange kept_samples(std::uint64_t samples) const;
    // The rows [first, end) of a sampled write whose inputs hold `samples` samples each: as many
    // as the shortest holds (a row is written while every column has a sample), those the window
    // keeps.
    RowWindow::IndexRange kept_rows(std::span<const std::uint64_t> samples) const;
    // "time [s],<cell>,...,<cell>,\n".
    std::string header_text() const;
    // Its last column is a channel's quality column (-addquality), read from its last input.
    bool has_quality_column() const { return !columns.empty() && columns.back().quality; }
};

// The writes of one channel or table in a pass, as the pass's setting makes them:
// - a sampled channel's table; none for a quality channel under -addquality, whose rows go
//   beside its channel's;
// - the grouped table of the grouped channels in `present` (bit i: column i, as
//   grouped_channels_present gives them); none when it holds none;
// - an event stream's table, and an event table re-timed (in place without -epoch: no table).
std::optional<PlannedWrite> plan_sampled_write(const PassSetting& setting, const SampledChannel& channel);
std::optional<PlannedWrite> plan_grouped_write(const PassSetting& setting, std::uint32_t present);
PlannedWrite plan_event_stream_write(const PassSetting& setting, const EventChannel& channel);
PlannedWrite plan_event_table_write(const PassSetting& setting, const EventChannel& channel);

// What the executor of a write is given besides the write: the run's tables (when a table left
// over from an earlier run is created anew by the run's first write of it, and where gathered
// tables are kept until the run finishes them), and in a run in place, the event tables read
// that an earlier run wrote.
struct WriteContext {
    RunTables* run_tables = nullptr;
    EarlierTables* earlier_tables = nullptr;
};

// Executes `write`: the one place that tells the kinds of write apart.
ConverterResult execute_write(const PlannedWrite& write, const WriteContext& context = {});

}  // namespace tabulon
