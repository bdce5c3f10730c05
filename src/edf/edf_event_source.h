// The events of one event file as EDF+ annotations: read one at a time in file order, each
// placed in its data record and written as its TAL.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "catalog/event_catalog.h"
#include "catalog/ticks.h"
#include "csv/number_format.h"
#include "edf/edf_file_plan.h"
#include "edf/edf_writer.h"
#include "read/event_table_source.h"
#include "read/raw_file.h"

namespace tabulon::edf {

// Room for one annotation TAL: onset, duration, text "<channel> <value>", separators; and for
// the fixed-size copy of a kept tail after the onset.
inline constexpr std::size_t annotation_room = 2 * edf_time_room + 64 + max_number_length;

// The events of one ".hxd" stream or event ".csv" table, one at a time in file order: those the
// selection of `plan` keeps (EdfKept). Onsets are counted from the plan's file start, which is the plan's
// offset after the recording start (0 without a window), and placed in its records.
class EventSource {
public:
    EventSource(const EventChannel& channel, InputFile file, bool table, const EdfFilePlan& plan)
        : channel_(channel),
          file_(std::move(file)),
          interval_(channel.interval),
          kept_(plan.kept),
          origin_ticks_(plan.offset_ticks),
          record_ticks_(plan.record_ticks),
          onsets_end_ticks_(plan.onsets_end_ticks),
          beyond_record_(plan.onsets_end_ticks == unbounded_onsets
                             ? 0
                             : record_of(plan.onsets_end_ticks - 1, plan.record_ticks) + 1) {
        if (table) {
            table_ = std::make_unique<EventTableSource>(*file_.reader);
            table_->skip_header_line();
        }
        advance();
    }

    bool has_event() const { return has_event_; }
    std::int64_t onset_ticks() const { return onset_ticks_; }  // from the file start
    // The record of this event's onset; one past the last record events may extend the file to
    // for an onset beyond the plan's bound (which lay_out refuses); an event too far from the
    // start for any file to reach (or at no time) is in no record.
    std::uint64_t onset_record() const {
        if (far_) return far_record;
        const std::uint64_t record = record_of(onset_ticks_, record_ticks_);
        return onset_ticks_ < onsets_end_ticks_ ? record : std::max(record, beyond_record_);
    }
    static constexpr std::uint64_t far_record = UINT64_MAX;
    // An interval lasting past `ticks` from the file start (beyond what the file may cover) keeps
    // its value in the text instead of being a duration.
    void set_duration_end_limit(std::int64_t ticks) { duration_end_limit_ = ticks; }
    // The latest end, in whole ticks from the file start rounded up, of the durations so far.
    std::int64_t latest_duration_end() const { return latest_duration_end_; }

    // The event's time, "%.8f" seconds from the recording start, as its table's conversion
    // prints it; `out` has max_number_length bytes of room.
    char* append_time(char* out) const { return append_fixed(out, seconds_, 8); }
    const InputFile& file() const { return file_; }

    // The record this event goes into: that of its onset, or of a later onset before it in the
    // file (the record being assembled when it comes).
    std::uint64_t pending_record() {
        reached_ = std::max(reached_, onset_record());
        return reached_;
    }

    // Appends this event's TAL with its onset shifted by `shift` ticks, and moves to the next.
    // `out` has annotation_room bytes of room.
    char* append_and_advance(char* out, std::int64_t shift) {
        out = append_edf_onset(out, onset_ticks_ + shift);
        out = append_tail(out);
        advance();
        return out;
    }

    // The size of this event's TAL with its onset shifted by `shift` ticks (what
    // append_and_advance would append), and moves to the next.
    std::size_t size_and_advance(std::int64_t shift) {
        char scratch[annotation_room];
        const auto size =
            edf_onset_length(onset_ticks_ + shift) + static_cast<std::size_t>(append_tail(scratch) - scratch);
        advance();
        return size;
    }

private:
    void advance() {
        do {
            has_event_ = table_ ? next_table_event() : next_stream_event();
        } while (has_event_ && !(far_ ? kept_.keeps_time(seconds_) : kept_.keeps_onset(onset_ticks_)));
        if (!far_) onset_ticks_ -= origin_ticks_;
    }

    // Appends what follows the onset in this event's TAL: "\x15<value>\x14<channel>\x14\0" for
    // an interval (its value a duration), else "\x14<channel> <value>\x14\0". Event values
    // repeat (beats, steps, intervals in whole ticks), so the tails of recent values are kept,
    // by the bits of the value and the form.
    char* append_tail(char* out);

    // Reads the next record of the stream.
    bool next_stream_event();

    // Reads the next pair of the table.
    bool next_table_event();

    // Takes an event at `seconds` from the recording start: its onset in whole ticks, or far.
    void take_time(double seconds);

    // About 950 years: far beyond any recording, and short enough for every onset's text.
    static constexpr std::int64_t max_event_ticks = 99999999LL * 300 * ticks_per_second;
    // Durations longer than this keep their value in the text (their digits would not fit a TAL).
    static constexpr double max_duration_seconds = 1e15;

    const EventChannel& channel_;
    InputFile file_;
    std::unique_ptr<EventTableSource> table_;
    bool interval_ = false;
    const EdfKept& kept_;
    std::int64_t origin_ticks_ = 0;
    std::int64_t record_ticks_ = main_record_ticks;
    std::int64_t onsets_end_ticks_ = unbounded_onsets;
    std::uint64_t beyond_record_ = 0;
    std::int64_t duration_end_limit_ = INT64_MAX;
    std::int64_t latest_duration_end_ = 0;
    bool has_event_ = false;
    bool far_ = false;  // beyond max_event_ticks either way, or at no time (NaN)
    double seconds_ = 0;
    std::int64_t onset_ticks_ = 0;
    double value_ = 0;
    std::uint64_t reached_ = 0;  // the latest record of an onset so far

    struct Tail {
        std::uint64_t bits = 0;
        std::uint8_t length = 0;  // 0: empty
        std::array<char, 55> text{};
    };
    std::array<Tail, 64> tails_{};
};

}  // namespace tabulon::edf
