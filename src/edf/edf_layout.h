// The first pass over one EDF+ file: its record count and the size of its annotation signal
// (the busiest record's TALs), counted before any byte is written, and the check that no event
// lies beyond the samples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "edf/edf_file_plan.h"

namespace tabulon::edf {

// What the first pass finds of one file.
struct EdfLayout {
    bool continuous = true;  // EDF+C; EDF+D when the file has events and no signal
    std::uint64_t record_count = 0;
    std::size_t annotation_bytes = 0;  // the annotation signal's bytes in every record, even
    bool has_events = false;           // an event was placed
};

// The first pass over one file's events and pads: the record count and the annotation bytes of
// the busiest record. A file with signals has records up to its last sample and at most one
// more for events; an event beyond that is refused, in the beats file too. A file of events
// alone beside no samples is EDF+D with a record for each record span that holds an event.
std::optional<EdfLayout> lay_out(std::string_view directory, const EdfFilePlan& plan, std::int64_t shift);

}  // namespace tabulon::edf
