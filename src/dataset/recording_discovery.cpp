/*
 * Turns a directory into an OpenedDataset or into the refusal that stops the run. open_dataset
 * goes from the cheap checks to the search for recordings, each step relying on the one before:
 * the window and the recordings' offsets both need the dataset start. The first refusal ends the
 * work, and those made through `counted` ask for the count line.
 */
#include "dataset/recording_discovery.h"

#include <algorithm>
#include <filesystem>

#include "csv/selection.h"
#include "info/info_file.h"
#include "info/version_gate.h"
#include "platform/directories.h"
#include "platform/directory_listing.h"
#include "platform/io_messages.h"
#include "platform/paths.h"

namespace tabulon {
namespace {

// One unsigned comparison tests both ends. A start below the earliest wraps to a huge difference
// and fails: 299999999999 gives 2^64 - 1, far above the allowed span of 249755813632.
bool start_in_range(std::int64_t start) {
    return static_cast<std::uint64_t>(start) - static_cast<std::uint64_t>(earliest_dataset_start) <=
           static_cast<std::uint64_t>(latest_dataset_start - earliest_dataset_start);
}

// Two's complement difference: wraps instead of overflowing.
std::int64_t wrapping_difference(std::int64_t a, std::int64_t b) {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) - static_cast<std::uint64_t>(b));
}

// A refusal the count line follows.
Refusal counted(Refusal refusal) {
    refusal.counted = true;
    return refusal;
}
Refusal counted(std::string text) { return counted(Refusal(std::move(text))); }

// The start of the dataset's information file, in range.
Refused<std::int64_t> dataset_start_of(std::string_view dataset_directory) {
    const Refused<std::string> info_path = composed_path({dataset_directory, "/", info_file_name});
    if (!info_path) return counted(info_path.refusal());
    std::int64_t start = 0;
    // For the dataset itself, a file that is absent and one that cannot be opened end the same
    // way. discover_recordings tells the two apart.
    switch (read_start(*info_path, start)) {
        case InfoLookup::absent:
        case InfoLookup::cannot_open:
            return counted(*info_path + " is missing. Please redownload. Aborted.");
        case InfoLookup::not_found:
            return counted("Could not decode start in " + *info_path + ". Aborted.");
        case InfoLookup::found:
            break;
    }
    if (!start_in_range(start))
        return counted("start_timestamp =" + std::to_string(start) + ". out of range. Aborted.");
    return start;
}

// Finds the recording directories in listing order and keeps them ordered by their start on the
// run's clock, equal starts in the order found.
std::optional<Refusal> discover_recordings(OpenedDataset& dataset) {
    DirectoryListing listing;
    if (listing.open(dataset.directory.c_str()) != 0) return std::nullopt;
    const bool epoch = dataset.options.epoch;
    DirectoryEntry entry;
    for (; listing.has_more(); listing.advance()) {
        // An entry that cannot be read, or that is not a directory, is passed over without a
        // refusal.
        if (listing.read_current(entry) != 0 || entry.is_directory == 0) continue;
        const std::string_view name = entry.name;
        if (!is_recording_name(name)) continue;
        if (same_directory(entry.path, dataset.directory)) continue;  // a link back to the dataset

        // The information file's path is the longest of the recording's own paths.
        const Refused<std::string> info_path = composed_path({dataset.directory, "/", name, "/", info_file_name});
        if (!info_path) return counted(info_path.refusal());
        // Cutting off the file name leaves the directory with its "/", as Recording::directory
        // requires: "data/record_1/" from the full path.
        std::string directory = info_path->substr(0, info_path->size() - std::string_view(info_file_name).size());
        std::int64_t start = 0;
        const InfoLookup lookup = read_start(*info_path, start);
        // Only an absent information file lets the run go on without this directory. One that is
        // there but cannot be opened or decoded refuses the whole dataset, so that no recording is
        // silently left out of the tables.
        if (lookup == InfoLookup::absent) {
            dataset.skipped.emplace_back(name);
            continue;
        }
        if (lookup == InfoLookup::cannot_open) return counted(cannot_read(*info_path));
        if (lookup == InfoLookup::not_found) return counted("could not decode start in " + *info_path + ". Aborted.");
        // Tested before the insertion, so 256 recordings are accepted and the next one with a
        // readable start refuses the run. Skipped directories do not count.
        if (dataset.recordings.size() == max_recordings)
            return counted(dataset.directory + " holds more than 256 record subdirectories. Aborted\n");
        // A recording's start has had no range check, unlike the dataset's, which is why its
        // offset is taken with the wrapping difference.
        Recording recording{std::string(name), std::move(directory), start,
                            wrapping_difference(start, dataset.dataset_start)};
        const std::int64_t key = recording.start_on(epoch);
        // upper_bound places a recording after those with an equal key: with keys 10, 20, 30, a
        // new 20 goes between the old 20 and 30. lower_bound would reverse equal starts.
        const auto position =
            std::upper_bound(dataset.recordings.begin(), dataset.recordings.end(), key,
                             [&](std::int64_t k, const Recording& r) { return k < r.start_on(epoch); });
        dataset.recordings.insert(position, std::move(recording));
    }
    // The listing closes itself when the system fails to deliver the next entry.
    if (!listing.is_open()) return counted(cannot_read(dataset.directory));
    return std::nullopt;
}

