/*
 * Maps an option word to the function that writes that output, through one constant table whose
 * functions share a signature.
 */
#include "dataset/run_outputs.h"

#include <array>

#include "dataset/dataset_report.h"
#include "dataset/edf_export.h"

namespace tabulon {
namespace {

// Only adapts the argument order of convert_dataset to the signature of RunOutput::run.
DatasetResult write_tables(std::string_view dataset_directory, std::optional<std::string_view> output_root,
                           const RunOptions& options) {
    return convert_dataset(dataset_directory, options, output_root);
}

// The tables' row must stay first, because run_output falls back to the front row for an unknown
// word.
constexpr std::array<RunOutput, 3> outputs{{
    {"", &write_tables},
    {"-edf", &export_edf},
    {"-report", &write_dataset_report},
}};

}  // namespace

std::span<const RunOutput> run_outputs() { return outputs; }

const RunOutput& run_output(std::string_view option) {
    for (const RunOutput& output : outputs)
        if (output.option == option) return output;
    return outputs.front();
}

}  // namespace tabulon
