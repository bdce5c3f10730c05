/*
 * Puts a check of the stopping signal in front of the wrapped file system's operations. Calls on
 * the file system itself go through go_on() or stopped(), and each opened file is wrapped in a
 * StoppingFile that checks again at every step, so a signal also takes effect on files already
 * open. Refusals look like ordinary failures to the caller, with EINTR as their cause.
 */
#include "stopping_file_system.h"

#include <cerrno>
#include <utility>

#include "platform/interruption.h"

namespace tabulon::python {
namespace {

bool stopped() { return stopping_signal() != 0; }

// False once a signal stopped the runs, the step interrupted.
bool go_on() {
    if (!stopped()) return true;
    // Callers that look at errno after a failure find an interruption, not a stale value from an
    // earlier call.
    errno = EINTR;
    return false;
}

class StoppingFile final : public File {
public:
    explicit StoppingFile(std::unique_ptr<File> wrapped) : wrapped_(std::move(wrapped)) {}

    std::size_t read(char* buffer, std::size_t size) override { return live() ? wrapped_->read(buffer, size) : 0; }
    // A refused read returns 0 bytes, just as the end of a file does; reporting failure here keeps
    // a stopped read from passing for a complete one.
    bool read_failed() const override { return !live() || wrapped_->read_failed(); }
    void skip(std::uint64_t count) override {
        if (live()) wrapped_->skip(count);
    }
    bool write(const char* data, std::size_t size) override { return live() && wrapped_->write(data, size); }
    bool close() override {
        if (live()) return wrapped_->close();
        wrapped_.reset();  // abandoned: a table being replaced stays as it was
        return false;
    }
    FileIdentity identity() const override { return wrapped_ ? wrapped_->identity() : FileIdentity{}; }
    bool seek(std::uint64_t offset) override { return live() && wrapped_->seek(offset); }
    // The cause of the wrapped file's failure; a step refused once a signal stopped the runs was
    // interrupted.
    int error() const override {
        // The wrapped file's own error comes first, so a real failure before the signal keeps its
        // cause.
        if (wrapped_ != nullptr && wrapped_->error() != 0) return wrapped_->error();
        return stopped() ? EINTR : 0;
    }

private:
    bool live() const { return wrapped_ != nullptr && !stopped(); }

    std::unique_ptr<File> wrapped_;
};

}  // namespace

std::unique_ptr<File> StoppingFileSystem::open(const std::string& path, OpenMode mode) {
    if (!go_on()) return nullptr;
    std::unique_ptr<File> file = wrapped_.open(path, mode);
    if (file == nullptr) return nullptr;
    return std::make_unique<StoppingFile>(std::move(file));
}

bool StoppingFileSystem::make_directories(const std::string& path, std::vector<std::string>* created) {
    return go_on() && wrapped_.make_directories(path, created);
}

bool StoppingFileSystem::move_into_place(const std::string& from, const std::string& to) {
    return go_on() && wrapped_.move_into_place(from, to);
}

// Once stopped, this reports a failure without asking the wrapped file system.
bool StoppingFileSystem::next_entry_fails() { return stopped() || wrapped_.next_entry_fails(); }

}  // namespace tabulon::python
