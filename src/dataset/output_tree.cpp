#include "dataset/output_tree.h"

#include <filesystem>
#include <system_error>

#include "channels/converter.h"
#include "dataset/info_file.h"
#include "platform/directories.h"
#include "platform/io_messages.h"

namespace tabulon {
namespace {

// What discovery would take for a recording directory of the dataset.
bool is_recording_of(const std::filesystem::path& dataset, const std::filesystem::path& directory) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(directory, error);
    if (error || !std::filesystem::is_directory(canonical, error)) return false;
    if (canonical.filename().string().find("record_") == std::string::npos) return false;
    if (!std::filesystem::exists(canonical / info_file_name, error)) return false;
    return same_directory(canonical.parent_path().string(), dataset.string());
}

}  // namespace

bool output_root_allowed(std::string_view dataset_directory, std::string_view root) {
    const std::string dataset(dataset_directory);
    const std::string directory(root);
    if (same_directory(dataset, directory) || is_recording_of(dataset, directory)) {
        report_cannot_create(directory);
        return false;
    }
    return true;
}

OutputTree::OutputTree(std::optional<std::string_view> root, int run_flags)
    : replace_earlier_(root.has_value() && (run_flags & run_flag::header) != 0) {
    if (!root) return;
    root_ = std::string(*root);
    root_slash_ = *root_ + "/";
}

bool OutputTree::create_root() const {
    if (!root_ || ensure_directory(*root_)) return true;
    report_cannot_create(*root_);
    return false;
}

std::string_view OutputTree::merged_directory(std::string_view dataset_slash) const {
    return root_ ? std::string_view(root_slash_) : dataset_slash;
}

std::optional<std::string_view> OutputTree::dataset_tables() const {
    if (!root_) return std::nullopt;
    return std::string_view(root_slash_);
}

OutputTree::RecordingTables OutputTree::recording_tables(std::string_view dataset_slash,
                                                         std::string_view recording_directory) const {
    if (!root_) return {};
    // The recording directory is the dataset directory, "/", its name and "/".
    std::string_view name = recording_directory.substr(dataset_slash.size());
    name.remove_suffix(1);
    const std::string directory = root_slash_ + std::string(name);
    if (!ensure_directory(directory)) {
        report_cannot_create(directory);
        return {false, std::nullopt};
    }
    return {true, directory + "/"};
}

}  // namespace tabulon
