// Walks the entries of one directory, one at a time, in the order in which the operating system
// delivers them ("." and ".." included where the system delivers them). Nothing is listed ahead,
// sorted, filtered or allocated: the caller owns a DirectoryListing (the open enumeration) and a
// DirectoryEntry (the entry last read), and drives the walk:
//
//     DirectoryListing listing;
//     if (listing.open(directory) == 0) {
//         DirectoryEntry entry;
//         while (listing.has_more()) {
//             if (listing.read_current(entry) == 0) { /* use entry */ }
//             listing.advance();
//         }
//         listing.close();   // also done by the destructor
//     }
//
// Failures return -1 and set errno to EINVAL, ENAMETOOLONG or ENOENT (open, read_current), or
// to ENOENT or EIO (advance).
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tabulon {

// Capacity of a listing's path and of an entry's path, terminator included.
inline constexpr std::size_t directory_path_capacity = 4096;
// Capacity of an entry's name, terminator included.
inline constexpr std::size_t entry_name_capacity = 256;

// One directory entry, as read_current fills it. A plain value: copies are independent.
struct DirectoryEntry {
    // The listing's path, then "/", then the name.
    char path[directory_path_capacity]{};
    // The name as the system gives it (a byte string, not converted).
    char name[entry_name_capacity]{};
    // 1 when the entry is a directory (a symbolic link to one included), else 0.
    std::int32_t is_directory = 0;
};

// An enumeration of one directory. Closed until open succeeds; standing on an entry while
// has_more() is true; at its end (still holding the system's handle) once advance found no
// further entry. The destructor closes it.
class DirectoryListing {
public:
    DirectoryListing() noexcept = default;
    ~DirectoryListing() { close(); }
    DirectoryListing(const DirectoryListing&) = delete;
    DirectoryListing& operator=(const DirectoryListing&) = delete;

    // Starts enumerating the directory `path` and stands on its first entry. Returns 0, or -1
    // with errno EINVAL (null or empty path; listing untouched), ENAMETOOLONG (more than 4093
    // characters; listing untouched) or ENOENT (no directory that can be listed; listing
    // closed). An enumeration that the listing still holds is released first.
    int open(const char* path) noexcept;

    // Fills `entry` from the entry the listing stands on, without moving. Returns 0, or -1 with
    // errno ENOENT (listing closed) or ENAMETOOLONG (the lengths of the listing's path and of
    // the name add up to 4093 or more, or the name is 256 characters or longer); on failure
    // `entry` is left exactly as it was.
    int read_current(DirectoryEntry& entry) const noexcept;

    // Moves to the next entry, or clears has_more() at the end of the entries. When has_more()
    // was already false it only sets errno to ENOENT; when the system fails it sets EIO and
    // closes the listing.
    void advance() noexcept;

    // Releases the system's handle and returns to the closed state; harmless when closed.
    void close() noexcept;

    // True while the listing stands on an entry that has not been advanced past.
    [[nodiscard]] bool has_more() const noexcept { return more_entries_ != 0; }
    // True from a successful open until close (or a failing advance).
    [[nodiscard]] bool is_open() const noexcept { return handle_ != nullptr; }

private:
    // Capacity of the copy of the current entry's name: the longest name any supported system
    // delivers (259 characters on Windows). A longer name is cut here, and still refused.
    static constexpr std::size_t record_name_capacity = 260;

    // Stores the system's name and kind of the entry the listing now stands on.
    void set_current(const char* name, std::uint32_t kind) noexcept;
    // Starts the system's enumeration of path_ (of `path_length` characters) and stands on its
    // first entry; false when the directory cannot be enumerated (per system).
    bool start_enumeration(std::size_t path_length) noexcept;
    // Sets the directory flag of `entry`, whose path is written (per system).
    void classify_current(DirectoryEntry& entry) const noexcept;
    // Ends the system's enumeration, which the listing holds (per system).
    void release_handle() noexcept;
    enum class Step { entry, end, failure };
    // Asks the system for the next entry and stands on it when there is one (per system).
    Step step_enumeration() noexcept;

    char path_[directory_path_capacity]{};
    std::int32_t more_entries_ = 0;
    // The system's enumeration handle (a search handle on Windows, a DIR* elsewhere); nullptr
    // stands for no handle.
    void* handle_ = nullptr;
    // The entry the listing stands on: its name, and its kind as the system tells it (the
    // attribute bits on Windows, the dirent type elsewhere).
    char current_name_[record_name_capacity]{};
    std::uint32_t current_kind_ = 0;
};

}  // namespace tabulon
