#include "edf/edf_recording.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "catalog/sampled_catalog.h"
#include "catalog/ticks.h"
#include "edf/edf_annotations.h"
#include "edf/edf_file_plan.h"
#include "edf/edf_layout.h"
#include "edf/edf_records.h"
#include "edf/edf_signals.h"
#include "edf/edf_writer.h"
#include "platform/file_system.h"
#include "platform/io_messages.h"
#include "platform/paths.h"
#include "platform/write_behind.h"

namespace tabulon {
namespace edf {
namespace {

// The largest data record EDF recommends, signals and annotations together.
constexpr std::size_t max_record_bytes = 61440;

// The header of a file; the signals' ranges are those of the codes copied so far (`provisional`:
// the whole 16 bits, of the same width, written first and replaced once the samples are copied).
EdfHeaderFields header_fields(const EdfFilePlan& plan, const EdfLayout& layout, std::int64_t start_seconds,
                              bool provisional = false) {
    EdfHeaderFields fields;
    fields.start_seconds = start_seconds;
    fields.continuous = layout.continuous;
    fields.record_count = layout.record_count;
    fields.record_seconds = plan.record_ticks / ticks_per_second;
    fields.annotation_samples = layout.annotation_bytes / 2;
    for (const SignalSource& signal : plan.signals) {
        const EdfSignalRange range = provisional
                                         ? edf_signal_range(*signal.channel, edf_digital_minimum, edf_digital_maximum)
                                         : edf_signal_range(*signal.channel, signal.lowest_code, signal.highest_code);
        EdfSignalHeader header;
        header.label = signal.channel->edf_label;
        header.transducer = signal.channel->edf_transducer;
        header.dimension = edf_dimension(*signal.channel);
        header.physical_minimum = range.physical.minimum;
        header.physical_maximum = range.physical.maximum;
        header.digital_minimum = range.digital_minimum;
        header.digital_maximum = range.digital_maximum;
        header.samples_per_record = signal.per_record;
        fields.signals.push_back(std::move(header));
    }
    return fields;
}

// One file of the recording, laid out and ready to write.
struct PreparedFile {
    EdfFilePlan plan;
    const std::string* path = nullptr;
    std::int64_t start_seconds = 0;  // the header's second
    std::int64_t shift = 0;          // ticks from the header's second to the file start
    EdfLayout layout;
    std::string equipment;

