#include "platform/file_system.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <string>
#include <system_error>

#include "platform/directories.h"
#include "platform/error_numbers.h"
#include "platform/temporary_files.h"

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tabulon {
namespace {

FileIdentity identity_of(std::FILE* stream) {
    FileIdentity identity;
    if (stream == nullptr) return identity;
#ifdef _WIN32
    BY_HANDLE_FILE_INFORMATION information{};
    const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
    if (handle == INVALID_HANDLE_VALUE || GetFileInformationByHandle(handle, &information) == 0) return identity;
    identity.device = information.dwVolumeSerialNumber;
    identity.file = (std::uint64_t{information.nFileIndexHigh} << 32) | information.nFileIndexLow;
#else
    struct stat status {};
    if (::fstat(::fileno(stream), &status) != 0) return identity;
    identity.device = static_cast<std::uint64_t>(status.st_dev);
    identity.file = static_cast<std::uint64_t>(status.st_ino);
#endif
    identity.known = true;
    return identity;
}

class StdioFile : public File {
public:
    explicit StdioFile(std::FILE* stream) : stream_(stream) {}
    ~StdioFile() override { discard(); }
    StdioFile(const StdioFile&) = delete;
    StdioFile& operator=(const StdioFile&) = delete;

    std::size_t read(char* buffer, std::size_t size) override {
        errno = 0;
        const std::size_t got = std::fread(buffer, 1, size, stream_);
        if (got < size && std::ferror(stream_) != 0) {
            failed_ = true;
            note_failure();
        }
        return got;
    }
    bool read_failed() const override { return failed_; }
    void skip(std::uint64_t count) override {
#ifdef _WIN32
        const bool moved = count <= INT64_MAX && _fseeki64(stream_, static_cast<__int64>(count), SEEK_CUR) == 0;
#else
        const bool moved = count <= static_cast<std::uint64_t>(std::numeric_limits<off_t>::max()) &&
                           fseeko(stream_, static_cast<off_t>(count), SEEK_CUR) == 0;
#endif
        if (!moved) File::skip(count);
    }
    bool write(const char* data, std::size_t size) override {
        errno = 0;
        const bool written = std::fwrite(data, 1, size, stream_) == size;
        if (!written) note_failure();
        return written;
    }
    FileIdentity identity() const override { return identity_of(stream_); }
    bool seek(std::uint64_t offset) override {
        errno = 0;
#ifdef _WIN32
        const bool moved = _fseeki64(stream_, static_cast<__int64>(offset), SEEK_SET) == 0;
#else
        const bool moved = ::fseeko(stream_, static_cast<off_t>(offset), SEEK_SET) == 0;
#endif
        if (!moved) note_failure();
        return moved;
    }
    int error() const override { return error_; }

protected:
    // Closes the stream, whatever it holds, unless it was closed already.
    void discard() {
        if (stream_ != nullptr) std::fclose(stream_);
        stream_ = nullptr;
    }
    // Keeps errno as the cause, unless an earlier failure gave one.
    void note_failure() {
        if (error_ == 0) error_ = errno;
    }

public:
    bool close() override {
        const bool clean = std::ferror(stream_) == 0;
        errno = 0;
        const bool closed = std::fclose(stream_) == 0;
        if (!closed) note_failure();
        stream_ = nullptr;
        return clean && closed;
    }

private:
    std::FILE* stream_;
    bool failed_ = false;
    int error_ = 0;  // the cause of the first failure that gave one
};

// Moves `from` onto `to`, replacing what is there (a link at `to` is replaced, never followed);
// false with the cause in errno.
bool replace_file(const std::string& from, const std::string& to) {
#ifdef _WIN32
    if (MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING) != 0) return true;
    errno = last_windows_error_number();
    return false;
#else
    errno = 0;
    return std::rename(from.c_str(), to.c_str()) == 0;
#endif
}

// Closes `descriptor` after a failure, keeping the failure's errno.
void close_after_failure(int descriptor) {
    const int error = errno;
#ifdef _WIN32
    _close(descriptor);
#else
    ::close(descriptor);
#endif
    errno = error;
}

// A table created anew: written to a hidden temporary file beside it and moved onto its name
// once complete, so that a failed table leaves the earlier one intact and nothing is written
// through a link at its name.
class ReplacingFile final : public StdioFile {
public:
    ReplacingFile(std::FILE* stream, std::string temporary, RegisteredPath registered, std::string path)
        : StdioFile(stream),
          temporary_(std::move(temporary)),
          registered_(std::move(registered)),
          path_(std::move(path)) {}
    ~ReplacingFile() override {
        discard();  // first: Windows removes no open file
        if (!temporary_.empty()) std::remove(temporary_.c_str());
    }
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    bool close() override {
        if (!StdioFile::close()) return false;
        const bool written = replace_file(temporary_, path_);
        if (!written) note_failure();
        if (written) {
            temporary_.clear();
            registered_.release();
        }
        return written;
    }

private:
    std::string temporary_;      // removed unless it became the table
    RegisteredPath registered_;  // the temporary file, for an interrupted run to remove
    std::string path_;
};

// Opens a new temporary file for writing ("w" or "wb"); nullptr when it cannot be created.
std::FILE* create_temporary(const std::string& temporary, const char* mode) {
#ifdef _WIN32
    // Shared for removal, so that an interrupted run can remove it while it is open.
    const HANDLE handle =
        CreateFileW(wide(temporary).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = last_windows_error_number();
        return nullptr;
    }
    const bool binary = mode[1] == 'b';
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | (binary ? _O_BINARY : _O_TEXT));
    if (descriptor < 0) {
        const int error = errno;
        CloseHandle(handle);
        errno = error;
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, mode);
    if (stream == nullptr) close_after_failure(descriptor);
    return stream;
#else
    const int descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) return nullptr;
    std::FILE* stream = ::fdopen(descriptor, mode);
    if (stream == nullptr) close_after_failure(descriptor);
    return stream;
