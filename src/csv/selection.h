// What a run keeps of the tables: the channels (-channels) and the time window (-from, -to).
//
// A time bound is seconds since the dataset start, given as a decimal number or as a UTC time;
// a row is kept when its key lies in [from, to). The key is the row's printed time cell read
// back as a double, plus the pass's shift: 0 for the merged tables, the recording's offset for a
// recording's own tables, minus the dataset start under -epoch. Since the printed cell is a
// rounding of the row's time, the key is decided on the printed text whenever the time itself
// is too close to a bound to tell.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "csv/number_format.h"
#include "platform/refusal.h"

namespace tabulon {

// The channels a run converts: every one, or those of the listed tables (bit i: catalog row i).
struct ChannelSelection {
    bool all = true;
    std::uint64_t sampled = 0;  // rows of sampled_channels
    std::uint32_t events = 0;   // rows of event_channels

    bool keeps_sampled(std::size_t row) const { return all || ((sampled >> row) & 1U) != 0; }
    bool keeps_event(std::size_t row) const { return all || ((events >> row) & 1U) != 0; }
    bool operator==(const ChannelSelection&) const = default;
};

// Reads "NAME[,NAME...]": a sampled channel's table name (every catalog row writing that table)
// or an event channel's base name. On an unknown name returns none and sets `unknown` to it.
std::optional<ChannelSelection> parse_channel_list(std::string_view list, std::string& unknown);

// The table names a selection accepts, in catalog order, each once.
std::string channel_names_text();  // one name per line

// One bound of the window, as given.
struct TimeBound {
    std::string text;                    // as given, for messages
    bool utc = false;                    // an ISO 8601 UTC time
    double seconds = 0;                  // since the dataset start (a decimal bound, or once resolved)
    std::int64_t utc_whole_seconds = 0;  // utc: seconds since 1970
    double utc_fraction = 0;             // utc: the fraction of a second given

    bool operator==(const TimeBound&) const = default;
};

// Reads a bound as the command line's -from and -to (and the Python module's texts) take it: a
// decimal number of seconds ("1800.5", "-20", any number of digits), or a UTC time
// "YYYY-MM-DD[T| ]HH:MM[:SS[.fff...]]" followed by "Z" or an offset ("+02:00", "-0530"). None when
// it is neither: a time without a zone, a leap second, a date that does not exist.
std::optional<TimeBound> parse_time_bound(std::string_view text);

struct TimeWindow {
    std::optional<TimeBound> from;
    std::optional<TimeBound> to;

    bool limited() const { return from.has_value() || to.has_value(); }
    bool operator==(const TimeWindow&) const = default;
};

// Turns the UTC bounds into seconds since `dataset_start` (ticks since 1970). Refuses a window
// whose `from` is not before `to` ("Invalid time <to>. Aborted\n").
std::optional<Refusal> resolve_window(TimeWindow& window, std::int64_t dataset_start);

// The message for a bound that is no time, and the line that lists the forms parse_time_bound
// accepts (for standard error, after the message; ends with "\n").
std::string invalid_time_message(std::string_view text);
std::string accepted_time_forms();

// The value of a time cell as printed ("%.8f") and read back.
double printed_time(double seconds);

// Where a row falls against the window, for one table whose keys are its printed times plus
// `shift` (see above).
class RowWindow {
public:
    RowWindow() = default;
    RowWindow(const TimeWindow& window, double shift);

    bool limited() const { return has_from_ || has_to_; }
    // -1 before the window, 0 inside, 1 at or after its end (or a time no key can place).
    int place(double seconds) const;
    bool keeps(double seconds) const { return !limited() || place(seconds) == 0; }

    // The first and the end index of the samples kept, for the times of `clock` (which grow with
    // the index); [0, UINT64_MAX) without a window.
    struct IndexRange {
        std::uint64_t first = 0;
        std::uint64_t end = UINT64_MAX;
    };
    IndexRange sample_range(const SampleClock& clock) const;

private:
    int exact_place(double seconds) const;

    bool has_from_ = false;
    bool has_to_ = false;
    double from_ = 0;
    double to_ = 0;
    double shift_ = 0;
};

}  // namespace tabulon
