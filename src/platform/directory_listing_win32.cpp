// The directory listing on Windows: FindFirstFileA, FindNextFileA and FindClose, with
// GetLastError to tell the normal end of the entries from a failure.
#ifdef _WIN32

#include "platform/directory_listing.h"

#include "platform/windows_api.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace tabulon {
namespace {

HANDLE as_search_handle(void* handle) noexcept { return static_cast<HANDLE>(handle); }

}  // namespace

bool DirectoryListing::start_enumeration(std::size_t length) noexcept {
    // The search pattern is the path followed by the wildcard that matches every name; the two
    // characters are taken off again whatever the search returns.
    path_[length] = '\\';
    path_[length + 1] = '*';
    path_[length + 2] = '\0';
    WIN32_FIND_DATAA record{};
    const HANDLE search = FindFirstFileA(path_, &record);
    path_[length] = '\0';
    path_[length + 1] = '\0';

    if (search == INVALID_HANDLE_VALUE) return false;
    handle_ = search;
    set_current(record.cFileName, static_cast<std::uint32_t>(record.dwFileAttributes));
    more_entries_ = 1;
    return true;
}

void DirectoryListing::classify_current(DirectoryEntry& entry) const noexcept {
    entry.is_directory = (current_kind_ & FILE_ATTRIBUTE_DIRECTORY) != 0 ? 1 : 0;
}

DirectoryListing::Step DirectoryListing::step_enumeration() noexcept {
    WIN32_FIND_DATAA record{};
    if (FindNextFileA(as_search_handle(handle_), &record) != 0) {
        set_current(record.cFileName, static_cast<std::uint32_t>(record.dwFileAttributes));
        return Step::entry;
    }
    const DWORD error = GetLastError();
    return error != 0 && error != ERROR_NO_MORE_FILES ? Step::failure : Step::end;
}

void DirectoryListing::release_handle() noexcept { FindClose(as_search_handle(handle_)); }

}  // namespace tabulon

#endif  // _WIN32
