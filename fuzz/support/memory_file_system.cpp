/*
 * Keeps each file as a string in a map keyed by path and hands out handles that read and write
 * that string directly. A write is therefore visible at once to later opens, size queries and
 * other handles on the same path. Each handle also holds a shared counter, raised on construction
 * and lowered on destruction, not by close().
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace tabulon::fuzzing {
namespace {

class MemoryFile final : public File {
public:
    // Reads from the start; writes (`at_end`) from the end, and over what was written after a seek.
    MemoryFile(std::string& bytes, std::shared_ptr<int> open_files, bool at_end = false)
        : bytes_(bytes), position_(at_end ? bytes.size() : 0), open_files_(std::move(open_files)) {
        ++*open_files_;
    }
    ~MemoryFile() override { --*open_files_; }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;

    std::size_t read(char* buffer, std::size_t size) override {
        // The inner min stops the unsigned subtraction from wrapping after a seek past the end: 10
        // bytes at position 12 give 10 - 10 = 0.
        const std::size_t count = std::min(size, bytes_.size() - std::min(position_, bytes_.size()));
        if (count > 0) std::memcpy(buffer, bytes_.data() + position_, count);
        position_ += count;
        return count;
    }
    bool read_failed() const override { return false; }
    bool write(const char* data, std::size_t size) override {
        if (position_ > bytes_.size()) bytes_.resize(position_);  // a seek past the end leaves zeros
        // Only bytes that exist are replaced, the rest extend the file: 5 bytes at position 8 of
        // 10 replace 2 and leave 13.
        const std::size_t over = std::min(size, bytes_.size() - position_);
        bytes_.replace(position_, over, data, size);
        position_ += size;
        return true;
    }
    bool close() override { return true; }
    bool seek(std::uint64_t offset) override {
        position_ = static_cast<std::size_t>(offset);
        return true;
    }

private:
    // Refers into the map, whose entries stay put when others are added; erasing this entry while
    // the handle lives would leave it dangling.
    std::string& bytes_;
    std::size_t position_ = 0;
    std::shared_ptr<int> open_files_;
};

}  // namespace

std::unique_ptr<File> MemoryFileSystem::open(const std::string& path, OpenMode mode) {
    switch (mode) {
        case OpenMode::read_text:
        case OpenMode::read_binary: {
            const auto found = files.find(path);
            if (found == files.end()) return nullptr;
            return std::make_unique<MemoryFile>(found->second, open_files_);
        }
        case OpenMode::write_text:
        case OpenMode::write_binary:
            files[path].clear();
            break;
        case OpenMode::append_text:
        case OpenMode::append_binary:
            break;
    }
    // Indexing creates an empty file when an append names a new path.
    return std::make_unique<MemoryFile>(files[path], open_files_, true);
}

PathKind MemoryFileSystem::kind(const std::string& path) {
    return files.count(path) != 0 ? PathKind::regular_file : PathKind::absent;
}

std::optional<std::uint64_t> MemoryFileSystem::size(const std::string& path) {
    const auto found = files.find(path);
    if (found == files.end()) return std::nullopt;
    return found->second.size();
}

}  // namespace tabulon::fuzzing
