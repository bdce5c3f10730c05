// Making the directories that tables are written into.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tabulon {

// True when `path` is a directory, made (with any missing parents) if it was not there; false
// with the cause in errno.
// `created`, when given, receives the directories made, outermost first, as spelled on the way
// to `path` (so "a/new/.." makes and lists "a/new").
bool ensure_directory(const std::string& path, std::vector<std::string>* created = nullptr);

// Removes the directories `ensure_directory` listed as made, innermost first, as far as they are
// empty.
void remove_created_directories(const std::vector<std::string>& created);

// `path` made absolute, its existing part with links, "." and ".." resolved, the rest (which does
// not exist yet) taken step by step; none when the system cannot tell.
std::optional<std::string> resolved_path(const std::string& path);

// True when both paths name the same existing file or directory.
bool same_directory(const std::string& a, const std::string& b);

}  // namespace tabulon
