// The recorder's clock: times are counted in ticks of 1/256 s, starts in ticks since 1970 (UTC).
#pragma once

#include <cstdint>

namespace tabulon {

inline constexpr std::int64_t ticks_per_second = 256;
inline constexpr double seconds_per_tick = 0.00390625;

inline double ticks_to_seconds(std::int64_t ticks) { return static_cast<double>(ticks) * seconds_per_tick; }

// `a` / `b` rounded down (b > 0), for every `a`.
constexpr std::int64_t floor_divide(std::int64_t a, std::int64_t b) { return a / b - (a % b < 0 ? 1 : 0); }

// The whole second that holds `ticks`: rounded down, also before 1970.
constexpr std::int64_t whole_seconds_of(std::int64_t ticks) { return floor_divide(ticks, ticks_per_second); }

// A time since 1970 as a UTC date and time of the proleptic Gregorian calendar.
struct UtcTime {
    std::int64_t year;
    int month;   // 1 to 12
    int day;     // 1 to 31
    int hour;    // 0 to 23
    int minute;  // 0 to 59
    int second;  // 0 to 59
    int tick;    // 0 to 255: the ticks after the whole second
};

// The UTC date and time of `ticks` after 1970 (H. Hinnant's civil_from_days), for every value.
constexpr UtcTime utc_time(std::int64_t ticks) {
    const std::int64_t seconds = whole_seconds_of(ticks);
    std::int64_t days = floor_divide(seconds, 86400);
    const std::int64_t of_day = seconds - days * 86400;
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const std::int64_t day_of_era = days - era * 146097;
    const std::int64_t year_of_era = (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
    const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
    const std::int64_t month_index = (5 * day_of_year + 2) / 153;
    const std::int64_t day = day_of_year - (153 * month_index + 2) / 5 + 1;
    const std::int64_t month = month_index < 10 ? month_index + 3 : month_index - 9;
    return {year_of_era + era * 400 + (month <= 2 ? 1 : 0),
            static_cast<int>(month),
            static_cast<int>(day),
            static_cast<int>(of_day / 3600),
            static_cast<int>(of_day / 60 % 60),
            static_cast<int>(of_day % 60),
            static_cast<int>(ticks - seconds * ticks_per_second)};
}

}  // namespace tabulon
