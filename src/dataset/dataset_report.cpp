/*
 * Builds the report page from the raw files, without writing a table. `write_dataset_report` plans
 * the run as a conversion does, then `ReportRun::gather` goes through the passes that fill the
 * merged tables and keeps a `TableState` for each table: counts, times and spans, and for some
 * channels the sample segments to read later. A second stage reads those segments through
 * `SampleCursor` for the minute series, the five-minute points and the ECG strip.
 * `ReportRun::finish` then joins the states into one `ReportData`, which `write_page` writes. The
 * strip depends on the minutes, and the band limit on the final end time, so these steps keep
 * their order.
 */
#include "dataset/dataset_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "catalog/ticks.h"
#include "csv/number_format.h"
#include "csv/selection.h"
#include "dataset/run_claim.h"
#include "dataset/run_plan.h"
#include "info/info_file.h"
#include "platform/buffered_writer.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "platform/io_messages.h"
#include "platform/paths.h"
#include "read/event_table_source.h"
#include "read/raw_file.h"
#include "read/row_readers.h"
#include "report/info_fields.h"
#include "report/report_data.h"
#include "report/report_page.h"

namespace tabulon {
namespace {

using report::no_time;

// A time as its cell prints it ("%.8f"), read back: whole ticks print exactly.
double shown_time(double seconds) {
    // The tick count itself is not needed here; the call tells whether the time falls on a whole
    // tick, in which case printing and reading back would change nothing.
    std::int64_t ticks = 0;
    if (whole_ticks(seconds, ticks)) return seconds;
    return printed_time(seconds);
}

// A value as its cell prints it, read back.
double shown_value(double value, int decimals) {
    // Infinities and NaN have no fixed-point text to read back, so they pass through unchanged.
    if (!std::isfinite(value)) return value;
    std::array<char, max_number_length> text{};
    char* end = append_fixed(text.data(), value, decimals);
    // `from_chars` leaves its target alone when it fails, so starting from `value` makes the
    // unrounded number the fallback. With two decimals, 1.23456 is printed as 1.23 and comes back
    // as 1.23.
    double read = value;
    std::from_chars(text.data(), end, read);
    return read;
}

// The shown values of a sampled channel's 65,536 codes, each worked out once.
class ShownValues {
public:
    // A separate `known_` flag is needed because 0.0, the initial content of `values_`, is also a
    // value that a code can have.
    explicit ShownValues(const SampledChannel& channel)
        : scale_(sample_scale(channel)), decimals_(channel.decimals), values_(65536, 0.0), known_(65536, false) {}

    // The 16-bit argument cannot exceed 65,535, so it indexes both vectors without a range check.
    double operator()(std::uint16_t bits) {
        if (!known_[bits]) {
            values_[bits] = shown_value(scale_.value(bits), decimals_);
            known_[bits] = true;
        }
        return values_[bits];
    }

private:
    SampleScale scale_;
    int decimals_;
    std::vector<double> values_;
    std::vector<bool> known_;
};

// NaN stands for "no value yet" in `into` and is ignored in `value`. From NaN, the values 5, NaN
// and 3 leave 5. The result tells whether `value` was a number, not whether it became the maximum.
bool max_into(double& into, double value) {
    if (std::isnan(value)) return false;
    if (std::isnan(into) || value > into) into = value;
    return true;
}

// The rows of one sampled write that the report reads later.
struct SampleSegment {
    std::string path;
    const SampledChannel* channel;
    SampleClock clock;
    // Sample indexes within the file, `first` included and `end` excluded; an index is turned into
    // a time by `clock`, not by its distance from `first`.
    RowWindow::IndexRange kept;
};

// One table of the merged tables, as the report gathers it; a write that creates the table anew
// starts it again.
struct TableState {
    report::ChannelSummary summary;
    // `table_of` sets either `sampled` or `event`, never both, and the later stages test these
    // pointers to tell the two sorts of table apart.
    const SampledChannel* sampled = nullptr;
    const EventChannel* event = nullptr;
    std::vector<SampleSegment> segments;
    // Rows counted by whole hours since the epoch, not since the dataset's start; the map keeps
    // the hours in order for the page.
    std::map<std::int64_t, std::uint64_t> hours;
    report::BandEvents bands;
    std::vector<double> recording_ends;  // the latest row of each recording

