#include "dataset_tables.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <thread>

#include "catalog/ticks.h"
#include "csv/number_format.h"
#include "dataset/present_writes.h"
#include "dataset/run_plan.h"
#include "info/version_gate.h"
#include "platform/console.h"
#include "platform/directory_listing.h"
#include "raw_reads.h"
#include "read/event_table_source.h"
#include "read/raw_file.h"
#include "read/row_readers.h"

namespace tabulon::python {
namespace {

// Throws the refusal's message, without its line end.
[[noreturn]] void throw_refusal(const Refusal& refusal) {
    std::string message = refusal.text;
    if (!message.empty() && message.back() == '\n') message.pop_back();
    throw DatasetError(message);
}

// 3 decimals give "%.3f".
std::string value_format(int decimals) { return "%." + std::to_string(decimals) + "f"; }

// Whole ticks of a catalog time (every period and first-sample time is a multiple of the tick).
std::int64_t ticks_of(double seconds) { return std::llround(seconds * static_cast<double>(ticks_per_second)); }

// A sampled channel's clock in nanoseconds since 1970: sample i at base + i * period, exactly.
struct NanosecondClock {
    std::int64_t base = 0;
    std::int64_t period = 0;
};

// The clock of a sampled write's rows: its first column's channel after the source's start.
NanosecondClock nanosecond_clock(const PlannedWrite& write) {
    const SampledChannel& channel = *write.columns.front().channel;
    return {(write.source_start + ticks_of(channel.first_sample_time)) * nanoseconds_per_tick,
            ticks_of(channel.sample_period) * nanoseconds_per_tick};
}

// The rows of a sampled write, put into the table's columns from row `first_row` on: the time of
// the clock's channel, a value column for each scale, and the quality column when there is one.
class SampleColumns final : public SampleRowSink {
public:
    // `first_index`: the index of the first sample read, which goes into row `first_row`.
    SampleColumns(ArrayTable& table, std::size_t first_row, std::uint64_t first_index, const SampleClock& clock,
                  NanosecondClock nanosecond_clock, std::vector<SampleScale> scales)
        : clock_(clock), nanosecond_clock_(nanosecond_clock), scales_(std::move(scales)), first_index_(first_index) {
        if (table.datetime) nanoseconds_ = table.numbers[0].data<std::int64_t>() + first_row;
        else times_ = table.numbers[0].data<double>() + first_row;
        for (std::size_t c = 0; c < scales_.size(); ++c)
            values_.push_back(table.numbers[c + 1].data<double>() + first_row);
        if (table.quality) quality_ = table.quality->data<std::int64_t>() + first_row;
    }

    void put(const SampleRows& rows) override {
        const std::uint64_t index = rows.first_index;
        const std::size_t first = static_cast<std::size_t>(index - first_index_);  // the block's first row
        if (nanoseconds_ != nullptr) {
            const NanosecondClock clock = nanosecond_clock_;
            std::int64_t time = clock.base + static_cast<std::int64_t>(index) * clock.period;
            for (std::size_t k = 0; k < rows.count; ++k, time += clock.period) nanoseconds_[first + k] = time;
        } else {
            for (std::size_t k = 0; k < rows.count; ++k) times_[first + k] = clock_.seconds(index + k);
        }
        for (std::size_t c = 0; c < scales_.size(); ++c) {
            const SampleScale scale = scales_[c];
            const char* codes = rows.columns[c];
            double* values = values_[c] + first;
            for (std::size_t k = 0; k < rows.count; ++k) values[k] = scale.value(sample_bits(codes + 2 * k));
        }
        if (quality_ == nullptr) return;
        const char* codes = rows.columns[scales_.size()];
        for (std::size_t k = 0; k < rows.count; ++k)
            quality_[first + k] = static_cast<std::int16_t>(sample_bits(codes + 2 * k));  // always signed
    }

private:
    SampleClock clock_;
    NanosecondClock nanosecond_clock_;
    std::vector<SampleScale> scales_;
    double* times_ = nullptr;
    std::int64_t* nanoseconds_ = nullptr;
    std::vector<double*> values_;
    std::int64_t* quality_ = nullptr;
    std::uint64_t first_index_;
};

// The values of one sampled channel, times a factor, into consecutive doubles from `out` on:
// the sample of index `first_index` first.
class ScaledValues final : public SampleRowSink {
public:
    ScaledValues(double* out, std::uint64_t first_index, SampleScale scale, double factor)
        : out_(out), first_index_(first_index), scale_(scale), factor_(factor) {}

