#include "dataset/recording_discovery.h"

#include <algorithm>
#include <system_error>

#include "info/info_file.h"
#include "platform/console.h"
#include "platform/directories.h"
#include "platform/directory_listing.h"
#include "platform/io_messages.h"
#include "platform/paths.h"

namespace tabulon {
namespace {

bool start_in_range(std::int64_t start) {
    return static_cast<std::uint64_t>(start) - static_cast<std::uint64_t>(earliest_dataset_start) <=
           static_cast<std::uint64_t>(latest_dataset_start - earliest_dataset_start);
}

// Two's complement difference: wraps instead of overflowing.
std::int64_t wrapping_difference(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

}  // namespace

bool read_dataset_start(std::string_view dataset_directory, std::int64_t& start) {
    const auto info_path = compose_path({dataset_directory, "/", info_file_name});
    if (!info_path) return false;
    switch (read_start(*info_path, start)) {
        case InfoLookup::absent:
        case InfoLookup::cannot_open:
            print_message(*info_path + " is missing. Please redownload. Aborted.");
            return false;
        case InfoLookup::not_found:
            print_message("Could not decode start in " + *info_path + ". Aborted.");
            return false;
        case InfoLookup::found:
            break;
    }
    if (!start_in_range(start)) {
        print_message("start_timestamp =" + std::to_string(start) + ". out of range. Aborted.");
        return false;
    }
    return true;
}

bool discover_recordings(std::string_view dataset_directory, std::int64_t dataset_start, const RunOptions& options,
                         std::vector<Recording>& recordings, std::vector<std::string>* skipped) {
    DirectoryListing listing;
    if (listing.open(std::string(dataset_directory).c_str()) != 0) return true;
    DirectoryEntry entry;
    for (; listing.has_more(); listing.advance()) {
        if (listing.read_current(entry) != 0 || entry.is_directory == 0) continue;
        const std::string_view name = entry.name;
        if (!is_recording_name(name)) continue;
        if (same_directory(entry.path, std::string(dataset_directory))) continue;  // a link back to the dataset

        // The information file's path is the longest of the recording's own paths.
        const auto info_path = compose_path({dataset_directory, "/", name, "/", info_file_name});
        if (!info_path) return false;
        const std::string directory = info_path->substr(0, info_path->size() - std::string_view(info_file_name).size());
        std::int64_t start = 0;
        const InfoLookup lookup = read_start(*info_path, start);
        if (lookup == InfoLookup::absent) {
            if (skipped != nullptr) skipped->emplace_back(name);
            continue;
        }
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
        const std::int64_t key = options.epoch ? start : wrapping_difference(start, dataset_start);
        const auto position = std::upper_bound(recordings.begin(), recordings.end(), key,
                                               [](std::int64_t k, const Recording& r) { return k < r.start_key; });
        recordings.insert(position, Recording{key, directory, start});
    }
    // The listing closes itself when the system fails to deliver the next entry.
    if (!listing.is_open()) {
        report_cannot_read(dataset_directory);
        return false;
    }
    return true;
}

std::optional<DatasetRecordings> find_recordings(std::string_view dataset_directory, const RunOptions& options) {
    DatasetRecordings found;
    if (!read_dataset_start(dataset_directory, found.dataset_start)) return std::nullopt;
    found.recordings.reserve(max_recordings);
    if (!discover_recordings(dataset_directory, found.dataset_start, options, found.recordings)) return std::nullopt;
    return found;
}

}  // namespace tabulon
