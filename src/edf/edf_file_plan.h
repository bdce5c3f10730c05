// Which signals and events go into which EDF+ file of a recording and where each file's time
// starts: the main file holds the channels whose period divides its five-second records and the
// events other than the per-beat ones, the companion file the other channels (the five-minute
// measures), from their first sample on, and the beats file the per-beat events, from the main
// file's start.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "catalog/sampled_catalog.h"
#include "catalog/ticks.h"
#include "csv/selection.h"
#include "edf/edf_recording.h"
#include "platform/refusal.h"
#include "read/raw_file.h"

namespace tabulon::edf {

// The main file's records last five seconds: every channel of a period of a second or less has
// whole samples in them, and the annotation signal, sized by the busiest record, stays a small
// part of the file (a record is about 15 KB with every channel, far below EDF's recommended
// 61,440 bytes). The companion file's records last one sample of the five-minute measures.
inline constexpr std::int64_t main_record_ticks = 5 * ticks_per_second;
inline constexpr std::int64_t slow_record_ticks = edf_slow_record_seconds * ticks_per_second;
// The beats file's records last 30 seconds: some 220 bytes of annotations per heartbeat (six
// events) fill 61,440 bytes only beyond 500 beats a minute, and its few time-keeping TALs cost
// nothing.
inline constexpr std::int64_t beat_record_ticks = 30 * ticks_per_second;
// Onsets without a bound: a file of events alone beside no samples.
inline constexpr std::int64_t unbounded_onsets = std::numeric_limits<std::int64_t>::max();

// What a source's selection keeps of its recording: the listed channels' signals and events,
// and the samples and events whose times the window keeps. One rule decides for both, the
// tables' (RowWindow), on the times the file holds: a sample's time, an event's onset in whole
// ticks (or, for an event too far for any onset, its time). A time's key is its seconds from the
// recording start plus the recording's offset. Keyed on its onset, no kept event comes before
// the first tick the window keeps, where the file starts.
struct EdfKept {
    ChannelSelection channels;
    RowWindow window;

    EdfKept() = default;
    explicit EdfKept(const EdfSource& source)
        : channels(source.channels), window(source.window, ticks_to_seconds(source.offset)) {}

    // Whether an event `ticks` after the recording start is kept.
    bool keeps_onset(std::int64_t ticks) const { return window.keeps(ticks_to_seconds(ticks)); }
    // Whether an event `seconds` after the recording start (too far for its ticks) is kept.
    bool keeps_time(double seconds) const { return window.keeps(seconds); }
    // The first tick after the recording start that the window keeps: 0 without a -from.
    std::int64_t first_kept_tick() const;
};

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
    int lowest_code = 32767;        // of the samples copied so far (edf_digital_code)
    int highest_code = -32768;
    bool read_by_writer = false;  // read on the writer's thread (WriteBehind::defer)
    bool truncated = false;       // the raw file ended before its samples measured when it was opened

    std::uint64_t stored() const { return leading + samples; }
};

// The signals of one EDF+ file, and where its time starts.
struct EdfFilePlan {
    std::int64_t record_ticks = main_record_ticks;
    std::int64_t offset_ticks = 0;  // from the recording start to the file start
    std::vector<SignalSource> signals;
    bool with_events = false;
    bool beat_events = false;  // the per-beat channels' events, else the others'
    // Onsets from here on (ticks from the file start) lie beyond the main file's samples, later
    // than late events may come (onsets_end_of): the recording is refused. The main file's bound
    // holds for the beats file too; a main file without signals has none.
    std::int64_t onsets_end_ticks = unbounded_onsets;
    EdfKept kept;  // the events kept, by channel and onset
};

// The plans of a recording's files, in the order they are checked and written.
struct EdfFilePlans {
    EdfFilePlan main;
    EdfFilePlan beats;
    EdfFilePlan slow;
};

// Opens every sampled channel `kept` keeps with at least one sample kept, positioned at its
// first kept sample. The refusal when one was there but could not be opened.
std::optional<Refusal> open_signals(std::string_view directory, std::vector<SignalSource>& signals,
                                    const EdfKept& kept);

// Splits the signals into the main file's (a period of a second or less) and the companion
// file's, and places each signal's first stored sample at its file's start: the recording start
// for the main file, or under a -from the first kept sample or onset, moved back onto the grid
// of the main signals' periods. The beats file starts with the main file.
EdfFilePlans plan_files(std::vector<SignalSource> signals, const EdfKept& kept);

// The data record of an event whose onset is `onset_ticks` after the file start, in whole ticks:
// record r holds the onsets from r record lengths on, up to the next record.
inline std::uint64_t record_of(std::int64_t onset_ticks, std::int64_t record_ticks) {
    return onset_ticks <= 0 ? 0 : static_cast<std::uint64_t>(onset_ticks / record_ticks);
}

// The data records that hold every stored sample of `signals`.
std::uint64_t sample_records_of(const std::vector<SignalSource>& signals);

// The bytes of the signals in one data record.
std::uint64_t sample_bytes_per_record(const std::vector<SignalSource>& signals);

// The refusal of every signal whose read failed or whose file was truncated while it was read
// (add_refusal); none when none was.
std::optional<Refusal> signal_read_failures(const std::vector<SignalSource>& signals);

// Adds `more` to `refusals`: its text after theirs (every input that failed is named), the
// first cause kept.
void add_refusal(std::optional<Refusal>& refusals, Refusal more);

// open_input, its refusal (a path too long, a file there that cannot be opened or measured)
// handed back instead of printed.
Refused<InputFile> open_edf_input(std::initializer_list<std::string_view> pieces, OpenMode mode, std::size_t capacity);

}  // namespace tabulon::edf
