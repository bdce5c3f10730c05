// The first pass over one EDF+ file: its record count and the size of its annotation signal
// (the busiest record's TALs), counted before any byte is written, and the check that no event
// lies beyond the samples.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "edf/edf_file_plan.h"
#include "platform/refusal.h"

namespace tabulon::edf {

// What the first pass finds of one file.
struct EdfLayout {
    bool continuous = true;  // EDF+C; EDF+D when the file has events and no signal
    std::uint64_t record_count = 0;
    std::size_t annotation_bytes = 0;  // the annotation signal's bytes in every record, even
    bool has_events = false;           // an event is kept
    // Ticks from the file start that no annotation may last past: a file of signals reaches no
    // further than the allowance for late events (edf_late_event_ticks), and its beats file no
    // further than it.
    std::int64_t duration_end_limit = INT64_MAX;
};

// How long after the end of the last sample of a file with signals an event may come: 10 minutes
// or 1 % of the samples' span (`samples_ticks`), whichever is longer. The file is extended with
// marked pads to hold it; an event later than that, up to the end of its record, is refused.
constexpr std::int64_t edf_late_event_ticks(std::int64_t samples_ticks) {
    return std::max<std::int64_t>(600 * 256, samples_ticks / 100);
}

// The ticks from the file start at which the onsets of a file with `signals` in records of
// `record_ticks` end: the end of the last record that late events may extend it to; none
// (unbounded_onsets) without signals.
std::int64_t onsets_end_of(const std::vector<SignalSource>& signals, std::int64_t record_ticks);

// The first pass over one file's events and pads: the record count and the annotation bytes of
// the busiest record. A file with signals has records up to its last sample and, for events and
// the ends of their durations, as many more as edf_late_event_ticks allows; an event beyond that
// is refused. The beats file has the main file's bound (EdfFilePlan::onsets_end_ticks). A file
// of events alone beside no samples is EDF+D with a record for each record span that holds an
// event. The refusal of an event beyond the bound or of an input that cannot be read.
Refused<EdfLayout> lay_out(std::string_view directory, const EdfFilePlan& plan, std::int64_t shift);

}  // namespace tabulon::edf
