#include "platform/run_lock.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace tabulon {
namespace {

std::string lock_path_in(std::string_view directory) {
    std::string path(directory);
    if (!path.empty() && path.back() != '/' && path.back() != '\\') path += '/';
    return path + std::string(run_lock_file_name);
}

#ifndef _WIN32
// Where the system has them, an open-file-description lock: it belongs to the descriptor, so two
// runs of one process (on two threads, the Python module's) exclude each other as two processes
// do, and it conflicts with a process's fcntl lock as well. Elsewhere the process's own lock.
#ifdef F_OFD_SETLK
constexpr int set_lock_command = F_OFD_SETLK;
#else
constexpr int set_lock_command = F_SETLK;
#endif
#endif

// A few rounds are enough: a round is lost only to a run that removed the file just then.
constexpr int lock_attempts = 16;

#ifdef _WIN32

constexpr DWORD share_all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

bool same_file(HANDLE handle, const std::wstring& path) {
    const HANDLE again = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, share_all, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (again == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION held{};
    BY_HANDLE_FILE_INFORMATION named{};
    const bool same = GetFileInformationByHandle(handle, &held) != 0 &&
                      GetFileInformationByHandle(again, &named) != 0 &&
                      held.dwVolumeSerialNumber == named.dwVolumeSerialNumber &&
                      held.nFileIndexHigh == named.nFileIndexHigh && held.nFileIndexLow == named.nFileIndexLow;
    CloseHandle(again);
    return same;
}

#endif

}  // namespace

RunLock::Outcome RunLock::acquire(std::string_view directory) {
    release();
    const std::string path = lock_path_in(directory);
#ifdef _WIN32
    const std::wstring name = wide(path);
    for (int attempt = 0; attempt < lock_attempts; ++attempt) {
        const HANDLE handle = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, share_all, nullptr, OPEN_ALWAYS,
                                          FILE_ATTRIBUTE_HIDDEN, nullptr);
        if (handle == INVALID_HANDLE_VALUE) {
            // A file being removed by the run that held it cannot be opened for a moment.
            if (GetLastError() == ERROR_ACCESS_DENIED && attempt + 1 < lock_attempts) {
                Sleep(1);
                continue;
            }
            return Outcome::unavailable;
        }
        OVERLAPPED whole{};
        if (LockFileEx(handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &whole) == 0) {
            const DWORD error = GetLastError();
            CloseHandle(handle);
            return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? Outcome::held : Outcome::unavailable;
        }
        if (same_file(handle, name)) {
            handle_ = handle;
            path_ = path;
            registered_ = RegisteredPath(path_);
            return Outcome::locked;
        }
        CloseHandle(handle);  // removed by its holder after we opened it: open the new one
    }
#else
    for (int attempt = 0; attempt < lock_attempts; ++attempt) {
        const int descriptor = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0644);
        if (descriptor < 0) return Outcome::unavailable;
        struct stat held {};
        if (::fstat(descriptor, &held) != 0 || !S_ISREG(held.st_mode)) {
            ::close(descriptor);
            return Outcome::unavailable;
        }
        struct flock whole {};
        whole.l_type = F_WRLCK;
        whole.l_whence = SEEK_SET;
        if (::fcntl(descriptor, set_lock_command, &whole) != 0) {
            const int error = errno;
            ::close(descriptor);
            return error == EACCES || error == EAGAIN ? Outcome::held : Outcome::unavailable;
        }
        // The holder before us may have removed the file between our open and our lock: the lock
        // counts only while the name still leads to the locked file.
        struct stat named {};
        if (::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev && named.st_ino == held.st_ino) {
            descriptor_ = descriptor;
            path_ = path;
            registered_ = RegisteredPath(path_);
            return Outcome::locked;
        }
        ::close(descriptor);
    }
#endif
    return Outcome::unavailable;
}

void RunLock::release() {
#ifdef _WIN32
    if (handle_ == nullptr) return;
    DeleteFileW(wide(path_).c_str());
    CloseHandle(static_cast<HANDLE>(handle_));
    handle_ = nullptr;
#else
    if (descriptor_ < 0) return;
    // Removed while still locked, so that a run that opened it meanwhile finds it gone and retries.
    ::unlink(path_.c_str());
    ::close(descriptor_);
    descriptor_ = -1;
#endif
    registered_.release();
    path_.clear();
}

}  // namespace tabulon
