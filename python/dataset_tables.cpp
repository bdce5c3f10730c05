#include "dataset_tables.h"

#include <algorithm>
#include <bit>
#include <memory>
#include <set>

#include "channels/converter.h"
#include "channels/event_pair_scanner.h"
#include "channels/grouped_table.h"
#include "channels/number_format.h"
#include "channels/output_table.h"
#include "channels/raw_file.h"
#include "dataset/version_gate.h"
#include "mapped_file.h"
#include "platform/console.h"
#include "platform/directory_listing.h"
#include "table_writes.h"

namespace tabulon::python {
namespace {

// The first line of an event table is read into a 128-byte buffer: at most 127 characters.
constexpr std::size_t first_line_capacity = 127;

// Runs `step`, collecting what it prints; throws the text when it fails.
template <class Step>
auto checked(Step step) {
    MessageCapture capture;
    auto result = step();
    if (!result) {
        std::string text = capture.text();
        while (!text.empty() && text.back() == '\n') text.pop_back();
        throw DatasetError(text);
    }
    return result;
}

std::string header_cell(const SampledChannel& channel) {
    std::string cell;
    append_header_cell(cell, channel.input_name, channel.unit, channel.datatype);
    cell.pop_back();  // the comma
    return cell;
}

std::string value_format(int decimals) { return "%." + std::to_string(decimals) + "f"; }

// The rows of the writes that make up one table, appended column by column.
class TableBuilder {
public:
    explicit TableBuilder(bool header_row) { table_.header_row = header_row; }

    void add(const TableWrite& write) {
        switch (write.kind) {
            case WriteKind::refused:
                throw DatasetError(write.message);
            case WriteKind::sampled:
                add_sampled(write);
                break;
            case WriteKind::event_stream:
                add_event_stream(write);
                break;
            case WriteKind::event_table:
                add_event_table(write);
                break;
            case WriteKind::grouped:
                add_grouped(write);
                break;
        }
    }

    ArrayTable finish() { return std::move(table_); }

private:
    // The columns are named by the first write; a later write must have the same columns.
    void name_columns(std::vector<std::string> names, std::vector<std::string> formats, bool quality) {
        if (table_.column_names.empty()) {
            table_.column_names = std::move(names);
            table_.column_formats = std::move(formats);
            table_.numbers.resize(table_.column_names.size() - (quality ? 1 : 0));
            if (quality) table_.quality.emplace();
        } else if (table_.column_names.size() != names.size()) {
            throw DatasetError("the recordings give " + table_.column_names[1] + " different columns");
        }
    }

    void add_sampled(const TableWrite& write) {
        const SampledChannel& channel = *write.sampled;
        std::vector<std::string> names{std::string(header_row_start.substr(0, 8)), header_cell(channel)};
        std::vector<std::string> formats{"%.8f", value_format(channel.decimals)};
        if (write.quality != nullptr) {
            names.push_back(header_cell(*write.quality));
            formats.emplace_back("%d");
        }
        name_columns(std::move(names), std::move(formats), write.quality != nullptr);

        const MappedFile raw(write.source_directory + std::string(channel.input_name) + ".wav");
        const std::string_view samples = skip_header(raw.bytes());
        std::size_t rows = samples.size() / 2;
        std::optional<MappedFile> quality_file;
        std::string_view quality_samples;
        if (write.quality != nullptr) {
            quality_file.emplace(write.source_directory + std::string(write.quality->input_name) + ".wav");
            quality_samples = skip_header(quality_file->bytes());
            rows = std::min(rows, quality_samples.size() / 2);
        }
        std::vector<double>& times = table_.numbers[0];
        std::vector<double>& values = table_.numbers[1];
        times.reserve(times.size() + rows);
        values.reserve(values.size() + rows);
        const double period = channel.sample_period;
        const double first = channel.first_sample_time;
        const double offset = write.time_offset;
        const SampleScale scale{channel.value_scale, channel.value_offset, channel.signed_samples};
        for (std::size_t k = 0; k < rows; ++k) {
            times.push_back(static_cast<double>(k) * period + offset + first);
            values.push_back(scale.value(sample_bits(samples.data() + 2 * k)));
        }
        if (write.quality != nullptr) {
            std::vector<std::int64_t>& quality = *table_.quality;
            quality.reserve(quality.size() + rows);
            for (std::size_t k = 0; k < rows; ++k)
                quality.push_back(static_cast<std::int16_t>(sample_bits(quality_samples.data() + 2 * k)));
        }
    }

