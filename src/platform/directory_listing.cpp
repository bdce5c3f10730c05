#include "platform/directory_listing.h"

#include "platform/file_system.h"

#include <cerrno>
#include <cstring>

// The parts of the listing that every system shares; directory_listing_posix.cpp and
// directory_listing_win32.cpp hold the rest.

namespace tabulon {

int DirectoryListing::open(const char* path) noexcept {
    if (path == nullptr || path[0] == '\0') {
        errno = EINVAL;
        return -1;
    }
    const std::size_t length = std::strlen(path);
    // Leaves room for the two-character search pattern Windows appends: 4093 characters plus 2 put
    // the terminator at index 4095, the last one.
    if (length + 2 >= directory_path_capacity) {
        errno = ENAMETOOLONG;
        return -1;
    }
    close();
    std::memcpy(path_, path, length + 1);
    if (!start_enumeration(length)) {
        // The handle may already be stored when the first read fails; errno is set afterwards
        // because releasing can change it.
        close();
        errno = ENOENT;
        return -1;
    }
    return 0;
}

void DirectoryListing::set_current(const char* name, std::uint32_t kind) noexcept {
    std::size_t length = 0;
    while (length + 1 < record_name_capacity && name[length] != '\0') {
        ++length;
    }
    std::memcpy(current_name_, name, length);
    current_name_[length] = '\0';
    current_kind_ = kind;
}

int DirectoryListing::read_current(DirectoryEntry& entry) const noexcept {
    if (handle_ == nullptr) {
        errno = ENOENT;
        return -1;
    }
    // Every test comes before any write, so that a refused entry is left exactly as it was.
    const std::size_t path_length = std::strlen(path_);
    const std::size_t name_length = std::strlen(current_name_);
    if (path_length + name_length + 3 >= directory_path_capacity || name_length >= entry_name_capacity) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::memcpy(entry.path, path_, path_length);
    entry.path[path_length] = '/';
    std::memcpy(entry.path + path_length + 1, current_name_, name_length + 1);
    std::memcpy(entry.name, current_name_, name_length + 1);
    classify_current(entry);
    return 0;
}

void DirectoryListing::advance() noexcept {
    if (more_entries_ == 0) {
        errno = ENOENT;
        return;
    }
    const Step step = file_system().next_entry_fails() ? Step::failure : step_enumeration();
    if (step == Step::entry) return;
    more_entries_ = 0;
    if (step == Step::failure) {
        close();
        errno = EIO;
    }
    // At the normal end the system's handle stays open until close.
}

void DirectoryListing::close() noexcept {
    std::memset(path_, 0, sizeof path_);
    more_entries_ = 0;
    if (handle_ != nullptr) {
        release_handle();
        handle_ = nullptr;
    }
}

}  // namespace tabulon
