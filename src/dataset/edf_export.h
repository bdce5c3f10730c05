// "-edf": each recording of a dataset as one EDF+C file "<recording directory name>.edf" where
// the merged tables would go; a dataset without recordings as "<dataset directory name>.edf".
#pragma once

#include <optional>
#include <string_view>

#include "dataset/dataset_conversion.h"

namespace tabulon {

// Goes through the same start checks and discovery as a conversion. `converted_files` counts
// the EDF files written.
DatasetResult export_edf(std::string_view dataset_directory, std::optional<std::string_view> output_root);

}  // namespace tabulon
