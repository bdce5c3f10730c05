#include "platform/file_system.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace tabulon {
namespace {

class StdioFile final : public File {
public:
    explicit StdioFile(std::FILE* stream) : stream_(stream) {}
    ~StdioFile() override {
        if (stream_ != nullptr) std::fclose(stream_);
    }
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;

    std::size_t read(char* buffer, std::size_t size) override {
        const std::size_t got = std::fread(buffer, 1, size, stream_);
        if (got < size && std::ferror(stream_) != 0) failed_ = true;
        return got;
    }
    bool read_failed() const override { return failed_; }
    bool write(const char* data, std::size_t size) override {
        return std::fwrite(data, 1, size, stream_) == size;
    }
    bool close() override {
        const bool clean = std::ferror(stream_) == 0;
        const bool closed = std::fclose(stream_) == 0;
        stream_ = nullptr;
        return clean && closed;
    }

private:
    std::FILE* stream_;
    bool failed_ = false;
};

const char* mode_text(OpenMode mode) {
    switch (mode) {
        case OpenMode::read_text: return "r";
        case OpenMode::read_binary: return "rb";
        case OpenMode::write_text: return "w";
        case OpenMode::append_text: return "a";
    }
    return "r";
}

class StdioFileSystem final : public FileSystem {
public:
    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
        std::FILE* stream = std::fopen(path.c_str(), mode_text(mode));
        if (stream == nullptr) return nullptr;
        // The tool buffers in large blocks itself; a second copy in the C library buys nothing.
        std::setvbuf(stream, nullptr, _IONBF, 0);
        return std::make_unique<StdioFile>(stream);
    }
};

FileSystem* installed = nullptr;

}  // namespace

PathKind FileSystem::kind(const std::string& path) {
    std::error_code error;
    switch (std::filesystem::status(path, error).type()) {
        case std::filesystem::file_type::not_found: return PathKind::absent;
        // A path that exists but cannot be examined (a directory on the way that may not be
        // searched) is taken for a file, so that opening it fails and is reported.
        case std::filesystem::file_type::none:
        case std::filesystem::file_type::regular: return PathKind::regular_file;
        default: return PathKind::other;
    }
}

FileSystem& stdio_file_system() {
    static StdioFileSystem instance;
    return instance;
}

FileSystem& file_system() { return installed != nullptr ? *installed : stdio_file_system(); }

ScopedFileSystem::ScopedFileSystem(FileSystem& replacement) : previous_(installed) {
    installed = &replacement;
}

ScopedFileSystem::~ScopedFileSystem() { installed = previous_; }

}  // namespace tabulon
