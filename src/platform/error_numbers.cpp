/*
 * Turns failures into errno values, and those values into words. On Windows, system-category codes
 * and GetLastError share one table; other codes rely on the standard library's mapping to the
 * generic category. An error number of 0 means that no cause is known, and cause_text gives no
 * words for it.
 */
#include "platform/error_numbers.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include "platform/windows_api.h"
#endif

namespace tabulon {
namespace {

// strerror_r comes in two forms: POSIX's fills the buffer and returns 0, GNU's returns the text
// (which may or may not be the buffer).
[[maybe_unused]] const char* text_of(int result, const char* buffer) { return result == 0 ? buffer : nullptr; }
// The return type of strerror_r selects the overload at compile time, so the form in use needs no
// macro test and the other overload stays uncalled.
[[maybe_unused]] const char* text_of(const char* result, const char* /*buffer*/) { return result; }

#ifdef _WIN32
// Several codes share one errno value, so the mapping cannot be reversed: a sharing violation
// reads as EACCES, like a denied access. A code outside the table gives 0.
int windows_error_number(unsigned long code) {
    switch (code) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return EACCES;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return ENOSPC;
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return EEXIST;
        case ERROR_WRITE_PROTECT:
            return EROFS;
        case ERROR_FILENAME_EXCED_RANGE:
            return ENAMETOOLONG;
        case ERROR_DIRECTORY:
            return ENOTDIR;
        case ERROR_DIR_NOT_EMPTY:
            return ENOTEMPTY;
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return ENOMEM;
        case ERROR_TOO_MANY_OPEN_FILES:
            return EMFILE;
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_CRC:
            return EIO;
        default:
            return 0;
    }
}
#endif

}  // namespace

std::string cause_text(int error) {
    if (error == 0) return {};
    char buffer[256] = {};
#ifdef _WIN32
    const char* text = strerror_s(buffer, sizeof buffer, error) == 0 ? buffer : nullptr;
#else
    const char* text = text_of(strerror_r(error, buffer, sizeof buffer), buffer);
#endif
    // Keeps the number visible when the system has no words, as in "error 9999".
    if (text == nullptr || *text == '\0') return "error " + std::to_string(error);
    return text;
}

int error_number(const std::error_code& code) {
    if (!code) return 0;
#ifdef _WIN32
    // System-category values on Windows are GetLastError codes, which would mean something else if
    // read as errno values.
    if (code.category() == std::system_category())
        return windows_error_number(static_cast<unsigned long>(code.value()));
#endif
    const std::error_condition condition = code.default_error_condition();
    // A code without a generic counterpart keeps its own category here, and its value would be
    // misleading as an errno.
    return condition.category() == std::generic_category() ? condition.value() : 0;
}

#ifdef _WIN32
// Call it straight after the failing call, because later Windows calls may overwrite the thread's
// last error.
int last_windows_error_number() { return windows_error_number(GetLastError()); }
#endif

}  // namespace tabulon