    static std::string_view skip_header(std::string_view bytes) {
        return bytes.size() > sample_file_header_size ? bytes.substr(sample_file_header_size) : std::string_view{};
    }

    void name_event_columns(const EventChannel& channel) {
        std::string cell;
        append_header_cell(cell, channel.base_name, channel.unit, channel.datatype);
        cell.pop_back();
        name_columns({"time [s]", cell}, {"%.8f", value_format(channel.decimals)}, false);
    }

    static std::uint64_t read_u64_le(const char* bytes) {
        std::uint64_t value = 0;
        for (int i = 7; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[i]);
        return value;
    }

    void add_event_stream(const TableWrite& write) {
        const EventChannel& channel = *write.event;
        name_event_columns(channel);
        const MappedFile stream(write.source_directory + std::string(channel.base_name) + ".hxd");
        const std::size_t records = stream.bytes().size() / 16;
        std::vector<double>& times = table_.numbers[0];
        std::vector<double>& values = table_.numbers[1];
        times.reserve(times.size() + records);
        values.reserve(values.size() + records);
        const char* bytes = stream.bytes().data();
        for (std::size_t k = 0; k < records; ++k, bytes += 16) {
            times.push_back(static_cast<double>(read_u64_le(bytes)) * seconds_per_tick + write.time_offset);
            values.push_back(static_cast<double>(read_u64_le(bytes + 8)) * channel.value_scale + channel.value_offset);
        }
    }

    void add_event_table(const TableWrite& write) {
        const EventChannel& channel = *write.event;
        name_event_columns(channel);
        const MappedFile events(write.source_directory + std::string(channel.base_name) + ".csv");
        std::string_view text = events.bytes();
        // The first line is skipped when it begins with "t" (as far as the line buffer holds it).
        if (!text.empty() && text[0] == 't') {
            const std::size_t line_end = text.find('\n');
            const std::size_t line = std::min(
                {first_line_capacity, line_end == std::string_view::npos ? text.size() : line_end + 1, text.size()});
            text.remove_prefix(line);
        }
        StringCharSource source(text);
        for (;;) {
            const EventPairScan pair = scan_event_pair(source);
            if (pair.converted == 2) {
                table_.numbers[0].push_back(pair.time + write.time_offset);
                table_.numbers[1].push_back(pair.value);
            }
            if (pair.converted < 1) return;
        }
    }

    void add_grouped(const TableWrite& write) {
        std::vector<const SampledChannel*> present;
        for (std::size_t column = 0; column < grouped_channels().size(); ++column)
            if ((write.grouped_present >> column) & 1U) present.push_back(grouped_channels()[column]);
        std::vector<std::string> names{"time [s]"};
        std::vector<std::string> formats{"%.8f"};
        for (const SampledChannel* channel : present) {
            names.push_back(header_cell(*channel));
            formats.push_back(value_format(channel->decimals));
        }
        name_columns(std::move(names), std::move(formats), false);

        std::vector<std::unique_ptr<MappedFile>> files;
        std::size_t rows = SIZE_MAX;
        for (const SampledChannel* channel : present) {
            files.push_back(
                std::make_unique<MappedFile>(write.source_directory + std::string(channel->input_name) + ".wav"));
            rows = std::min(rows, skip_header(files.back()->bytes()).size() / 2);
        }
        // The time is that of the first column's channel.
        const SampledChannel& first = *present.front();
        std::vector<double>& times = table_.numbers[0];
        times.reserve(times.size() + rows);
        for (std::size_t k = 0; k < rows; ++k)
            times.push_back(static_cast<double>(k) * first.sample_period + write.time_offset + first.first_sample_time);
        for (std::size_t s = 0; s < present.size(); ++s) {
            const SampleScale scale{present[s]->value_scale, present[s]->value_offset, present[s]->signed_samples};
            const std::string_view samples = skip_header(files[s]->bytes());
            std::vector<double>& values = table_.numbers[s + 1];
            values.reserve(values.size() + rows);
            for (std::size_t k = 0; k < rows; ++k) values.push_back(scale.value(sample_bits(samples.data() + 2 * k)));
        }
    }

