/*
 * Merges the event files of a recording into one sequence of annotations, record by record, and
 * works out the marks for pad samples. open must come first, since it fills the list of sources
 * that every other method walks. After that next_record tells which record has the next pending
 * event, and append_record formats events and moves their sources on. The padding functions keep
 * no state: marks are computed from the signals' slot counts, then sized or written one at a time.
 */
#include "edf/edf_annotations.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "platform/io_messages.h"

namespace tabulon::edf {
namespace {

// Every input is read in small blocks: some 60 files are open at once.
constexpr std::size_t input_capacity = 16 * 1024;

// The text of the annotation that marks a signal's pad samples.
constexpr std::string_view padding_text = " padding";

}  // namespace

// Sources raise their ends as events are formatted (EventSource::append_tail), so the result
// covers only the events appended so far; it is 0 when none was written as a duration.
std::int64_t Annotations::latest_duration_end() const {
    std::int64_t latest = 0;
    for (const auto& source : sources_) latest = std::max(latest, source->latest_duration_end());
    return latest;
}

std::optional<Refusal> Annotations::open(std::string_view directory, const EdfFilePlan& plan,
                                         std::int64_t duration_end_limit) {
    for (const EventChannel& channel : event_channels) {
        if (channel.per_beat != plan.beat_events) continue;
        // The selection goes by catalog index, taken here from the channel's position in
        // event_channels.
        if (!plan.kept.channels.keeps_event(static_cast<std::size_t>(&channel - event_channels.data()))) continue;
        Refused<InputFile> table =
            open_edf_input({directory, event_table_name(channel)}, OpenMode::read_text, input_capacity);
        if (!table) return table.refusal();
        if (*table) sources_.push_back(std::make_unique<EventSource>(channel, std::move(*table), true, plan));
        Refused<InputFile> stream =
            open_edf_input({directory, event_stream_name(channel)}, OpenMode::read_binary, input_capacity);
        if (!stream) return stream.refusal();
        if (*stream) sources_.push_back(std::make_unique<EventSource>(channel, std::move(*stream), false, plan));
    }
    // append_tail compares each interval with this limit, so it has to be set before the first
    // event is formatted.
    for (const auto& source : sources_) source->set_duration_end_limit(duration_end_limit);
    return std::nullopt;
}

std::optional<std::uint64_t> Annotations::next_record() const {
    std::optional<std::uint64_t> next;
    for (const auto& source : sources_)
        if (source->has_event())
            next = std::min(next.value_or(std::numeric_limits<std::uint64_t>::max()), source->onset_record());
    return next;
}

char* Annotations::append_record(std::uint64_t record, char* out, const char* limit) {
    char scratch[annotation_room];
    for (const auto& source : sources_) {
        // Not just equal: an event that follows later ones in its file has an onset record already
        // passed, and goes out with this one.
        while (source->has_event() && source->onset_record() <= record) {
            if (static_cast<std::size_t>(limit - out) >= annotation_room) {
                out = source->append_and_advance(out, shift_);
                continue;
            }
            // Near the end of the record the TAL is built in scratch first, as its size is unknown
            // until written. The source has then already moved on, so the loop advances even when
            // nothing is copied.
            const auto size = static_cast<std::size_t>(source->append_and_advance(scratch, shift_) - scratch);
            if (size > static_cast<std::size_t>(limit - out)) continue;
            std::memcpy(out, scratch, size);
            out += size;
        }
    }
    return out;
}

// The pointers are borrowed: the sources stay owned by this object.
std::vector<EventSource*> Annotations::sources() const {
    std::vector<EventSource*> all;
    for (const auto& source : sources_) all.push_back(source.get());
    return all;
}

std::optional<Refusal> Annotations::read_failures() const {
    std::optional<Refusal> refusals;
    for (const auto& source : sources_)
        if (source->file().reader->failed()) add_refusal(refusals, source->file().read_refusal());
    return refusals;
}

std::vector<PaddingMark> padding_marks(const std::vector<SignalSource>& signals, std::uint64_t record_count,
                                       std::int64_t record_ticks) {
    std::vector<PaddingMark> marks;
    for (const SignalSource& signal : signals) {
        const std::string_view label = signal.channel->edf_label;
        if (signal.leading > 0)
            marks.push_back({0, 0, static_cast<std::int64_t>(signal.leading) * signal.period_ticks, label});
        const std::uint64_t slots = record_count * signal.per_record;
        // With 10 records of 256 samples there are 2560 slots; a signal whose stored() is 2500
        // gets a mark starting at 2500 periods and lasting 60.
        if (signal.stored() >= slots) continue;
        const std::int64_t begin = static_cast<std::int64_t>(signal.stored()) * signal.period_ticks;
        const std::int64_t end = static_cast<std::int64_t>(slots) * signal.period_ticks;
        marks.push_back({record_of(begin, record_ticks), begin, end - begin, label});
    }
    // Stable, so marks of the same record keep the order of the signals.
    std::stable_sort(marks.begin(), marks.end(),
                     [](const PaddingMark& a, const PaddingMark& b) { return a.record < b.record; });
    return marks;
}

char* append_padding(char* out, const PaddingMark& mark, std::int64_t shift) {
    // Only the onset is shifted; the mark's record was derived from the unshifted time.
    out = append_edf_onset(out, mark.onset_ticks + shift);
    *out++ = '\x15';
    out = append_edf_duration(out, mark.duration_ticks);
    *out++ = '\x14';
    std::memcpy(out, mark.label.data(), mark.label.size());
    out += mark.label.size();
    std::memcpy(out, padding_text.data(), padding_text.size());
    out += padding_text.size();
    *out++ = '\x14';
    *out++ = '\0';
    return out;
}

// Measured by really writing the TAL, so the size cannot differ from what append_padding produces
// with the same shift.
std::size_t padding_size(const PaddingMark& mark, std::int64_t shift) {
    char scratch[annotation_room];
    return static_cast<std::size_t>(append_padding(scratch, mark, shift) - scratch);
}

std::size_t time_keeping_size(std::uint64_t record, std::int64_t record_ticks, std::int64_t shift) {
    char scratch[edf_time_room + 3];
    return static_cast<std::size_t>(
        append_time_keeping(scratch, static_cast<std::int64_t>(record) * record_ticks + shift) - scratch);
}

}  // namespace tabulon::edf
