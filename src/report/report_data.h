// What the report page shows of a dataset, gathered while its raw files are read: per-minute
// aggregates of the one-hertz channels, events per hour, the bands of the position and sleep
// channels, the five-minute measures and a strip of ECG. Everything here grows with the time the
// dataset covers (about 300 KB a day), never with its rows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tabulon::report {

inline constexpr double no_time = std::numeric_limits<double>::quiet_NaN();

// The one-hertz channels shown as per-minute bands, the event channels shown as bands, and the
// channels whose strip of 10 s is shown (the first present).
inline constexpr std::string_view minute_channel_names[] = {"heart_rate", "breathing_rate", "activity", "SPO2",
                                                            "temperature_celcius"};
inline constexpr std::string_view band_channel_names[] = {"device_position", "sleep_position", "sleep_phase"};
inline constexpr std::string_view strip_channel_names[] = {"ECG_I", "ECG_II", "ECG_III"};
inline constexpr double strip_seconds = 10.0;

bool is_minute_channel(std::string_view name);
bool is_band_channel(std::string_view name);

// One minute of a channel: the UTC minute (whole minutes since 1970) and its rows' values.
struct MinuteStat {
    std::int64_t minute;
    double min;
    double median;  // of an even count: the mean of the two middle values
    double max;
    std::uint32_t n;
};

// The minutes of rows given in time order: a minute is closed once a row of a later one comes.
class MinuteSeries {
public:
    void add(std::int64_t minute, double value);
    // Closes the open minute; the minutes are then complete.
    void finish();
    const std::vector<MinuteStat>& minutes() const { return minutes_; }

private:
    void close_minute();

    std::int64_t open_minute_ = 0;
    std::vector<double> values_;  // of the open minute
    std::vector<MinuteStat> minutes_;
};

// The UTC minute or hour of `seconds` since 1970; none when it is not finite or too far out.
std::optional<std::int64_t> whole_units_of(double seconds, double unit);

// A time covered by one table write: its first and last row.
struct TimeSpan {
    double first;
    double last;
};

// One table of the merged tables, as the report shows it.
struct ChannelSummary {
    std::string name;     // the table's base name
    bool sampled = true;  // else an event channel
    double rate_hz = 0;   // sampled
    std::string unit;
    int decimals = 0;
    std::uint64_t count = 0;
    double first_s = no_time;  // its first and last row's printed times
    double last_s = no_time;
    std::vector<TimeSpan> spans;  // a span per write that gave rows, for the coverage chart
};

struct RecordingSummary {
    std::string name;
    double start_s = 0;      // since the dataset start
    double end_s = no_time;  // the latest row's time, none without rows
};

struct Band {
    double start_s;
    double end_s;
    double value;
};

// Band events of one channel, in any order; bands once the dataset's end is known.
class BandEvents {
public:
    // The events kept; beyond them a channel is shown without its bands.
    static constexpr std::size_t max_events = 200000;
    void add(double time_s, double value);
    void clear() {
        events_.clear();
        overflow_ = false;
    }
    bool complete() const { return !overflow_; }
    // Sorted by time (equal times in the order given), runs of one value merged; the last band
    // ends at `end_s` (or at its own start when that is later).
    std::vector<Band> bands(double end_s) const;

private:
    std::vector<std::pair<double, double>> events_;
    bool overflow_ = false;
};

struct MinuteChannel {
    std::string name;
    std::string unit;
    int decimals = 0;
    std::vector<MinuteStat> minutes;
};

struct HourChannel {
    std::string name;
    std::vector<std::pair<std::int64_t, std::uint64_t>> hours;  // UTC hour since 1970, events
};

struct BandChannel {
    std::string name;
    bool shown = true;  // false: too many changes to show
    std::vector<Band> bands;
};

struct PointChannel {
    std::string name;
    std::string unit;
    int decimals = 0;
    std::vector<std::pair<double, double>> points;  // time since the dataset start, value
};

struct EcgStrip {
    std::string channel;
    std::string unit;
    int decimals = 5;
    double start_s = no_time;
    double period = 0;
    std::vector<double> values;
};

// An info.json field shown: its key, its value as JSON (a string or a number) and as text.
struct InfoField {
    std::string key;
    std::string json;
    std::string text;
};

struct ReportData {
    std::string path;          // the dataset directory as given
    double start_epoch_s = 0;  // the dataset start, seconds since 1970
    double end_s = no_time;    // the latest row's time since the dataset start
    std::vector<InfoField> info;
    std::vector<RecordingSummary> recordings;
    std::vector<ChannelSummary> channels;
    std::vector<MinuteChannel> minutes;
    std::vector<HourChannel> hours;
    std::vector<BandChannel> bands;
    std::vector<PointChannel> five_minute;
    std::optional<std::pair<std::int64_t, double>> highest;  // minute, median heart rate
    std::optional<std::pair<std::int64_t, double>> lowest;
    std::optional<EcgStrip> strip;
};

// The highest and lowest median of `minutes` (the earliest minute of equal medians).
void find_extremes(const std::vector<MinuteStat>& minutes, ReportData& data);

}  // namespace tabulon::report
