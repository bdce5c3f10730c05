// "Tabulon directory -info [-json] [-output DIR]": what a conversion would find and write,
// printed as text or as one JSON document, with nothing written.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "dataset/dataset_summary.h"

namespace tabulon {

// Prints the summary of the dataset; 1 after the message that would refuse its conversion.
// `selection`: the run's -channels and -from/-to, which every estimate is cut by.
int show_dataset_info(std::string_view dataset_directory, std::optional<std::string_view> output_root, bool json,
                      const RunOptions& selection = {});

// The renderings, for the tests as well.
// "2016-08-31T12:00:00Z"; fractions of a second as ".5", ".25"...; a time outside the years 0000
// to 9999 as its tick count, "-9223372036854775808 ticks".
std::string utc_text(std::int64_t ticks);
std::string summary_json(const DatasetSummary& summary);

}  // namespace tabulon
