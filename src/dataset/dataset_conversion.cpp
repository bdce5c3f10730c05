#include "dataset/dataset_conversion.h"

#include <algorithm>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "channels/converter.h"
#include "channels/grouped_table.h"
#include "dataset/directory_pass.h"
#include "dataset/info_file.h"
#include "dataset/output_tree.h"
#include "platform/console.h"
#include "platform/directory_listing.h"
#include "platform/io_messages.h"
#include "platform/paths.h"

namespace tabulon {
namespace {

bool start_in_range(std::int64_t start) {
    return static_cast<std::uint64_t>(start) - static_cast<std::uint64_t>(earliest_dataset_start) <=
           static_cast<std::uint64_t>(latest_dataset_start - earliest_dataset_start);
}

bool is_same_directory(const std::string& a, std::string_view b) {
    std::error_code error;
    return std::filesystem::equivalent(a, std::filesystem::path(b), error) && !error;
}

// Two's complement difference: wraps instead of overflowing.
std::int64_t wrapping_difference(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// Finds the recording directories in listing order and keeps them ordered by start key, equal
// keys in the order found. False after a message when discovery must stop the conversion.
bool discover_recordings(std::string_view dataset_directory, std::int64_t dataset_start, int run_flags,
                         std::vector<DatasetRecording>& recordings) {
    DirectoryListing listing;
    if (listing.open(std::string(dataset_directory).c_str()) != 0) return true;
    DirectoryEntry entry;
    for (; listing.has_more(); listing.advance()) {
        if (listing.read_current(entry) != 0 || entry.is_directory == 0) continue;
        const std::string_view name = entry.name;
        if (name.find("record_") == std::string_view::npos) continue;
        if (is_same_directory(entry.path, dataset_directory)) continue;  // a link back to the dataset

        // The information file's path is the longest of the recording's own paths.
        const auto info_path = compose_path({dataset_directory, "/", name, "/", info_file_name});
        if (!info_path) return false;
        const std::string directory = info_path->substr(0, info_path->size() - std::string_view(info_file_name).size());
        std::int64_t start = 0;
        const InfoLookup lookup = read_start(*info_path, start);
        if (lookup == InfoLookup::absent) continue;
        if (lookup == InfoLookup::cannot_open) {
            report_cannot_read(*info_path);
            return false;
        }
        if (lookup == InfoLookup::not_found) {
            print_message("could not decode start in " + *info_path + ". Aborted.");
            return false;
        }
        if (recordings.size() == max_recordings) {
            print_message(std::string(dataset_directory) + " holds more than 256 record subdirectories. Aborted\n");
            return false;
        }
        const std::int64_t key = (run_flags & run_flag::epoch) != 0 ? start : wrapping_difference(start, dataset_start);
        const auto position =
            std::upper_bound(recordings.begin(), recordings.end(), key,
                             [](std::int64_t k, const DatasetRecording& r) { return k < r.start_key; });
        recordings.insert(position, DatasetRecording{start, key, directory});
    }
    // The listing closes itself when the system fails to deliver the next entry.
    if (!listing.is_open()) {
        report_cannot_read(dataset_directory);
        return false;
    }
    return true;
}

}  // namespace

std::optional<DatasetLayout> read_dataset_layout(std::string_view dataset_directory, int run_flags) {
    const auto info_path = compose_path({dataset_directory, "/", info_file_name});
    if (!info_path) return std::nullopt;
    DatasetLayout layout;
    switch (read_start(*info_path, layout.start)) {
        case InfoLookup::absent:
        case InfoLookup::cannot_open:
            print_message(*info_path + " is missing. Please redownload. Aborted.");
            return std::nullopt;
        case InfoLookup::not_found:
            print_message("Could not decode start in " + *info_path + ". Aborted.");
            return std::nullopt;
        case InfoLookup::found:
            break;
    }
    if (!start_in_range(layout.start)) {
        print_message("start_timestamp =" + std::to_string(layout.start) + ". out of range. Aborted.");
        return std::nullopt;
    }
    layout.recordings.reserve(max_recordings);
    if (!discover_recordings(dataset_directory, layout.start, run_flags, layout.recordings)) return std::nullopt;
    return layout;
}

bool GroupedConsistency::accept(std::uint32_t grouped, std::int32_t converted_files) {
    if (reference_grouped_ == 0) reference_grouped_ = grouped;
    const bool same_channels = grouped == 0 || grouped == reference_grouped_;
    bool same_count = true;
    if (reference_count_ == 0) reference_count_ = converted_files;
    else same_count = converted_files % reference_count_ == 0;
    if (same_count && same_channels) return true;
    print_message(
        "Record subdirectories don't have the same number of files to decode. This may be due to a mix of "
        "synced and not synced data. Conversion aborted\n");
    return false;
}

DatasetResult convert_dataset(std::string_view dataset_directory, int run_flags,
                              std::optional<std::string_view> output_root) {
    const DatasetResult refused{true, 0};
    auto layout = read_dataset_layout(dataset_directory, run_flags);
    if (!layout) return refused;
    const std::int64_t dataset_start = layout->start;
    const std::vector<DatasetRecording>& recordings = layout->recordings;

    const bool epoch = (run_flags & run_flag::epoch) != 0;
    const auto dataset_slash = compose_path({dataset_directory, "/"});
    if (!dataset_slash) return refused;
    OutputTree tree(output_root, run_flags);
    if (!tree.create_root()) return refused;
    const std::string_view merged_directory = tree.merged_directory(*dataset_slash);
    if (recordings.empty()) {
        const PassResult pass = run_directory_pass(*dataset_slash, std::nullopt, run_flags, epoch ? dataset_start : 0,
                                                   tree.dataset_tables(), tree.run_tables());
        return {pass.gave_up != 0, pass.tables};
    }

    DatasetResult result;
    // The in-place pass meets again what failed in the merged pass for the same recording; a
    // failure only the merged tables meet (writing into the dataset directory) must still fail
    // the run.
    GroupedConsistency consistency;
    for (std::size_t i = 0; i < recordings.size(); ++i) {
        const DatasetRecording& recording = recordings[i];
        const int merged_flags = i == 0 ? run_flags : run_flags & ~run_flag::header;
        const PassResult merged = run_directory_pass(recording.directory, merged_directory, merged_flags,
                                                     recording.start_key, std::nullopt, tree.run_tables());
        const OutputTree::RecordingTables own_tables = tree.recording_tables(*dataset_slash, recording.directory);
        PassResult in_place;
        if (own_tables.created)
            in_place = run_directory_pass(recording.directory, std::nullopt, run_flags, epoch ? recording.start_key : 0,
                                          own_tables.directory, tree.run_tables());
        result.converted_files += merged.tables + in_place.tables;
        if (merged.gave_up != 0 || in_place.gave_up != 0 || !own_tables.created) result.failed = true;
        if ((run_flags & run_flag::group) == 0) continue;

        if (!consistency.accept(grouped_channels_present(recording.directory), result.converted_files)) return refused;
    }
    return result;
}

}  // namespace tabulon
