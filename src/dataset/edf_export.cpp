#include "dataset/edf_export.h"

#include <filesystem>
#include <string>
#include <system_error>

#include "channels/converter.h"
#include "channels/edf_recording.h"
#include "dataset/output_tree.h"
#include "dataset/run_claim.h"
#include "platform/paths.h"

namespace tabulon {
namespace {

// The last name of `directory`, trailing separators and "." or ".." resolved.
std::string directory_name(std::string_view directory) {
    std::filesystem::path path{std::string(directory)};
    while (!path.empty() && !path.has_filename() && path.has_relative_path()) path = path.parent_path();
    std::string name = path.filename().string();
    if (name.empty() || name == "." || name == "..") {
        std::error_code error;
        const std::filesystem::path resolved =
            std::filesystem::weakly_canonical(std::filesystem::absolute(path), error);
        if (!error) name = resolved.filename().string();
    }
    return name.empty() ? std::string("dataset") : name;
}

bool export_one(std::string_view source_slash, std::string_view output_directory, std::string_view directory,
                std::int64_t start_ticks) {
    const auto edf_path = compose_path({output_directory, directory_name(directory), ".edf"});
    if (!edf_path) return false;
    return write_edf_recording(source_slash, *edf_path, start_ticks);
}

}  // namespace

DatasetResult export_edf(std::string_view dataset_directory, std::optional<std::string_view> output_root) {
    const DatasetResult refused{true, 0};
    const std::optional<DatasetRecordings> found = find_recordings(dataset_directory, run_flag::epoch);
    if (!found) return refused;
    const auto dataset_slash = compose_path({dataset_directory, "/"});
    if (!dataset_slash) return refused;
    OutputTree tree(output_root, run_flag::header);
    RunClaim claim;
    if (const std::optional<DatasetResult> stopped = claim.claim(tree, dataset_directory, *dataset_slash, *found))
        return *stopped;
    const std::string_view output_directory = tree.merged_directory(*dataset_slash);

    DatasetResult result;
    if (found->recordings.empty()) {
        if (export_one(*dataset_slash, output_directory, dataset_directory, found->dataset_start))
            ++result.converted_files;
        else result.failed = true;
        return result;
    }
    for (const Recording& recording : found->recordings) {
        if (export_one(recording.directory, output_directory, recording.directory, recording.start_key))
            ++result.converted_files;
        else result.failed = true;
    }
    return result;
}

}  // namespace tabulon
