// One directory conversion pass: every channel of one source directory into its tables.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "csv/converter.h"

namespace tabulon {

// Which converter a step of a pass calls.
enum class PassStepKind { event_table, event_stream, sampled, grouped };

struct PassStep {
    PassStepKind kind;
    const EventChannel* event = nullptr;      // event_table and event_stream steps
    const SampledChannel* sampled = nullptr;  // sampled steps
};

// The converter calls of a pass with `run_flags`, in the order the pass makes them: the grouped
// table alone in group mode; otherwise each event channel's table then its stream, then every
// sampled channel.
std::vector<PassStep> directory_pass_steps(int run_flags);

// Converts the channels of `source_directory` (ending with "/") into tables in
// `output_directory`, or into the source directory when there is none. `time_base` is in ticks.
// An in-place pass (no output directory) puts its tables into `in_place_tables` when given;
// `run_tables` are the tables the run has written so far, when its first writes create them.
PassResult run_directory_pass(std::string_view source_directory, std::optional<std::string_view> output_directory,
                              int run_flags, std::int64_t time_base,
                              std::optional<std::string_view> in_place_tables = std::nullopt,
                              RunTables* run_tables = nullptr);

}  // namespace tabulon
