// A file system that passes everything to the real one, except the failures a test asks for.
#pragma once

#include <atomic>
#include <cerrno>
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
    // The error number every failure above and below gives as its cause (EIO unless chosen).
    void fail_with(int error) { operations_->error = error; }

    // Fails the `n`-th operation (1 for the first) of any kind: opening, reading, seeking in,
    // writing or closing a file, asking the size of a file that is there or a volume's free
    // space, making a directory, or a directory listing's step to its next entry. A failed close abandons the
    // file, as a failed rename of a replaced table would.
    void fail_operation(long n) { operations_->fail_at = n; }
    // Operations counted so far, and whether the one to fail was reached.
    long operations() const { return operations_->count; }
    bool failure_injected() const { return operations_->fail_at > 0 && operations_->count >= operations_->fail_at; }

    // Files opened and not yet destroyed: every path out of a converter must close its files.
    int open_files() const { return *open_files_; }

    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
    bool next_entry_fails() override { return operations_->next_fails(); }
    std::optional<std::uint64_t> size(const std::string& path) override;
    std::optional<std::uint64_t> free_space(const std::string& path) override;
    bool make_directories(const std::string& path, std::vector<std::string>* created = nullptr) override;

    // Counted from every thread that reads or writes (-edf writes on a thread of its own).
    struct OperationCounter {
        std::atomic<long> count = 0;
        long fail_at = 0;  // 0: none
        int error = EIO;   // the cause of every injected failure
        // Counts one operation; true when it is the one to fail.
        bool next_fails() { return ++count == fail_at; }
    };

private:
    std::shared_ptr<OperationCounter> operations_ = std::make_shared<OperationCounter>();
    std::string read_suffix_ = "\n";
    std::size_t read_limit_ = std::numeric_limits<std::size_t>::max();
    std::string write_suffix_ = "\n";
    std::size_t write_limit_ = std::numeric_limits<std::size_t>::max();
    std::string create_suffix_ = "\n";
    std::shared_ptr<std::atomic<int>> open_files_ = std::make_shared<std::atomic<int>>(0);
};

}  // namespace tabulon::testing