    // Drops what the rows have contributed but keeps the name, unit, decimals and channel
    // pointers. `recording_ends` keeps its length too, because `finish` indexes it by recording.
    void restart() {
        summary.count = 0;
        summary.first_s = summary.last_s = no_time;
        summary.spans.clear();
        segments.clear();
        hours.clear();
        bands.clear();
        std::ranges::fill(recording_ends, no_time);
    }

    // `first_s` and `last_s` follow the order in which rows arrive, so with overlapping recordings
    // they need not be the smallest and largest times. `recording_ends` does take a maximum. A
    // pass without a recording gives an index past the end and updates no recording.
    void add_row_time(double time, std::size_t recording) {
        if (summary.count == 0) summary.first_s = time;
        summary.last_s = time;
        ++summary.count;
        if (recording < recording_ends.size()) max_into(recording_ends[recording], time);
    }
};

// The events of one write, gathered into their table.
class EventGather final : public EventRowSink {
public:
    // Holds the table by reference, so no table may be added to `tables_` while a gather is in
    // use. The table's name must already be set, since it decides here whether the rows also feed
    // the bands.
    EventGather(TableState& table, double time_offset, RowWindow window, double start_epoch_s, std::size_t recording)
        : table_(table),
          time_offset_(time_offset),
          window_(window),
          start_epoch_s_(start_epoch_s),
          recording_(recording),
          bands_(report::is_band_channel(table.summary.name)) {}

    void put(std::span<const EventRow> rows) override {
        for (const EventRow& row : rows) {
            const double time = row.time + time_offset_;
            // The window is tested on the exact time, before it is rounded to its printed form, so
            // rounding cannot move a row across a bound.
            if (window_.limited() && !window_.keeps(time)) continue;
            const double shown = shown_time(time);
            table_.add_row_time(shown, recording_);
            // A row whose time is not finite still counts as a row of the table, but it can have
            // no place in a span, an hour or a band.
            if (!std::isfinite(shown)) continue;
            span_.first = std::isnan(span_.first) ? shown : std::min(span_.first, shown);
            span_.last = std::isnan(span_.last) ? shown : std::max(span_.last, shown);
            if (const std::optional<std::int64_t> hour = report::whole_units_of(shown + start_epoch_s_, 3600))
                ++table_.hours[*hour];
            if (bands_) table_.bands.add(shown, shown_value(row.value, table_.event->decimals));
        }
    }

    // Adds the span of this write once its rows are in. A write that kept no row with a finite
    // time adds none, so `spans` holds no entry with unset ends.
    void finish() {
        if (!std::isnan(span_.first)) table_.summary.spans.push_back(span_);
    }

private:
    TableState& table_;
    double time_offset_;
    RowWindow window_;
    double start_epoch_s_;
    std::size_t recording_;
    bool bands_;
    report::TimeSpan span_{no_time, no_time};
};

// One sampled segment read a block at a time.
class SampleCursor {
public:
    // A channel's recordings are read side by side, up to 256 at once: small buffers keep them
    // to 4 MiB (a one-hertz file holds 2 bytes a second, so a buffer lasts over two hours).
    static constexpr std::size_t buffer_bytes = 16 * 1024;

    // Keeps a reference to the segment, which must therefore outlive the cursor. No row is loaded
    // until `open` is called.
    explicit SampleCursor(const SampleSegment& segment) : segment_(segment) {}
    SampleCursor(const SampleCursor&) = delete;
    SampleCursor& operator=(const SampleCursor&) = delete;

