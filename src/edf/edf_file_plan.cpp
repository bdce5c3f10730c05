#include "edf/edf_file_plan.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <numeric>
#include <string>
#include <utility>

#include "edf/edf_layout.h"
#include "edf/edf_signals.h"
#include "platform/io_messages.h"

namespace tabulon::edf {
namespace {

// Samples are read straight into the record (BufferedReader::read); the buffer of a raw file
// only takes its header and the few samples per record of the slow channels.
constexpr std::size_t signal_input_capacity = 4 * 1024;

// The digital code of the raw sample at `bytes`, as the 16 bits a record stores.
std::uint16_t code_of(const char* bytes, bool signed_samples) {
    return static_cast<std::uint16_t>(edf_digital_code(sample_bits(bytes), signed_samples));
}

}  // namespace

std::int64_t EdfKept::first_kept_tick() const {
    // Whole ticks lie on the clock of a tick's period: the first index kept is the first tick.
    return static_cast<std::int64_t>(
        window.sample_range(SampleClock{1.0 / static_cast<double>(ticks_per_second), 0, 0}).first);
}

Refused<InputFile> open_edf_input(std::initializer_list<std::string_view> pieces, OpenMode mode, std::size_t capacity) {
    InputFile input = open_input_quietly(pieces, mode, capacity);
    if (input.refused) return input.refusal;
    return input;
}

std::optional<Refusal> open_signals(std::string_view directory, std::vector<SignalSource>& signals,
                                    const EdfKept& kept) {
    for (const SampledChannel& channel : sampled_channels) {
        if (!kept.channels.keeps_sampled(static_cast<std::size_t>(&channel - sampled_channels.data()))) continue;
        Refused<InputFile> opened =
            open_edf_input({directory, sample_file_name(channel)}, OpenMode::read_binary, signal_input_capacity);
        if (!opened) return opened.refusal();
        InputFile raw = std::move(*opened);
        if (!raw) continue;
        std::uint64_t samples = samples_in_file_of(raw.size);
        // The samples kept: those of the recording's own table that the window keeps.
        const RowWindow::IndexRange range =
            kept.window.sample_range(SampleClock{channel.sample_period, 0, channel.first_sample_time});
        const std::uint64_t first = std::min(range.first, samples);
        samples = std::min(range.end, samples) - first;
        if (samples == 0) continue;  // a signal without a sample is not written
        SignalSource signal;
        signal.channel = &channel;
        signal.period_ticks = std::llround(channel.sample_period * ticks_per_second);
        signal.first_ticks = std::llround(channel.first_sample_time * ticks_per_second) +
                             static_cast<std::int64_t>(first) * signal.period_ticks;
        signal.samples = samples;
        raw.reader->skip(sample_file_header_size);
        raw.reader->skip_far(2 * first);
        if (raw.reader->ensure(2) >= 2) signal.edge_code = code_of(raw.reader->data(), channel.signed_samples);
        signal.raw = std::move(raw);
        signals.push_back(std::move(signal));
    }
    return std::nullopt;
}

EdfFilePlans plan_files(std::vector<SignalSource> signals, const EdfKept& kept) {
    EdfFilePlans files;
    EdfFilePlan& main = files.main;
    EdfFilePlan& slow = files.slow;
    main.with_events = true;
    main.kept = kept;
    slow.record_ticks = slow_record_ticks;
    for (SignalSource& signal : signals) {
        EdfFilePlan& plan = main_record_ticks % signal.period_ticks == 0 ? main : slow;
        signal.per_record = static_cast<std::uint64_t>(plan.record_ticks / signal.period_ticks);
        plan.signals.push_back(std::move(signal));
    }
    // The main file starts at the earliest kept sample or onset (the recording start without
    // a -from), moved back onto the grid on which every main signal has samples (its periods
    // divide 5 s, so the grid does too). A window beyond any onset's reach starts the file
    // there too (an event there is refused, and so is a file of no date).
    std::int64_t grid = 1;
    std::int64_t start = kept.first_kept_tick();
    for (const SignalSource& signal : main.signals) {
        grid = std::lcm(grid, signal.period_ticks);
        start = std::min(start, signal.first_ticks);
    }
    main.offset_ticks = start - ((start % grid) + grid) % grid;
    if (!slow.signals.empty()) {
        slow.offset_ticks = std::numeric_limits<std::int64_t>::max();
        for (const SignalSource& signal : slow.signals)
            slow.offset_ticks = std::min(slow.offset_ticks, signal.first_ticks);
    }
    for (EdfFilePlan* plan : {&main, &slow})
        for (SignalSource& signal : plan->signals)
            signal.leading =
                static_cast<std::uint64_t>((signal.first_ticks - plan->offset_ticks) / signal.period_ticks);
    // Late events may extend the main file a little after its samples' last one.
    main.onsets_end_ticks = onsets_end_of(main.signals, main.record_ticks);
    EdfFilePlan& beats = files.beats;
    beats.record_ticks = beat_record_ticks;
    beats.offset_ticks = main.offset_ticks;
    beats.with_events = true;
    beats.beat_events = true;
    beats.onsets_end_ticks = main.onsets_end_ticks;
    beats.kept = kept;
    return files;
}

std::uint64_t sample_records_of(const std::vector<SignalSource>& signals) {
    std::uint64_t records = 0;
    for (const SignalSource& signal : signals)
        records = std::max(records, (signal.stored() + signal.per_record - 1) / signal.per_record);
    return records;
}

std::uint64_t sample_bytes_per_record(const std::vector<SignalSource>& signals) {
    std::uint64_t bytes = 0;
    for (const SignalSource& signal : signals) bytes += 2 * signal.per_record;
    return bytes;
}

std::optional<Refusal> signal_read_failures(const std::vector<SignalSource>& signals) {
    std::optional<Refusal> refusals;
    for (const SignalSource& signal : signals) {
        if (signal.raw.reader->failed()) add_refusal(refusals, signal.raw.read_refusal());
        else if (signal.truncated)
            add_refusal(refusals, Refusal(signal.raw.path + " was truncated while it was read. Aborted\n"));
    }
    return refusals;
}

void add_refusal(std::optional<Refusal>& refusals, Refusal more) {
    if (!refusals) {
        refusals = std::move(more);
        return;
    }
    refusals->text += more.text;
    if (refusals->cause.empty()) refusals->cause = std::move(more.cause);
}

}  // namespace tabulon::edf