    // Whether the file is written: it holds a signal or an event.
    bool writes() const { return !plan.signals.empty() || layout.has_events; }
};

// Lays out `plan` and checks its header; the refusal when it cannot be written.
std::optional<Refusal> prepare(std::string_view directory, PreparedFile& file, std::int64_t recording_start_ticks) {
    const std::int64_t start = recording_start_ticks + file.plan.offset_ticks;
    file.start_seconds = whole_seconds_of(start);
    file.shift = start - file.start_seconds * ticks_per_second;
    Refused<EdfLayout> layout = lay_out(directory, file.plan, file.shift);
    if (!layout) return layout.refusal();
    file.layout = *layout;
    // Every file's own start must have a date, not only the recording's (a file that is not
    // written has none).
    if (file.writes() && !edf_can_date(start)) return start_edf_cannot_date(directory);
    // Every range of codes fits its fields alike: the widths are checked once, before the codes
    // are known.
    const EdfHeaderFields fields = header_fields(file.plan, file.layout, file.start_seconds, true);
    if (const std::optional<std::string> field = edf_field_too_wide(fields))
        return Refusal(*file.path + " cannot be written: " + *field + " does not fit its field. Aborted\n");
    const std::uint64_t record_bytes = sample_bytes_per_record(file.plan.signals) + file.layout.annotation_bytes;
    if (record_bytes > max_record_bytes)
        return Refusal(*file.path + " cannot be written: the annotations of one data record need " +
                       std::to_string(file.layout.annotation_bytes) + " bytes, more than a record of " +
                       std::to_string(max_record_bytes) + " bytes holds. Aborted\n");
    return std::nullopt;
}

// Writes one prepared file and returns it still open (closing it puts it in place); the refusal
// in its place, the file then abandoned.
Refused<std::unique_ptr<File>> write_file(std::string_view directory, PreparedFile& file) {
    Annotations annotations(file.shift);
    if (file.plan.with_events)
        if (std::optional<Refusal> refusal = annotations.open(directory, file.plan, file.layout.duration_end_limit))
            return *std::move(refusal);
    Attempt<std::unique_ptr<File>> created = file_system().try_open(*file.path, OpenMode::write_binary);
    if (created.value == nullptr) return cannot_create(*file.path, created.error);
    std::unique_ptr<File> out = std::move(created.value);
    // The header is written twice: first with the whole 16 bits as each signal's range, then,
    // once every sample is copied, over it with the range of the codes each holds (its fields
    // have fixed widths, so nothing moves).
    EdfHeaderFields fields = header_fields(file.plan, file.layout, file.start_seconds, true);
    fields.equipment = file.equipment;
    const std::string provisional = edf_header(fields);
    bool written = out->write(provisional.data(), provisional.size());
    std::size_t largest_piece = file.layout.annotation_bytes;
    for (const SignalSource& signal : file.plan.signals) largest_piece = std::max(largest_piece, 2 * signal.per_record);
    share_reading(file.plan.signals);
    if (written) {
        WriteBehind writer(*out, largest_piece);
        write_records(file.plan, file.layout, file.shift, annotations, writer);
        written = writer.finish();
    }
    if (written) {
        fields = header_fields(file.plan, file.layout, file.start_seconds);
        fields.equipment = file.equipment;
        const std::string header = edf_header(fields);
        written = header.size() == provisional.size() && out->seek(0) && out->write(header.data(), header.size());
    }
    // Every input that failed is named, the signals' first.
    std::optional<Refusal> read_failures = signal_read_failures(file.plan.signals);
    if (std::optional<Refusal> events = annotations.read_failures()) add_refusal(read_failures, *std::move(events));
    if (read_failures) return *std::move(read_failures);  // the file is abandoned
    if (!written) return cannot_write(*file.path, out->error());
    return out;
}

}  // namespace
}  // namespace edf

Refusal start_edf_cannot_date(std::string_view source_directory) {
    return Refusal(std::string(source_directory) +
                   "info.json gives a start outside the years 1985 to 2084 that EDF+ can date. Aborted\n");
}

Refused<EdfPaths> edf_paths(std::string_view directory, std::string_view name) {
    EdfPaths paths;
    const auto every = paths.every();
    for (std::size_t i = 0; i < every.size(); ++i) {
        Refused<std::string> path = composed_path({directory, name, edf_file_suffixes[i]});
        if (!path) return path.refusal();
        *every[i] = std::move(*path);
    }
    return paths;
}

Refused<int> write_edf_recording(const EdfSource& source, const EdfPaths& paths, std::string_view equipment) {
    const std::string_view directory = source.directory;
    if (!edf_can_date(source.start)) return start_edf_cannot_date(directory);
    const edf::EdfKept kept(source);
    std::vector<edf::SignalSource> signals;
    signals.reserve(sampled_channels.size());
    if (std::optional<Refusal> refusal = edf::open_signals(directory, signals, kept)) return *std::move(refusal);
    edf::EdfFilePlans plans = edf::plan_files(std::move(signals), kept);
    std::array<edf::PreparedFile, 3> files;
    files[0].path = &paths.main;
    files[1].path = &paths.beats;
    files[2].path = &paths.slow;
    for (edf::PreparedFile& file : files) file.equipment = equipment;
    files[0].plan = std::move(plans.main);
    files[1].plan = std::move(plans.beats);
    files[2].plan = std::move(plans.slow);
    const bool with_slow = !files[2].plan.signals.empty();
    // Every check before any file is written.
    for (std::size_t i = 0; i < files.size(); ++i)
        if (i < 2 || with_slow)
            if (std::optional<Refusal> refusal = edf::prepare(directory, files[i], source.start))
                return *std::move(refusal);
    // A file without a signal or an event (nothing of it selected) is not written, but a main
    // file is written beside a beats file: a recording of beats alone keeps its main file.
    const std::array<bool, 3> writes = {files[0].writes() || files[1].writes(), files[1].writes(), with_slow};
    // The files are closed (put in place) once all are complete: a failure leaves none.
    std::array<std::unique_ptr<File>, 3> written;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (!writes[i]) continue;
        Refused<std::unique_ptr<File>> file = edf::write_file(directory, files[i]);
        if (!file) return file.refusal();
        written[i] = std::move(*file);
    }
    int count = 0;
    for (std::size_t i = 0; i < written.size(); ++i) {
        if (written[i] == nullptr) continue;
        if (!written[i]->close()) return cannot_write(*files[i].path, written[i]->error());
        ++count;
    }
    return count;
}

}  // namespace tabulon
