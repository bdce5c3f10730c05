// What every channel converter shares: the run's options, the directories it works on and the
// result it gives back.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "catalog/ticks.h"
#include "csv/earlier_tables.h"
#include "csv/run_options.h"
#include "csv/run_tables.h"
#include "csv/selection.h"

namespace tabulon {

// One converter call: where the raw files are, where the tables go, the options, the time base.
struct ConverterCall {
    std::string_view source_directory;                 // ends with "/"
    std::optional<std::string_view> output_directory;  // ends with "/"; none: the source directory
    RunOptions options;
    double time_offset;  // seconds added to every time written
    // A pass that converts its source in place may have its tables put elsewhere (ends with "/");
    // it still behaves as in place: same headers, same table modes, same re-timer choice.
    std::optional<std::string_view> in_place_tables = std::nullopt;
    // The tables this run has already written, when a table left over from an earlier run must
    // be created anew instead of appended to by the run's first write of it.
    RunTables* run_tables = nullptr;
    // A run in place: the event tables it reads that an earlier run wrote, each reported once.
    EarlierTables* earlier_tables = nullptr;
    // Added to a printed time to give the row's time since the dataset start, which the run's
    // window is applied to.
    double window_shift = 0.0;

    RowWindow window() const { return RowWindow(options.window, window_shift); }

    std::string_view table_directory() const {
        return output_directory.value_or(in_place_tables.value_or(source_directory));
    }
};

// How a converter call ended: it wrote its table, found nothing to convert (a missing raw file
// is no error), or printed a message and gave up.
enum class ConverterOutcome { done, nothing_to_do, gave_up };

struct ConverterResult {
    ConverterOutcome outcome = ConverterOutcome::nothing_to_do;
    // What the count line counts for the call: one per table completed (the grouped table
    // counts one per channel in it); 0 unless done.
    std::int32_t tables = 0;

    static ConverterResult done(std::int32_t tables = 1) { return {ConverterOutcome::done, tables}; }
    static ConverterResult nothing_to_do() { return {}; }
    static ConverterResult gave_up() { return {ConverterOutcome::gave_up, 0}; }
    bool operator==(const ConverterResult&) const = default;
};

// The sum of the calls of one directory pass.
struct PassResult {
    std::int32_t tables = 0;
    int gave_up = 0;  // calls that gave up

    PassResult& operator+=(const ConverterResult& result) {
        tables += result.tables;
        if (result.outcome == ConverterOutcome::gave_up) ++gave_up;
        return *this;
    }
};

}  // namespace tabulon