    // False when the file cannot be opened any more (reported); an absent one has no rows.
    bool open() {
        raw_ = open_input({segment_.path}, OpenMode::read_binary, buffer_bytes);
        // For an absent file this returns true with `rows_` still null, so `done` is true at once
        // and callers need no special case.
        if (!raw_) return !raw_.refused;
        raw_.reader->skip(sample_file_header_size);
        BufferedReader* inputs[] = {raw_.reader.get()};
        reader_ = std::make_unique<SampleRowReader>(std::span<BufferedReader* const>(inputs));
        reader_->start_at(segment_.kept.first);
        // `index_` has to start at the same sample as the reader: times are computed from
        // `index_`, while the values come from where the reader stands.
        index_ = segment_.kept.first;
        load();
        return true;
    }
    // `time`, `bits` and `advance` may be called only while this is false; `bits` and `advance`
    // read through `rows_`.
    bool done() const { return rows_ == nullptr; }
    std::uint64_t index() const { return index_; }
    double time() const { return shown_time(segment_.clock.seconds(index_)); }
    // A sample takes two bytes, and column 0 is the single file given to the reader.
    std::uint16_t bits() const { return sample_bits(rows_->columns[0] + 2 * position_); }
    // `index_` counts samples of the file and sets the time; `position_` counts within the loaded
    // block and goes back to 0 with the next one.
    void advance() {
        ++index_;
        if (++position_ >= rows_->count) load();
    }
    // True when a read failed, after its message.
    bool report_failure() const { return raw_ && report_read_failures({&raw_}); }

private:
    void load() {
        // Cleared first, so that both the end of the range and a read that yields no row leave
        // `done` true. A failed read therefore looks like the end of the file until
        // `report_failure` is asked.
        rows_ = nullptr;
        position_ = 0;
        if (index_ >= segment_.kept.end) return;
        // Asks for no more than the range still holds, so rows past a window's end are not shown.
        // A range of 5,000 samples is loaded as 4,096 and then 904.
        const SampleRows& rows =
            reader_->next(static_cast<std::size_t>(std::min<std::uint64_t>(4096, segment_.kept.end - index_)));
        if (rows.count > 0) rows_ = &rows;
    }

    const SampleSegment& segment_;
    // Declared before `reader_`, which reads through it, so that the reader is destroyed first.
    InputFile raw_;
    std::unique_ptr<SampleRowReader> reader_;
    const SampleRows* rows_ = nullptr;
    std::size_t position_ = 0;
    std::uint64_t index_ = 0;
};

// Used once, in order: construct, `gather`, and `finish` only if `gather` returned true. The
// dataset is held by reference and must outlive the object.
class ReportRun {
public:
    explicit ReportRun(const OpenedDataset& found) : found_(found), dataset_slash_(found.slash) {
        data_.path = found.directory;
        data_.start_epoch_s = ticks_to_seconds(found.dataset_start);
        for (const Recording& recording : found.recordings)
            data_.recordings.push_back({recording.name, ticks_to_seconds(recording.offset), no_time});
    }

    // Reads what the page shows; false after the message of a file that could not be read.
    bool gather(const RunPlan& plan) {
        // An unreadable info file ends the gathering before any raw file is opened.
        if (!read_info()) return false;
        for (const PlannedPass& pass : plan.passes) {
            // The tables in a recording's own directory would repeat rows that the merged passes
            // already give.
            if (pass.kind == PassKind::own) continue;
            // The position in `found_.recordings` comes from pointer arithmetic, so
            // `pass.recording` must point into that very vector. SIZE_MAX marks a pass of no
            // recording and fails the `recording < size` tests.
            const std::size_t recording = pass.recording == nullptr
                                              ? SIZE_MAX
                                              : static_cast<std::size_t>(pass.recording - found_.recordings.data());
            // Goes on after a failure, so that one run reports all the files it cannot read;
            // `failed_` then stops the second stage.
            for (const PlannedWrite& write : pass.writes)
                if (!take(write, recording)) failed_ = true;
        }
        if (failed_) return false;
        // `read_strip` looks up the heart rate minutes that `read_minutes` stores, so it has to
        // come after it.
        return read_minutes() && read_five_minute() && read_strip();
    }

