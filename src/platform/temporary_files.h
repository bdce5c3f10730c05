// The hidden files a run holds while it writes: tables on their way to their names
// (".tabulon-<process>-<n>.part") and the run's lock file (".tabulon.lock").
//
// Every such path is entered in one fixed-size registry for as long as the file may exist, so
// that an interrupted run can remove them from a signal handler (interruption.h), where nothing
// may allocate or take a lock. This registry is the tool's one piece of process-wide mutable
// state: a signal handler can reach nothing else. It is a fixed array of slots, each a state
// word (free, being filled, in use) and a path; a slot is filled before it is marked in use and
// marked free before it is reused, and slots are handed out in turn, so that a handler running
// on another thread does not meet a path being rewritten.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tabulon {

inline constexpr std::size_t registered_path_capacity = 1024;  // bytes, terminator included
inline constexpr std::size_t registered_path_slots = 256;

inline constexpr std::string_view temporary_file_prefix = ".tabulon-";
inline constexpr std::string_view temporary_file_suffix = ".part";

// A fresh name for a temporary file of this process in the directory of `path`:
// the directory, ".tabulon-<process number>-<sequence>.part".
std::string temporary_name_beside(const std::string& path);

// A path entered in the registry while this object holds it (the file itself is not touched).
// A path too long for a slot, or a full registry, is simply not entered: such a file is then left
// behind by an interrupted run, and removed by the next run as stale.
class RegisteredPath {
public:
    RegisteredPath() = default;
    explicit RegisteredPath(std::string_view path);
    ~RegisteredPath() { release(); }
    RegisteredPath(RegisteredPath&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }
    RegisteredPath& operator=(RegisteredPath&& other) noexcept;
    RegisteredPath(const RegisteredPath&) = delete;
    RegisteredPath& operator=(const RegisteredPath&) = delete;

    // Leaves the registry.
    void release();

private:
    int slot_ = -1;
};

// Removes every file in the registry. Async-signal-safe: for the interruption handlers only.
void remove_registered_paths() noexcept;

// True when `name` is a temporary file name of the tool's pattern; `process` receives its number.
bool parse_temporary_name(std::string_view name, unsigned long long& process);

// Removes the temporary files in `directory` (ending with "/" or not) that were left by runs
// whose process no longer exists. Files of live processes, and other names, are kept.
void remove_stale_temporaries(std::string_view directory);

// This process's number.
unsigned long long current_process_number();

}  // namespace tabulon