    void put(const SampleRows& rows) override {
        double* values = out_ + (rows.first_index - first_index_);
        const char* codes = rows.columns[0];
        const SampleScale scale = scale_;
        for (std::size_t k = 0; k < rows.count; ++k) values[k] = scale.value(sample_bits(codes + 2 * k)) * factor_;
    }

private:
    double* out_;
    std::uint64_t first_index_;
    SampleScale scale_;
    double factor_;
};

// The rows of an event write, put into the table's columns from row `first_row` on.
// An event's time is its source's time: the nearest nanosecond of it after `source_start` (ticks
// since 1970) in a datetime column.
class EventColumns final : public EventRowSink {
public:
    EventColumns(ArrayTable& table, std::size_t first_row, double time_offset, std::int64_t source_start)
        : values_(table.numbers[1].data<double>() + first_row),
          time_offset_(time_offset),
          base_nanoseconds_(source_start * nanoseconds_per_tick) {
        if (table.datetime) nanoseconds_ = table.numbers[0].data<std::int64_t>() + first_row;
        else times_ = table.numbers[0].data<double>() + first_row;
    }

    void put(std::span<const EventRow> rows) override {
        if (nanoseconds_ != nullptr) {
            for (const EventRow& row : rows) *nanoseconds_++ = event_nanoseconds(row.time);
        } else {
            for (const EventRow& row : rows) *times_++ = row.time + time_offset_;
        }
        for (const EventRow& row : rows) *values_++ = row.value;
    }

private:
    // NaT (the least int64) for a time that is none or lies beyond datetime64[ns] (1677 to 2262).
    std::int64_t event_nanoseconds(double seconds) const {
        if (!(std::fabs(seconds) < 9.2e9)) return not_a_time;
        std::int64_t time = 0;
        if (__builtin_add_overflow(base_nanoseconds_, nearest_nanoseconds(seconds), &time)) return not_a_time;
        return time;
    }

    double* times_ = nullptr;
    std::int64_t* nanoseconds_ = nullptr;
    double* values_;
    double time_offset_;
    std::int64_t base_nanoseconds_;
};

// The rows of an event table (or of a stream cut by a window), kept until the table's length is
// known: those the window keeps, their times being printed with `time_offset` added.
class EventRowList final : public EventRowSink {
public:
    void keep(const RowWindow& window, double time_offset) {
        window_ = window;
        time_offset_ = time_offset;
    }
    void put(std::span<const EventRow> rows) override {
        for (const EventRow& row : rows)
            if (window_.keeps(row.time + time_offset_)) rows_.push_back(row);
    }
    std::span<const EventRow> rows() const { return rows_; }

private:
    std::vector<EventRow> rows_;
    RowWindow window_;
    double time_offset_ = 0;
};

// A CharSource that keeps the bytes read from another since its mark (a byte pushed back is
// taken off again): the text of each pair the scanner reads.
class KeptText final : public CharSource {
public:
    explicit KeptText(CharSource& source) : source_(source) {}

    int get() override {
        const int c = source_.get();
        if (c >= 0) text_.push_back(static_cast<char>(c));
        return c;
    }
    void unget(int c) override {
        if (c >= 0 && !text_.empty()) text_.pop_back();
        source_.unget(c);
    }
    void mark() { text_.clear(); }
    std::string_view text() const { return text_; }

private:
    CharSource& source_;
    std::string text_;
};

// The time field of a pair's text as the scanner read it: after the white space that "%le"
// skips, up to the comma.
std::string_view time_field(std::string_view pair) {
    std::size_t at = 0;
    while (at < pair.size() && (pair[at] == ' ' || (pair[at] >= '\t' && pair[at] <= '\r'))) ++at;
    return pair.substr(at, pair.find(',', at) - at);
}

// The rows of the writes that make up one table. First every write's raw files are measured and
// its rows counted, then each column is made once, at its full length, and filled from the files.
class TableBuilder {
public:
    TableBuilder(bool header_row, ColumnForm form) {
        table_.header_row = header_row;
        table_.datetime = form.datetime;
    }

