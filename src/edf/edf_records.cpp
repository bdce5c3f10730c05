#include "edf/edf_records.h"

#include <algorithm>
#include <cstring>

#include "edf/edf_signals.h"
#include "edf/edf_writer.h"
#include "platform/progress_line.h"
#include "read/raw_file.h"

namespace tabulon::edf {
namespace {

// Turns `count` raw unsigned samples at `codes` into their digital codes in place, four at a
// time: edf_digital_code of an unsigned sample flips the bits that it flips in a sample of 0.
void flip_top_bits(char* codes, std::uint64_t count) {
    constexpr auto flipped = static_cast<std::uint16_t>(edf_digital_code(0, false));
    constexpr auto low = static_cast<unsigned char>(flipped & 0xFFU);
    constexpr auto high = static_cast<unsigned char>(flipped >> 8);
    static constexpr unsigned char flipped_bytes[8] = {low, high, low, high, low, high, low, high};
    std::uint64_t mask = 0;
    std::memcpy(&mask, flipped_bytes, 8);
    std::uint64_t k = 0;
    for (; k + 4 <= count; k += 4) {
        std::uint64_t word = 0;
        std::memcpy(&word, codes + 2 * k, 8);
        word ^= mask;
        std::memcpy(codes + 2 * k, &word, 8);
    }
    for (; k < count; ++k) {
        codes[2 * k] = static_cast<char>(static_cast<unsigned char>(codes[2 * k]) ^ low);
        codes[2 * k + 1] = static_cast<char>(static_cast<unsigned char>(codes[2 * k + 1]) ^ high);
    }
}

// Widens the range of codes `signal` holds by the `count` little-endian codes at `codes`, which
// were just copied and are in the processor's cache.
void widen_code_range(SignalSource& signal, const char* codes, std::uint64_t count) {
    std::int16_t lowest = 32767;
    std::int16_t highest = -32768;
    for (std::uint64_t k = 0; k < count; ++k) {
        const auto code = static_cast<std::int16_t>(sample_bits(codes + 2 * k));
        lowest = std::min(lowest, code);
        highest = std::max(highest, code);
    }
    signal.lowest_code = std::min<int>(signal.lowest_code, lowest);
    signal.highest_code = std::max<int>(signal.highest_code, highest);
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
        if (n < wanted) signal.truncated = true;  // a read failure is told apart when reported
        if (!signal.channel->signed_samples) flip_top_bits(out, n);
        widen_code_range(signal, out, n);  // pads repeat codes copied here
        out += 2 * n;
        j += n;
        signal.consumed += n;
        if (n > 0) signal.edge_code = sample_bits(out - 2);
    }
    put_pad(end - j);
}

// WriteBehind::Fill of a signal read on the writer's thread: stored samples from `first`.
void fill_deferred_signal(void* signal, std::uint64_t first, char* out, std::size_t size) {
    fill_signal(*static_cast<SignalSource*>(signal), first, size / 2, out);
}

}  // namespace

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

void write_records(EdfFilePlan& plan, const EdfLayout& layout, std::int64_t shift, Annotations& annotations,
                   WriteBehind& writer) {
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
        char* out = append_time_keeping(begin, static_cast<std::int64_t>(record) * plan.record_ticks + shift);
        if (plan.with_events) out = annotations.append_record(record, out, end);
        for (; next_mark < marks.size() && marks[next_mark].record <= record; ++next_mark) {
            char scratch[annotation_room];
            const auto size = static_cast<std::size_t>(append_padding(scratch, marks[next_mark], shift) - scratch);
            if (size > static_cast<std::size_t>(end - out)) continue;
            std::memcpy(out, scratch, size);
            out += size;
        }
        // The annotation signal's unused bytes are zeros.
        std::memset(out, 0, static_cast<std::size_t>(end - out));
    }
}

}  // namespace tabulon::edf
