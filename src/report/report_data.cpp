/*
 * Reduces the rows of a dataset to what the report needs while they stream past. MinuteSeries
 * holds the raw values of one minute at a time and needs finish() after the last row; BandEvents
 * keeps its events, up to a limit, and sorts them only when bands() is called.
 */
#include "report/report_data.h"

#include <algorithm>
#include <cmath>

namespace tabulon::report {

bool is_minute_channel(std::string_view name) {
    return std::ranges::find(minute_channel_names, name) != std::end(minute_channel_names);
}

bool is_band_channel(std::string_view name) {
    return std::ranges::find(band_channel_names, name) != std::end(band_channel_names);
}

void MinuteSeries::add(std::int64_t minute, double value) {
    if (!values_.empty() && minute != open_minute_) close_minute();
    open_minute_ = minute;
    values_.push_back(value);
}

void MinuteSeries::finish() {
    if (!values_.empty()) close_minute();
}

// Sorting gives minimum, median and maximum at once: 61, 64, 70, 90 is stored as 61, 67, 90. Must
// be called with values present, as front() and back() need one.
void MinuteSeries::close_minute() {
    const std::size_t n = values_.size();
    std::ranges::sort(values_);
    const double median = n % 2 == 1 ? values_[n / 2] : (values_[n / 2 - 1] + values_[n / 2]) / 2;
    // A minute given again after a later one (recordings that overlap are merged by time before,
    // so only rows out of order come here) is kept as a minute of its own.
    minutes_.push_back({open_minute_, values_.front(), median, values_.back(), static_cast<std::uint32_t>(n)});
    values_.clear();
}

std::optional<std::int64_t> whole_units_of(double seconds, double unit) {
    const double units = std::floor(seconds / unit);
    // Written so that NaN fails too; the bound keeps the cast below within 64 bits.
    if (!(units > -9.0e15 && units < 9.0e15)) return std::nullopt;
    return static_cast<std::int64_t>(units);
}

void BandEvents::add(double time_s, double value) {
    // A time that is NaN or infinite could not be sorted or drawn.
    if (!std::isfinite(time_s)) return;
    if (events_.size() >= max_events) {
        overflow_ = true;
        return;
    }
    events_.emplace_back(time_s, value);
}

std::vector<Band> BandEvents::bands(double end_s) const {
    std::vector<std::pair<double, double>> events = events_;
    std::ranges::stable_sort(events, {}, &std::pair<double, double>::first);
    std::vector<Band> bands;
    // Events (0, 1), (10, 1), (20, 2) with the end at 30 give two bands: 0 to 20 of value 1, 20 to
    // 30 of value 2.
    for (const auto& [time, value] : events) {
        const bool same =
            !bands.empty() && (bands.back().value == value || (std::isnan(bands.back().value) && std::isnan(value)));
        if (same) continue;
        if (!bands.empty()) bands.back().end_s = time;
        bands.push_back({time, time, value});
    }
    if (!bands.empty())
        bands.back().end_s = std::isfinite(end_s) ? std::max(end_s, bands.back().start_s) : bands.back().start_s;
    return bands;
}

void find_extremes(const std::vector<MinuteStat>& minutes, ReportData& data) {
    for (const MinuteStat& stat : minutes) {
        // A NaN taken first would stay, since no comparison with it is true.
        if (std::isnan(stat.median)) continue;
        if (!data.highest || stat.median > data.highest->second) data.highest = std::pair{stat.minute, stat.median};
        if (!data.lowest || stat.median < data.lowest->second) data.lowest = std::pair{stat.minute, stat.median};
    }
}

}  // namespace tabulon::report
