#include "dataset/edf_export.h"

#include <filesystem>
#include <optional>
#include <string>

#include "catalog/ticks.h"
#include "csv/run_options.h"
#include "dataset/dataset_conversion.h"
#include "dataset/output_tree.h"
#include "dataset/run_claim.h"
#include "edf/edf_recording.h"
#include "platform/console.h"
#include "platform/directories.h"
#include "platform/paths.h"
#include "platform/progress_line.h"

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

// EDF+ headers date files from 1985 to 2084 (two-digit years).
bool start_has_edf_date(std::int64_t start_ticks) {
    const std::int64_t year = utc_time(start_ticks).year;
    return year >= 1985 && year <= 2084;
}

bool export_one(std::string_view source_slash, std::string_view output_directory, std::string_view directory,
                std::int64_t start_ticks, const EdfSelection& selection, DatasetResult& result) {
    if (!start_has_edf_date(start_ticks)) {
        print_message(std::string(source_slash) +
                      "info.json gives a start outside the years 1985 to 2084 that EDF+ can date. Aborted\n");
        return false;
    }
    const std::string name = directory_name(directory);
    const auto main_path = compose_path({output_directory, name, ".edf"});
    const auto slow_path = compose_path({output_directory, name, "_5min.edf"});
    const auto beats_path = compose_path({output_directory, name, "_beats.edf"});
    if (!main_path || !slow_path || !beats_path) return false;
    const int files =
        write_edf_recording(source_slash, {*main_path, *slow_path, *beats_path}, start_ticks, selection);
    if (files < 0) return false;
    result.converted_files += files;
    return true;
}

std::string pass_label(std::string_view dataset_slash, std::string_view directory) {
    return std::string(directory.substr(std::min(dataset_slash.size(), directory.size()))) + " EDF+";
}

// The files of every recording of a claimed run.
DatasetResult export_recordings(std::string_view dataset_directory, const DatasetRecordings& found,
                                const std::string& dataset_slash, OutputTree& tree, EdfSelection selection) {
    const std::string_view output_directory = tree.merged_directory(dataset_slash);

    DatasetResult result;
    std::uint64_t raw_total = 0;
    for (const Recording& recording : found.recordings) raw_total += raw_bytes_in(recording.directory, 2);
    if (found.recordings.empty()) raw_total = raw_bytes_in(dataset_slash, 2);
    ProgressLine progress(raw_total);
    if (found.recordings.empty()) {
        progress.begin_pass("EDF+");
        if (!export_one(dataset_slash, output_directory, dataset_directory, found.dataset_start, selection, result))
            result.failed = true;
        return result;
    }
    for (const Recording& recording : found.recordings) {
        progress.begin_pass(pass_label(dataset_slash, recording.directory));
        selection.recording_offset = ticks_to_seconds(recording.start_key - found.dataset_start);
        if (!export_one(recording.directory, output_directory, recording.directory, recording.start_key, selection,
                        result))
            result.failed = true;
    }
    return result;
}

}  // namespace

// The run of -edf: recordings keyed by their starts since 1970 (the files' own clock).
constexpr RunOptions edf_options{.epoch = true};

DatasetResult export_edf(std::string_view dataset_directory, std::optional<std::string_view> output_root,
                         const RunOptions& selection) {
    return run_claimed(
        dataset_directory, edf_options, output_root,
        [&](const DatasetRecordings& found, const std::string& dataset_slash, OutputTree& tree,
            const TimeWindow& window) {
            return export_recordings(dataset_directory, found, dataset_slash, tree,
                                     EdfSelection{selection.channels, window, 0});
        },
        selection.window);
}

}  // namespace tabulon
