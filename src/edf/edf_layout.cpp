#include "edf/edf_layout.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "edf/edf_annotations.h"
#include "edf/edf_event_source.h"
#include "edf/edf_writer.h"
#include "platform/refusal.h"

namespace tabulon::edf {
namespace {

// The first pass counts TAL bytes per record over a window of records at a time, so that its
// memory is constant whatever the times in event tables.
constexpr std::uint64_t count_window = 2048;

// Event sources whose TAL bytes are counted on one thread. An event's record depends on its own
// file only, so the counts of two groups add up.
struct CountGroup {
    std::vector<EventSource*> sources;
    std::uint64_t file_bytes = 0;
    std::array<std::uint64_t, count_window> bytes{};  // per record of the window
};

// Counts the events of records [window_start, window_end) of `group`.
void count_window_events(CountGroup& group, std::uint64_t window_start, std::uint64_t window_end, std::int64_t shift) {
    group.bytes.fill(0);
    for (EventSource* source : group.sources) {
        while (source->has_event()) {
            const std::uint64_t record = source->pending_record();
            if (record >= window_end) break;
            group.bytes[record - window_start] += source->size_and_advance(shift);
        }
    }
}

// Splits the event sources into two groups of about equal file bytes.
std::array<CountGroup, 2> count_groups(const std::vector<EventSource*>& sources) {
    std::vector<std::pair<std::uint64_t, EventSource*>> by_size;
    by_size.reserve(sources.size());
    for (EventSource* source : sources) by_size.emplace_back(source->file().size, source);
    std::stable_sort(by_size.begin(), by_size.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    std::array<CountGroup, 2> groups;
    for (const auto& [size, source] : by_size) {
        CountGroup& lighter = groups[0].file_bytes <= groups[1].file_bytes ? groups[0] : groups[1];
        lighter.sources.push_back(source);
        lighter.file_bytes += size;
    }
    return groups;
}

// Event files of fewer bytes than this are counted on one thread: starting and waking a
// second one takes longer than they do.
constexpr std::uint64_t two_thread_count_bytes = 512 * 1024;

// Counts a window with both groups, the second on a thread of its own where that pays and one
// can be started.
void count_window_both(std::array<CountGroup, 2>& groups, std::uint64_t window_start, std::uint64_t window_end,
                       std::int64_t shift) {
    if (groups[0].file_bytes + groups[1].file_bytes >= two_thread_count_bytes && !groups[1].sources.empty()) {
        try {
            std::thread helper(count_window_events, std::ref(groups[1]), window_start, window_end, shift);
            count_window_events(groups[0], window_start, window_end, shift);
            helper.join();
            return;
        } catch (const std::system_error&) {
            // No thread to be had: both groups on this one.
        }
    }
    count_window_events(groups[0], window_start, window_end, shift);
    count_window_events(groups[1], window_start, window_end, shift);
}

// "<file> holds an event at <seconds> s, beyond the recording's last sample. Aborted\n"
Refusal event_beyond_samples(const EventSource& source) {
    char seconds[max_number_length];
    char* end = source.append_time(seconds);
    return Refusal(source.file().path + " holds an event at " + std::string(seconds, end) +
                   " s, beyond the recording's last sample. Aborted\n");
}

}  // namespace

std::int64_t onsets_end_of(const std::vector<SignalSource>& signals, std::int64_t record_ticks) {
    if (signals.empty()) return unbounded_onsets;
    std::int64_t samples_end = 0;  // ticks from the file start to the end of the last sample
    for (const SignalSource& signal : signals)
        samples_end = std::max(samples_end, static_cast<std::int64_t>(signal.stored()) * signal.period_ticks);
    const std::uint64_t last_allowed =
        std::max(sample_records_of(signals), record_of(samples_end + edf_late_event_ticks(samples_end), record_ticks));
    return static_cast<std::int64_t>(last_allowed + 1) * record_ticks;
}

Refused<EdfLayout> lay_out(std::string_view directory, const EdfFilePlan& plan, std::int64_t shift) {
    EdfLayout layout;
    const std::uint64_t sample_records = sample_records_of(plan.signals);
    const bool bounded = plan.onsets_end_ticks != unbounded_onsets;
    layout.continuous = bounded || !plan.with_events;
    // The last record an event may fall in, and what no duration may last past.
    std::uint64_t last_event_allowed = EventSource::far_record - 1 - count_window;
    if (bounded) {
        last_event_allowed = record_of(plan.onsets_end_ticks - 1, plan.record_ticks);
        layout.duration_end_limit = plan.onsets_end_ticks - shift;
    }
    std::size_t busiest = 0;
    std::uint64_t event_records = 0;
    std::optional<std::uint64_t> last_event_record;
    // The event bytes of the records that hold the onset of a pad (a few per signal), whose marks
    // are sized once the record count is known.
    const std::vector<PaddingMark> onsets = padding_marks(plan.signals, sample_records + 1, plan.record_ticks);
    std::vector<std::pair<std::uint64_t, std::size_t>> mark_record_events;
    std::size_t next_onset = 0;

    Annotations annotations(shift);
    if (plan.with_events) {
        if (std::optional<Refusal> refusal = annotations.open(directory, plan, layout.duration_end_limit))
            return *std::move(refusal);
        const std::vector<EventSource*> sources = annotations.sources();
        std::array<CountGroup, 2> groups = count_groups(sources);
        for (;;) {
            const EventSource* first = nullptr;
            std::uint64_t window_start = 0;
            for (EventSource* source : sources) {
                if (!source->has_event()) continue;
                const std::uint64_t record = source->pending_record();
                if (first == nullptr || record < window_start) {
                    first = source;
                    window_start = record;
                }
            }
            if (first == nullptr) break;
            if (window_start > last_event_allowed) {
                return event_beyond_samples(*first);
            }
            const std::uint64_t window_end = std::min(window_start + count_window, last_event_allowed + 1);
            count_window_both(groups, window_start, window_end, shift);
            for (std::uint64_t k = 0; k < window_end - window_start; ++k) {
                const std::uint64_t events = groups[0].bytes[k] + groups[1].bytes[k];
                if (events == 0) continue;
                const std::uint64_t record = window_start + k;
                while (next_onset < onsets.size() && onsets[next_onset].record < record) ++next_onset;
                if (next_onset < onsets.size() && onsets[next_onset].record == record)
                    mark_record_events.emplace_back(record, events);
                else busiest = std::max(busiest, time_keeping_size(record, plan.record_ticks, shift) + events);
                ++event_records;
                last_event_record = record;
            }
        }
        if (std::optional<Refusal> failures = annotations.read_failures()) return *std::move(failures);
    }
    if (layout.continuous) {
        // Every duration ends inside the file.
        const std::int64_t latest_end = annotations.latest_duration_end() + shift;
        const auto end_records = static_cast<std::uint64_t>((latest_end + plan.record_ticks - 1) / plan.record_ticks);
        layout.record_count =
            std::max({sample_records, last_event_record.value_or(0) + 1, end_records, std::uint64_t{1}});
    } else {
        layout.record_count = std::max(event_records, std::uint64_t{1});
    }
    layout.has_events = last_event_record.has_value();
    // The records with pads, sized for the pads of the records written (at least one more than
    // the samples need, as files with pads were always sized).
    const std::vector<PaddingMark> marks =
        padding_marks(plan.signals, std::max(layout.record_count, sample_records + 1), plan.record_ticks);
    for (std::size_t m = 0, e = 0; m < marks.size();) {
        const std::uint64_t record = marks[m].record;
        std::size_t bytes = time_keeping_size(record, plan.record_ticks, shift);
        for (; m < marks.size() && marks[m].record == record; ++m) bytes += padding_size(marks[m], shift);
        while (e < mark_record_events.size() && mark_record_events[e].first < record) ++e;
        if (e < mark_record_events.size() && mark_record_events[e].first == record)
            bytes += mark_record_events[e].second;
        busiest = std::max(busiest, bytes);
    }
    // The time-keeping TAL of the last record is the longest.
    const std::uint64_t last_record = layout.continuous ? layout.record_count - 1 : last_event_record.value_or(0);
    busiest = std::max(busiest, time_keeping_size(last_record, plan.record_ticks, shift));
    layout.annotation_bytes = (busiest + 1) / 2 * 2;
    return layout;
}

}  // namespace tabulon::edf
