#include "csv/selection.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "catalog/ticks.h"

namespace tabulon {
namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads `text` (digits, at most one '.', at least one digit) as a double, rounded as strtod does:
// any number of digits, a value too small for a double being 0. None when it is too large for one.
std::optional<double> decimal_value(std::string_view text) {
    bool digit = false;
    bool point = false;
    bool nonzero_whole = false;  // a digit other than 0 before the point
    for (const char c : text) {
        if (is_digit(c)) {
            digit = true;
            nonzero_whole = nonzero_whole || (!point && c != '0');
        } else if (c == '.' && !point) {
            point = true;
        } else {
            return std::nullopt;
        }
    }
    if (!digit) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
    if (error == std::errc::result_out_of_range && !nonzero_whole) return 0.0;  // below the least double
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

// The digits of text[at, at + count) as a number, or -1 when they are not all digits.
int field(std::string_view text, std::size_t at, std::size_t count) {
    int value = 0;
    for (std::size_t i = at; i < at + count; ++i) {
        if (!is_digit(text[i])) return -1;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t days_from_civil(std::int64_t year, int month, int day) {
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = (year >= 0 ? year : year - 399) / 400;
    const std::int64_t year_of_era = year - era * 400;
    const std::int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const std::int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
    return era * 146097 + day_of_era - 719468;
}

int days_in_month(int year, int month) {
    static constexpr std::array<int, 12> days{31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[static_cast<std::size_t>(month - 1)];
}

// The zone after a UTC time's clock: "Z", or an offset east of UTC "+hh:mm", "+hhmm", "-hh:mm",
// "-hhmm". Returns the offset in seconds, or none.
std::optional<std::int64_t> zone_offset(std::string_view zone) {
    if (zone == "Z") return 0;
    if (zone.size() != 5 && zone.size() != 6) return std::nullopt;
    if (zone[0] != '+' && zone[0] != '-') return std::nullopt;
    if (zone.size() == 6 && zone[3] != ':') return std::nullopt;
    const int hours = field(zone, 1, 2);
    const int minutes = field(zone, zone.size() - 2, 2);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return std::nullopt;
    const std::int64_t seconds = hours * 3600 + minutes * 60;
    return zone[0] == '-' ? -seconds : seconds;
}

// "YYYY-MM-DD", "T" or " ", "HH:MM", then ":SS" with any number of decimals or nothing, then the
// zone. A leap second (":60") is none: the clock the recorder keeps has no such second.
std::optional<TimeBound> utc_bound(std::string_view text) {
    if (text.size() < 17 || text[4] != '-' || text[7] != '-' || (text[10] != 'T' && text[10] != ' ') || text[13] != ':')
        return std::nullopt;
    const int year = field(text, 0, 4);
    const int month = field(text, 5, 2);
    const int day = field(text, 8, 2);
    const int hour = field(text, 11, 2);
    const int minute = field(text, 14, 2);
    if (year < 0 || month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour < 0 || hour > 23 ||
        minute < 0 || minute > 59)
        return std::nullopt;
    std::string_view rest = text.substr(16);
    int second = 0;
    TimeBound bound;
    bound.utc = true;
    if (rest.size() >= 3 && rest[0] == ':') {
        second = field(rest, 1, 2);
        if (second < 0 || second > 59) return std::nullopt;
        rest.remove_prefix(3);
        if (!rest.empty() && rest[0] == '.') {
            std::size_t digits = 1;
            while (digits < rest.size() && is_digit(rest[digits])) ++digits;
            if (digits == 1) return std::nullopt;
            const std::optional<double> value = decimal_value(std::string("0") + std::string(rest.substr(0, digits)));
            if (!value) return std::nullopt;
            bound.utc_fraction = *value;
            rest.remove_prefix(digits);
        }
    }
    const std::optional<std::int64_t> offset = zone_offset(rest);
    if (!offset) return std::nullopt;
    bound.utc_whole_seconds = days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second - *offset;
    return bound;
}

}  // namespace

std::optional<ChannelSelection> parse_channel_list(std::string_view list, std::string& unknown) {
    ChannelSelection selection;
    selection.all = false;
    for (;;) {
        const std::size_t comma = list.find(',');
        const std::string_view name = list.substr(0, comma);
        bool found = false;
        for (std::size_t row = 0; row < sampled_channels.size(); ++row) {
            if (sampled_channels[row].output_name != name) continue;
            selection.sampled |= std::uint64_t{1} << row;
            found = true;
        }
        for (std::size_t row = 0; row < event_channels.size(); ++row) {
            if (event_channels[row].base_name != name) continue;
            selection.events |= std::uint32_t{1} << row;
            found = true;
        }
        if (!found) {
            unknown = name;
            return std::nullopt;
        }
        if (comma == std::string_view::npos) return selection;
        list.remove_prefix(comma + 1);
    }
}

std::string channel_names_text() {
    std::string text;
    for (std::size_t row = 0; row < sampled_channels.size(); ++row) {
        bool earlier = false;
        for (std::size_t before = 0; before < row; ++before)
            earlier = earlier || sampled_channels[before].output_name == sampled_channels[row].output_name;
        if (!earlier) text += std::string(sampled_channels[row].output_name) + "\n";
    }
    for (const EventChannel& channel : event_channels) text += std::string(channel.base_name) + "\n";
    return text;
}

std::optional<TimeBound> parse_time_bound(std::string_view text) {
    if (const std::optional<double> seconds = decimal_value(text)) {
        TimeBound bound;
        bound.text = text;
        bound.seconds = *seconds;
        return bound;
    }
    // A negative number of seconds: before the dataset start.
    if (!text.empty() && text[0] == '-') {
        if (const std::optional<double> seconds = decimal_value(text.substr(1))) {
            TimeBound bound;
            bound.text = text;
            bound.seconds = -*seconds;
            return bound;
        }
    }
    std::optional<TimeBound> bound = utc_bound(text);
    if (bound) bound->text = text;
    return bound;
}

std::string invalid_time_message(std::string_view text) { return "Invalid time " + std::string(text) + ". Aborted\n"; }

std::string accepted_time_forms() {
    return "Accepted times: seconds since the dataset start (1800.5, -20), or a UTC time "
           "YYYY-MM-DDTHH:MM[:SS[.fraction]] (a space for T) ending in Z, +hh:mm, -hh:mm, +hhmm or -hhmm "
           "(2016-08-31T15:11:00Z, 2016-08-31 17:11+02:00)\n";
}

std::optional<Refusal> resolve_window(TimeWindow& window, std::int64_t dataset_start) {
    for (std::optional<TimeBound>* bound : {&window.from, &window.to}) {
        if (!*bound || !(*bound)->utc) continue;
        const std::int64_t ticks = (*bound)->utc_whole_seconds * 256 - dataset_start;
        (*bound)->seconds = ticks_to_seconds(ticks) + (*bound)->utc_fraction;
        (*bound)->utc = false;
    }
    if (window.from && window.to && !(window.from->seconds < window.to->seconds))
        return Refusal(invalid_time_message(window.to->text));
    return std::nullopt;
}

double printed_time(double seconds) {
    std::array<char, 400> text{};
    const auto printed = std::to_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::fixed, 8);
    double value = 0;
    std::from_chars(text.data(), printed.ptr, value);
    return value;
}

RowWindow::RowWindow(const TimeWindow& window, double shift)
    : has_from_(window.from.has_value()),
      has_to_(window.to.has_value()),
      from_(window.from ? window.from->seconds : 0),
      to_(window.to ? window.to->seconds : 0),
      shift_(shift) {}

int RowWindow::exact_place(double seconds) const {
    const double key = printed_time(seconds) + shift_;
    if (has_from_ && !(key >= from_)) return -1;
    if (has_to_ && !(key < to_)) return 1;
    return 0;
}

int RowWindow::place(double seconds) const {
    // The printed cell differs from the time by at most half of 1e-8 and a rounding, the key by
    // a rounding more: far enough from both bounds the time alone decides.
    const double approx = seconds + shift_;
    const double margin = 1e-6 + (std::fabs(seconds) + std::fabs(shift_)) * 1e-14;
    bool clear = true;
    if (has_from_) {
        if (approx < from_ - margin) return -1;
        if (!(approx >= from_ + margin)) clear = false;
    }
    if (has_to_) {
        if (approx >= to_ + margin) return 1;
        if (!(approx < to_ - margin)) clear = false;
    }
    return clear ? 0 : exact_place(seconds);
}

RowWindow::IndexRange RowWindow::sample_range(const SampleClock& clock) const {
    if (!limited()) return {};
    // Indexes below 2^50 hold every sample a file can: each time is exact in its index and the
    // formula does not decrease with it, nor does the key, so each bound is found by bisection.
    constexpr std::uint64_t limit = std::uint64_t{1} << 50;
    const auto first_at_least = [&](int place_wanted) {
        std::uint64_t low = 0;
        std::uint64_t high = limit;  // the answer lies in [low, high]
        while (low < high) {
            const std::uint64_t middle = low + (high - low) / 2;
            if (place(clock.seconds(middle)) >= place_wanted) high = middle;
            else low = middle + 1;
        }
        return low;
    };
    IndexRange range;
    range.first = has_from_ ? first_at_least(0) : 0;
    range.end = has_to_ ? first_at_least(1) : UINT64_MAX;
    if (range.end < range.first) range.end = range.first;
    return range;
}

}  // namespace tabulon
