// One directory pass of a run's plan: its converter calls, made in the plan's order.
#pragma once

#include <optional>
#include <string_view>

#include "csv/converter.h"
#include "dataset/run_plan.h"

namespace tabulon {

// Makes the converter calls of `pass`, its tables going into `output_directory` (the merged
// tables' directory), or into the source directory when there is none. An in-place pass puts
// its tables into `in_place_tables` when given; `run_tables` are the tables the run has written
// so far, when its first writes create them; `earlier_tables`, in a run in place, the event tables
// read that an earlier run wrote.
PassResult run_directory_pass(const PlannedPass& pass, std::optional<std::string_view> output_directory,
                              std::optional<std::string_view> in_place_tables = std::nullopt,
                              RunTables* run_tables = nullptr, EarlierTables* earlier_tables = nullptr);

}  // namespace tabulon
