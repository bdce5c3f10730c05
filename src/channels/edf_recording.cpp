#include "channels/edf_recording.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "channels/converter.h"
#include "channels/edf_signals.h"
#include "channels/edf_writer.h"
#include "channels/event_catalog.h"
#include "channels/event_pair_scanner.h"
#include "channels/event_table_source.h"
#include "channels/number_format.h"
#include "channels/raw_file.h"
#include "channels/row_readers.h"
#include "channels/sampled_catalog.h"
#include "platform/io_messages.h"
#include "platform/write_behind.h"

namespace tabulon {
namespace {

constexpr std::int64_t ticks_per_second = 256;
constexpr std::int64_t record_ticks = edf_record_seconds * ticks_per_second;
// The record count field has 8 characters.
constexpr std::uint64_t max_record_count = 99999999;
// Every input is read in small blocks: some 60 files are open at once.
constexpr std::size_t input_capacity = 16 * 1024;
// Samples are read straight into the record (BufferedReader::read); the buffer of a raw file
// only takes its header and the few samples per record of the slow channels.
constexpr std::size_t signal_input_capacity = 4 * 1024;

// One sampled channel as an EDF+ signal. Stored sample j sits at j sample periods after the
// record start; channels whose first sample comes one period after the start get one leading
// pad sample, and every channel is padded after its last sample to the end of the last record.
struct SignalSource {
    const SampledChannel* channel = nullptr;
    InputFile raw;
    std::uint64_t per_record = 0;   // samples per data record
    std::uint64_t leading = 0;      // pad samples before the first one
    std::uint64_t samples = 0;      // samples in the raw file
    std::uint64_t consumed = 0;     // samples copied so far
    std::int64_t period_ticks = 0;  // ticks between samples
    std::int16_t pad = 0;           // the code of pad samples: that of a raw 0
    bool read_by_writer = false;    // read on the writer's thread (WriteBehind::defer)

    std::uint64_t stored() const { return leading + samples; }
};

std::uint64_t raw_sample_count(const std::string& path) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(path, error);
    if (error || size < sample_file_header_size) return 0;
    return (size - sample_file_header_size) / 2;
}

// Opens every sampled channel present. False when one was there but could not be opened.
bool open_signals(std::string_view directory, std::vector<SignalSource>& signals) {
    for (const SampledChannel& channel : sampled_channels) {
        InputFile raw =
            open_input({directory, channel.input_name, ".wav"}, OpenMode::read_binary, signal_input_capacity);
        if (raw.refused) return false;
        if (!raw) continue;
        SignalSource signal;
        signal.channel = &channel;
        signal.period_ticks = std::llround(channel.sample_period * ticks_per_second);
        signal.per_record = static_cast<std::uint64_t>(record_ticks / signal.period_ticks);
        signal.leading = channel.first_sample_time > 0 ? 1 : 0;
        signal.samples = raw_sample_count(raw.path);
        signal.pad = edf_digital_code(0, channel.signed_samples);
        raw.reader->skip(sample_file_header_size);
        signal.raw = std::move(raw);
        signals.push_back(std::move(signal));
    }
    return true;
}

// Room for one annotation TAL: onset, text "<channel> <value>", separators; and for the
// fixed-size copy of a kept tail after the onset.
constexpr std::size_t annotation_room = edf_time_room + 64 + max_number_length;

// The data record an onset falls in; `shift`: ticks from the header's whole second to the
// recording start.
std::uint64_t record_of(std::int64_t onset_ticks, std::int64_t shift) {
    const std::int64_t ticks = onset_ticks + shift;
    return ticks <= 0 ? 0 : static_cast<std::uint64_t>(ticks / record_ticks);
}

// The events of one ".hxd" stream or event ".csv" table, one at a time in file order.
class EventSource {
public:
    EventSource(const EventChannel& channel, InputFile file, bool table) : channel_(channel), file_(std::move(file)) {
        if (table) {
            table_ = std::make_unique<EventTableSource>(*file_.reader);
            table_->skip_header_line();
        }
        advance();
    }

