// The directory listing on POSIX systems: opendir, readdir and closedir, with stat where the
// directory entry does not tell the kind of the entry itself.
#include "platform/directory_listing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tabulon {
namespace {

DIR* as_directory_stream(void* handle) noexcept { return static_cast<DIR*>(handle); }

// The kind of an entry as readdir gives it: its d_type where the system has one, otherwise
// "unknown", which makes read_current ask stat.
#ifdef DT_UNKNOWN
constexpr std::uint32_t unknown_kind = DT_UNKNOWN;

std::uint32_t kind_of(const dirent& record) noexcept { return static_cast<std::uint32_t>(record.d_type); }
#else
constexpr std::uint32_t unknown_kind = 0;

std::uint32_t kind_of(const dirent&) noexcept { return unknown_kind; }
#endif

// The next entry of `stream`, or nullptr when there is none. `failed` tells a failure of the
// system (errno set) from the normal end of the entries (errno left as it was).
const dirent* read_next(DIR* stream, bool& failed) noexcept {
    const int saved_errno = errno;
    errno = 0;
    const dirent* record = readdir(stream);
    failed = record == nullptr && errno != 0;
    if (record != nullptr || !failed) {
        errno = saved_errno;
    }
    return record;
}

// Follows symbolic links, so that a link to a directory counts as a directory; an entry that
// cannot be examined (such as a dangling link) counts as none.
std::int32_t directory_flag_from_status(const char* full_path) noexcept {
    const int saved_errno = errno;
    struct stat status {};
    const bool examined = stat(full_path, &status) == 0;
    errno = saved_errno;
    return examined && S_ISDIR(status.st_mode) ? 1 : 0;
}

std::int32_t directory_flag(std::uint32_t kind, const char* full_path) noexcept {
#ifdef DT_UNKNOWN
    switch (kind) {
        case static_cast<std::uint32_t>(DT_DIR):
            return 1;
        case static_cast<std::uint32_t>(DT_LNK):
        case unknown_kind:
            return directory_flag_from_status(full_path);
        default:  // files, pipes, sockets, devices
            return 0;
    }
#else
    static_cast<void>(kind);
    return directory_flag_from_status(full_path);
#endif
}

}  // namespace

bool DirectoryListing::start_enumeration(std::size_t /*path_length: path_ is used as it is*/) noexcept {
    DIR* stream = opendir(path_);
    if (stream == nullptr) return false;
    handle_ = stream;
    bool failed = false;
    const dirent* first = read_next(stream, failed);
    if (failed) return false;
    if (first != nullptr) {
        set_current(first->d_name, kind_of(*first));
        more_entries_ = 1;
    }
    // Without any entry (not even "." and "..") the listing opens at its end.
    return true;
}

void DirectoryListing::classify_current(DirectoryEntry& entry) const noexcept {
    entry.is_directory = directory_flag(current_kind_, entry.path);
}

DirectoryListing::Step DirectoryListing::step_enumeration() noexcept {
    bool failed = false;
    const dirent* next = read_next(as_directory_stream(handle_), failed);
    if (next == nullptr) return failed ? Step::failure : Step::end;
    set_current(next->d_name, kind_of(*next));
    return Step::entry;
}

void DirectoryListing::release_handle() noexcept { closedir(as_directory_stream(handle_)); }

}  // namespace tabulon
