#include "edf/edf_recording.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalog/event_catalog.h"
#include "catalog/sampled_catalog.h"
#include "csv/converter.h"
#include "csv/number_format.h"
#include "edf/edf_signals.h"
#include "edf/edf_writer.h"
#include "platform/console.h"
#include "platform/io_messages.h"
#include "platform/progress_line.h"
#include "platform/write_behind.h"
#include "read/event_pair_scanner.h"
#include "read/event_table_source.h"
#include "read/raw_file.h"
#include "read/row_readers.h"

namespace tabulon {
namespace {

constexpr std::int64_t ticks_per_second = 256;
// The main file's records last five seconds: every channel of a period of a second or less has
// whole samples in them, and the annotation signal, sized by the busiest record, stays a small
// part of the file (a record is about 15 KB with every channel, far below EDF's recommended
// 61,440 bytes). The companion file's records last one sample of the five-minute measures.
constexpr std::int64_t main_record_ticks = 5 * ticks_per_second;
constexpr std::int64_t slow_record_ticks = edf_slow_record_seconds * ticks_per_second;
// The largest data record EDF recommends, signals and annotations together.
constexpr std::size_t max_record_bytes = 61440;
// Every input is read in small blocks: some 60 files are open at once.
constexpr std::size_t input_capacity = 16 * 1024;
// Samples are read straight into the record (BufferedReader::read); the buffer of a raw file
// only takes its header and the few samples per record of the slow channels.
constexpr std::size_t signal_input_capacity = 4 * 1024;

// One sampled channel as an EDF+ signal. Stored sample j sits at j sample periods after the
// file start: pad samples before the first raw sample (when it comes later than the file
// start) repeat the first raw code, pad samples after the last one repeat the last raw code.
struct SignalSource {
    const SampledChannel* channel = nullptr;
    InputFile raw;
    std::uint64_t per_record = 0;   // samples per data record
    std::uint64_t leading = 0;      // pad samples before the first one
    std::uint64_t samples = 0;      // samples in the raw file
    std::uint64_t consumed = 0;     // samples copied so far
    std::int64_t period_ticks = 0;  // ticks between samples
    std::int64_t first_ticks = 0;   // ticks from the recording start to the first sample
    std::uint16_t edge_code = 0;    // the code of pad samples: the first raw code, then the last one read
    bool read_by_writer = false;    // read on the writer's thread (WriteBehind::defer)