    // Names the table's columns from the write's channels, reading no raw file; throws where
    // the run refuses the write.
    void name(const PresentWrite& present) {
        if (present.refusal) throw_refusal(*present.refusal);
        const PlannedWrite& write = present.write;
        Columns columns;
        if (write.event != nullptr) {
            const EventChannel& channel = *write.event;
            columns.add(write.header_cells.front(), channel.base_name, channel.unit, channel.datatype,
                        value_format(channel.decimals));
        }
        for (std::size_t c = 0; c < write.columns.size(); ++c) {
            const SampledColumn& column = write.columns[c];
            const SampledChannel& channel = *column.channel;
            columns.add(write.header_cells[c], channel.input_name, channel.unit, channel.datatype,
                        column.quality ? "%d" : value_format(channel.decimals));
        }
        name_columns(std::move(columns), write.has_quality_column());
    }

    void add(const PresentWrite& present) {
        name(present);
        const PlannedWrite& write = present.write;
        Segment segment;
        segment.write = &write;
        if (write.event != nullptr) measure_events(write, segment);
        else measure_samples(write, segment);
        total_rows_ += segment.rows;
        segments_.push_back(std::move(segment));
    }

    // The columns named so far, without rows.
    ArrayTable named() {
        // An empty buffer is enough to tell the caller that the table has a quality column.
        if (quality_) table_.quality.emplace();
        return std::move(table_);
    }

    std::size_t rows() const { return total_rows_; }

    // The table's first sample in nanoseconds since 1970, when it is a sampled table with rows.
    std::optional<std::int64_t> first_nanoseconds() const {
        for (const Segment& segment : segments_) {
            if (segment.rows == 0) continue;
            if (segment.write->columns.empty()) return std::nullopt;
            const NanosecondClock clock = nanosecond_clock(*segment.write);
            return clock.base + static_cast<std::int64_t>(segment.first_index) * clock.period;
        }
        return std::nullopt;
    }

    // Whether every write gives one sampled channel's values alone (no quality column).
    bool sampled_values_only() const {
        return std::ranges::all_of(segments_, [](const Segment& segment) {
            const std::vector<SampledColumn>& columns = segment.write->columns;
            return columns.size() == 1 && !columns.front().quality;
        });
    }

    // The first `count` values of the table, times `factor`, into `out`.
    void fill_values(double* out, std::size_t count, double factor) const {
        for (const Segment& segment : segments_) {
            if (count == 0) return;
            const std::size_t rows = std::min(segment.rows, count);
            ScaledValues sink(out, segment.first_index, sample_scale(*segment.write->columns.front().channel), factor);
            read_sample_rows({segment.files[0]}, segment.first_index, rows, sink);
            out += rows;
            count -= rows;
        }
    }

    ArrayTable finish() {
        // The names include the quality column but `numbers` does not: time, value and quality are
        // three names and two buffers of doubles, with the quality integers allocated separately.
        for (std::size_t c = 0; c < table_.column_names.size() - (quality_ ? 1 : 0); ++c)
            table_.numbers.emplace_back(total_rows_, sizeof(double));
        if (quality_) table_.quality.emplace(total_rows_, sizeof(std::int64_t));
        fault_in_columns();
        // Two writes of 1000 and 500 rows fill rows 0 to 999 and 1000 to 1499 of columns made for
        // 1500.
        std::size_t first_row = 0;
        for (const Segment& segment : segments_) {
            fill(segment, first_row);
            first_row += segment.rows;
        }
        return std::move(table_);
    }

private:
    struct Segment {
        const PlannedWrite* write = nullptr;
        std::vector<std::string> files;         // the raw files read, by path
        EventRowList events;                    // the events read when measured: a table's, a cut stream's
        std::vector<std::int64_t> nanoseconds;  // datetime: each event table row's time text, exactly
        bool listed = false;                    // the rows are those read into `events`
        std::uint64_t first_index = 0;          // sampled: the first sample kept
        std::size_t rows = 0;
    };

    // The raw files of the write, by path.
    static std::vector<std::string> raw_paths(const PlannedWrite& write) {
        std::vector<std::string> paths;
        for (const std::string& input : write.inputs) paths.push_back(write.source_directory + input);
        return paths;
    }

    // A table's columns, the time first: header cells, short names, units, datatypes, formats.
    struct Columns {
        std::vector<std::string> names{"time [s]"};
        std::vector<std::string> short_names{"time"};
        std::vector<std::string> units{"s"};
        std::vector<int> datatypes{-1};
        std::vector<std::string> formats{"%.8f"};

        void add(std::string header, std::string_view name, std::string_view unit, int datatype, std::string format) {
            names.push_back(std::move(header));
            short_names.emplace_back(name);
            units.emplace_back(unit);
            datatypes.push_back(datatype);
            formats.push_back(std::move(format));
        }
    };

