// Making the directories that tables are written into.
#pragma once

#include <string>

namespace tabulon {

// True when `path` is a directory, made (with any missing parents) if it was not there.
bool ensure_directory(const std::string& path);

// True when both paths name the same existing file or directory.
bool same_directory(const std::string& a, const std::string& b);

}  // namespace tabulon
