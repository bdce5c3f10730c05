/*
 * Wraps files of the stdio file system so that a test can make chosen steps fail. An open that
 * succeeds yields a FaultyFile holding the real file, its read and write budgets, and shared
 * ownership of the operation counter and the open-file count, so both outlive the file system if a
 * file does. Each counted step asks the counter first and reaches the real file only when it is
 * not the one to fail. Suffix failures act apart from that count.
 */
#include "support/faulty_file_system.h"

#include <algorithm>
#include <cerrno>

namespace tabulon::testing {
namespace {

// The size test comes first because the subtraction would wrap for a text shorter than the suffix.
// An empty suffix matches every path.
bool ends_with(const std::string& text, const std::string& suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

class FaultyFile final : public File {
public:
    FaultyFile(std::unique_ptr<File> real, std::size_t read_limit, std::size_t write_limit,
               std::shared_ptr<std::atomic<int>> open_files,
               std::shared_ptr<FaultyFileSystem::OperationCounter> operations)
        : real_(std::move(real)),
          read_left_(read_limit),
          write_left_(write_limit),
          open_files_(std::move(open_files)),
          operations_(std::move(operations)) {
        ++*open_files_;
    }
    ~FaultyFile() override { --*open_files_; }
    FaultyFile(const FaultyFile&) = delete;
    FaultyFile& operator=(const FaultyFile&) = delete;

    std::size_t read(char* buffer, std::size_t size) override {
        // A spent budget short-circuits the test, so that failure is not counted as an operation.
        // A zero-size read still passes with no budget left.
        if ((read_left_ == 0 && size > 0) || operations_->next_fails()) {
            failed_ = true;
            inject();
            return 0;
        }
        // A read across the limit comes back short before one fails: with a limit of 10, reads of
        // 8 give 8, then 2, then a failure.
        const std::size_t got = real_->read(buffer, std::min(size, read_left_));
        read_left_ -= got;
        return got;
    }
    bool read_failed() const override { return failed_ || real_->read_failed(); }
    bool write(const char* data, std::size_t size) override {
        if (operations_->next_fails()) return inject();
        if (size > write_left_) {
            // The part that still fits is written, as on a disk that fills up: with 2 bytes left,
            // a write of 5 stores 2 and fails. This precedes inject(), which prefers an error of
            // the real file.
            real_->write(data, write_left_);
            write_left_ = 0;
            return inject();
        }
        write_left_ -= size;
        return real_->write(data, size);
    }
    bool close() override {
        if (operations_->next_fails()) {
            // The cause is recorded before the real file is destroyed, since inject() asks it for
            // its error. Afterwards real_ is null, which error() allows for.
            inject();
            real_.reset();  // abandoned
            return false;
        }
        return real_->close();
    }
    FileIdentity identity() const override { return real_->identity(); }
    bool seek(std::uint64_t offset) override {
        if (operations_->next_fails()) return inject();
        return real_->seek(offset);
    }
    int error() const override {
        if (error_ != 0) return error_;
        return real_ != nullptr ? real_->error() : 0;
    }

private:
    // Keeps the chosen cause of an injected failure, unless the real file failed first; false.
    bool inject() {
        // The first cause stays: later failures find error_ set and leave it.
        if (error_ == 0) error_ = real_ != nullptr && real_->error() != 0 ? real_->error() : operations_->error;
        return false;
    }

    std::unique_ptr<File> real_;
    std::size_t read_left_;
    std::size_t write_left_;
    std::shared_ptr<std::atomic<int>> open_files_;
    std::shared_ptr<FaultyFileSystem::OperationCounter> operations_;
    bool failed_ = false;
    int error_ = 0;
};

// Leaves the chosen cause in errno, as a failed step of the system's does; returns `result`.
template <typename T>
T injected(const FaultyFileSystem::OperationCounter& operations, T result) {
    errno = operations.error;
    return result;
}

}  // namespace

std::unique_ptr<File> FaultyFileSystem::open(const std::string& path, OpenMode mode) {
    const bool writing = mode == OpenMode::write_text || mode == OpenMode::append_text ||
                         mode == OpenMode::write_binary || mode == OpenMode::append_binary;
    // A path refused by its suffix is not counted, as the counter is then never asked.
    if ((writing && ends_with(path, create_suffix_)) || operations_->next_fails())
        return injected<std::unique_ptr<File>>(*operations_, nullptr);
    auto real = stdio_file_system().open(path, mode);
    if (real == nullptr) return nullptr;
    // Budgets are fixed at opening, so a later fail_reads() or fail_writes() does not affect this
    // file, while fail_operation() does through the shared counter.
    const std::size_t read_limit =
        ends_with(path, read_suffix_) ? read_limit_ : std::numeric_limits<std::size_t>::max();
    const std::size_t write_limit =
        ends_with(path, write_suffix_) ? write_limit_ : std::numeric_limits<std::size_t>::max();
    return std::make_unique<FaultyFile>(std::move(real), read_limit, write_limit, open_files_, operations_);
}

std::optional<std::uint64_t> FaultyFileSystem::size(const std::string& path) {
    // The size of nothing is unknown anyway: failing to ask for it would change nothing.
    if (kind(path) == PathKind::absent) return std::nullopt;
    if (operations_->next_fails()) return injected<std::optional<std::uint64_t>>(*operations_, std::nullopt);
    return FileSystem::size(path);
}

std::optional<std::uint64_t> FaultyFileSystem::free_space(const std::string& path) {
    if (operations_->next_fails()) return injected<std::optional<std::uint64_t>>(*operations_, std::nullopt);
    return FileSystem::free_space(path);
}

bool FaultyFileSystem::make_directories(const std::string& path, std::vector<std::string>* created) {
    // One call counts once, however many directories it would make, and an injected failure leaves
    // `created` untouched.
    if (operations_->next_fails()) return injected(*operations_, false);
    return FileSystem::make_directories(path, created);
}

}  // namespace tabulon::testing
