// "-report": one page, report.html, that shows the dataset at a glance, written where the merged
// tables would go and from what they would hold: the one-hertz channels a minute at a time, the
// events an hour at a time, the position and sleep bands, the five-minute measures and 10 s of
// ECG. No table is written.
#pragma once

#include <optional>
#include <string_view>

#include "csv/run_options.h"
#include "dataset/dataset_conversion.h"

namespace tabulon {

// Goes through the conversion's checks, discovery and claim, so that it refuses what a
// conversion refuses with the same messages. `selection`: the run's -channels and -from/-to,
// which the page then covers (the other options do not apply). `converted_files` is 1 once the
// page is written; a raw file that cannot be read leaves no page.
DatasetResult write_dataset_report(std::string_view dataset_directory, std::optional<std::string_view> output_root,
                                   const RunOptions& selection = {});

}  // namespace tabulon
