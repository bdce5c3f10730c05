// The tables and bytes a conversion would write, for each option set, worked out from the raw
// files' summaries without converting anything.
//
// Header rows and time cells are exact: a sampled channel's time cells at whole ticks have
// "%.8f," lengths that change only with the number of digits of the whole seconds, so they are
// counted in closed form. Value cells are exact for the files read whole and extrapolated from
// spread blocks for the large ones (see dataset_summary.h). Each option set's run plan
// (run_plan.h) is sized write by write, as the conversion makes them: created anew or appended to.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "catalog/sampled_catalog.h"
#include "csv/run_options.h"
#include "dataset/dataset_summary.h"
#include "platform/system.h"

namespace tabulon {

// Bytes of the time cells ("%.8f,") of the first `rows` samples of `channel` written with a
// time base of `base_ticks`.
double sampled_time_bytes(const SampledChannel& channel, std::int64_t base_ticks, std::uint64_t rows);

// The option sets estimated, in order: "none" and the words of the options, with their options
// (before the selection is added).
struct EstimatedOptionSet {
    std::string_view name;
    RunOptions options;
};
std::span<const EstimatedOptionSet> estimated_option_sets();

// Fills summary.estimates: none, -epoch, -addquality, -group, for tables written into
// `output_root` (or in place). An option set with a table path too long to be written fails.
void estimate_tables(DatasetSummary& summary, std::optional<std::string_view> output_root);

}  // namespace tabulon
