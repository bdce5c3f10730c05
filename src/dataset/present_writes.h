// The writes of a run's plan that have something to do: those whose raw files are there, as the
// tables they make up are built without the conversion (the Python module builds its frames from
// them). A missing raw file is nothing to do; a write that would give up carries its refusal.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "csv/planned_write.h"
#include "dataset/recording_discovery.h"
#include "dataset/run_plan.h"
#include "platform/refusal.h"

namespace tabulon {

// A planned write whose raw file is there, with its table; `refusal`: why the conversion would
// give the write up (a sampled channel whose quality file is missing under -addquality).
struct PresentWrite {
    PlannedWrite write;
    std::optional<Refusal> refusal;
};

// The planned writes of `plan` with a table whose raw files are there, in the plan's order: when
// `own` is none, those of the merged tables (or of the dataset directory's own tables, when the
// dataset has no recordings); otherwise those of the recording `own`'s own tables (`own` one of
// the recordings the plan points to). Refused with grouped_mismatch_message when group mode's
// check fails after a pass before the writes' end, as the conversion is.
Refused<std::vector<PresentWrite>> present_writes(const RunPlan& plan, const Recording* own = nullptr);

// The writes among `writes` that make up the table named `name` (PlannedTable::name()): a write
// that creates the table anew drops what the writes before it gave; empty when none writes it.
std::vector<PresentWrite> writes_of_table(std::vector<PresentWrite> writes, std::string_view name);

}  // namespace tabulon