#endif
}

#ifndef _WIN32
// Opens without blocking (a named pipe would wait for a writer) and keeps the file only when it
// is an ordinary one; then lets it block as files do. A directory gives EISDIR, any other file
// that is no ordinary one no cause.
std::FILE* open_regular_file(const std::string& path, int flags, const char* mode) {
    const int descriptor = ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
    if (descriptor < 0) return nullptr;
    struct stat status {};
    const bool examined = ::fstat(descriptor, &status) == 0;
    if (!examined || !S_ISREG(status.st_mode)) {
        if (examined) errno = S_ISDIR(status.st_mode) ? EISDIR : 0;
        close_after_failure(descriptor);
        return nullptr;
    }
    ::fcntl(descriptor, F_SETFL, flags & O_APPEND);
    std::FILE* stream = ::fdopen(descriptor, mode);
    if (stream == nullptr) close_after_failure(descriptor);
    return stream;
}
#endif

// Opens an input to read.
std::FILE* open_for_reading(const std::string& path, OpenMode mode) {
    const char* text = mode == OpenMode::read_binary ? "rb" : "r";
#ifdef _WIN32
    return std::fopen(path.c_str(), text);
#else
    return open_regular_file(path, O_RDONLY, text);
#endif
}

// Opens a table to append to: never through a symbolic link, never a pipe or device.
std::FILE* open_for_appending(const std::string& path, bool binary) {
#ifdef _WIN32
    // Shared for removal, like a temporary file: a table gathered across recordings is appended
    // to in its temporary file, which an interrupted run removes.
    const HANDLE handle =
        CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                    OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        errno = last_windows_error_number();
        return nullptr;
    }
    const int descriptor =
        _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_WRONLY | _O_APPEND | (binary ? _O_BINARY : _O_TEXT));
    if (descriptor < 0) {
        const int error = errno;
        CloseHandle(handle);
        errno = error;
        return nullptr;
    }
    std::FILE* stream = _fdopen(descriptor, binary ? "ab" : "a");
    if (stream == nullptr) close_after_failure(descriptor);
    return stream;
#else
    return open_regular_file(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW, binary ? "ab" : "a");
#endif
}

class StdioFileSystem final : public FileSystem {
public:
    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override {
        int error = 0;
        std::unique_ptr<File> file = open_file(path, mode, error);
        if (file == nullptr) errno = error;  // after everything open_file made is gone
        return file;
    }

private:
    // nullptr with the cause in `error` when the file cannot be opened.
    std::unique_ptr<File> open_file(const std::string& path, OpenMode mode, int& error) {
        const bool replaced = mode == OpenMode::write_text || mode == OpenMode::write_binary;
        const bool appended = mode == OpenMode::append_text || mode == OpenMode::append_binary;
        if (replaced || appended) {
            // Only an ordinary file (or nothing) may be at a table's name.
            if (kind(path) == PathKind::other) {
                error = place_kind(path) == PlaceKind::directory ? EISDIR : 0;
                return nullptr;
            }
        }
        errno = 0;
        if (replaced) {
            std::string temporary = temporary_name_beside(path);
            // Registered before it exists, so that no moment of it escapes an interruption.
            RegisteredPath registered(temporary);
            std::FILE* stream = create_temporary(temporary, mode == OpenMode::write_binary ? "wb" : "w");
            if (stream == nullptr) {
                error = errno;
                return nullptr;
            }
            unbuffer(stream);
            return std::make_unique<ReplacingFile>(stream, std::move(temporary), std::move(registered), path);
        }
        std::FILE* stream =
            appended ? open_for_appending(path, mode == OpenMode::append_binary) : open_for_reading(path, mode);
        if (stream == nullptr) {
            error = errno;
            return nullptr;
        }
        unbuffer(stream);
        return std::make_unique<StdioFile>(stream);
    }

