#include "edf/edf_event_source.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "read/event_pair_scanner.h"
#include "read/row_readers.h"

namespace tabulon::edf {

// Appends what follows the onset in this event's TAL: "\x15<value>\x14<channel>\x14\0" for
// an interval (its value a duration), else "\x14<channel> <value>\x14\0". Event values
// repeat (beats, steps, intervals in whole ticks), so the tails of recent values are kept,
// by the bits of the value.
char* EventSource::append_tail(char* out) {
    // A duration has no sign: a negative or non-finite interval keeps the value in the text, as
    // one that would last past what the file may cover does.
    const double duration_ticks = value_ * static_cast<double>(ticks_per_second);
    const bool duration =
        interval_ && value_ >= 0 && value_ <= max_duration_seconds &&
        static_cast<double>(onset_ticks_) + duration_ticks <= static_cast<double>(duration_end_limit_);
    if (duration)
        latest_duration_end_ =
            std::max(latest_duration_end_, onset_ticks_ + static_cast<std::int64_t>(std::ceil(duration_ticks)));
    const auto bits = std::bit_cast<std::uint64_t>(value_);
    Tail& tail = tails_[(bits * 0x9E3779B97F4A7C15U) >> 58];
    if (tail.length != 0 && tail.bits == bits && (tail.text[0] == '\x15') == duration) {
        std::memcpy(out, tail.text.data(), tail.text.size());  // fixed size: no library call
        return out + tail.length;
    }
    char* end = out;
    if (duration) {
        *end++ = '\x15';
        end = append_fixed(end, value_ + 0.0, channel_.decimals);  // -0 as 0: a duration has no sign
        *end++ = '\x14';
        std::memcpy(end, channel_.base_name.data(), channel_.base_name.size());
        end += channel_.base_name.size();
    } else {
        *end++ = '\x14';
        std::memcpy(end, channel_.base_name.data(), channel_.base_name.size());
        end += channel_.base_name.size();
        *end++ = ' ';
        end = append_fixed(end, value_, channel_.decimals);
    }
    *end++ = '\x14';
    *end++ = '\0';
    const auto length = static_cast<std::size_t>(end - out);
    if (length <= tail.text.size()) {
        std::memcpy(tail.text.data(), out, length);
        tail.length = static_cast<std::uint8_t>(length);
        tail.bits = bits;
    }
    return end;
}

void EventSource::take_time(double seconds) {
    seconds_ = seconds;
    const double ticks = std::round(seconds * static_cast<double>(ticks_per_second));
    // The seconds of a stream hold whole ticks exactly up to 2^53, far beyond the largest onset.
    far_ = !(std::fabs(ticks) <= static_cast<double>(max_event_ticks));
    onset_ticks_ = far_ ? 0 : static_cast<std::int64_t>(ticks);
}

bool EventSource::next_stream_event() {
    BufferedReader& reader = *file_.reader;
    if (reader.ensure(event_record_size) < event_record_size) return false;
    const EventRow row = event_row(reader.data(), channel_);
    reader.consume(event_record_size);
    take_time(row.time);
    value_ = row.value;
    return true;
}

bool EventSource::next_table_event() {
    for (;;) {
        const EventPairScan pair = scan_event_pair(*table_);
        if (pair.converted < 1) return false;
        if (pair.converted != 2) continue;
        take_time(pair.time);
        value_ = pair.value;
        return true;
    }
}

}  // namespace tabulon::edf
