/*
 * Picks from a run's plan the writes that have raw files to read, for one recording's own tables
 * or for the merged ones. present_writes walks the passes in plan order and repeats the group
 * check on the way, and writes_of_table then narrows its result to a single table.
 */
#include "dataset/present_writes.h"

#include <string>
#include <utility>

#include "csv/sampled_converter.h"
#include "platform/file_system.h"

namespace tabulon {
namespace {

bool present(const PlannedWrite& write, const std::string& input) {
    return file_system().kind(write.source_directory + input) == PathKind::regular_file;
}

// The writes of `pass` with a table whose first raw file is there.
void add_present_writes(const PlannedPass& pass, std::vector<PresentWrite>& writes) {
    for (const PlannedWrite& write : pass.writes) {
        // The first input is the raw file and the last, for a write with a quality column, the
        // quality file. A missing raw file drops the write, while a missing quality file keeps it
        // with a refusal.
        if (!write.table || !present(write, write.inputs.front())) continue;
        PresentWrite& kept = writes.emplace_back(PresentWrite{write, std::nullopt});
        if (write.has_quality_column() && !present(write, write.inputs.back()))
            kept.refusal = Refusal(std::string(quality_file_missing));
    }
}

}  // namespace

Refused<std::vector<PresentWrite>> present_writes(const RunPlan& plan, const Recording* own) {
    std::vector<PresentWrite> writes;
    GroupedConsistency consistency;
    for (const PlannedPass& pass : plan.passes) {
        // Recordings are compared by address, so `own` must point to the very object the plan
        // points to. Returning here leaves out the group check of this pass and of later ones.
        if (pass.kind == PassKind::own && pass.recording == own) {
            add_present_writes(pass, writes);
            return writes;
        }
        if (pass.kind == PassKind::dataset || (pass.kind == PassKind::merged && own == nullptr))
            add_present_writes(pass, writes);
        if (pass.checks_groups && !consistency.accept(pass.grouped_present))
            return Refusal(std::string(grouped_mismatch_message));
    }
    return writes;
}

std::vector<PresentWrite> writes_of_table(std::vector<PresentWrite> writes, std::string_view name) {
    auto first = writes.end();
    for (auto it = writes.begin(); it != writes.end(); ++it) {
        if (it->write.table->name() != name) continue;
        // The start moves to the latest creating write: for append, create, append, the last two
        // are kept.
        if (first == writes.end() || it->write.table->mode == TableMode::create) first = it;
    }
    std::vector<PresentWrite> kept;
    for (auto it = first; it != writes.end(); ++it)
        if (it->write.table->name() == name) kept.push_back(std::move(*it));
    return kept;
}

}  // namespace tabulon
