// A file system that passes everything to the real one, except the failures a test asks for.
#pragma once

#include <cstddef>
#include <limits>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace tabulon::testing {

class FaultyFileSystem final : public FileSystem {
public:
    // Files whose path ends with `suffix` fail to read once `bytes` bytes were read.
    void fail_reads(std::string suffix, std::size_t bytes) {
        read_suffix_ = std::move(suffix);
        read_limit_ = bytes;
    }
    // Files whose path ends with `suffix` fail to write once `bytes` bytes were written.
    void fail_writes(std::string suffix, std::size_t bytes) {
        write_suffix_ = std::move(suffix);
        write_limit_ = bytes;
    }
    // Files whose path ends with `suffix` cannot be opened for writing or appending.
    void fail_creates(std::string suffix) { create_suffix_ = std::move(suffix); }

    // Files opened and not yet destroyed: every path out of a converter must close its files.
    int open_files() const { return *open_files_; }

    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;

private:
    std::string read_suffix_ = "\n";
    std::size_t read_limit_ = std::numeric_limits<std::size_t>::max();
    std::string write_suffix_ = "\n";
    std::size_t write_limit_ = std::numeric_limits<std::size_t>::max();
    std::string create_suffix_ = "\n";
    std::shared_ptr<int> open_files_ = std::make_shared<int>(0);
};

}  // namespace tabulon::testing
