// A file system held in memory, so that a fuzz target can hand its bytes to a converter without
// touching the disk.
#pragma once

#include <cstddef>
#include <map>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace tabulon::fuzzing {

class MemoryFileSystem final : public FileSystem {
public:
    // Every file by its full path; tables written during a call appear here.
    std::map<std::string, std::string> files;

    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
    PathKind kind(const std::string& path) override;
    std::optional<std::uint64_t> size(const std::string& path) override;

    // Files opened and not yet destroyed: every way out of a converter must close its files.
    int open_files() const { return *open_files_; }

private:
    std::shared_ptr<int> open_files_ = std::make_shared<int>(0);
};

}  // namespace tabulon::fuzzing