    report::ReportData finish() {
        for (const TableState& table : tables_) {
            // A table that was named but kept no row, for example because of the window, does not
            // appear on the page.
            if (table.summary.count == 0) continue;
            data_.channels.push_back(table.summary);
            for (std::size_t r = 0; r < data_.recordings.size(); ++r)
                max_into(data_.recordings[r].end_s, table.recording_ends[r]);
            // The last row of an event table need not be its latest, so event tables contribute
            // through their spans. The times of a sampled write rise with the index, so its last
            // row will do.
            if (table.event == nullptr) max_into(data_.end_s, table.summary.last_s);
            for (const report::TimeSpan& piece : table.summary.spans) max_into(data_.end_s, piece.last);
        }
        for (const report::RecordingSummary& recording : data_.recordings) max_into(data_.end_s, recording.end_s);
        // A second loop, because `bands` is given the end of the whole dataset, which is known
        // only after all tables and recordings have been compared.
        for (TableState& table : tables_) {
            if (table.event == nullptr || table.summary.count == 0) continue;
            data_.hours.push_back({table.summary.name, {table.hours.begin(), table.hours.end()}});
            if (report::is_band_channel(table.summary.name)) {
                report::BandChannel channel{table.summary.name, table.bands.complete(), {}};
                if (channel.shown) channel.bands = table.bands.bands(data_.end_s);
                data_.bands.push_back(std::move(channel));
            }
        }
        for (const report::MinuteChannel& channel : data_.minutes)
            if (channel.name == "heart_rate") report::find_extremes(channel.minutes, data_);
        limit_bands();
        // Moves the gathered data out, so `finish` can be called only once.
        return std::move(data_);
    }

private:
    // The state of the table `write` adds to, begun with the write that first names it.
    TableState& table_of(const PlannedWrite& write) {
        // Writes of several recordings meet in one state by table name. The returned reference is
        // valid until another table is added, since `emplace_back` may move the vector's contents.
        const std::string name = write.table->name();
        for (TableState& table : tables_)
            if (table.summary.name == name) return table;
        TableState& table = tables_.emplace_back();
        table.summary.name = name;
        table.event = write.event;
        table.summary.sampled = write.event == nullptr;
        if (write.event != nullptr) {
            table.summary.unit = std::string(write.event->unit);
            table.summary.decimals = write.event->decimals;
        } else {
            // A write without an event channel must have at least one column; its first one
            // describes the table.
            const SampledChannel& sampled = *write.columns.front().channel;
            table.sampled = &sampled;
            table.summary.rate_hz = 1 / sampled.sample_period;
            table.summary.unit = std::string(sampled.unit);
            table.summary.decimals = sampled.decimals;
        }
        table.recording_ends.assign(found_.recordings.size(), no_time);
        return table;
    }

    bool read_info() {
        InputFile info = open_input({dataset_slash_, info_file_name}, OpenMode::read_text);
        // A dataset without the info file still gets a page; only a file that is there but refused
        // counts as a failure.
        if (!info) return !info.refused;
        // Reads at most 1 MiB, whatever the file's size; the string is then cut to the bytes that
        // really arrived.
        std::string text(std::min<std::uint64_t>(info.size, 1 << 20), '\0');
        text.resize(info.reader->read(text.data(), text.size()));
        if (report_read_failures({&info})) return false;
        data_.info = report::info_fields(text);
        return true;
    }