// The last name of `directory`, trailing separators and "." or ".." resolved.
std::string directory_name(std::string_view directory) {
    // "data/set/" has an empty file name, so the loop steps up to "data/set" and the name is
    // "set". At a root such as "/" no relative path is left and the loop stops, which gives the
    // fallback "dataset".
    std::filesystem::path path{std::string(directory)};
    while (!path.empty() && !path.has_filename() && path.has_relative_path()) path = path.parent_path();
    std::string name = path.filename().string();
    // "." and ".." say nothing about the directory's name, so the path is resolved and its last
    // name taken. If resolving fails, the name stays as it was.
    if (name.empty() || name == "." || name == "..") {
        if (const std::optional<std::string> resolved = resolved_path(path.string()))
            name = std::filesystem::path(*resolved).filename().string();
    }
    return name.empty() ? std::string("dataset") : name;
}

}  // namespace

std::optional<Refusal> listing_refusal(std::string_view directory) {
    DirectoryListing listing;
    if (listing.open(std::string(directory).c_str()) == 0) return std::nullopt;
    return Refusal{std::string(directory) + " is not a valid directory. Aborted\n"};
}

Refused<OpenedDataset> open_dataset(std::string_view directory, const RunOptions& options,
                                    const std::function<void(const OpenedDataset& so_far)>& started) {
    if (std::optional<Refusal> refusal = listing_refusal(directory)) return std::move(*refusal);
    if (std::optional<Refusal> refusal = decoder_version_refusal(directory)) return std::move(*refusal);
    OpenedDataset dataset;
    dataset.directory = std::string(directory);
    const Refused<std::int64_t> start = dataset_start_of(directory);
    if (!start) return start.refusal();
    dataset.dataset_start = *start;
    // The window is resolved in this copy and not in the caller's `options`, so code that needs
    // the resolved window must read dataset.options.
    dataset.options = options;
    if (std::optional<Refusal> refusal = resolve_window(dataset.options.window, dataset.dataset_start))
        return std::move(*refusal);
    // At this point recordings, skipped, slash and name are still empty; the callback can use only
    // the directory, the start and the options.
    if (started) started(dataset);
    dataset.recordings.reserve(max_recordings);
    if (std::optional<Refusal> refusal = discover_recordings(dataset)) return std::move(*refusal);
    Refused<std::string> slash = composed_path({directory, "/"});
    if (!slash) return counted(slash.refusal());
    dataset.slash = std::move(*slash);
    dataset.name = directory_name(directory);
    return dataset;
}

}  // namespace tabulon
