// The table writes of one pass of the run's plan whose raw files are there, in the plan's order:
// which converter writes which table, in which mode, from which raw file, at which time offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "csv/run_tables.h"
#include "csv/selection.h"
#include "dataset/run_plan.h"

namespace tabulon::python {

enum class WriteKind { event_table, event_stream, sampled, grouped, refused };

struct TableWrite {
    std::string table;  // base name, without ".csv"
    TableMode mode;
    WriteKind kind;
    bool header_row;               // the write begins with a header row
    std::string source_directory;  // ends with "/"
    double time_offset;
    std::int64_t source_start = 0;  // ticks since 1970 of the source's start: its recording's, or the dataset's
    const EventChannel* event = nullptr;
    const SampledChannel* sampled = nullptr;
    const SampledChannel* quality = nullptr;  // the quality column's channel under -addquality
    std::uint32_t grouped_present = 0;        // bit i: grouped column i has its raw file
    std::string message;                      // refused: why
    RowWindow window;                         // the rows kept (-from/-to), by their printed times
};

// The planned writes of `pass` whose raw files are there (a missing raw file is nothing to do);
// a sampled write whose quality file is missing is refused.
// `dataset_start`: ticks since 1970, the start of a pass over the dataset directory itself.
void list_pass_writes(const PlannedPass& pass, std::int64_t dataset_start, std::vector<TableWrite>& writes);

}  // namespace tabulon::python
