#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace tabulon::testing {

// Files whose path ends with `suffix` end after `bytes` bytes, as a file truncated after it was
// measured does, or go on with `extra` bytes after their end, as one that grew; every other file
// is read as it is.
class ChangingFileSystem final : public FileSystem {
public:
    ChangingFileSystem(std::string suffix, std::size_t bytes, std::size_t extra = 0)
        : suffix_(std::move(suffix)), bytes_(bytes), extra_(extra) {}

    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
        auto file = stdio_file_system().open(path, mode);
        if (file == nullptr || !path.ends_with(suffix_)) return file;
        return std::make_unique<ChangedFile>(std::move(file), bytes_, extra_);
    }

private:
    class ChangedFile final : public File {
    public:
        ChangedFile(std::unique_ptr<File> file, std::size_t left, std::size_t extra)
            : file_(std::move(file)), left_(left), extra_(extra) {}
        std::size_t read(char* buffer, std::size_t size) override {
            std::size_t got = file_->read(buffer, std::min(size, left_));
            left_ -= got;
            const std::size_t added = std::min(size - got, extra_);
            std::fill_n(buffer + got, added, '\x01');
            extra_ -= added;
            return got + added;
        }
        bool read_failed() const override { return file_->read_failed(); }
        bool write(const char* data, std::size_t size) override { return file_->write(data, size); }
        bool close() override { return file_->close(); }
        int error() const override { return file_->error(); }

    private:
        std::unique_ptr<File> file_;
        std::size_t left_;
        std::size_t extra_;
    };

    std::string suffix_;
    std::size_t bytes_;
    std::size_t extra_;
};

}  // namespace tabulon::testing