    // The columns are named by the first write; a later write must have the same columns.
    void name_columns(Columns columns, bool quality) {
        if (table_.column_names.empty()) {
            table_.column_names = std::move(columns.names);
            table_.short_names = std::move(columns.short_names);
            table_.units = std::move(columns.units);
            table_.datatypes = std::move(columns.datatypes);
            table_.column_formats = std::move(columns.formats);
            quality_ = quality;
        } else if (table_.column_names.size() != columns.names.size() || quality_ != quality) {
            throw DatasetError("the recordings give " + table_.column_names[1] + " different columns");
        }
    }

    // The rows of a sampled write: as many as its shortest raw file has samples, those the
    // window keeps.
    static void measure_samples(const PlannedWrite& write, Segment& segment) {
        segment.files = raw_paths(write);
        std::vector<std::uint64_t> samples;
        for (const std::string& file : segment.files) samples.push_back(sample_count(raw_file_size(file)));
        const RowWindow::IndexRange kept = write.kept_rows(samples);
        segment.first_index = kept.first;
        segment.rows = static_cast<std::size_t>(kept.end - kept.first);
    }

    // The rows of an event write: a stream's records, counted from its size (and read now when
    // a window keeps some of them only: their times need not be in order), or an event table's
    // pairs, read now.
    void measure_events(const PlannedWrite& write, Segment& segment) const {
        segment.files = raw_paths(write);
        if (write.kind != WriteKind::event_stream) {
            parse_event_table(write, segment);
            return;
        }
        segment.rows = static_cast<std::size_t>(raw_file_size(segment.files[0]) / event_record_size);
        if (write.window.limited()) {
            segment.events.keep(write.window, write.time_offset);
            read_event_records(segment.files[0], segment.rows, *write.event, segment.events);
            segment.listed = true;
            segment.rows = segment.events.rows().size();
        }
    }

    void parse_event_table(const PlannedWrite& write, Segment& segment) const {
        // Read as the re-timer reads it: the same header rule, the same scanner.
        const MessageCapture quiet;  // a refused file is reported by the exception instead
        const InputFile events = open_input({write.source_directory, write.inputs.front()}, OpenMode::read_text);
        if (!events) throw DatasetError(events.path + " cannot be read. Aborted");
        EventTableSource source(*events.reader);
        source.skip_header_line();
        segment.events.keep(write.window, write.time_offset);
        if (table_.datetime) {
            // As put_event_table_rows reads them, each kept row's time text beside it.
            KeptText kept(source);
            for (;;) {
                kept.mark();
                const EventPairScan pair = scan_event_pair(kept);
                if (pair.converted == 2) {
                    const std::size_t before = segment.events.rows().size();
                    const EventRow row{pair.time, pair.value};
                    segment.events.put({&row, 1});
                    if (segment.events.rows().size() > before)
                        segment.nanoseconds.push_back(
                            decimal_nanoseconds(time_field(kept.text())).value_or(not_a_time));
                }
                if (pair.converted < 1) break;
            }
        } else {
            put_event_table_rows(source, segment.events);
        }
        if (events.reader->failed()) throw DatasetError(events.path + " cannot be read. Aborted");
        segment.rows = segment.events.rows().size();
        segment.listed = true;
    }

    void fill(const Segment& segment, std::size_t first_row) {
        const PlannedWrite& write = *segment.write;
        if (write.event == nullptr) {
            // The time is that of the first column's channel.
            std::vector<SampleScale> scales;
            for (const SampledColumn& column : write.columns)
                if (!column.quality) scales.push_back(sample_scale(*column.channel));
            SampleColumns sink(table_, first_row, segment.first_index, write.clock(), nanosecond_clock(write),
                               std::move(scales));
            read_sample_rows(segment.files, segment.first_index, segment.rows, sink);
            return;
        }
        EventColumns sink(table_, first_row, write.time_offset, write.source_start);
        if (segment.listed) sink.put(segment.events.rows());
        else read_event_records(segment.files[0], segment.rows, *write.event, sink);
        if (!table_.datetime) return;
        // An event table's times as its texts give them, in place of those of the doubles read.
        std::int64_t* times = table_.numbers[0].data<std::int64_t>() + first_row;
        const std::int64_t base = write.source_start * nanoseconds_per_tick;
        for (std::size_t k = 0; k < segment.nanoseconds.size(); ++k) {
            std::int64_t time = 0;
            if (segment.nanoseconds[k] != not_a_time && !__builtin_add_overflow(base, segment.nanoseconds[k], &time))
                times[k] = time;
        }
    }