    std::uint64_t stored() const { return leading + samples; }
};

std::uint64_t raw_sample_count(std::uint64_t size) {
    if (size < sample_file_header_size) return 0;
    return (size - sample_file_header_size) / 2;
}

// The little-endian code of the two raw bytes at `bytes`.
std::uint16_t code_of(const char* bytes, bool signed_samples) {
    const auto raw = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                                static_cast<unsigned>(static_cast<unsigned char>(bytes[1])) << 8);
    return static_cast<std::uint16_t>(edf_digital_code(raw, signed_samples));
}

// Opens every sampled channel with at least one sample. False when one was there but could
// not be opened.
bool open_signals(std::string_view directory, std::vector<SignalSource>& signals) {
    for (const SampledChannel& channel : sampled_channels) {
        InputFile raw =
            open_input({directory, channel.input_name, ".wav"}, OpenMode::read_binary, signal_input_capacity);
        if (raw.refused) return false;
        if (!raw) continue;
        const std::uint64_t samples = raw_sample_count(raw.size);
        if (samples == 0) continue;  // a signal without a sample is not written
        SignalSource signal;
        signal.channel = &channel;
        signal.period_ticks = std::llround(channel.sample_period * ticks_per_second);
        signal.first_ticks = std::llround(channel.first_sample_time * ticks_per_second);
        signal.samples = samples;
        raw.reader->skip(sample_file_header_size);
        if (raw.reader->ensure(2) >= 2) signal.edge_code = code_of(raw.reader->data(), channel.signed_samples);
        signal.raw = std::move(raw);
        signals.push_back(std::move(signal));
    }
    return true;
}

// The signals of one EDF+ file, and where its time starts.
struct EdfFilePlan {
    std::int64_t record_ticks = main_record_ticks;
    std::int64_t offset_ticks = 0;  // from the recording start to the file start
    std::vector<SignalSource> signals;
    bool with_events = false;
};

// Splits the signals into the main file's (a period of a second or less) and the companion
// file's, and places each signal's first stored sample at its file's start.
std::array<EdfFilePlan, 2> plan_files(std::vector<SignalSource> signals) {
    std::array<EdfFilePlan, 2> plans;
    plans[0].with_events = true;
    plans[1].record_ticks = slow_record_ticks;
    for (SignalSource& signal : signals) {
        EdfFilePlan& plan = main_record_ticks % signal.period_ticks == 0 ? plans[0] : plans[1];
        signal.per_record = static_cast<std::uint64_t>(plan.record_ticks / signal.period_ticks);
        plan.signals.push_back(std::move(signal));
    }
    if (!plans[1].signals.empty()) {
        plans[1].offset_ticks = std::numeric_limits<std::int64_t>::max();
        for (const SignalSource& signal : plans[1].signals)
            plans[1].offset_ticks = std::min(plans[1].offset_ticks, signal.first_ticks);
    }
    for (EdfFilePlan& plan : plans)
        for (SignalSource& signal : plan.signals)
            signal.leading = static_cast<std::uint64_t>((signal.first_ticks - plan.offset_ticks) / signal.period_ticks);
    return plans;
}

// Room for one annotation TAL: onset, duration, text "<channel> <value>", separators; and for
// the fixed-size copy of a kept tail after the onset.
constexpr std::size_t annotation_room = 2 * edf_time_room + 64 + max_number_length;

// The data record of an event whose onset is `onset_ticks` after the file start, in whole ticks:
// record r holds the onsets from r record lengths on, up to the next record.
std::uint64_t record_of(std::int64_t onset_ticks, std::int64_t record_ticks) {
    return onset_ticks <= 0 ? 0 : static_cast<std::uint64_t>(onset_ticks / record_ticks);
}

// The interval channels, whose values are durations: their annotation is the channel's name,
// with the value as its duration.
bool is_interval_channel(const EventChannel& channel) {
    return channel.base_name == "RR_interval" || channel.base_name == "NN_interval" ||
           channel.base_name == "RR_interval_realigned" || channel.base_name == "PTT";
}

// The events of one ".hxd" stream or event ".csv" table, one at a time in file order. Only the
// main file has events; it starts at the recording start, so onsets from the recording start
// are onsets from the file start.
class EventSource {
public:
    EventSource(const EventChannel& channel, InputFile file, bool table)
        : channel_(channel), file_(std::move(file)), interval_(is_interval_channel(channel)) {
        if (table) {
            table_ = std::make_unique<EventTableSource>(*file_.reader);
            table_->skip_header_line();
        }
        advance();
    }

    bool has_event() const { return has_event_; }
    std::int64_t onset_ticks() const { return onset_ticks_; }  // from the recording start
    std::uint64_t onset_record() const { return record_of(onset_ticks_, main_record_ticks); }
    const InputFile& file() const { return file_; }

    // The record this event goes into: that of its onset, or of a later onset before it in the
    // file (the record being assembled when it comes).
    std::uint64_t pending_record() {
        reached_ = std::max(reached_, onset_record());
        return reached_;
    }

    // Appends this event's TAL with its onset shifted by `shift` ticks, and moves to the next.
    // `out` has annotation_room bytes of room.
    char* append_and_advance(char* out, std::int64_t shift) {
        out = append_edf_onset(out, onset_ticks_ + shift);
        out = append_tail(out);
        advance();
        return out;
    }

