#include "platform/directories.h"

#include <filesystem>
#include <system_error>

namespace tabulon {

bool ensure_directory(const std::string& path, std::vector<std::string>* created) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return true;
    // One step of the path at a time, so that each directory made is known; a step that exists
    // (".." among them) is taken as it is.
    std::filesystem::path step;
    for (const std::filesystem::path& part : std::filesystem::path(path)) {
        step /= part;
        if (part.empty() || std::filesystem::exists(step, error)) continue;
        if (!std::filesystem::create_directory(step, error) || error) break;
        if (created != nullptr) created->push_back(step.string());
    }
    return std::filesystem::is_directory(path, error);
}

void remove_created_directories(const std::vector<std::string>& created) {
    std::error_code ignored;
    for (auto made = created.rbegin(); made != created.rend(); ++made) std::filesystem::remove(*made, ignored);
}

namespace {

// Without trailing separators, which some systems refuse to examine ("dir/" on Windows); a root
// keeps its own.
std::string without_trailing_separators(std::string path) {
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\') && path[path.size() - 2] != ':')
        path.pop_back();
    return path;
}

}  // namespace

bool same_directory(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(without_trailing_separators(a), without_trailing_separators(b), error) && !error;
}

}  // namespace tabulon
