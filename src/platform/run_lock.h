// The lock that keeps two runs from writing the same tables at once: an exclusive advisory lock
// on a hidden file, ".tabulon.lock", in the directory a run writes its merged tables to (fcntl
// on POSIX, LockFileEx on Windows). It belongs to the open file, not to the process (Linux's
// open-file-description lock; Windows' locks are per handle), so two runs on two threads of one
// process exclude each other as two processes do. The system releases it when its process ends, however it
// ends, so a lock file left by a killed run is simply taken over; the holder removes the file
// when done (and the interruption handlers remove it too: its path is registered).
#pragma once

#include <string>
#include <string_view>

#include "platform/temporary_files.h"

namespace tabulon {

inline constexpr std::string_view run_lock_file_name = ".tabulon.lock";

class RunLock {
public:
    enum class Outcome {
        locked,       // this run holds the directory
        held,         // another run holds it
        unavailable,  // no lock file can be made there (a read-only directory, say)
    };

    RunLock() = default;
    ~RunLock() { release(); }
    RunLock(const RunLock&) = delete;
    RunLock& operator=(const RunLock&) = delete;

    // Takes the lock of `directory` (ending with "/" or not) without waiting.
    Outcome acquire(std::string_view directory);
    // Removes the lock file and lets go of the lock; harmless when not locked.
    void release();

private:
    std::string path_;
    RegisteredPath registered_;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    int descriptor_ = -1;
#endif
};

}  // namespace tabulon
