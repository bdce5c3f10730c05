// "-edf": each recording of a dataset as the EDF+ file "<recording directory name>.edf" where
// the merged tables would go, with its five-minute measures beside it in
// "<recording directory name>_5min.edf" and its per-beat events in
// "<recording directory name>_beats.edf"; a dataset without recordings under its own name.
#pragma once

#include <optional>
#include <string_view>

#include "dataset/dataset_conversion.h"

namespace tabulon {

// Goes through the same start checks and discovery as a conversion, and refuses a start that
// an EDF+ header cannot date. `converted_files` counts the EDF files written.
// `selection`: the run's -channels and -from/-to (the other options do not apply).
DatasetResult export_edf(std::string_view dataset_directory, std::optional<std::string_view> output_root,
                         const RunOptions& selection = {});

}  // namespace tabulon