    // Fresh memory costs most of a table's time (the kernel clears every page): the columns are
    // faulted in by two threads, half of them each.
    void fault_in_columns() const {
        std::vector<const ColumnBuffer*> columns;
        for (const ColumnBuffer& column : table_.numbers)
            if (column.mapped()) columns.push_back(&column);
        if (table_.quality && table_.quality->mapped()) columns.push_back(&*table_.quality);
        if (columns.empty()) return;  // small columns: no thread is worth starting
        // With five mapped columns the helper takes 1 and 3 and this thread 0, 2 and 4. The helper
        // uses the local vector by reference, so it must be joined before the function returns.
        std::thread helper([&] {
            for (std::size_t c = 1; c < columns.size(); c += 2) columns[c]->fault_in();
        });
        for (std::size_t c = 0; c < columns.size(); c += 2) columns[c]->fault_in();
        helper.join();
    }

    ArrayTable table_;
    std::vector<Segment> segments_;
    std::size_t total_rows_ = 0;
    bool quality_ = false;
};

OpenedDataset read_layout(const std::string& directory, const RunOptions& options) {
    Refused<OpenedDataset> opened = open_dataset(directory, options);
    if (!opened) throw_refusal(opened.refusal());
    return std::move(*opened);
}

// Every table write of the run's plan with `options` whose raw files are there: the merged
// ones, or the recording's own.
std::vector<PresentWrite> run_writes(const OpenedDataset& layout, const RunOptions& options, const Recording* own) {
    Refused<std::vector<PresentWrite>> writes =
        present_writes(plan_run(layout, options, OutputTree(std::nullopt, options)), own);
    if (!writes) throw_refusal(writes.refusal());
    return std::move(*writes);
}

}  // namespace

std::optional<std::int64_t> decimal_nanoseconds(std::string_view text) {
    std::size_t at = 0;
    const bool negative = at < text.size() && text[at] == '-';
    if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
    std::string digits;         // the significant digits, without leading zeros
    std::int64_t exponent = 0;  // value = digits * 10^exponent
    bool any_digit = false;
    bool point = false;
    for (; at < text.size(); ++at) {
        const char c = text[at];
        if (c >= '0' && c <= '9') {
            any_digit = true;
            if (!digits.empty() || c != '0') digits.push_back(c);
            if (point) --exponent;
        } else if (c == '.' && !point) {
            point = true;
        } else {
            break;
        }
    }
    if (!any_digit) return std::nullopt;
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        const bool down = at < text.size() && text[at] == '-';
        if (at < text.size() && (text[at] == '-' || text[at] == '+')) ++at;
        if (at == text.size()) return std::nullopt;
        std::int64_t power = 0;
        for (; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at)
            power = std::min<std::int64_t>(power * 10 + (text[at] - '0'), 1'000'000);
        exponent += down ? -power : power;
    }
    if (at != text.size()) return std::nullopt;  // hexadecimal, inf, nan: not decimal text
    const std::int64_t shift = exponent + 9;     // nanoseconds = digits * 10^shift
    std::int64_t nanoseconds = 0;
    std::size_t whole = digits.size();
    if (shift < 0)
        whole = static_cast<std::size_t>(std::max<std::int64_t>(0, static_cast<std::int64_t>(whole) + shift));
    for (std::size_t k = 0; k < whole; ++k)
        if (__builtin_mul_overflow(nanoseconds, 10, &nanoseconds) ||
            __builtin_add_overflow(nanoseconds, digits[k] - '0', &nanoseconds))
            return std::nullopt;
    if (shift > 0) {
        for (std::int64_t k = 0; k < shift && nanoseconds != 0; ++k)
            if (__builtin_mul_overflow(nanoseconds, 10, &nanoseconds)) return std::nullopt;
    } else if (static_cast<std::int64_t>(digits.size()) + shift >= 0 && whole < digits.size() && digits[whole] >= '5') {
        ++nanoseconds;  // the first digit dropped: a half or more goes away from zero
    }
    return negative ? -nanoseconds : nanoseconds;
}

__extension__ typedef __int128 Wide;  // 53-bit mantissas times 10^9

