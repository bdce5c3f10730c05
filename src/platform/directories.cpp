/*
 * Makes, removes and compares directories through the std::filesystem overloads that report by
 * error code. The list that ensure_directory appends to is the one remove_created_directories
 * walks backwards, so its order has to stay as it was filled. No state is kept here between calls.
 */
#include "platform/directories.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/error_numbers.h"

namespace tabulon {

bool ensure_directory(const std::string& path, std::vector<std::string>* created) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error)) return true;
    // The directories missing on the way, innermost first, as spelled ("a/new/.." misses
    // "a/new"; a "." or ".." step is no directory of its own).
    std::vector<std::string> missing;
    // Must run before create_directories, since afterwards nothing would be missing. With only "a"
    // present, "a/b/c" collects "a/b/c", then "a/b", and stops at "a".
    for (std::filesystem::path step(path); !step.empty(); step = step.parent_path()) {
        if (std::filesystem::exists(step, error)) break;
        const std::filesystem::path name = step.filename();
        if (!name.empty() && name != "." && name != "..") missing.push_back(step.string());
        // A root is its own parent, so a root that does not exist would otherwise loop forever.
        if (step == step.parent_path()) break;
    }
    std::error_code making;
    std::filesystem::create_directories(path, making);
    if (created != nullptr) {
        // Each one is tested again because create_directories can fail halfway; those it did make
        // are listed even when the result is false.
        for (auto made = missing.rbegin(); made != missing.rend(); ++made)
            if (std::filesystem::is_directory(*made, error)) created->push_back(*made);
    }
    // Judged by what is there now, so a directory that another process made meanwhile counts as
    // success.
    if (std::filesystem::is_directory(path, error)) return true;
    errno = error_number(making ? making : error);
    return false;
}

void remove_created_directories(const std::vector<std::string>& created) {
    std::error_code ignored;
    // Children go before parents, as remove refuses a directory that still holds something; one
    // refusal does not stop the rest.
    for (auto made = created.rbegin(); made != created.rend(); ++made) std::filesystem::remove(*made, ignored);
}

namespace {

// Without trailing separators, which some systems refuse to examine ("dir/" on Windows); a root
// keeps its own.
std::string without_trailing_separators(std::string path) {
    // "dir//" becomes "dir", while "/" stops at the size test and "C:\" at the colon test.
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\') && path[path.size() - 2] != ':')
        path.pop_back();
    return path;
}

}  // namespace

std::optional<std::string> resolved_path(const std::string& path) {
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error) return std::nullopt;
    const std::filesystem::path resolved = std::filesystem::weakly_canonical(absolute, error);
    if (error) return std::nullopt;
    return resolved.string();
}

bool same_directory(const std::string& a, const std::string& b) {
    std::error_code error;
    return std::filesystem::equivalent(without_trailing_separators(a), without_trailing_separators(b), error) && !error;
}

}  // namespace tabulon