    // One write of a merged pass (a run without group mode: a sampled write is one channel's).
    bool take(const PlannedWrite& write, std::size_t recording) {
        if (write.event != nullptr) {
            const bool stream = write.kind == WriteKind::event_stream;
            InputFile input = open_input({write.source_directory, write.inputs.front()},
                                         stream ? OpenMode::read_binary : OpenMode::read_text);
            if (!input) return !input.refused;
            // Tested after the file was opened, so a file that cannot be opened fails the report
            // even when no table takes its rows.
            if (!write.table) return true;  // read by no table
            TableState& table = table_of(write);
            // Follows what the conversion would do to the table: a write that creates it replaces
            // earlier rows, any other adds to them.
            if (write.table->mode == TableMode::create) table.restart();
            EventGather gather(table, write.time_offset, write.window, data_.start_epoch_s, recording);
            if (stream) {
                put_event_stream_rows(*input.reader, *write.event, gather);
            } else {
                EventTableSource source(*input.reader);
                source.skip_header_line();
                put_event_table_rows(source, gather);
            }
            gather.finish();
            return !report_read_failures({&input});
        }
        const SampledChannel& channel = *write.columns.front().channel;
        // Only measured: the rows follow from the size and the window.
        InputFile input = open_input({write.source_directory, write.inputs.front()}, OpenMode::read_binary, 64);
        if (!input) return !input.refused;
        TableState& table = table_of(write);
        // Comes before the test for an empty range, because a creating write empties the table
        // even when it brings no row itself.
        if (write.table->mode == TableMode::create) table.restart();
        const SampleClock clock = write.clock();
        const RowWindow::IndexRange kept = write.kept_samples(samples_in_file_of(input.size));
        if (kept.first >= kept.end) return true;
        // Both ends come from index arithmetic and no sample is read. For a kept range of 100 to
        // 200 these are the times of samples 100 and 199, and the count grows by 100.
        const double first = shown_time(clock.seconds(kept.first));
        const double last = shown_time(clock.seconds(kept.end - 1));
        if (table.summary.count == 0) table.summary.first_s = first;
        table.summary.last_s = last;
        table.summary.count += kept.end - kept.first;
        table.summary.spans.push_back({first, last});
        if (recording < table.recording_ends.size()) max_into(table.recording_ends[recording], last);
        // Segments are kept just for the channels that the second stage reads: those shown by the
        // minute, those with a sample every 300 s and the candidates for the ECG strip. Of the
        // rest the page has counts and times alone.
        const bool shown =
            report::is_minute_channel(table.summary.name) || channel.sample_period == 300 ||
            std::ranges::find(report::strip_channel_names, table.summary.name) != std::end(report::strip_channel_names);
        if (shown) table.segments.push_back({input.path, &channel, clock, kept});
        return true;
    }

    // The one-hertz channels a minute at a time: the segments of a table read side by side,
    // merged by time, so that recordings that overlap still give each minute all its rows.
    bool read_minutes() {
        for (const std::string_view name : report::minute_channel_names) {
            TableState* table = find_table(name);
            if (table == nullptr || table->segments.empty()) continue;
            // Held by pointer because a cursor can be neither copied nor moved, and because the
            // queue below refers to the cursors by address.
            std::vector<std::unique_ptr<SampleCursor>> cursors;
            for (const SampleSegment& segment : table->segments) {
                cursors.push_back(std::make_unique<SampleCursor>(segment));
                if (!cursors.back()->open()) return false;
            }
            ShownValues values(*table->sampled);
            report::MinuteSeries series;
            // A priority queue puts its greatest element on top, so the comparison is turned round
            // to bring up the earliest. Segments at 0, 1, 2 s and at 1.5, 2.5 s are read as 0, 1,
            // 1.5, 2, 2.5.
            const auto later = [](const SampleCursor* a, const SampleCursor* b) { return a->time() > b->time(); };
            std::priority_queue<SampleCursor*, std::vector<SampleCursor*>, decltype(later)> next(later);
            for (const auto& cursor : cursors)
                if (!cursor->done()) next.push(cursor.get());
            while (!next.empty()) {
                SampleCursor* cursor = next.top();
                // Taken out before it advances: the queue orders cursors by their current time,
                // and changing that time inside the queue would break its order.
                next.pop();
                const std::optional<std::int64_t> minute =
                    report::whole_units_of(cursor->time() + data_.start_epoch_s, 60);
                // A time that gives no whole minute adds nothing to the series, but the cursor
                // still moves on.
                if (minute) series.add(*minute, values(cursor->bits()));
                cursor->advance();
                if (!cursor->done()) next.push(cursor);
            }
            series.finish();
            bool read_failed = false;
            // The call stands to the left of `||` so that it is made for each cursor and no failed
            // file goes without its message.
            for (const auto& cursor : cursors) read_failed = cursor->report_failure() || read_failed;
            if (read_failed) return false;
            data_.minutes.push_back(
                {table->summary.name, table->summary.unit, table->summary.decimals, series.minutes()});
        }
        return true;
    }

