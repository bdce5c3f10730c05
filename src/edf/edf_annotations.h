// The annotation signal of the data records: every event file's events (EventSource) handed
// out record by record, the marks of a signal's pad samples, and the time-keeping TAL's size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "edf/edf_event_source.h"
#include "edf/edf_file_plan.h"
#include "platform/refusal.h"

namespace tabulon::edf {

// Every event source of the recording, handing out the events of each data record in turn.
// An event belongs to the record its onset falls in; one that comes after later events of its
// file goes into the record being assembled.
class Annotations {
public:
    // `shift`: ticks from the header's whole second to the recording start.
    explicit Annotations(std::int64_t shift) : shift_(shift) {}

    // Opens every event stream and table present that `plan` selects (the per-beat channels for
    // the beats file, the others for the main file), its onsets counted from the plan's start;
    // an interval lasting past `duration_end_limit` ticks from it keeps its value in the text.
    // The refusal when one was there but could not be opened.
    std::optional<Refusal> open(std::string_view directory, const EdfFilePlan& plan, std::int64_t duration_end_limit);

    // The latest end of a duration so far, in whole ticks from the file start.
    std::int64_t latest_duration_end() const;

    // The record of the earliest event still to come; none when every event is placed.
    std::optional<std::uint64_t> next_record() const;

    // Appends the TALs of every pending event up to record `record` into `out`, as far as they
    // fit before `limit` (the first pass sized the record for all of them); returns the end.
    char* append_record(std::uint64_t record, char* out, const char* limit);

    // Every event source, in catalog order.
    std::vector<EventSource*> sources() const;

    // The refusal of every source whose read failed (add_refusal); none when none did.
    std::optional<Refusal> read_failures() const;

private:
    std::int64_t shift_;
    std::vector<std::unique_ptr<EventSource>> sources_;
};

// A run of pad samples of one signal, marked by the annotation "<label> padding" in the record
// that holds its onset.
struct PaddingMark {
    std::uint64_t record = 0;
    std::int64_t onset_ticks = 0;  // from the file start
    std::int64_t duration_ticks = 0;
    std::string_view label;
};

// The padding marks of `signals` in a file of `record_count` records, by record.
std::vector<PaddingMark> padding_marks(const std::vector<SignalSource>& signals, std::uint64_t record_count,
                                       std::int64_t record_ticks);

// Appends the TAL "+onset\x15duration\x14<label> padding\x14\0" of `mark`; `out` has
// annotation_room bytes of room.
char* append_padding(char* out, const PaddingMark& mark, std::int64_t shift);

// The bytes of the TAL of `mark`.
std::size_t padding_size(const PaddingMark& mark, std::int64_t shift);

// The bytes of the time-keeping TAL of record `record`.
std::size_t time_keeping_size(std::uint64_t record, std::int64_t record_ticks, std::int64_t shift);

}  // namespace tabulon::edf