    // The size of this event's TAL with its onset shifted by `shift` ticks (what
    // append_and_advance would append), and moves to the next.
    std::size_t size_and_advance(std::int64_t shift) {
        char scratch[annotation_room];
        const auto size =
            edf_onset_length(onset_ticks_ + shift) + static_cast<std::size_t>(append_tail(scratch) - scratch);
        advance();
        return size;
    }

private:
    void advance() { has_event_ = table_ ? next_table_event() : next_stream_event(); }

    // Appends what follows the onset in this event's TAL: "\x15<value>\x14<channel>\x14\0" for
    // an interval (its value a duration), else "\x14<channel> <value>\x14\0". Event values
    // repeat (beats, steps, intervals in whole ticks), so the tails of recent values are kept,
    // by the bits of the value.
    char* append_tail(char* out) {
        const auto bits = std::bit_cast<std::uint64_t>(value_);
        Tail& tail = tails_[(bits * 0x9E3779B97F4A7C15U) >> 58];
        if (tail.length != 0 && tail.bits == bits) {
            std::memcpy(out, tail.text.data(), tail.text.size());  // fixed size: no library call
            return out + tail.length;
        }
        char* end = out;
        // A duration has no sign: a negative or non-finite interval keeps the value in the text.
        if (interval_ && value_ >= 0 && value_ <= max_duration_seconds) {
            *end++ = '\x15';
            end = append_fixed(end, value_, channel_.decimals);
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

    bool next_stream_event() {
        BufferedReader& reader = *file_.reader;
        if (reader.ensure(event_record_size) < event_record_size) return false;
        const EventRow row = event_row(reader.data(), channel_);
        reader.consume(event_record_size);
        // The seconds hold whole ticks exactly up to 2^53, far beyond the largest onset.
        onset_ticks_ = static_cast<std::int64_t>(
            std::min(row.time * static_cast<double>(ticks_per_second), static_cast<double>(max_event_ticks)));
        value_ = row.value;
        return true;
    }

    // Pairs whose time is no finite number within the onsets' reach are passed over.
    bool next_table_event() {
        for (;;) {
            const EventPairScan pair = scan_event_pair(*table_);
            if (pair.converted < 1) return false;
            if (pair.converted != 2) continue;
            const double ticks = std::round(pair.time * ticks_per_second);
            if (!(std::fabs(ticks) <= static_cast<double>(max_event_ticks))) continue;
            onset_ticks_ = static_cast<std::int64_t>(ticks);
            value_ = pair.value;
            return true;
        }
    }

    // About 950 years: far beyond any recording, and short enough for every onset's text.
    static constexpr std::int64_t max_event_ticks = 99999999LL * 300 * ticks_per_second;
    // Durations longer than this keep their value in the text (their digits would not fit a TAL).
    static constexpr double max_duration_seconds = 1e15;

    const EventChannel& channel_;
    InputFile file_;
    std::unique_ptr<EventTableSource> table_;
    bool interval_ = false;
    bool has_event_ = false;
    std::int64_t onset_ticks_ = 0;
    double value_ = 0;
    std::uint64_t reached_ = 0;  // the latest record of an onset so far

    struct Tail {
        std::uint64_t bits = 0;
        std::uint8_t length = 0;  // 0: empty
        std::array<char, 55> text{};
    };
    std::array<Tail, 64> tails_{};
};

// Every event source of the recording, handing out the events of each data record in turn.
// An event belongs to the record its onset falls in; one that comes after later events of its
// file goes into the record being assembled.
class Annotations {
public:
    // `shift`: ticks from the header's whole second to the recording start.
    explicit Annotations(std::int64_t shift) : shift_(shift) {}

    // Opens every event stream and table present. False when one could not be opened.
    bool open(std::string_view directory) {
        for (const EventChannel& channel : event_channels) {
            InputFile table = open_input({directory, channel.base_name, ".csv"}, OpenMode::read_text, input_capacity);
            if (table.refused) return false;
            if (table) sources_.push_back(std::make_unique<EventSource>(channel, std::move(table), true));
            InputFile stream =
                open_input({directory, channel.base_name, ".hxd"}, OpenMode::read_binary, input_capacity);
            if (stream.refused) return false;
            if (stream) sources_.push_back(std::make_unique<EventSource>(channel, std::move(stream), false));
        }
        return true;
    }

    // The record of the earliest event still to come; none when every event is placed.
    std::optional<std::uint64_t> next_record() const {
        std::optional<std::uint64_t> next;
        for (const auto& source : sources_)
            if (source->has_event())
                next = std::min(next.value_or(std::numeric_limits<std::uint64_t>::max()), source->onset_record());
        return next;
    }

    // Appends the TALs of every pending event up to record `record` into `out`, as far as they
    // fit before `limit` (the first pass sized the record for all of them); returns the end.
    char* append_record(std::uint64_t record, char* out, const char* limit) {
        char scratch[annotation_room];
        for (const auto& source : sources_) {
            while (source->has_event() && source->onset_record() <= record) {
                if (static_cast<std::size_t>(limit - out) >= annotation_room) {
                    out = source->append_and_advance(out, shift_);
                    continue;
                }
                const auto size = static_cast<std::size_t>(source->append_and_advance(scratch, shift_) - scratch);
                if (size > static_cast<std::size_t>(limit - out)) continue;
                std::memcpy(out, scratch, size);
                out += size;
            }
        }
        return out;
    }

    // Every event source, in catalog order.
    std::vector<EventSource*> sources() const {
        std::vector<EventSource*> all;
        for (const auto& source : sources_) all.push_back(source.get());
        return all;
    }

    // Reports every source whose read failed; true when any did.
    bool report_read_failures() const {
        bool failed = false;
        for (const auto& source : sources_) {
            if (source->file().reader->failed()) {
                report_cannot_read(source->file().path);
                failed = true;
            }
        }
        return failed;
    }

private:
    std::int64_t shift_;
    std::vector<std::unique_ptr<EventSource>> sources_;
};

// A run of pad samples of one signal, marked by the annotation "<label> padding" in the record
// that holds its onset.
struct PaddingMark {
    std::uint64_t record = 0;
    std::int64_t onset_ticks = 0;  // from the file start
    std::int64_t duration_ticks = 0;
    std::string_view label;
};

// The padding marks of `signals` in a file of `record_count` records, by record.
std::vector<PaddingMark> padding_marks(const std::vector<SignalSource>& signals, std::uint64_t record_count,
                                       std::int64_t record_ticks) {
    std::vector<PaddingMark> marks;
    for (const SignalSource& signal : signals) {
        const std::string_view label = edf_label(*signal.channel);
        if (signal.leading > 0)
            marks.push_back({0, 0, static_cast<std::int64_t>(signal.leading) * signal.period_ticks, label});
        const std::uint64_t slots = record_count * signal.per_record;
        if (signal.stored() >= slots) continue;
        const std::int64_t begin = static_cast<std::int64_t>(signal.stored()) * signal.period_ticks;
        const std::int64_t end = static_cast<std::int64_t>(slots) * signal.period_ticks;
        marks.push_back({record_of(begin, record_ticks), begin, end - begin, label});
    }
    std::stable_sort(marks.begin(), marks.end(),
                     [](const PaddingMark& a, const PaddingMark& b) { return a.record < b.record; });
    return marks;
}

// The text of the annotation that marks a signal's pad samples.
constexpr std::string_view padding_text = " padding";

// Appends the TAL "+onset\x15duration\x14<label> padding\x14\0" of `mark`.
char* append_padding(char* out, const PaddingMark& mark, std::int64_t shift) {
    out = append_edf_onset(out, mark.onset_ticks + shift);
    *out++ = '\x15';
    out = append_edf_duration(out, mark.duration_ticks);
    *out++ = '\x14';
    std::memcpy(out, mark.label.data(), mark.label.size());
    out += mark.label.size();
    std::memcpy(out, padding_text.data(), padding_text.size());
    out += padding_text.size();
    *out++ = '\x14';
    *out++ = '\0';
    return out;
}

std::size_t padding_size(const PaddingMark& mark, std::int64_t shift) {
    char scratch[annotation_room];
    return static_cast<std::size_t>(append_padding(scratch, mark, shift) - scratch);
}

std::size_t time_keeping_size(std::uint64_t record, std::int64_t record_ticks, std::int64_t shift) {
    char scratch[edf_time_room + 3];
    return static_cast<std::size_t>(
        append_time_keeping(scratch, static_cast<std::int64_t>(record) * record_ticks + shift) - scratch);
}

// Flips the top bit of `count` little-endian 16-bit codes at `codes`: raw unsigned samples
// become their digital codes.
void flip_top_bits(char* codes, std::uint64_t count) {
    static constexpr unsigned char high_bytes[8] = {0, 0x80, 0, 0x80, 0, 0x80, 0, 0x80};
    std::uint64_t mask = 0;
    std::memcpy(&mask, high_bytes, 8);
    std::uint64_t k = 0;
    for (; k + 4 <= count; k += 4) {
        std::uint64_t word = 0;
        std::memcpy(&word, codes + 2 * k, 8);
        word ^= mask;
        std::memcpy(codes + 2 * k, &word, 8);
    }
    for (; k < count; ++k) codes[2 * k + 1] = static_cast<char>(codes[2 * k + 1] ^ '\x80');
}

// Copies stored samples [first, first + count) of `signal` into `out` as little-endian codes.
void fill_signal(SignalSource& signal, std::uint64_t first, std::uint64_t count, char* out) {
    const auto put_pad = [&](std::uint64_t n) {
        const auto low = static_cast<char>(signal.edge_code & 0xFF);
        const auto high = static_cast<char>(signal.edge_code >> 8);
        for (std::uint64_t k = 0; k < n; ++k) {
            out[0] = low;
            out[1] = high;
            out += 2;
        }
    };
    std::uint64_t j = first;
    const std::uint64_t end = first + count;
    if (j < signal.leading) {
        const std::uint64_t n = std::min(end, signal.leading) - j;
        put_pad(n);
        j += n;
    }
    // Read straight into the record; unsigned samples get their top bit flipped in place.
    const std::uint64_t wanted = std::min(end - j, signal.samples - std::min(signal.consumed, signal.samples));
    if (j < end && wanted > 0) {
        const std::uint64_t n = signal.raw.reader->read(out, 2 * wanted) / 2;
        if (!signal.channel->signed_samples) flip_top_bits(out, n);
        out += 2 * n;
        j += n;
        signal.consumed += n;
        if (n > 0)
            signal.edge_code = static_cast<std::uint16_t>(
                static_cast<unsigned char>(out[-2]) | static_cast<unsigned>(static_cast<unsigned char>(out[-1])) << 8);
    }
    put_pad(end - j);
}

// WriteBehind::Fill of a signal read on the writer's thread: stored samples from `first`.
void fill_deferred_signal(void* signal, std::uint64_t first, char* out, std::size_t size) {
    fill_signal(*static_cast<SignalSource*>(signal), first, size / 2, out);
}

// Chooses the signals that the writer's thread reads: the assembling thread reads the rest and
// makes the annotations, and would otherwise have twice the writer's work. The largest signals
// go to the writer while they make up at most a third of the samples' bytes.
void share_reading(std::vector<SignalSource>& signals) {
    std::vector<SignalSource*> largest_first;
    std::uint64_t total = 0;
    for (SignalSource& signal : signals) {
        largest_first.push_back(&signal);
        total += signal.per_record;
    }
    std::stable_sort(largest_first.begin(), largest_first.end(),
                     [](const SignalSource* a, const SignalSource* b) { return a->per_record > b->per_record; });
    std::uint64_t shared = 0;
    for (SignalSource* signal : largest_first) {
        if (3 * (shared + signal->per_record) > total) break;
        signal->read_by_writer = true;
        shared += signal->per_record;
    }
}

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
    for (EventSource* source : sources) {
        by_size.emplace_back(source->file().size, source);
    }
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

// What the first pass finds of one file.
struct EdfLayout {
    bool continuous = true;  // EDF+C; EDF+D when the file has events and no signal
    std::uint64_t record_count = 0;
    std::size_t annotation_bytes = 0;  // the annotation signal's bytes in every record, even
};

std::uint64_t sample_bytes_per_record(const std::vector<SignalSource>& signals) {
    std::uint64_t bytes = 0;
    for (const SignalSource& signal : signals) bytes += 2 * signal.per_record;
    return bytes;
}

// "<file> holds an event at <seconds> s, beyond the recording's last sample. Aborted\n"
void report_event_beyond_samples(const EventSource& source) {
    char seconds[edf_time_room];
    char* end = append_edf_onset(seconds, source.onset_ticks());
    print_message(source.file().path + " holds an event at " + std::string(seconds + 1, end) +
                  " s, beyond the recording's last sample. Aborted\n");
}

// The first pass over one file's events and pads: the record count and the annotation bytes of
// the busiest record. A file with signals has records up to its last sample and at most one
// more for events; an event beyond that is refused. A file of events alone is EDF+D with a
// record for each second that holds an event.
std::optional<EdfLayout> lay_out(std::string_view directory, const EdfFilePlan& plan, std::int64_t shift) {
    EdfLayout layout;
    std::uint64_t sample_records = 0;
    for (const SignalSource& signal : plan.signals)
        sample_records = std::max(sample_records, (signal.stored() + signal.per_record - 1) / signal.per_record);
    layout.continuous = !plan.signals.empty() || !plan.with_events;
    // The last record an event may fall in.
    const std::uint64_t last_event_allowed =
        plan.signals.empty() ? std::numeric_limits<std::uint64_t>::max() - count_window : sample_records;
    // Sized for the longest pads: those of one record more than the samples need.
    const std::vector<PaddingMark> marks = padding_marks(plan.signals, sample_records + 1, plan.record_ticks);
    std::vector<bool> mark_counted(marks.size(), false);
    std::size_t next_mark = 0;
    std::size_t busiest = 0;
    std::uint64_t event_records = 0;
    std::optional<std::uint64_t> last_event_record;

    Annotations annotations(shift);
    if (plan.with_events) {
        if (!annotations.open(directory)) return std::nullopt;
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
                report_event_beyond_samples(*first);
                return std::nullopt;
            }
            const std::uint64_t window_end = std::min(window_start + count_window, last_event_allowed + 1);
            count_window_both(groups, window_start, window_end, shift);
            for (std::uint64_t k = 0; k < window_end - window_start; ++k) {
                const std::uint64_t events = groups[0].bytes[k] + groups[1].bytes[k];
                if (events == 0) continue;
                const std::uint64_t record = window_start + k;
                std::size_t bytes = time_keeping_size(record, plan.record_ticks, shift) + events;
                while (next_mark < marks.size() && marks[next_mark].record < record) ++next_mark;
                for (std::size_t m = next_mark; m < marks.size() && marks[m].record == record; ++m) {
                    bytes += padding_size(marks[m], shift);
                    mark_counted[m] = true;
                }
                busiest = std::max(busiest, bytes);
                ++event_records;
                last_event_record = record;
            }
        }
        if (annotations.report_read_failures()) return std::nullopt;
    }
    // Records with pads and no event.
    for (std::size_t m = 0; m < marks.size();) {
        std::size_t bytes = time_keeping_size(marks[m].record, plan.record_ticks, shift);
        const std::size_t first = m;
        for (; m < marks.size() && marks[m].record == marks[first].record; ++m) bytes += padding_size(marks[m], shift);
        if (!mark_counted[first]) busiest = std::max(busiest, bytes);
    }
    if (layout.continuous)
        layout.record_count = std::max({sample_records, last_event_record.value_or(0) + 1, std::uint64_t{1}});
    else layout.record_count = std::max(event_records, std::uint64_t{1});
    // The time-keeping TAL of the last record is the longest.
    const std::uint64_t last_record = layout.continuous ? layout.record_count - 1 : last_event_record.value_or(0);
    busiest = std::max(busiest, time_keeping_size(last_record, plan.record_ticks, shift));
    layout.annotation_bytes = (busiest + 1) / 2 * 2;
    return layout;
}

EdfHeaderFields header_fields(const EdfFilePlan& plan, const EdfLayout& layout, std::int64_t start_seconds) {
    EdfHeaderFields fields;
    fields.start_seconds = start_seconds;
    fields.continuous = layout.continuous;
    fields.record_count = layout.record_count;
    fields.record_seconds = plan.record_ticks / ticks_per_second;
    fields.annotation_samples = layout.annotation_bytes / 2;
    for (const SignalSource& signal : plan.signals) {
        const EdfPhysicalRange range = edf_physical_range(*signal.channel);
        EdfSignalHeader header;
        header.label = edf_label(*signal.channel);
        header.transducer = edf_transducer(*signal.channel);
        header.dimension = edf_dimension(*signal.channel);
        header.physical_minimum = range.minimum;
        header.physical_maximum = range.maximum;
        header.samples_per_record = signal.per_record;
        fields.signals.push_back(std::move(header));
    }
    return fields;
}

bool report_signal_read_failures(const std::vector<SignalSource>& signals) {
    bool failed = false;
    for (const SignalSource& signal : signals) {
        if (signal.raw.reader->failed()) {
            report_cannot_read(signal.raw.path);
            failed = true;
        }
    }
    return failed;
}

// One file of the recording, laid out and ready to write.
struct PreparedFile {
    EdfFilePlan plan;
    const std::string* path = nullptr;
    std::int64_t start_seconds = 0;  // the header's second
    std::int64_t shift = 0;          // ticks from the header's second to the file start
    EdfLayout layout;
    std::string header;
};

// Lays out `plan` and checks its header; false after a message.
bool prepare(std::string_view directory, PreparedFile& file, std::int64_t recording_start_ticks) {
    const std::int64_t start = recording_start_ticks + file.plan.offset_ticks;
    file.start_seconds = start >= 0 ? start / ticks_per_second : -((-start + ticks_per_second - 1) / ticks_per_second);
    file.shift = start - file.start_seconds * ticks_per_second;
    const std::optional<EdfLayout> layout = lay_out(directory, file.plan, file.shift);
    if (!layout) return false;
    file.layout = *layout;
    const EdfHeaderFields fields = header_fields(file.plan, file.layout, file.start_seconds);
    if (const std::optional<std::string> field = edf_field_too_wide(fields)) {
        print_message(*file.path + " cannot be written: " + *field + " does not fit its field. Aborted\n");
        return false;
    }
    const std::uint64_t record_bytes = sample_bytes_per_record(file.plan.signals) + file.layout.annotation_bytes;
    if (record_bytes > max_record_bytes) {
        print_message(*file.path + " cannot be written: the annotations of one data record need " +
                      std::to_string(file.layout.annotation_bytes) + " bytes, more than a record of " +
                      std::to_string(max_record_bytes) + " bytes holds. Aborted\n");
        return false;
    }
    file.header = edf_header(fields);
    return true;
}

// Writes the data records of `file` through `writer`.
void write_records(PreparedFile& file, Annotations& annotations, WriteBehind& writer) {
    EdfFilePlan& plan = file.plan;
    const EdfLayout& layout = file.layout;
    const std::vector<PaddingMark> marks = padding_marks(plan.signals, layout.record_count, plan.record_ticks);
    std::size_t next_mark = 0;
    std::uint64_t record = 0;
    for (std::uint64_t written = 0; written < layout.record_count; ++written) {
        if (!layout.continuous) record = annotations.next_record().value_or(record);
        else record = written;
        for (SignalSource& signal : plan.signals) {
            const std::uint64_t first = record * signal.per_record;
            if (signal.read_by_writer) {
                writer.defer(2 * signal.per_record, fill_deferred_signal, &signal, first);
                report_bytes_read(2 * signal.per_record);  // the writer's reads count on this thread
                continue;
            }
            char* const out = writer.reserve(2 * signal.per_record);
            if (out == nullptr) return;
            fill_signal(signal, first, signal.per_record, out);
        }
        char* const begin = writer.reserve(layout.annotation_bytes);
        if (begin == nullptr) return;
        const char* const end = begin + layout.annotation_bytes;
        char* out = append_time_keeping(begin, static_cast<std::int64_t>(record) * plan.record_ticks + file.shift);
        if (plan.with_events) out = annotations.append_record(record, out, end);
        for (; next_mark < marks.size() && marks[next_mark].record <= record; ++next_mark) {
            char scratch[annotation_room];
            const auto size = static_cast<std::size_t>(append_padding(scratch, marks[next_mark], file.shift) - scratch);
            if (size > static_cast<std::size_t>(end - out)) continue;
            std::memcpy(out, scratch, size);
            out += size;
        }
        // The annotation signal's unused bytes are zeros.
        std::memset(out, 0, static_cast<std::size_t>(end - out));
    }
}

// Writes one prepared file; false after a message, the file then left as it was before.
bool write_file(std::string_view directory, PreparedFile& file) {
    Annotations annotations(file.shift);
    if (file.plan.with_events && !annotations.open(directory)) return false;
    std::unique_ptr<File> out = file_system().open(*file.path, OpenMode::write_binary);
    if (out == nullptr) {
        report_cannot_create(*file.path);
        return false;
    }
    bool written = out->write(file.header.data(), file.header.size());
    std::size_t largest_piece = file.layout.annotation_bytes;
    for (const SignalSource& signal : file.plan.signals) largest_piece = std::max(largest_piece, 2 * signal.per_record);
    share_reading(file.plan.signals);
    if (written) {
        WriteBehind writer(*out, largest_piece);
        write_records(file, annotations, writer);
        written = writer.finish();
    }
    // Both report: every input that failed is named.
    const bool signals_failed = report_signal_read_failures(file.plan.signals);
    const bool read_failed = annotations.report_read_failures() || signals_failed;
    if (read_failed) return false;  // the file is abandoned
    if (!written || !out->close()) {
        report_cannot_write(*file.path);
        return false;
    }
    return true;
}

}  // namespace

int write_edf_recording(std::string_view source_directory, const EdfPaths& paths, std::int64_t start_ticks) {
    std::vector<SignalSource> signals;
    signals.reserve(sampled_channels.size());
    if (!open_signals(source_directory, signals)) return -1;
    std::array<EdfFilePlan, 2> plans = plan_files(std::move(signals));
    std::array<PreparedFile, 2> files;
    files[0].path = &paths.main;
    files[1].path = &paths.slow;
    const bool with_slow = !plans[1].signals.empty();
    files[0].plan = std::move(plans[0]);
    files[1].plan = std::move(plans[1]);
    // Every check before any file is written.
    if (!prepare(source_directory, files[0], start_ticks)) return -1;
    if (with_slow && !prepare(source_directory, files[1], start_ticks)) return -1;
    if (!write_file(source_directory, files[0])) return -1;
    if (with_slow && !write_file(source_directory, files[1])) return -1;
    return with_slow ? 2 : 1;
}

}  // namespace tabulon