    bool read_five_minute() {
        for (TableState& table : tables_) {
            if (table.sampled == nullptr || table.sampled->sample_period != 300 || table.segments.empty()) continue;
            report::PointChannel channel{table.summary.name, table.summary.unit, table.summary.decimals, {}};
            ShownValues values(*table.sampled);
            // Segments follow one another in the order of the writes and are not merged by time,
            // so with overlapping recordings the points can step back in time.
            for (const SampleSegment& segment : table.segments) {
                SampleCursor cursor(segment);
                if (!cursor.open()) return false;
                for (; !cursor.done(); cursor.advance())
                    channel.points.emplace_back(cursor.time(), values(cursor.bits()));
                if (cursor.report_failure()) return false;
            }
            data_.five_minute.push_back(std::move(channel));
        }
        return true;
    }

    // 10 s of the first ECG channel present, from its first row at or after the start of the
    // minute of the highest median heart rate (without heart rate: from its first row).
    bool read_strip() {
        TableState* table = nullptr;
        // The order of the names is the order of preference. `table` is set back to null after a
        // candidate without rows, so that after the loop null means none was found.
        for (const std::string_view name : report::strip_channel_names) {
            table = find_table(name);
            if (table != nullptr && table->summary.count > 0 && !table->segments.empty()) break;
            table = nullptr;
        }
        // Having nothing to draw is no failure; the page simply gets no strip.
        if (table == nullptr) return true;
        std::optional<double> from;
        for (const report::MinuteChannel& channel : data_.minutes) {
            if (channel.name != "heart_rate") continue;
            report::ReportData extremes;
            report::find_extremes(channel.minutes, extremes);
            // Turns a minute since the epoch into seconds from the dataset's start: minute 100 is
            // second 6,000, and with a start at 5,970 the strip may begin from 30 s. The first
            // minute can give a negative number, which cuts nothing off.
            if (extremes.highest) from = static_cast<double>(extremes.highest->first) * 60 - data_.start_epoch_s;
        }
        // The segment whose first row from there comes earliest.
        const SampleSegment* chosen = nullptr;
        RowWindow::IndexRange chosen_range;
        double chosen_time = 0;
        for (const SampleSegment& segment : table->segments) {
            RowWindow::IndexRange range = segment.kept;
            if (from) range = within(range, RowWindow(bounds(*from, std::nullopt), 0).sample_range(segment.clock));
            if (range.first >= range.end) continue;
            const double time = shown_time(segment.clock.seconds(range.first));
            // The strict comparison keeps the earlier written segment when two begin at the same
            // time.
            if (chosen == nullptr || time < chosen_time) {
                chosen = &segment;
                chosen_range = range;
                chosen_time = time;
            }
        }
        if (chosen == nullptr) return true;
        // Measured from the first row found rather than from the start of the minute, and confined
        // to the chosen segment, so the strip is shorter when that segment ends early.
        RowWindow::IndexRange range =
            within(chosen_range,
                   RowWindow(bounds(chosen_time, chosen_time + report::strip_seconds), 0).sample_range(chosen->clock));
        report::EcgStrip strip{table->summary.name,
                               table->summary.unit,
                               chosen->channel->decimals,
                               chosen_time,
                               chosen->channel->sample_period,
                               {}};
        // A copy, so that narrowing the range leaves the table's segment as it was. The cursor
        // refers to it, so it has to be declared first.
        SampleSegment part = *chosen;
        part.kept = range;
        SampleCursor cursor(part);
        if (!cursor.open()) return false;
        ShownValues values(*chosen->channel);
        for (; !cursor.done(); cursor.advance()) strip.values.push_back(values(cursor.bits()));
        if (cursor.report_failure()) return false;
        data_.strip = std::move(strip);
        return true;
    }

