// The tables a conversion would write, built as columns of numbers instead of text: the same
// discovery, order, passes, table modes and formulas as the tool, nothing written.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "column_buffer.h"
#include "csv/run_options.h"
#include "dataset/recording_discovery.h"
#include "table_writes.h"

namespace tabulon::python {

// Where the tool would refuse: its message, without the line end.
class DatasetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How a table's columns are given, beside what the run's options decide.
struct ColumnForm {
    // The time column as nanoseconds since 1970 (UTC), from the ticks in integer arithmetic, in
    // place of the seconds the table prints.
    bool datetime = false;
};

inline constexpr std::int64_t nanoseconds_per_tick = 3'906'250;

// A table as columns: the time, then the values, as doubles; a quality column as integers.
struct ArrayTable {
    std::vector<std::string> column_names;    // the header cells, without their commas
    std::vector<std::string> short_names;     // "time", then the channels' names
    std::vector<std::string> units;           // each column's unit ("s" for the time in seconds)
    std::vector<int> datatypes;               // each column's datatype number; -1 for the time
    std::vector<std::string> column_formats;  // the printf format of each column's cells
    std::vector<ColumnBuffer> numbers;        // doubles: time, then the value columns
    std::optional<ColumnBuffer> quality;      // 64-bit integers: the last column under -addquality
    bool header_row = false;                  // the CSV table begins with a header row
    bool datetime = false;  // numbers[0] holds 64-bit nanoseconds since 1970 (UTC); NaT an event time beyond them
};

// Sampled tables' value columns side by side, without their time columns: `height` rows of
// `columns` doubles, row-major; the rows asked for are filled, the others left for the caller.
struct ValueBlock {
    ColumnBuffer values;
    std::size_t height = 0;
    std::size_t columns = 0;                      // the samples of the shortest table asked for
    std::vector<std::int64_t> first_nanoseconds;  // each table's first sample, since 1970 (UTC)
};

// One table of a ValueBlock: its name, its row in the block, and the factor its values get.
struct BlockRow {
    std::string name;
    std::size_t row = 0;
    double factor = 1;
};

// The nearest nanosecond of the decimal number `text` ("[+-]digits[.digits][(e|E)[+-]digits]"),
// exactly, halves away from zero; none for another form (hexadecimal, inf, nan) or beyond int64.
std::optional<std::int64_t> decimal_nanoseconds(std::string_view text);

inline constexpr std::int64_t not_a_time = INT64_MIN;  // NaT in a datetime64[ns] column

// The nearest nanosecond of `seconds`, exactly (halves away from zero); saturated at the ends.
std::int64_t nearest_nanoseconds(double seconds);

// The name of a recording's directory.

class DatasetTables {
public:
    // Runs the tool's checks on `directory`: it can be listed, the decoder version, the start
    // and the recordings. Throws DatasetError with the tool's message.
    explicit DatasetTables(std::string directory);

    // The recordings in conversion order (without epoch time).
    const std::vector<Recording>& recordings() const { return layout_.recordings; }

    // The tables a run without options writes into the dataset directory, sorted.
    std::vector<std::string> channels() const;

    // The table `name` that a run with `options` writes into the dataset directory, or into
    // the directory of the recording named `recording`; nullopt when that run writes none.
    // Throws DatasetError where the run would refuse it.
    std::optional<ArrayTable> table(std::string_view name, const std::optional<std::string>& recording,
                                    const RunOptions& options, ColumnForm form = {}) const;

    // The same table's columns (names, formats, quality), without rows: from the channels'
    // catalog and the run's plan alone, reading no raw file.
    std::optional<ArrayTable> columns(std::string_view name, const std::optional<std::string>& recording,
                                      const RunOptions& options, ColumnForm form = {}) const;

    // The sampled tables `rows` (each written by a single sampled write, as a recording's own
    // tables are) as one block of `height` rows, their values times their factors; nullopt when
    // one of them is not written, or is no sampled table. Throws DatasetError as table() does.
    std::optional<ValueBlock> value_block(const std::vector<BlockRow>& rows, std::size_t height,
                                          const std::optional<std::string>& recording, const RunOptions& options) const;

    // The dataset's start, in ticks since 1970.
    std::int64_t start() const { return layout_.dataset_start; }

private:
    // The writes of the run with `options` that make up table `name`, from its first write that
    // creates it; empty when none does. `layout`: the recordings found under `options`.
    std::vector<TableWrite> table_writes(std::string_view name, const std::optional<std::string>& recording,
                                         RunOptions& options, OpenedDataset& layout) const;
    std::optional<ArrayTable> build(std::string_view name, const std::optional<std::string>& recording,
                                    const RunOptions& options, ColumnForm form, bool with_rows) const;

    std::string directory_;
    OpenedDataset layout_;
};

}  // namespace tabulon::python