    bool has_event() const { return has_event_; }
    std::int64_t onset_ticks() const { return onset_ticks_; }  // from the recording start
    const InputFile& file() const { return file_; }

    // The record this event goes into: that of its onset, or of a later onset before it in the
    // file (the record being assembled when it comes).
    std::uint64_t pending_record(std::int64_t shift) {
        reached_ = std::max(reached_, record_of(onset_ticks_, shift));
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

    // Appends what follows the onset in this event's TAL, "\x14<channel> <value>\x14\0". Event
    // values repeat (beats, steps, intervals in whole ticks), so the tails of recent values are
    // kept, by the bits of the value.
    char* append_tail(char* out) {
        const auto bits = std::bit_cast<std::uint64_t>(value_);
        Tail& tail = tails_[(bits * 0x9E3779B97F4A7C15U) >> 58];
        if (tail.length != 0 && tail.bits == bits) {
            std::memcpy(out, tail.text.data(), tail.text.size());  // fixed size: no library call
            return out + tail.length;
        }
        char* end = out;
        *end++ = '\x14';
        std::memcpy(end, channel_.base_name.data(), channel_.base_name.size());
        end += channel_.base_name.size();
        *end++ = ' ';
        end = append_fixed(end, value_, channel_.decimals);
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

    // Pairs whose time is no finite number within the record count's reach are passed over.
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

    static constexpr std::int64_t max_event_ticks = static_cast<std::int64_t>(max_record_count) * record_ticks;

    const EventChannel& channel_;
    InputFile file_;
    std::unique_ptr<EventTableSource> table_;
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

    // Appends the TALs of every pending event up to record `record` into `out`, as far as they
    // fit before `limit` (the first pass sized the record for all of them); returns the end.
    char* append_record(std::uint64_t record, char* out, const char* limit) {
        char scratch[annotation_room];
        for (const auto& source : sources_) {
            while (source->has_event() && record_of(source->onset_ticks(), shift_) <= record) {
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

// The text of the annotation that marks a signal's end padding.
constexpr std::string_view padding_text = " padding";

// Appends the TAL "+onset\x15duration\x14<label> padding\x14\0" marking the pad samples after
// the last sample of `signal`; nothing when it has none.
char* append_padding(char* out, const SignalSource& signal, std::uint64_t record_count, std::int64_t shift) {
    const std::uint64_t slots = record_count * signal.per_record;
    if (signal.stored() >= slots) return out;
    const std::int64_t begin = static_cast<std::int64_t>(signal.stored()) * signal.period_ticks;
    const std::int64_t end = static_cast<std::int64_t>(record_count) * record_ticks;
    out = append_edf_onset(out, begin + shift);
    *out++ = '\x15';
    out = append_edf_duration(out, end - begin);
    const std::string_view label = edf_label(*signal.channel);
    *out++ = '\x14';
    std::memcpy(out, label.data(), label.size());
    out += label.size();
    std::memcpy(out, padding_text.data(), padding_text.size());
    out += padding_text.size();
    *out++ = '\x14';
    *out++ = '\0';
    return out;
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
        for (std::uint64_t k = 0; k < n; ++k) {
            out[0] = static_cast<char>(static_cast<std::uint16_t>(signal.pad) & 0xFF);
            out[1] = static_cast<char>(static_cast<std::uint16_t>(signal.pad) >> 8);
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

std::size_t padding_bytes(const std::vector<SignalSource>& signals, std::uint64_t record_count, std::int64_t shift) {
    std::size_t bytes = 0;
    char scratch[annotation_room];
    for (const SignalSource& signal : signals)
        bytes += static_cast<std::size_t>(append_padding(scratch, signal, record_count, shift) - scratch);
    return bytes;
}

struct AnnotationLayout {
    std::uint64_t record_count = 0;
    std::size_t record_bytes = 0;  // the annotation signal's bytes in every record, even
};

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

void count_window_events(CountGroup& group, std::uint64_t window_start, std::int64_t shift) {
    group.bytes.fill(0);
    for (EventSource* source : group.sources) {
        while (source->has_event()) {
            const std::uint64_t record = source->pending_record(shift);
            if (record - window_start >= count_window) break;
            group.bytes[record - window_start] += source->size_and_advance(shift);
        }
    }
}

// Splits the event sources into two groups of about equal file bytes.
std::array<CountGroup, 2> count_groups(const std::vector<EventSource*>& sources) {
    std::vector<std::pair<std::uint64_t, EventSource*>> by_size;
    for (EventSource* source : sources) {
        std::error_code error;
        const std::uintmax_t size = std::filesystem::file_size(source->file().path, error);
        by_size.emplace_back(error ? 0 : size, source);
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
void count_window_both(std::array<CountGroup, 2>& groups, std::uint64_t window_start, std::int64_t shift) {
    if (groups[0].file_bytes + groups[1].file_bytes >= two_thread_count_bytes && !groups[1].sources.empty()) {
        try {
            std::thread helper(count_window_events, std::ref(groups[1]), window_start, shift);
            count_window_events(groups[0], window_start, shift);
            helper.join();
            return;
        } catch (const std::system_error&) {
            // No thread to be had: both groups on this one.
        }
    }
    count_window_events(groups[0], window_start, shift);
    count_window_events(groups[1], window_start, shift);
}

// The first pass over the events: the record count (covering every sample and every event) and
// the annotation bytes of the busiest record.
std::optional<AnnotationLayout> lay_out_annotations(std::string_view directory,
                                                    const std::vector<SignalSource>& signals, std::int64_t shift) {
    std::uint64_t sample_records = 1;
    for (const SignalSource& signal : signals)
        sample_records = std::max(sample_records, (signal.stored() + signal.per_record - 1) / signal.per_record);

    Annotations annotations(shift);
    if (!annotations.open(directory)) return std::nullopt;
    const std::vector<EventSource*> sources = annotations.sources();
    std::array<CountGroup, 2> groups = count_groups(sources);
    char scratch[edf_time_room + 3];
    std::size_t busiest = 0;
    std::uint64_t last_event_record = 0;
    std::size_t last_event_bytes = 0;
    for (;;) {
        std::optional<std::uint64_t> window_start;
        for (EventSource* source : sources) {
            if (source->has_event())
                window_start = std::min(window_start.value_or(std::numeric_limits<std::uint64_t>::max()),
                                        source->pending_record(shift));
        }
        if (!window_start) break;
        count_window_both(groups, *window_start, shift);
        for (std::uint64_t k = 0; k < count_window; ++k) {
            const std::uint64_t events = groups[0].bytes[k] + groups[1].bytes[k];
            if (events == 0) continue;
            const std::uint64_t record = *window_start + k;
            const std::size_t keeping = static_cast<std::size_t>(
                append_time_keeping(scratch, static_cast<std::int64_t>(record) * record_ticks + shift) - scratch);
            busiest = std::max(busiest, keeping + static_cast<std::size_t>(events));
            last_event_record = record;
            last_event_bytes = static_cast<std::size_t>(events);
        }
    }
    if (annotations.report_read_failures()) return std::nullopt;

    AnnotationLayout layout;
    layout.record_count = std::max(sample_records, last_event_record + 1);
    const std::uint64_t last = layout.record_count - 1;
    const std::size_t last_keeping = static_cast<std::size_t>(
        append_time_keeping(scratch, static_cast<std::int64_t>(last) * record_ticks + shift) - scratch);
    const std::size_t last_bytes = last_keeping + (last == last_event_record ? last_event_bytes : 0) +
                                   padding_bytes(signals, layout.record_count, shift);
    busiest = std::max(busiest, last_bytes);
    layout.record_bytes = (busiest + 1) / 2 * 2;
    return layout;
}

EdfHeaderFields header_fields(const std::vector<SignalSource>& signals, const AnnotationLayout& layout,
                              std::int64_t start_seconds) {
    EdfHeaderFields fields;
    fields.start_seconds = start_seconds;
    fields.record_count = layout.record_count;
    fields.record_seconds = edf_record_seconds;
    fields.annotation_samples = layout.record_bytes / 2;
    for (const SignalSource& signal : signals) {
        const EdfPhysicalRange range = edf_physical_range(*signal.channel);
        EdfSignalHeader header;
        header.label = edf_label(*signal.channel);
        header.dimension = signal.channel->unit;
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

}  // namespace

bool write_edf_recording(std::string_view source_directory, const std::string& edf_path, std::int64_t start_ticks) {
    const std::int64_t start_seconds =
        start_ticks >= 0 ? start_ticks / ticks_per_second : -((-start_ticks + ticks_per_second - 1) / ticks_per_second);
    const std::int64_t shift = start_ticks - start_seconds * ticks_per_second;

    std::vector<SignalSource> signals;
    signals.reserve(sampled_channels.size());
    if (!open_signals(source_directory, signals)) return false;
    const std::optional<AnnotationLayout> layout = lay_out_annotations(source_directory, signals, shift);
    if (!layout) return false;
    if (layout->record_count > max_record_count) {
        report_cannot_write(edf_path);
        return false;
    }
    Annotations annotations(shift);
    if (!annotations.open(source_directory)) return false;

    std::unique_ptr<File> file = file_system().open(edf_path, OpenMode::write_binary);
    if (file == nullptr) {
        report_cannot_create(edf_path);
        return false;
    }
    const std::string header = edf_header(header_fields(signals, *layout, start_seconds));
    bool written = file->write(header.data(), header.size());

    std::size_t largest_piece = layout->record_bytes;
    for (const SignalSource& signal : signals) largest_piece = std::max(largest_piece, 2 * signal.per_record);
    share_reading(signals);
    if (written) {
        WriteBehind writer(*file, largest_piece);
        for (std::uint64_t r = 0; r < layout->record_count; ++r) {
            for (SignalSource& signal : signals) {
                const std::uint64_t first = r * signal.per_record;
                if (signal.read_by_writer) {
                    writer.defer(2 * signal.per_record, fill_deferred_signal, &signal, first);
                    continue;
                }
                char* const out = writer.reserve(2 * signal.per_record);
                if (out == nullptr) break;
                fill_signal(signal, first, signal.per_record, out);
            }
            char* const begin = writer.reserve(layout->record_bytes);
            if (begin == nullptr) break;
            const char* const end = begin + layout->record_bytes;
            char* out = append_time_keeping(begin, static_cast<std::int64_t>(r) * record_ticks + shift);
            out = annotations.append_record(r, out, end);
            if (r + 1 == layout->record_count) {
                char scratch[annotation_room];
                for (const SignalSource& signal : signals) {
                    const auto size = static_cast<std::size_t>(
                        append_padding(scratch, signal, layout->record_count, shift) - scratch);
                    if (size > static_cast<std::size_t>(end - out)) break;
                    std::memcpy(out, scratch, size);
                    out += size;
                }
            }
            // The annotation signal's unused bytes are zeros.
            std::memset(out, 0, static_cast<std::size_t>(end - out));
        }
        written = writer.finish();
    }
    // Both report: every input that failed is named.
    const bool signals_failed = report_signal_read_failures(signals);
    const bool read_failed = annotations.report_read_failures() || signals_failed;
    if (read_failed) return false;  // the file is abandoned
    if (!written || !file->close()) {
        report_cannot_write(edf_path);
        return false;
    }
    return true;
}

}  // namespace tabulon
