/*
 * Names temporary files, keeps the table of paths that an interruption must remove, and clears
 * away what dead processes left. A RegisteredPath claims a slot, copies its path in and then marks
 * it in use; remove_registered_paths unlinks the paths of slots so marked. The process number
 * written into a name by temporary_name_beside is read back by parse_temporary_name, which lets
 * remove_stale_temporaries ask the system whether the owner still runs.
 */
#include "platform/temporary_files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <type_traits>

#ifdef _WIN32
#include <process.h>
#include "platform/windows_api.h"
#else
#include <unistd.h>
#include <cerrno>
#include <csignal>
#endif

namespace tabulon {
namespace {

enum SlotState : int { slot_free = 0, slot_filling = 1, slot_in_use = 2 };

struct Slot {
    std::atomic<int> state{slot_free};
    char path[registered_path_capacity]{};
};

static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads the slots' states");

// The registry (see the header for why it is process-wide).
Slot registry[registered_path_slots];
// Grows without being reset; the slot count, 256, divides the range of unsigned, so the turn order
// also holds across the wrap to zero.
std::atomic<unsigned> next_slot{0};

bool process_exists(unsigned long long process) {
#ifdef _WIN32
    if (process > 0xFFFFFFFFull) return false;
    const HANDLE handle = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, static_cast<DWORD>(process));
    // Access denied means that the process exists but may not be opened.
    if (handle == nullptr) return GetLastError() == ERROR_ACCESS_DENIED;
    DWORD status = 0;
    // A failed query counts as running, so that in doubt the file is kept.
    const bool running = GetExitCodeProcess(handle, &status) == 0 || status == STILL_ACTIVE;
    CloseHandle(handle);
    return running;
#else
    // To kill, 0 and negative numbers mean process groups, and a larger value could turn negative
    // in pid_t.
    if (process == 0 || process > 0x7FFFFFFFull) return false;
    // Signal 0 sends nothing and just checks; an error other than ESRCH, such as EPERM, still
    // means that the process exists.
    return ::kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH;
#endif
}

}  // namespace

unsigned long long current_process_number() {
#ifdef _WIN32
    return static_cast<unsigned long long>(_getpid());
#else
    return static_cast<unsigned long long>(::getpid());
#endif
}

std::string temporary_name_beside(const std::string& path) {
    static std::atomic<unsigned> sequence{0};
    const std::size_t slash = path.find_last_of("/\\");
    // Keeps the slash: "out/a.txt" gives "out/", and a bare name gives an empty directory, hence a
    // relative name.
    const std::string directory = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    // Hidden, and with no ending or name part that the tool takes for an input or a table.
    return directory + std::string(temporary_file_prefix) + std::to_string(current_process_number()) + "-" +
           std::to_string(sequence++) + std::string(temporary_file_suffix);
}

RegisteredPath::RegisteredPath(std::string_view path) {
    // Leaves room for the terminator: the longest path entered has 1023 bytes.
    if (path.size() >= registered_path_capacity) return;
    for (std::size_t tried = 0; tried < registered_path_slots; ++tried) {
        const unsigned index = next_slot.fetch_add(1) % registered_path_slots;
        int expected = slot_free;
        Slot& slot = registry[index];
        // Claims the slot in one atomic step, so two threads cannot fill the same one; a slot not
        // free costs one of the 256 tries.
        if (!slot.state.compare_exchange_strong(expected, slot_filling)) continue;
        std::memcpy(slot.path, path.data(), path.size());
        slot.path[path.size()] = '\0';
        slot.state.store(slot_in_use);
        slot_ = static_cast<int>(index);
        return;
    }
}

RegisteredPath& RegisteredPath::operator=(RegisteredPath&& other) noexcept {
    if (this != &other) {
        // Without this the slot held so far would stay in use with no owner left to free it.
        release();
        slot_ = other.slot_;
        other.slot_ = -1;
    }
    return *this;
}

void RegisteredPath::release() {
    if (slot_ < 0) return;
    registry[slot_].state.store(slot_free);
    slot_ = -1;
}

void remove_registered_paths() noexcept {
    for (Slot& slot : registry) {
        if (slot.state.load() != slot_in_use) continue;
#ifdef _WIN32
        DeleteFileA(slot.path);
#else
        ::unlink(slot.path);
#endif
    }
}

bool parse_temporary_name(std::string_view name, unsigned long long& process) {
    // At least one character must remain between prefix and suffix, which also keeps the lengths
    // below from wrapping.
    if (name.size() <= temporary_file_prefix.size() + temporary_file_suffix.size()) return false;
    if (name.substr(0, temporary_file_prefix.size()) != temporary_file_prefix) return false;
    if (name.substr(name.size() - temporary_file_suffix.size()) != temporary_file_suffix) return false;
    const std::string_view middle = name.substr(
        temporary_file_prefix.size(), name.size() - temporary_file_prefix.size() - temporary_file_suffix.size());
    const std::size_t dash = middle.find('-');
    // Both numbers need a digit, and 19 digits at most still fit in 64 bits. For
    // ".tabulon-412-7.part" the middle is "412-7", dash is 3 and process becomes 412.
    if (dash == std::string_view::npos || dash == 0 || dash + 1 == middle.size() || dash > 19) return false;
    const auto digits = [](std::string_view text) {
        return std::ranges::all_of(text, [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!digits(middle.substr(0, dash)) || !digits(middle.substr(dash + 1))) return false;
    process = 0;
    for (char c : middle.substr(0, dash)) process = process * 10 + static_cast<unsigned long long>(c - '0');
    return true;
}

void remove_stale_temporaries(std::string_view directory) {
    // Not through the directory listing of the conversion, whose steps a test may fail: this
    // tidying has nothing to report.
    std::error_code error;
    std::filesystem::directory_iterator entries(std::filesystem::path(std::string(directory)), error);
    if (error) return;
    const unsigned long long own = current_process_number();
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        if (error) return;
        // The names are ASCII; any other is none of ours.
        const std::filesystem::path file_name = entries->path().filename();
        std::string name;
        for (const auto c : file_name.native()) {
            // Unsigned, since a plain char beyond ASCII may be negative and would pass the
            // comparison below.
            const auto code = static_cast<std::make_unsigned_t<std::remove_cv_t<decltype(c)>>>(c);
            if (code == 0 || code >= 0x7F) {
                // An empty name fails the parse, so the entry is skipped.
                name.clear();
                break;
            }
            name += static_cast<char>(c);
        }
        unsigned long long process = 0;
        if (!parse_temporary_name(name, process) || process == own || process_exists(process)) continue;
        // A failure here does not end the loop: increment sets the error anew before it is tested.
        if (entries->is_regular_file(error)) std::filesystem::remove(entries->path(), error);
    }
}

}  // namespace tabulon