    // The common part of two index ranges. 0 to 100 and 40 to 200 give 40 to 100; 0 to 10 and 20
    // to 30 give 20 to 10, so callers must take `first >= end` as empty.
    static RowWindow::IndexRange within(RowWindow::IndexRange a, RowWindow::IndexRange b) {
        return {std::max(a.first, b.first), std::min(a.end, b.end)};
    }

    static TimeWindow bounds(double from, std::optional<double> to) {
        TimeWindow window;
        window.from = TimeBound{"", false, from, 0, 0};
        if (to) window.to = TimeBound{"", false, *to, 0, 0};
        return window;
    }

    // The pointer stays good during the second stage, since tables are added only while `gather`
    // goes through the writes.
    TableState* find_table(std::string_view name) {
        for (TableState& table : tables_)
            if (table.summary.name == name) return &table;
        return nullptr;
    }

    // The bands of a channel shown as long as they stay few for the days they cover: at most
    // 2,000 a day.
    void limit_bands() {
        // An end at 90,000 s is 1.04 days, rounded up to 2 and raised by one to 3, which allows
        // 6,000 bands. Without a finite end one day is assumed, so 2,000.
        double span_days = 1;
        if (std::isfinite(data_.end_s)) span_days = std::max(1.0, std::ceil(data_.end_s / 86400) + 1);
        for (report::BandChannel& channel : data_.bands) {
            if (static_cast<double>(channel.bands.size()) > 2000 * span_days) {
                // The channel stays in the list with no bands, so the page can still tell that it
                // had events.
                channel.shown = false;
                channel.bands.clear();
            }
        }
    }

    const OpenedDataset& found_;
    std::string dataset_slash_;
    report::ReportData data_;
    std::vector<TableState> tables_;
    bool failed_ = false;
};

bool write_page(const report::ReportData& data, const std::string& path) {
    Attempt<std::unique_ptr<File>> file = file_system().try_open(path, OpenMode::write_binary);
    if (file.value == nullptr) {
        print_refusal(with_cause_shown(cannot_create(path, file.error)));
        return false;
    }
    BufferedWriter out(std::move(file.value), 256 * 1024);
    report::write_report_page(data, out);
    // Buffered bytes may reach the file only on closing, so the page counts as written only after
    // `close` succeeds.
    if (!out.close()) {
        print_refusal(with_cause_shown(cannot_write(path, out.error())));
        return false;
    }
    return true;
}

}  // namespace

DatasetResult write_dataset_report(std::string_view dataset_directory, std::optional<std::string_view> output_root,
                                   const RunOptions& selection) {
    // Starts from default options and takes over two fields, which keeps group mode off;
    // `ReportRun::take` relies on this when it treats a sampled write as having one channel.
    RunOptions options;
    options.channels = selection.channels;
    options.window = selection.window;
    return run_claimed(dataset_directory, options, output_root, [&](const OpenedDataset& found, OutputTree& tree) {
        const RunPlan plan = plan_run(found, tree);
        ReportRun report(found);
        // Nothing has been created at this point, so a failed gathering returns without touching
        // the page's file.
        if (!report.gather(plan)) return DatasetResult{true, 0};
        const report::ReportData data = report.finish();
        const auto path = compose_path({tree.merged_directory(found.slash), report::report_file_name});
        if (!path || !write_page(data, *path)) return DatasetResult{true, 0};
        return DatasetResult{false, 1};
    });
}

}  // namespace tabulon
