#include "dataset/edf_export.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "csv/run_options.h"
#include "dataset/dataset_conversion.h"
#include "dataset/output_tree.h"
#include "dataset/run_claim.h"
#include "dataset/run_plan.h"
#include "edf/edf_recording.h"
#include "info/info_file.h"
#include "platform/console.h"
#include "platform/directories.h"
#include "platform/io_messages.h"
#include "platform/paths.h"
#include "platform/progress_line.h"
#include "platform/refusal.h"
#include "platform/system.h"

namespace tabulon {
namespace {

// The recording device's serial, from the recording's information file or else the dataset's;
// "X" (unknown) when neither gives one; the refusal of a path too long or of a file that cannot
// be read ("%s cannot be read. Aborted\n").
Refused<std::string> device_serial(std::string_view source_slash, std::string_view dataset_slash) {
    for (const std::string_view directory : {source_slash, dataset_slash}) {
        const Refused<std::string> path = composed_path({directory, info_file_name});
        if (!path) return path.refusal();
        std::string serial;
        switch (read_device_serial(*path, serial)) {
            case InfoLookup::found:
                return serial;
            case InfoLookup::cannot_open:
                return cannot_read(*path);
            case InfoLookup::absent:
            case InfoLookup::not_found:
                break;
        }
        if (directory == dataset_slash) break;  // a dataset without recordings: one file
    }
    return std::string("X");
}

// The source the EDF writer takes: the planned one as it is.
EdfSource edf_source(const PlannedSource& source) {
    return {source.directory, source.start, source.offset, source.window, source.channels};
}

// Exports `source` of the dataset in `dataset_slash`.
bool export_one(const PlannedSource& source, std::string_view dataset_slash, const EdfPaths& paths,
                DatasetResult& result) {
    const Refused<std::string> equipment = device_serial(source.directory, dataset_slash);
    if (!equipment) {
        print_refusal(equipment.refusal());
        return false;
    }
    const Refused<int> files = write_edf_recording(edf_source(source), paths, *equipment);
    if (!files) {
        print_refusal(files.refusal());
        return false;
    }
    result.converted_files += *files;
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
    std::optional<Refusal> refusal;  // a file that would replace an earlier recording's, told in its pass
};

// The files of each source, worked out before any is written: a source with a path too long, or
// one of whose files would be a file of an earlier one, gets none.
std::vector<RecordingFiles> source_files(const std::vector<PlannedSource>& sources, std::string_view output_directory) {
    std::vector<RecordingFiles> files;
    std::map<std::string, const PlannedSource*> owners;
    for (const PlannedSource& source : sources) {
        RecordingFiles own;
        Refused<EdfPaths> paths = edf_paths(output_directory, source.name);
        if (paths) own.paths = std::move(*paths);
        else print_refusal(paths.refusal());  // a path too long: told before any file is written
        if (own.paths) {
            for (const std::string* path : own.paths->every()) {
                const auto owner = owners.find(name_key(*path));
                if (owner == owners.end()) continue;
                own.refusal = Refusal(*path + " would replace the file of " + owner->second->directory + ". Aborted\n");
                own.paths.reset();
                break;
            }
        }
        if (own.paths)
            for (const std::string* path : own.paths->every()) owners.emplace(name_key(*path), &source);
        files.push_back(std::move(own));
    }
    return files;
}

// What the progress line shows of a source: "EDF+", or "record_1/ EDF+".
std::string pass_label(const PlannedSource& source) {
    return source.recording == nullptr ? "EDF+" : source.name + "/ EDF+";
}

// The files of every source of a claimed run.
DatasetResult export_sources(const OpenedDataset& dataset, const RunPlan& plan, OutputTree& tree) {
    const std::string_view output_directory = tree.merged_directory(dataset.slash);
    DatasetResult result;
    std::uint64_t raw_total = 0;
    for (const PlannedSource& source : plan.sources) raw_total += raw_bytes_in(source.directory, 2);
    ProgressLine progress(raw_total);
    const std::vector<RecordingFiles> files = source_files(plan.sources, output_directory);
    for (std::size_t i = 0; i < plan.sources.size(); ++i) {
        progress.begin_pass(pass_label(plan.sources[i]));
        if (files[i].refusal) print_refusal(*files[i].refusal);
        if (!files[i].paths || !export_one(plan.sources[i], dataset.slash, *files[i].paths, result))
            result.failed = true;
    }
    return result;
}

}  // namespace

// The run of -edf: each source of the run's plan, its files on its own clock.
DatasetResult export_edf(std::string_view dataset_directory, std::optional<std::string_view> output_root,
                         const RunOptions& selection) {
    const RunOptions edf_options{.channels = selection.channels, .window = selection.window};
    return run_claimed(dataset_directory, edf_options, output_root,
                       [&](const OpenedDataset& dataset, OutputTree& tree) {
                           return export_sources(dataset, plan_run(dataset, tree), tree);
                       });
}

}  // namespace tabulon
