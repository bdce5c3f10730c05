#include "dataset/edf_export.h"

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "catalog/ticks.h"
#include "csv/run_options.h"
#include "dataset/dataset_conversion.h"
#include "dataset/output_tree.h"
#include "dataset/run_claim.h"
#include "edf/edf_recording.h"
#include "edf/edf_writer.h"
#include "info/info_file.h"
#include "platform/console.h"
#include "platform/directories.h"
#include "platform/io_messages.h"
#include "platform/paths.h"
#include "platform/progress_line.h"
#include "platform/system.h"

namespace tabulon {
namespace {

// The last name of `directory`, trailing separators and "." or ".." resolved.
std::string directory_name(std::string_view directory) {
    std::filesystem::path path{std::string(directory)};
    while (!path.empty() && !path.has_filename() && path.has_relative_path()) path = path.parent_path();
    std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") {
        if (const std::optional<std::string> resolved = resolved_path(path.string()))
            name = std::filesystem::path(*resolved).filename().string();
    }
    return name.empty() ? std::string("dataset") : name;
}

// The recording device's serial, from the recording's information file or else the dataset's;
// "X" (unknown) when neither gives one, nothing after the message of a file that cannot be read.
std::optional<std::string> device_serial(std::string_view source_slash, std::string_view dataset_slash) {
    for (const std::string_view directory : {source_slash, dataset_slash}) {
        const std::optional<std::string> path = compose_path({directory, info_file_name});
        if (!path) return std::nullopt;
        std::string serial;
        switch (read_device_serial(*path, serial)) {
            case InfoLookup::found:
                return serial;
            case InfoLookup::cannot_open:
                report_cannot_read(*path);
                return std::nullopt;
            case InfoLookup::absent:
            case InfoLookup::not_found:
                break;
        }
        if (directory == dataset_slash) break;  // a dataset without recordings: one file
    }
    return std::string("X");
}

// Exports the recording starting `start_ticks` after 1970 in `source_slash` of the dataset in
// `dataset_slash`, which starts `dataset_start` after 1970 (the origin of the selection's window).
bool export_one(std::string_view source_slash, std::string_view dataset_slash, const EdfPaths& paths,
                std::int64_t start_ticks, std::int64_t dataset_start, EdfSelection selection, DatasetResult& result) {
    if (!edf_can_date(start_ticks)) {
        report_start_edf_cannot_date(source_slash);
        return false;
    }
    // Both starts are in range here: their difference cannot overflow.
    selection.recording_offset = ticks_to_seconds(start_ticks - dataset_start);
    const std::optional<std::string> equipment = device_serial(source_slash, dataset_slash);
    if (!equipment) return false;
    const int files = write_edf_recording(source_slash, paths, start_ticks, selection, *equipment);
    if (files < 0) return false;
    result.converted_files += files;
    return true;
}

// A path as this system compares file names: letters of either case are one on Windows.
std::string name_key(std::string_view path) {
    std::string key(path);
    if (on_windows)
        for (char& c : key)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

// The files of one recording, or why it gets none.
struct RecordingFiles {
    std::optional<EdfPaths> paths;
    std::string refusal;  // the message when a file would replace an earlier recording's
};

// The files of each recording, worked out before any is written: a recording one of whose files
// would be a file of an earlier recording gets none.
std::vector<RecordingFiles> recording_files(const std::vector<Recording>& recordings,
                                            std::string_view output_directory) {
    std::vector<RecordingFiles> files;
    std::map<std::string, const Recording*> owners;
    for (const Recording& recording : recordings) {
        RecordingFiles own{edf_paths(output_directory, directory_name(recording.directory)), {}};
        if (own.paths) {
            for (const std::string* path : own.paths->every()) {
                const auto owner = owners.find(name_key(*path));
                if (owner == owners.end()) continue;
                own.refusal = *path + " would replace the file of " + owner->second->directory + ". Aborted\n";
                own.paths.reset();
                break;
            }
        }
        if (own.paths)
            for (const std::string* path : own.paths->every()) owners.emplace(name_key(*path), &recording);
        files.push_back(std::move(own));
    }
    return files;
}

std::string pass_label(std::string_view dataset_slash, std::string_view directory) {
    return std::string(directory.substr(std::min(dataset_slash.size(), directory.size()))) + " EDF+";
}

// The files of every recording of a claimed run.
DatasetResult export_recordings(std::string_view dataset_directory, const DatasetRecordings& found,
                                const std::string& dataset_slash, OutputTree& tree, const EdfSelection& selection) {
    const std::string_view output_directory = tree.merged_directory(dataset_slash);

    DatasetResult result;
    std::uint64_t raw_total = 0;
    for (const Recording& recording : found.recordings) raw_total += raw_bytes_in(recording.directory, 2);
    if (found.recordings.empty()) raw_total = raw_bytes_in(dataset_slash, 2);
    ProgressLine progress(raw_total);
    if (found.recordings.empty()) {
        progress.begin_pass("EDF+");
        const std::optional<EdfPaths> paths = edf_paths(output_directory, directory_name(dataset_directory));
        if (!paths || !export_one(dataset_slash, dataset_slash, *paths, found.dataset_start, found.dataset_start,
                                  selection, result))
            result.failed = true;
        return result;
    }
    const std::vector<RecordingFiles> files = recording_files(found.recordings, output_directory);
    for (std::size_t i = 0; i < found.recordings.size(); ++i) {
        const Recording& recording = found.recordings[i];
        progress.begin_pass(pass_label(dataset_slash, recording.directory));
        if (!files[i].refusal.empty()) print_message(files[i].refusal);
        if (!files[i].paths || !export_one(recording.directory, dataset_slash, *files[i].paths, recording.start_key,
                                           found.dataset_start, selection, result))
            result.failed = true;
    }
    return result;
}

}  // namespace

// The run of -edf: recordings keyed by their starts since 1970 (the files' own clock).
DatasetResult export_edf(std::string_view dataset_directory, std::optional<std::string_view> output_root,
                         const RunOptions& selection) {
    const RunOptions edf_options{.epoch = true, .window = selection.window};
    return run_claimed(dataset_directory, edf_options, output_root,
                       [&](const DatasetRecordings& found, const std::string& dataset_slash, OutputTree& tree,
                           const RunOptions& resolved) {
                           return export_recordings(dataset_directory, found, dataset_slash, tree,
                                                    EdfSelection{selection.channels, resolved.window, 0});
                       });
}

}  // namespace tabulon