    // The tool buffers in large blocks itself; a second copy in the C library buys nothing.
    static void unbuffer(std::FILE* stream) { std::setvbuf(stream, nullptr, _IONBF, 0); }
};

thread_local FileSystem* installed = nullptr;  // this thread's ScopedFileSystem

}  // namespace

void File::skip(std::uint64_t count) {
    char scratch[4096];
    while (count > 0) {
        const std::size_t step = count < sizeof scratch ? static_cast<std::size_t>(count) : sizeof scratch;
        const std::size_t got = read(scratch, step);
        if (got == 0) return;
        count -= got;
    }
}

PathKind FileSystem::kind(const std::string& path) {
    std::error_code error;
    switch (std::filesystem::status(path, error).type()) {
        case std::filesystem::file_type::not_found:
            return PathKind::absent;
        // A path that exists but cannot be examined (a directory on the way that may not be
        // searched) is taken for a file, so that opening it fails and is reported.
        case std::filesystem::file_type::none:
        case std::filesystem::file_type::regular:
            return PathKind::regular_file;
        default:
            return PathKind::other;
    }
}

PlaceKind FileSystem::place_kind(const std::string& path) {
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (std::filesystem::is_directory(status)) return PlaceKind::directory;
    if (std::filesystem::exists(status)) return PlaceKind::other;
    if (std::filesystem::exists(std::filesystem::symlink_status(path, error))) return PlaceKind::dangling_link;
    return PlaceKind::absent;
}

std::optional<std::uint64_t> FileSystem::size(const std::string& path) {
    std::error_code error;
    const std::uintmax_t bytes = std::filesystem::file_size(path, error);
    if (error) {
        errno = error_number(error);
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(bytes);
}

std::optional<std::uint64_t> FileSystem::free_space(const std::string& path) {
    std::error_code error;
    std::filesystem::path at(path);
    while (!at.empty() && !std::filesystem::exists(at, error)) at = at.parent_path();
    if (at.empty()) at = ".";
    const std::filesystem::space_info space = std::filesystem::space(at, error);
    if (error) return std::nullopt;
    return static_cast<std::uint64_t>(space.available);
}

bool FileSystem::make_directories(const std::string& path, std::vector<std::string>* created) {
    return ensure_directory(path, created);
}

bool FileSystem::move_into_place(const std::string& from, const std::string& to) { return replace_file(from, to); }

bool FileSystem::remove(const std::string& path) {
#ifdef _WIN32
    if (DeleteFileW(wide(path).c_str()) != 0) return true;
    errno = last_windows_error_number();
    return false;
#else
    errno = 0;
    return ::unlink(path.c_str()) == 0;
#endif
}

namespace {

// Runs `step` with errno cleared: its value, and the errno it left when it failed (a value that
// tests false), 0 when it succeeded.
template <typename Step>
auto attempt(Step step) -> Attempt<decltype(step())> {
    errno = 0;
    auto value = step();
    const int error = !value ? errno : 0;
    return {std::move(value), error};
}

}  // namespace

Attempt<std::unique_ptr<File>> FileSystem::try_open(const std::string& path, OpenMode mode) {
    return attempt([&] { return open(path, mode); });
}

Attempt<std::optional<std::uint64_t>> FileSystem::try_size(const std::string& path) {
    return attempt([&] { return size(path); });
}

Attempt<bool> FileSystem::try_make_directories(const std::string& path, std::vector<std::string>* created) {
    return attempt([&] { return make_directories(path, created); });
}

Attempt<bool> FileSystem::try_move_into_place(const std::string& from, const std::string& to) {
    return attempt([&] { return move_into_place(from, to); });
}

Attempt<bool> FileSystem::try_remove(const std::string& path) {
    return attempt([&] { return remove(path); });
}

FileSystem& stdio_file_system() {
    static StdioFileSystem instance;
    return instance;
}

FileSystem& file_system() { return installed != nullptr ? *installed : stdio_file_system(); }

ScopedFileSystem::ScopedFileSystem(FileSystem& replacement) : previous_(installed) { installed = &replacement; }

ScopedFileSystem::~ScopedFileSystem() { installed = previous_; }

}  // namespace tabulon
