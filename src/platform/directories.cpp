#include "platform/directories.h"

#include <filesystem>
#include <system_error>

namespace tabulon {

bool ensure_directory(const std::string& path) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return true;
    std::filesystem::create_directories(path, error);
    return std::filesystem::is_directory(path, error);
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