    ArrayTable table_;
};

DatasetLayout read_layout(const std::string& directory, int run_flags) {
    checked([&] {
        DirectoryListing listing;
        const bool opened = listing.open(directory.c_str()) == 0;
        if (!opened) print_message(directory + " is not a valid directory. Aborted\n");
        return opened;
    });
    checked([&] { return check_decoder_version(directory) == 0; });
    return *checked([&] { return read_dataset_layout(directory, run_flags); });
}

// Every table write of a run with `run_flags`, merged ones or the recording's own.
std::vector<TableWrite> run_writes(const std::string& directory, const DatasetLayout& layout, int run_flags,
                                   const DatasetRecording* own) {
    const bool epoch = (run_flags & run_flag::epoch) != 0;
    std::vector<TableWrite> writes;
    if (layout.recordings.empty()) {
        list_pass_writes(directory + "/", false, run_flags, epoch ? layout.start : 0, writes);
        return writes;
    }
    GroupedConsistency consistency;
    std::int32_t converted_files = 0;
    for (std::size_t i = 0; i < layout.recordings.size(); ++i) {
        const DatasetRecording& recording = layout.recordings[i];
        if (&recording == own) {
            list_pass_writes(own->directory, false, run_flags, epoch ? own->start_key : 0, writes);
            return writes;
        }
        const int merged_flags = i == 0 ? run_flags : run_flags & ~run_flag::header;
        if (own == nullptr) list_pass_writes(recording.directory, true, merged_flags, recording.start_key, writes);
        if ((run_flags & run_flag::group) == 0) continue;
        // The merged and the in-place pass each count the grouped channels found.
        const std::uint32_t grouped = grouped_channels_present(recording.directory);
        converted_files += 2 * std::popcount(grouped);
        checked([&] { return consistency.accept(grouped, converted_files); });
    }
    return writes;
}

}  // namespace

std::string recording_name(const DatasetRecording& recording) {
    std::string_view directory(recording.directory);
    directory.remove_suffix(1);
    return std::string(directory.substr(directory.find_last_of('/') + 1));
}

DatasetTables::DatasetTables(std::string directory)
    : directory_(std::move(directory)), layout_(read_layout(directory_, run_flag::header)) {}

std::vector<std::string> DatasetTables::channels() const {
    std::set<std::string> names;
    for (const TableWrite& write : run_writes(directory_, layout_, run_flag::header, nullptr))
        if (write.kind != WriteKind::refused) names.insert(write.table);
    return {names.begin(), names.end()};
}

std::optional<ArrayTable> DatasetTables::table(std::string_view name, const std::optional<std::string>& recording,
                                               int run_flags) const {
    const DatasetLayout layout = read_layout(directory_, run_flags);
    const DatasetRecording* own = nullptr;
    if (recording) {
        for (const DatasetRecording& candidate : layout.recordings)
            if (recording_name(candidate) == *recording) own = &candidate;
        if (own == nullptr) return std::nullopt;
    }
    const std::vector<TableWrite> writes = run_writes(directory_, layout, run_flags, own);
    // A write that creates the table anew drops what the writes before it gave.
    auto first = writes.end();
    for (auto it = writes.begin(); it != writes.end(); ++it) {
        if (it->table != name) continue;
        if (first == writes.end() || it->mode == TableMode::create) first = it;
    }
    if (first == writes.end()) return std::nullopt;
    TableBuilder builder(first->header_row);
    for (auto it = first; it != writes.end(); ++it)
        if (it->table == name) builder.add(*it);
    return builder.finish();
}

}  // namespace tabulon::python