std::int64_t nearest_nanoseconds(double seconds) {
    constexpr auto most = std::numeric_limits<std::int64_t>::max();
    if (std::isnan(seconds)) return std::numeric_limits<std::int64_t>::min();  // NaT
    if (std::fabs(seconds) >= 9.2e9) return seconds < 0 ? -most : most;
    // seconds = mantissa * 2^exponent exactly, with a 53-bit integer mantissa.
    int exponent = 0;
    const double fraction = std::frexp(std::fabs(seconds), &exponent);
    const auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    const Wide scaled = static_cast<Wide>(mantissa) * 1'000'000'000;
    Wide nanoseconds = 0;
    if (exponent >= 0) nanoseconds = scaled << exponent;
    else if (exponent > -127) {
        const int shift = -exponent;
        nanoseconds = (scaled + (static_cast<Wide>(1) << (shift - 1))) >> shift;
    }
    const auto magnitude = static_cast<std::int64_t>(nanoseconds);
    return seconds < 0 ? -magnitude : magnitude;
}

DatasetTables::DatasetTables(std::string directory)
    : directory_(std::move(directory)), layout_(read_layout(directory_, RunOptions{})) {}

std::vector<std::string> DatasetTables::channels() const {
    std::set<std::string> names;
    for (const PresentWrite& present : run_writes(layout_, RunOptions{}, nullptr))
        if (!present.refusal) names.insert(present.write.table->name());
    return {names.begin(), names.end()};
}

std::optional<ArrayTable> DatasetTables::table(std::string_view name, const std::optional<std::string>& recording,
                                               const RunOptions& options, ColumnForm form) const {
    return build(name, recording, options, form, true);
}

std::optional<ArrayTable> DatasetTables::columns(std::string_view name, const std::optional<std::string>& recording,
                                                 const RunOptions& options, ColumnForm form) const {
    return build(name, recording, options, form, false);
}

std::vector<PresentWrite> DatasetTables::table_writes(std::string_view name,
                                                      const std::optional<std::string>& recording,
                                                      const RunOptions& options) const {
    const OpenedDataset layout = read_layout(directory_, options);
    const Recording* own = nullptr;
    if (recording) {
        for (const Recording& candidate : layout.recordings)
            if (candidate.name == *recording) own = &candidate;
        if (own == nullptr) return {};
    }
    // The window resolved.
    return writes_of_table(run_writes(layout, layout.options, own), name);
}

std::optional<ArrayTable> DatasetTables::build(std::string_view name, const std::optional<std::string>& recording,
                                               const RunOptions& options, ColumnForm form, bool with_rows) const {
    const std::vector<PresentWrite> writes = table_writes(name, recording, options);
    if (writes.empty()) return std::nullopt;
    TableBuilder builder(writes.front().write.header_row, form);
    for (const PresentWrite& write : writes) {
        if (with_rows) builder.add(write);
        else builder.name(write);
    }
    if (!with_rows) return builder.named();
    return builder.finish();
}

std::optional<ValueBlock> DatasetTables::value_block(const std::vector<BlockRow>& rows, std::size_t height,
                                                     const std::optional<std::string>& recording,
                                                     const RunOptions& options) const {
    // Every table planned (its files measured) first, then the block made at the shortest length.
    std::vector<std::vector<PresentWrite>> writes;  // the builders point into the inner vectors
    std::vector<TableBuilder> builders;
    writes.reserve(rows.size());
    builders.reserve(rows.size());
    ValueBlock block;
    block.height = height;
    block.columns = SIZE_MAX;
    for (const BlockRow& row : rows) {
        writes.push_back(table_writes(row.name, recording, options));
        if (writes.back().empty()) return std::nullopt;
        builders.emplace_back(writes.back().front().write.header_row, ColumnForm{});
        for (const PresentWrite& write : writes.back()) builders.back().add(write);
        if (!builders.back().sampled_values_only()) return std::nullopt;
        block.columns = std::min(block.columns, builders.back().rows());
        block.first_nanoseconds.push_back(builders.back().first_nanoseconds().value_or(0));
    }
    if (rows.empty()) block.columns = 0;
    block.values = ColumnBuffer(height * block.columns, sizeof(double));
    // Fresh memory costs most of the time (the kernel clears every page): two threads fault it in.
    const std::size_t bytes = height * block.columns * sizeof(double);
    if (block.values.mapped()) {
        std::thread helper([&] { block.values.fault_in(bytes / 2, bytes); });
        block.values.fault_in(0, bytes / 2);
        helper.join();
    }
    for (std::size_t k = 0; k < rows.size(); ++k)
        builders[k].fill_values(block.values.data<double>() + rows[k].row * block.columns, block.columns,
                                rows[k].factor);
    return block;
}

}  // namespace tabulon::python
