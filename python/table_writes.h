// The table writes of the tool's directory passes, in the order the passes make them: which
// converter writes which table, in which mode, from which raw file, at which time offset.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "csv/run_tables.h"

namespace tabulon::python {

enum class WriteKind { event_table, event_stream, sampled, grouped, refused };

struct TableWrite {
    std::string table;  // base name, without ".csv"
    TableMode mode;
    WriteKind kind;
    bool header_row;               // the write begins with a header row
    std::string source_directory;  // ends with "/"
    double time_offset;
    const EventChannel* event = nullptr;
    const SampledChannel* sampled = nullptr;
    const SampledChannel* quality = nullptr;  // the quality column's channel under -addquality
    std::uint32_t grouped_present = 0;        // bit i: grouped column i has its raw file
    std::string message;                      // refused: why
};

// The writes of one directory pass, as run_directory_pass makes them: into `output_directory`
// when its tables gather there (the merged tables), into the source directory otherwise.
void list_pass_writes(std::string_view source_directory, std::optional<std::string_view> output_directory,
                      int run_flags, std::int64_t time_base, std::vector<TableWrite>& writes);

}  // namespace tabulon::python
