// The outputs a run can write, one row each: the word of the option that asks for it and the run
// that writes it. A run writes the tables unless an option asks for another output in their
// place; the command line runs the row of the option given. An output format is registered by
// its row here (and its option's row in the command line's option table).
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "csv/run_options.h"
#include "dataset/dataset_conversion.h"

namespace tabulon {

struct RunOutput {
    std::string_view option;  // "-edf"; "" for the tables
    // Writes the output of `dataset_directory` into `output_root` (-output DIR) or beside the
    // dataset, after the messages of whatever stopped or failed it.
    DatasetResult (*run)(std::string_view dataset_directory, std::optional<std::string_view> output_root,
                         const RunOptions& options);
};

std::span<const RunOutput> run_outputs();

// The row of `option`; the tables' for "" or a word no row has.
const RunOutput& run_output(std::string_view option);

}  // namespace tabulon
