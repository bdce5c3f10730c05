/*
 * Writes a finished ReportData as one HTML page: facts, coverage, a section per UTC day, extremes,
 * and the numbers again as JSON for the hover script. The charts are SVG drawings that share one
 * width and plot area, so an hour falls at the same place in each panel of a day. Two clocks meet
 * here: minutes and hours count from 1970, while bands, points and spans are seconds since the
 * dataset start; start_epoch_s and DayRange translate between them. A chart function writes
 * nothing for a day without data of its channel.
 */
#include "report/report_page.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <set>
#include <string>

#include "report/report_text.h"

namespace tabulon::report {
namespace {

// The page's pieces gather here and go to the file in blocks.
class Page {
public:
    explicit Page(BufferedWriter& out) : out_(out) {}
    // Sends what is still held back, so the end of the page reaches the writer only when the Page
    // goes out of scope; the writer must outlive it.
    ~Page() { flush(); }
    Page(const Page&) = delete;
    Page& operator=(const Page&) = delete;

    // The size is tested after the append, so the buffer can pass 256 KiB by the length of one
    // piece, and a piece is never split between two writes.
    Page& operator<<(std::string_view text) {
        text_ += text;
        if (text_.size() >= 256 * 1024) flush();
        return *this;
    }
    // A coordinate: one decimal.
    Page& coordinate(double value) {
        std::array<char, 32> digits{};
        // "nan" or "inf" would be no valid SVG number, so such a value is drawn at 0.
        if (!std::isfinite(value)) value = 0;
        const auto result =
            std::to_chars(digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed, 1);
        return *this << std::string_view(digits.data(), static_cast<std::size_t>(result.ptr - digits.data()));
    }
    // Writes "12.5,30.0 ": the trailing space separates the points of a polygon or polyline, so
    // calls can simply follow each other.
    Page& point(double x, double y) {
        coordinate(x) << ",";
        return coordinate(y) << " ";
    }
    // Clearing after the write makes a second call harmless in content: it writes an empty text.
    void flush() {
        out_.write(text_);
        text_.clear();
    }

private:
    BufferedWriter& out_;
    std::string text_;
};

// Goes into the page unescaped. The page is written as XML as well as HTML, so this text must hold
// no "<" and no "&". The class names are those the functions below write into their elements.
constexpr std::string_view style = R"css(
@page { size: A4 landscape; margin: 8mm; }
* { box-sizing: border-box; }
body { font-family: "DejaVu Sans", Arial, Helvetica, sans-serif; font-size: 13px; color: #1b1f24;
  margin: 16px auto; max-width: 1600px; padding: 0 16px; background: #fff; }
h1 { font-size: 20px; margin: 0 0 8px 0; word-break: break-all; }
h2 { font-size: 16px; margin: 18px 0 6px 0; border-bottom: 1px solid #c8ccd0; }
table { border-collapse: collapse; margin: 4px 0 8px 0; }
th, td { border: 1px solid #d0d4d8; padding: 2px 8px; text-align: left; vertical-align: top; }
th { background: #eef1f4; font-weight: 600; }
td.num { text-align: right; font-variant-numeric: tabular-nums; }
.facts { display: flex; flex-wrap: wrap; gap: 24px; }
.facts table { margin: 0; }
svg { display: block; width: 100%; height: auto; break-inside: avoid; page-break-inside: avoid; }
svg text { font-family: "DejaVu Sans", Arial, Helvetica, sans-serif; font-size: 12px; fill: #1b1f24; }
svg .small { font-size: 10px; fill: #4a5058; }
svg .grid { stroke: #e3e6e9; stroke-width: 1; }
svg .frame { fill: none; stroke: #b8bdc2; stroke-width: 1; }
section.day { break-before: page; page-break-before: always; }
section.day:first-of-type { break-before: auto; page-break-before: auto; }
.legend span { display: inline-block; margin-right: 14px; }
.legend i { display: inline-block; width: 12px; height: 12px; margin-right: 4px; vertical-align: -2px; }
.note { color: #5a6068; }
.tip { position: absolute; display: none; background: #fff; border: 1px solid #8a9096; padding: 2px 6px;
  font-size: 12px; pointer-events: none; white-space: pre; }
@media print { body { margin: 0; max-width: none; padding: 0; font-size: 11px; } .tip { display: none !important; } }
)css";

// Hovering a per-minute chart shows that minute's numbers, read from the page's JSON. Nothing
// depends on it: the page shows everything without it. CDATA keeps it XML.
constexpr std::string_view hover_script = R"js(<script>
//<![CDATA[
(function () {
  var source = document.getElementById("tabulon-report");
  if (!source || !window.JSON) return;
  var data = JSON.parse(source.textContent);
  var tip = document.createElement("div");
  tip.className = "tip";
  document.body.appendChild(tip);
  var charts = document.querySelectorAll("svg[data-channel]");
  Array.prototype.forEach.call(charts, function (svg) {
    var rows = (data.minutes || {})[svg.getAttribute("data-channel")] || [];
    var byMinute = {};
    rows.forEach(function (row) { byMinute[row[0]] = row; });
    var day = Number(svg.getAttribute("data-day"));
    svg.addEventListener("mousemove", function (event) {
      var box = svg.getBoundingClientRect();
      var share = ((event.clientX - box.left) * 1560 / box.width - 200) / 1330;
      var row = share >= 0 && share < 1 ? byMinute[day * 1440 + Math.floor(share * 1440)] : undefined;
      if (!row) { tip.style.display = "none"; return; }
      tip.textContent = new Date(row[0] * 60000).toISOString().slice(11, 16) + " UTC   min " + row[1] +
        "   median " + row[2] + "   max " + row[3] + "   n " + row[4];
      tip.style.left = (event.pageX + 14) + "px";
      tip.style.top = (event.pageY + 14) + "px";
      tip.style.display = "block";
    });
    svg.addEventListener("mouseleave", function () { tip.style.display = "none"; });
  });
})();
//]]>
</script>
)js";

// The drawing's width in its own units, the labels' column and the plot between.
constexpr double view_width = 1560;
// The hover script repeats the view width 1560, this 200 and the plot width 1330 as plain numbers
// to turn a mouse position into a minute. Change them in both places, or the numbers shown belong
// to another minute.
constexpr double plot_left = 200;
constexpr double plot_width = 1330;
// Days are plain multiples of 86400 s since 1970, as in Unix time, which is why a day number times
// this is its midnight.
constexpr double day_seconds = 86400;

// The two tones of one channel: `fill` for the area from minimum to maximum, `line` for the median
// drawn over it.
struct Colors {
    std::string_view fill;
    std::string_view line;
};
// Picked by a channel's place in minute_channel_names, so a channel keeps its colours whichever
// others are present. Keep the two lists in the same order and of the same length.
constexpr std::array<Colors, 5> minute_colors{{{"#f4c7c3", "#c62828"},
                                               {"#c6dbef", "#1565c0"},
                                               {"#d9ead3", "#2e7d32"},
                                               {"#e1d5ee", "#6a1b9a"},
                                               {"#fde2c4", "#e65100"}}};
constexpr std::array<std::string_view, 8> band_colors{"#4e79a7", "#f28e2b", "#59a14f", "#e15759",
                                                      "#76b7b2", "#edc948", "#b07aa1", "#9c755f"};

// The negated test sends NaN, negative and huge values to the grey, so the cast below is defined
// for what is left. Fractions are cut off and the eight colours repeat: 2.7 takes index 2, and 9
// takes index 1.
std::string_view band_color(double value) {
    if (!(value >= 0 && value < 1e9)) return "#bab0ac";
    return band_colors[static_cast<std::size_t>(value) % band_colors.size()];
}

// Only the opening tag: the caller, or plot_frame for it, writes the closing one. The viewBox sets
// the drawing's own units, and the style sheet scales it to the width of the page.
std::string svg_open(double height) {
    std::string text = "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + json_number(view_width) + " " +
                       json_number(height) + "\" role=\"img\">\n";
    return text;
}

// The first ten characters of an ISO time are its date. Where iso_time gives an empty text, the
// bare day number is shown instead, so a section still has a heading.
std::string day_label(std::int64_t day) {
    const std::string iso = iso_time(static_cast<double>(day) * day_seconds);
    return iso.empty() ? "day " + std::to_string(day) : iso.substr(0, 10);
}

// Hour lines across a chart of `height`, the hours labelled when `labels`.
void hour_grid(Page& page, double top, double height, bool labels) {
    // 25 lines, as both edges of the day get one: hour 6 lies at 200 + 1330 * 6 / 24 = 532.5. Hour
    // 24 has no label, which would stand beyond the plot and name the next day's midnight.
    for (int hour = 0; hour <= 24; ++hour) {
        const double x = plot_left + plot_width * hour / 24.0;
        page << "<line class=\"grid\" x1=\"";
        page.coordinate(x) << "\" x2=\"";
        page.coordinate(x) << "\" y1=\"";
        page.coordinate(top) << "\" y2=\"";
        page.coordinate(top + height) << "\"/>";
        if (labels && hour < 24) {
            page << "<text class=\"small\" x=\"";
            page.coordinate(x + 2) << "\" y=\"";
            page.coordinate(top + height + 11)
                << "\">" << (hour < 10 ? "0" : "") << std::to_string(hour) << ":00</text>";
        }
    }
    page << "\n";
}

void hour_axis(Page& page) {
    page << svg_open(16);
    // Ticks 2 units long; the labels' baseline comes to 0 + 2 + 11 = 13, inside the drawing's
    // height of 16.
    hour_grid(page, 0, 2, true);
    page << "</svg>\n";
}

// The channel's label: its name and a line below.
void chart_label(Page& page, std::string_view name, std::string_view below, double height) {
    page << "<text x=\"4\" y=\"";
    page.coordinate(height / 2 - 2) << "\" font-weight=\"600\">" << html_text(name) << "</text>";
    if (!below.empty()) {
        page << "<text class=\"small\" x=\"4\" y=\"";
        page.coordinate(height / 2 + 12) << "\">" << html_text(below) << "</text>";
    }
}

// One UTC day on the dataset's clock. For a dataset that starts at 15:00, the first day has
// start_s = -54000, so its rows, which start at 0, begin at 15/24 of the plot.
struct DayRange {
    std::int64_t day;
    double start_s;  // the day's midnight, seconds since the dataset start
    // Noon gives 200 + 1330 * 0.5 = 865. The clamp cuts a band that crosses midnight at the edge
    // of the plot instead of letting it run into the labels.
    double x(double seconds) const {
        return plot_left + plot_width * std::clamp((seconds - start_s) / day_seconds, 0.0, 1.0);
    }
};

// A chart's vertical scale: [low, high] over `inner` pixels below `top`, widened by half a unit
// either way when every value is the same.
struct ValueAxis {
    double low;
    double high;
    double top;
    double inner;

    ValueAxis(double lowest, double highest, double top_px, double inner_px)
        : low(lowest), high(highest), top(top_px), inner(inner_px) {
        // Keeps high - low above zero, which y() divides by. A day with the single value 36.6 gets
        // the scale 36.1 to 37.1 and its line in the middle.
        if (!(high > low)) {
            low -= 0.5;
            high += 0.5;
        }
    }
    // SVG's y grows downwards, hence the 1 minus the share: on a scale of 50 to 150 with top 6 and
    // inner 78, the value 75 lies at 6 + 78 * 0.75 = 64.5.
    double y(double value) const { return top + inner * (1 - (value - low) / (high - low)); }
};

// The highest and lowest value of the scale, written left of the plot.
void axis_labels(Page& page, const ValueAxis& axis, int decimals) {
    // Anchored at the end, so numbers of different length all stop 4 units before the plot. The
    // upper label hangs 8 units below the top edge, the lower one stands on the bottom edge.
    page << "<text class=\"small\" x=\"";
    page.coordinate(plot_left - 4) << "\" y=\"";
    page.coordinate(axis.top + 8) << "\" text-anchor=\"end\">" << html_text(fixed_number(axis.high, decimals))
                                  << "</text><text class=\"small\" x=\"";
    page.coordinate(plot_left - 4) << "\" y=\"";
    page.coordinate(axis.top + axis.inner)
        << "\" text-anchor=\"end\">" << html_text(fixed_number(axis.low, decimals)) << "</text>\n";
}

// The plot's frame, which closes the chart.
void plot_frame(Page& page, const ValueAxis& axis) {
    // Must be the last call for a chart, as it also writes the closing svg tag. Coming last, the
    // frame is painted over the data.
    page << "<rect class=\"frame\" x=\"";
    page.coordinate(plot_left) << "\" y=\"";
    page.coordinate(axis.top) << "\" width=\"";
    page.coordinate(plot_width) << "\" height=\"";
    page.coordinate(axis.inner) << "\"/></svg>\n";
}

// Draws one day of a channel: a filled area from each minute's minimum to its maximum, with the
// median as a line on top. `colour` is the channel's place in minute_channel_names.
void minute_chart(Page& page, const MinuteChannel& channel, std::size_t colour, const DayRange& day,
                  double start_epoch_s) {
    const std::int64_t first_minute = day.day * 1440;
    // Binary searches for the first minute of this day and of the next: they need the minutes in
    // ascending order. Day 1 takes minutes 1440 to 2879.
    const auto begin = std::ranges::lower_bound(channel.minutes, first_minute, {}, &MinuteStat::minute);
    const auto end = std::ranges::lower_bound(channel.minutes, first_minute + 1440, {}, &MinuteStat::minute);
    if (begin == end) return;
    double low = begin->min;
    double high = begin->max;
    // The scale fits this day's own minimum and maximum, so equal heights on two days need not
    // mean equal values.
    for (auto it = begin; it != end; ++it) {
        low = std::min(low, it->min);
        high = std::max(high, it->max);
    }
    constexpr double height = 90;
    const ValueAxis axis(low, high, 6, height - 12);
    const auto y = [&axis](double value) { return axis.y(value); };
    // Takes a UTC minute, with fractions, and turns it into seconds since the dataset start, the
    // clock DayRange works on.
    const auto x = [&](double minute) { return day.x(minute * 60 - start_epoch_s); };
    // A name that is not in minute_channel_names arrives as 5, one past the last, and the
    // remainder brings it back to the first pair.
    const Colors colors = minute_colors[colour % minute_colors.size()];

    // Written out here rather than through svg_open because the hover script finds its charts by
    // data-channel, and looks up their minutes with the channel name and the day in data-day.
    page << "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " << json_number(view_width) << " "
         << json_number(height) << "\" role=\"img\" data-channel=\"" << html_text(channel.name) << "\" data-day=\""
         << std::to_string(day.day) << "\">\n";
    chart_label(page, channel.name, channel.unit.empty() ? "per minute" : channel.unit + ", per minute", height);
    axis_labels(page, axis, channel.decimals);
    hour_grid(page, axis.top, axis.inner, false);
    // One shape per run of consecutive minutes, so that gaps stay empty.
    for (auto run = begin; run != end;) {
        // Minutes 10, 11, 12, 20 make two runs, 10 to 12 and 20 alone; `run_end` is one past the
        // run's last minute.
        auto run_end = run + 1;
        while (run_end != end && run_end->minute == (run_end - 1)->minute + 1) ++run_end;
        const auto last = run_end - 1;
        // The outline goes along the maxima from left to right, then back along the minima. Values
        // sit at the middle of their minute (+ 0.5), and flat ends reach to the run's edges, so
        // even a run of one minute has the width of that minute.
        page << "<polygon fill=\"" << colors.fill << "\" points=\"";
        page.point(x(static_cast<double>(run->minute)), y(run->max));
        for (auto it = run; it != run_end; ++it) page.point(x(static_cast<double>(it->minute) + 0.5), y(it->max));
        page.point(x(static_cast<double>(last->minute) + 1), y(last->max));
        page.point(x(static_cast<double>(last->minute) + 1), y(last->min));
        // Walks backwards, stepping down before the use, since `run_end` itself is not part of the
        // run.
        for (auto it = run_end; it != run;) {
            --it;
            page.point(x(static_cast<double>(it->minute) + 0.5), y(it->min));
        }
        page.point(x(static_cast<double>(run->minute)), y(run->min));
        page << "\"/>\n<polyline fill=\"none\" stroke=\"" << colors.line << "\" stroke-width=\"1.2\" points=\"";
        // The median line gets the same flat ends as the area, without which a single minute would
        // be a line of one point and stay invisible.
        page.point(x(static_cast<double>(run->minute)), y(run->median));
        for (auto it = run; it != run_end; ++it) page.point(x(static_cast<double>(it->minute) + 0.5), y(it->median));
        page.point(x(static_cast<double>(last->minute) + 1), y(last->median));
        page << "\"/>\n";
        run = run_end;
    }
    plot_frame(page, axis);
}

// Whether the band overlaps the day. A band that ends exactly at midnight does not count for the
// day that begins there, nor one that starts at the next midnight for this day.
bool band_in_day(const Band& band, const DayRange& day) {
    return band.end_s > day.start_s && band.start_s < day.start_s + day_seconds;
}

void band_row(Page& page, const BandChannel& channel, const DayRange& day) {
    // Leaves before the svg tag is opened, so that a day without bands of this channel gets no
    // empty row.
    if (std::ranges::none_of(channel.bands, [&](const Band& band) { return band_in_day(band, day); })) return;
    constexpr double height = 24;
    page << svg_open(height);
    chart_label(page, channel.name, "", height + 4);
    hour_grid(page, 2, height - 4, false);
    for (const Band& band : channel.bands) {
        if (!band_in_day(band, day)) continue;
        const double x0 = day.x(band.start_s);
        const double x1 = day.x(band.end_s);
        page << "<rect x=\"";
        page.coordinate(x0) << "\" y=\"3\" height=\"" << json_number(height - 6) << "\" width=\"";
        // A band of 10 s is only 1330 * 10 / 86400 = 0.15 units wide; the minimum of 0.3 keeps it
        // visible, at the price of a small overlap with what follows.
        page.coordinate(std::max(x1 - x0, 0.3)) << "\" fill=\"" << band_color(band.value) << "\"/>";
    }
    page << "\n</svg>\n";
}

// The set drops repeats and puts the values in ascending order. They come from the whole dataset,
// not from the day, so a channel's legend is the same in each section that has one. It stops at 16
// values, and since the colours repeat after eight, two entries can share one.
void band_legend(Page& page, const BandChannel& channel) {
    std::set<double> values;
    for (const Band& band : channel.bands) {
        if (values.size() >= 16) break;
        values.insert(band.value);
    }
    page << "<p class=\"legend\"><b>" << html_text(channel.name) << "</b>: ";
    for (const double value : values)
        page << "<span><i style=\"background:" << band_color(value) << "\"></i>" << html_text(fixed_number(value, 0))
             << "</span>";
    page << "</p>\n";
}

// Draws the events of each hour as a bar whose height is relative to the busiest hour of the same
// day.
void hour_bars(Page& page, const HourChannel& channel, const DayRange& day) {
    const std::int64_t first_hour = day.day * 24;
    // Hour numbers count from 1970 and must be in ascending order for the two searches; day 2
    // takes hours 48 to 71.
    const auto begin =
        std::ranges::lower_bound(channel.hours, first_hour, {}, &std::pair<std::int64_t, std::uint64_t>::first);
    const auto end =
        std::ranges::lower_bound(channel.hours, first_hour + 24, {}, &std::pair<std::int64_t, std::uint64_t>::first);
    if (begin == end) return;
    // Starts at 1, so the division for the bar height is defined even if all counts are 0.
    std::uint64_t most = 1;
    for (auto it = begin; it != end; ++it) most = std::max(most, it->second);
    constexpr double height = 60;
    constexpr double top = 4;
    constexpr double inner = height - 8;
    page << svg_open(height);
    chart_label(page, channel.name, "events per hour", height);
    page << "<text class=\"small\" x=\"";
    page.coordinate(plot_left - 4) << "\" y=\"";
    page.coordinate(top + 8) << "\" text-anchor=\"end\">" << std::to_string(most) << "</text>";
    hour_grid(page, top, inner, false);
    const double hour_width = plot_width / 24;
    for (auto it = begin; it != end; ++it) {
        // With 120 events in the busiest hour, an hour of 30 gets 52 * 30 / 120 = 13 units.
        const double bar = inner * static_cast<double>(it->second) / static_cast<double>(most);
        page << "<rect fill=\"#7f8c9a\" x=\"";
        // Two units are left free on both sides, which gives gaps of 4 between neighbouring bars;
        // a bar is measured from the top, so its y is the bottom edge minus its height.
        page.coordinate(plot_left + hour_width * static_cast<double>(it->first - first_hour) + 2) << "\" y=\"";
        page.coordinate(top + inner - bar) << "\" width=\"";
        page.coordinate(hour_width - 4) << "\" height=\"";
        // Browsers show an SVG title as a tooltip, so the exact count can be read without the
        // script.
        page.coordinate(bar) << "\"><title>" << std::to_string(it->second) << "</title></rect>";
    }
    page << "\n</svg>\n";
}

// Goes over the points twice, first for the scale, then for the drawing. It scans them all, so
// unlike the minutes they may come in any order.
void point_chart(Page& page, const PointChannel& channel, const DayRange& day) {
    double low = 0;
    double high = 0;
    bool any = false;
    for (const auto& [time, value] : channel.points) {
        // Written so that a NaN time is passed over too. A non-finite value must not reach the
        // scale, where it would spoil the place of all other points.
        if (!(time >= day.start_s && time < day.start_s + day_seconds) || !std::isfinite(value)) continue;
        // `any` tells whether a value was seen: the first one replaces both zeros, which would
        // otherwise stretch the scale down or up to 0.
        low = any ? std::min(low, value) : value;
        high = any ? std::max(high, value) : value;
        any = true;
    }
    if (!any) return;
    constexpr double height = 60;
    const ValueAxis axis(low, high, 5, height - 10);
    page << svg_open(height);
    chart_label(page, channel.name, channel.unit.empty() ? "every 5 minutes" : channel.unit + ", every 5 minutes",
                height);
    axis_labels(page, axis, channel.decimals);
    hour_grid(page, axis.top, axis.inner, false);
    for (const auto& [time, value] : channel.points) {
        // The same test as in the first pass; if the two differed, a point could lie outside the
        // scale.
        if (!(time >= day.start_s && time < day.start_s + day_seconds) || !std::isfinite(value)) continue;
        page << "<circle r=\"2.5\" fill=\"#37474f\" cx=\"";
        page.coordinate(day.x(time)) << "\" cy=\"";
        page.coordinate(axis.y(value)) << "\"/>";
    }
    page << "\n</svg>\n";
}

// The five-minute measures drawn, of those present.
constexpr std::array<std::string_view, 4> drawn_measures{"SDNN", "ANN", "HRV_LF", "HRV_HF"};
// The event channels drawn as hourly bars.
constexpr std::array<std::string_view, 2> drawn_counts{"step", "QRS"};

// The UTC days that hold anything a panel shows.
std::set<std::int64_t> days_with_data(const ReportData& data) {
    // An ordered set, so the days come out once each and ascending, which write_report_page needs
    // to count the days between two sections.
    std::set<std::int64_t> days;
    // A time that is NaN or too far out has no day and is left out: whole_units_of returns none
    // for it.
    const auto add = [&days](double epoch_seconds) {
        if (const std::optional<std::int64_t> day = whole_units_of(epoch_seconds, day_seconds)) days.insert(*day);
    };
    for (const MinuteChannel& channel : data.minutes)
        for (const MinuteStat& stat : channel.minutes) add(static_cast<double>(stat.minute) * 60);
    for (const HourChannel& channel : data.hours) {
        // Channels without a panel do not count, or a day could get a section with nothing in it
        // but its axes.
        if (std::ranges::find(drawn_counts, channel.name) == drawn_counts.end()) continue;
        for (const auto& [hour, count] : channel.hours) add(static_cast<double>(hour) * 3600);
    }
    for (const PointChannel& channel : data.five_minute) {
        if (std::ranges::find(drawn_measures, channel.name) == drawn_measures.end()) continue;
        // Points and bands are on the dataset's clock and need the start added; minutes and hours
        // above already count from 1970.
        for (const auto& [time, value] : channel.points) add(time + data.start_epoch_s);
    }
    for (const BandChannel& channel : data.bands)
        for (const Band& band : channel.bands) add(band.start_s + data.start_epoch_s);
    return days;
}

// Writes one day's panels between two hour axes. The day's midnight is moved to the dataset's
// clock once, in `range`, and the charts work from that.
void day_section(Page& page, const ReportData& data, std::int64_t day) {
    const DayRange range{day, static_cast<double>(day) * day_seconds - data.start_epoch_s};
    page << "<section class=\"day\"><h2>" << day_label(day) << " (UTC)</h2>\n";
    hour_axis(page);
    for (std::size_t i = 0; i < data.minutes.size(); ++i) {
        const auto named = std::ranges::find(minute_channel_names, data.minutes[i].name);
        // The place in the fixed list, not `i`, is passed on as the colour, so a missing channel
        // does not shift the colours of the others.
        minute_chart(page, data.minutes[i], static_cast<std::size_t>(named - std::begin(minute_channel_names)), range,
                     data.start_epoch_s);
    }
    bool any_band = false;
    for (const BandChannel& channel : data.bands) {
        const bool in_day =
            std::ranges::any_of(channel.bands, [&](const Band& band) { return band_in_day(band, range); });
        // `shown` is false for a channel with too many changes; the page mentions it once, near
        // its end, instead of in each day.
        if (channel.shown && in_day) {
            band_row(page, channel, range);
            any_band = true;
        }
    }
    // The names lead the outer loop, so panels stand in the order of the list on each day,
    // whatever order the data has. The measures below work alike.
    for (const std::string_view name : drawn_counts)
        for (const HourChannel& channel : data.hours)
            if (channel.name == name) hour_bars(page, channel, range);
    for (const std::string_view name : drawn_measures)
        for (const PointChannel& channel : data.five_minute)
            if (channel.name == name) point_chart(page, channel, range);
    hour_axis(page);
    // Legends appear only on days that have at least one band row, but then for all shown channels
    // with bands, also those without a band on this day.
    if (any_band) {
        for (const BandChannel& channel : data.bands)
            if (channel.shown && !channel.bands.empty()) band_legend(page, channel);
    }
    page << "</section>\n";
}

void header(Page& page, const ReportData& data) {
    page << "<h1>Dataset " << html_text(data.path) << "</h1>\n<div class=\"facts\"><table>\n";
    // Without rows end_s is NaN and the sum stays NaN; where iso_time gives an empty text for the
    // end, "no rows" is written.
    const double end_epoch = data.end_s + data.start_epoch_s;
    const std::string end = iso_time(end_epoch);
    page << "<tr><th>Start (UTC)</th><td>" << iso_time(data.start_epoch_s) << "</td></tr>\n";
    page << "<tr><th>End (UTC)</th><td>" << (end.empty() ? std::string("no rows") : end) << "</td></tr>\n";
    page << "<tr><th>Duration</th><td>" << duration_text(data.end_s) << "</td></tr>\n";
    page << "<tr><th>Recordings</th><td class=\"num\">" << std::to_string(data.recordings.size()) << "</td></tr>\n";
    page << "</table>\n";
    if (!data.info.empty()) {
        page << "<table><tr><th colspan=\"2\">info.json</th></tr>\n";
        for (const InfoField& field : data.info)
            page << "<tr><th>" << html_text(field.key) << "</th><td>" << html_text(field.text) << "</td></tr>\n";
        page << "</table>\n";
    }
    page << "</div>\n";
    // The recordings table is left out as a whole, but the facts above are closed by now, so the
    // page stays well formed.
    if (data.recordings.empty()) return;
    page << "<h2>Recordings</h2>\n<table><tr><th>Recording</th><th>Start (UTC)</th><th>End (UTC)</th>"
            "<th>Duration</th><th>Gap before</th></tr>\n";
    // Gaps run from the end of the recording listed before to the start of this one, so they
    // depend on the list's order. The first has no predecessor and its cell stays empty.
    double previous_end = no_time;
    for (std::size_t i = 0; i < data.recordings.size(); ++i) {
        const RecordingSummary& recording = data.recordings[i];
        const std::string end_text = iso_time(recording.end_s + data.start_epoch_s);
        page << "<tr><td>" << html_text(recording.name) << "</td><td>"
             << iso_time(recording.start_s + data.start_epoch_s) << "</td><td>"
             << (end_text.empty() ? std::string("no rows") : end_text) << "</td><td class=\"num\">"
             << duration_text(recording.end_s - recording.start_s) << "</td><td class=\"num\">"
             << (i == 0 ? std::string("") : duration_text(recording.start_s - previous_end)) << "</td></tr>\n";
        previous_end = recording.end_s;
    }
    page << "</table>\n";
}

// Rates below 1 Hz are written as a fraction with a rounded divisor: 0.2 becomes "1/5 Hz". An
// event channel has no rate, only its count.
std::string rate_text(const ChannelSummary& channel) {
    if (!channel.sampled) return std::to_string(channel.count) + " events";
    const std::string rate = channel.rate_hz >= 1 ? json_number(channel.rate_hz) + " Hz"
                                                  : "1/" + json_number(std::round(1 / channel.rate_hz)) + " Hz";
    return rate + ", " + std::to_string(channel.count) + " samples";
}

// One row per channel over the whole length of the dataset, not a day: time 0 is the dataset
// start, and the bars mark the spans in which rows were written.
void coverage(Page& page, const ReportData& data) {
    page << "<h2>Coverage</h2>\n";
    if (data.channels.empty()) {
        page << "<p class=\"note\">No channel holds a row.</p>\n";
        return;
    }
    constexpr double row = 16;
    constexpr double right = 230;  // the rate and count column
    const double width = plot_width - right;
    // 16 units a channel and 18 for the time axis: 12 channels give 210.
    const double height = row * static_cast<double>(data.channels.size()) + 18;
    // Stands in for a missing or zero length, as the spans and ticks below are scaled by it.
    const double span = std::isfinite(data.end_s) && data.end_s > 0 ? data.end_s : 1;
    page << svg_open(height);
    for (std::size_t i = 0; i < data.channels.size(); ++i) {
        const ChannelSummary& channel = data.channels[i];
        const double y = row * static_cast<double>(i);
        page << "<text x=\"4\" y=\"";
        page.coordinate(y + 12) << "\">" << html_text(channel.name) << "</text><rect fill=\"#f1f3f5\" x=\"";
        page.coordinate(plot_left) << "\" y=\"";
        page.coordinate(y + 3) << "\" width=\"";
        page.coordinate(width) << "\" height=\"10\"/>";
        for (const TimeSpan& piece : channel.spans) {
            if (!std::isfinite(piece.first) || !std::isfinite(piece.last)) continue;
            // In a dataset of 24 h, a span from 6 h to 12 h runs from 200 + 1100 * 0.25 = 475 to
            // 750. Clamping keeps a span outside the dataset's time inside the row.
            const double x0 = plot_left + width * std::clamp(piece.first / span, 0.0, 1.0);
            const double x1 = plot_left + width * std::clamp(piece.last / span, 0.0, 1.0);
            page << "<rect fill=\"" << (channel.sampled ? "#4e79a7" : "#f28e2b") << "\" x=\"";
            page.coordinate(x0) << "\" y=\"";
            page.coordinate(y + 3) << "\" width=\"";
            // A span of a single row has no length; at least one unit is drawn so that it can be
            // seen.
            page.coordinate(std::max(x1 - x0, 1.0)) << "\" height=\"10\"/>";
        }
        page << "<text class=\"small\" x=\"";
        page.coordinate(plot_left + width + 8) << "\" y=\"";
        page.coordinate(y + 12) << "\">" << html_text(rate_text(channel)) << "</text>\n";
    }
    const double axis = row * static_cast<double>(data.channels.size()) + 14;
    // Five times at the quarters of the dataset. The outer two are anchored at their start and
    // end, so their text stays within the bars' width.
    for (int tick = 0; tick <= 4; ++tick) {
        const double at = span * tick / 4;
        page << "<text class=\"small\" x=\"";
        page.coordinate(plot_left + width * tick / 4) << "\" y=\"";
        page.coordinate(axis) << "\" text-anchor=\""
                              << (tick == 0   ? "start"
                                  : tick == 4 ? "end"
                                              : "middle")
                              << "\">" << html_text(iso_time(at + data.start_epoch_s)) << "</text>";
    }
    page << "\n</svg>\n";
}

// The first 16 characters of the ISO time reach to the minute, and "Z" marks it as UTC. As with
// days, the bare number serves where there is no ISO text.
std::string minute_text(std::int64_t minute) {
    const std::string iso = iso_time(static_cast<double>(minute) * 60);
    return iso.empty() ? "minute " + std::to_string(minute) : iso.substr(0, 16) + "Z";
}

void extremes(Page& page, const ReportData& data) {
    page << "<section class=\"extremes\"><h2>Extremes</h2>\n";
    // find_extremes sets both or neither, so the other branch means that no minute had a usable
    // median.
    if (data.highest && data.lowest) {
        page << "<p>Highest per-minute median heart rate: <b>" << json_number(data.highest->second) << " bpm</b> at "
             << minute_text(data.highest->first) << "; lowest: <b>" << json_number(data.lowest->second)
             << " bpm</b> at " << minute_text(data.lowest->first) << ".</p>\n";
    } else {
        page << "<p class=\"note\">No heart rate.</p>\n";
    }
    // This path returns early and therefore closes the section itself.
    if (!data.strip || data.strip->values.empty()) {
        page << "<p class=\"note\">No ECG strip.</p>\n</section>\n";
        return;
    }
    const EcgStrip& strip = *data.strip;
    page << "<p>" << html_text(strip.channel) << " from " << html_text(iso_time(strip.start_s + data.start_epoch_s))
         << ", 10 s, 1-s grid</p>\n";
    double low = strip.values.front();
    double high = low;
    for (const double value : strip.values) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    constexpr double height = 220;
    // The plot ends at 6 + 196 = 202, which leaves room for the second labels, whose baseline is
    // at 215 of 220.
    const ValueAxis axis(low, high, 6, height - 24);
    const double top = axis.top;
    const double inner = axis.inner;
    page << svg_open(height);
    chart_label(page, strip.channel, strip.unit, height);
    // Eleven lines for ten seconds, as both ends get one; the bound 10 has to follow strip_seconds
    // if that is changed.
    for (int second = 0; second <= 10; ++second) {
        const double x = plot_left + plot_width * second / strip_seconds;
        page << "<line stroke=\"#f2b8b5\" x1=\"";
        page.coordinate(x) << "\" x2=\"";
        page.coordinate(x) << "\" y1=\"";
        page.coordinate(top) << "\" y2=\"";
        page.coordinate(top + inner) << "\"/><text class=\"small\" x=\"";
        page.coordinate(x + 2) << "\" y=\"";
        page.coordinate(top + inner + 13) << "\">" << std::to_string(second) << " s</text>";
    }
    axis_labels(page, axis, strip.decimals);
    page << "<polyline fill=\"none\" stroke=\"#1b1f24\" stroke-width=\"1\" points=\"";
    // Sample k is placed by its time, k * period: with a period of 0.005 s, sample 400 is at 2 s
    // and x = 200 + 266 = 466.
    for (std::size_t k = 0; k < strip.values.size(); ++k)
        page.point(plot_left + plot_width * (static_cast<double>(k) * strip.period) / strip_seconds,
                   axis.y(strip.values[k]));
    page << "\"/>\n";
    plot_frame(page, axis);
    page << "</section>\n";
}

// The JSON: every number the page shows.
void json(Page& page, const ReportData& data) {
    page << "<script type=\"application/json\" id=\"tabulon-report\">\n{\"dataset\":{\"path\":"
         << json_string(data.path) << ",\"start\":" << json_time(data.start_epoch_s)
         << ",\"end\":" << json_time(data.end_s + data.start_epoch_s) << ",\"duration_s\":" << json_number(data.end_s)
         << ",\"info\":{";
    // The value is put in as it stands, because info_fields has already made it JSON: a string it
    // encoded, or a number it checked.
    for (std::size_t i = 0; i < data.info.size(); ++i)
        page << (i > 0 ? "," : "") << json_string(data.info[i].key) << ":" << data.info[i].json;
    page << "},\"recordings\":[";
    // The same gap rule as in the recordings table, with null for the first recording, so readers
    // can tell "none before" from a gap of 0.
    double previous_end = no_time;
    for (std::size_t i = 0; i < data.recordings.size(); ++i) {
        const RecordingSummary& recording = data.recordings[i];
        page << (i > 0 ? ",\n" : "\n") << "{\"name\":" << json_string(recording.name)
             << ",\"start\":" << json_time(recording.start_s + data.start_epoch_s)
             << ",\"end\":" << json_time(recording.end_s + data.start_epoch_s)
             << ",\"duration_s\":" << json_number(recording.end_s - recording.start_s)
             << ",\"gap_before_s\":" << (i == 0 ? std::string("null") : json_number(recording.start_s - previous_end))
             << "}";
        previous_end = recording.end_s;
    }
    page << "]},\n\"channels\":[";
    for (std::size_t i = 0; i < data.channels.size(); ++i) {
        const ChannelSummary& channel = data.channels[i];
        page << (i > 0 ? ",\n" : "\n") << "{\"name\":" << json_string(channel.name) << ",\"kind\":\""
             << (channel.sampled ? "sampled" : "event") << "\"";
        // An event channel gets no rate_hz key at all; `kind` tells readers whether to expect one.
        if (channel.sampled) page << ",\"rate_hz\":" << json_number(channel.rate_hz);
        page << ",\"count\":" << std::to_string(channel.count) << ",\"first_s\":" << time_number(channel.first_s)
             << ",\"last_s\":" << time_number(channel.last_s) << "}";
    }
    page << "],\n\"minutes\":{";
    for (std::size_t i = 0; i < data.minutes.size(); ++i) {
        const MinuteChannel& channel = data.minutes[i];
        page << (i > 0 ? ",\n" : "\n") << json_string(channel.name) << ":[";
        for (std::size_t k = 0; k < channel.minutes.size(); ++k) {
            const MinuteStat& stat = channel.minutes[k];
            // The hover script reads these five by position: minute, minimum, median, maximum,
            // count. The median is not cut to the channel's decimals, as the mean of two values
            // can need one more: 61 and 64 give 62.5.
            page << (k > 0 ? "," : "") << "[" << std::to_string(stat.minute) << ","
                 << fixed_number(stat.min, channel.decimals) << "," << json_number(stat.median) << ","
                 << fixed_number(stat.max, channel.decimals) << "," << std::to_string(stat.n) << "]";
        }
        page << "]";
    }
    page << "},\n\"hours\":{";
    for (std::size_t i = 0; i < data.hours.size(); ++i) {
        page << (i > 0 ? ",\n" : "\n") << json_string(data.hours[i].name) << ":[";
        for (std::size_t k = 0; k < data.hours[i].hours.size(); ++k)
            page << (k > 0 ? "," : "") << "[" << std::to_string(data.hours[i].hours[k].first) << ","
                 << std::to_string(data.hours[i].hours[k].second) << "]";
        page << "]";
    }
    page << "},\n\"bands\":{";
    // Channels that are not shown are skipped, so the index cannot tell which one is written first
    // and needs no comma before it.
    bool first_band = true;
    for (const BandChannel& channel : data.bands) {
        if (!channel.shown) continue;
        page << (first_band ? "\n" : ",\n") << json_string(channel.name) << ":[";
        first_band = false;
        for (std::size_t k = 0; k < channel.bands.size(); ++k) {
            const Band& band = channel.bands[k];
            page << (k > 0 ? "," : "") << "[" << time_number(band.start_s) << "," << time_number(band.end_s) << ","
                 << fixed_number(band.value, 0) << "]";
        }
        page << "]";
    }
    page << "},\n\"five_minute\":{";
    for (std::size_t i = 0; i < data.five_minute.size(); ++i) {
        const PointChannel& channel = data.five_minute[i];
        page << (i > 0 ? ",\n" : "\n") << json_string(channel.name) << ":[";
        for (std::size_t k = 0; k < channel.points.size(); ++k)
            page << (k > 0 ? "," : "") << "[" << time_number(channel.points[k].first) << ","
                 << fixed_number(channel.points[k].second, channel.decimals) << "]";
        page << "]";
    }
    // Gives [minute, median], or null when there is none, so both keys are present either way.
    const auto extreme = [](const std::optional<std::pair<std::int64_t, double>>& value) {
        return value ? "[" + std::to_string(value->first) + "," + json_number(value->second) + "]"
                     : std::string("null");
    };
    page << "},\n\"extremes\":{\"highest\":" << extreme(data.highest) << ",\"lowest\":" << extreme(data.lowest)
         << ",\"ecg_strip\":";
    // The key has been written already, so some value must follow: null keeps the JSON valid when
    // there is no strip.
    if (data.strip) {
        page << "{\"channel\":" << json_string(data.strip->channel)
             << ",\"start_s\":" << time_number(data.strip->start_s) << ",\"values\":[";
        for (std::size_t k = 0; k < data.strip->values.size(); ++k)
            page << (k > 0 ? "," : "") << fixed_number(data.strip->values[k], data.strip->decimals);
        page << "]}";
    } else {
        page << "null";
    }
    page << "}}\n</script>\n";
}

}  // namespace

// Writes the page from top to bottom in a single pass; `data` is complete by then and is not
// changed.
void write_report_page(const ReportData& data, BufferedWriter& out) {
    Page page(out);
    page << "<!DOCTYPE html>\n<html xmlns=\"http://www.w3.org/1999/xhtml\" lang=\"en\">\n<head>\n"
            "<meta charset=\"utf-8\"/>\n<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\"/>\n"
            "<title>Tabulon report: "
         << html_text(data.path) << "</title>\n<style>" << style << "</style>\n</head>\n<body>\n<header>\n";
    header(page, data);
    page << "</header>\n<section class=\"coverage\">\n";
    coverage(page, data);
    page << "</section>\n";
    // Found before the first section is written. With no day at all, the page goes straight from
    // the coverage to the extremes.
    const std::set<std::int64_t> days = days_with_data(data);
    std::optional<std::int64_t> previous;
    for (const std::int64_t day : days) {
        // Days 3 and 7 in a row give the note of 7 - 3 - 1 = 3 days without data.
        if (previous && day > *previous + 1)
            page << "<p class=\"note\">" << std::to_string(day - *previous - 1) << " day(s) without data.</p>\n";
        day_section(page, data, day);
        previous = day;
    }
    for (const BandChannel& channel : data.bands)
        if (!channel.shown)
            page << "<p class=\"note\">" << html_text(channel.name) << ": too many changes to show as bands.</p>\n";
    extremes(page, data);
    // The JSON must come before the hover script, which looks for its element as soon as the
    // browser reaches it and gives up when it is not there.
    json(page, data);
    page << hover_script << "</body>\n</html>\n";
}

}  // namespace tabulon::report
