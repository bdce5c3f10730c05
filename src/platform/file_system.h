// The seam through which every file of a conversion is opened, read and written.
//
// Production code uses the C library's buffered files (so that text mode and Windows line ends
// behave as users expect); tests install their own FileSystem to inject read and write failures
// that cannot be produced on a real disk.
//
// A step that fails keeps the system's cause: its error number as errno gives it (EACCES,
// ENOSPC, ...), 0 when the system gave none. A File keeps the one of its first failure; a
// FileSystem step leaves it in errno as it returns, and its try_ form hands it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tabulon {

enum class OpenMode {
    read_text,      // "r": info files and event tables
    read_binary,    // "rb": raw channel files
    write_text,     // "w": a table created anew
    append_text,    // "a": a table appended to, created when absent
    write_binary,   // "wb": a binary file (an EDF+ file) created anew, replaced on close like a table
    append_binary,  // "ab": a binary file (a compressed table) appended to, created when absent
};

// Which file an open file is, whatever name it was opened by (device and file number).
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t file = 0;
    bool known = false;

    bool same_as(const FileIdentity& other) const {
        return known && other.known && device == other.device && file == other.file;
    }
};

class File {
public:
    virtual ~File() = default;
    // Reads up to `size` bytes; a short count means the end of the file or a read error.
    virtual std::size_t read(char* buffer, std::size_t size) = 0;
    // True once a read failed for another reason than the end of the file.
    virtual bool read_failed() const = 0;
    // Moves the reading position `count` bytes on, as reading and dropping them would (a file
    // that can seek does so, past its end too: later reads then find nothing).
    virtual void skip(std::uint64_t count);
    // Writes all bytes; false on any error.
    virtual bool write(const char* data, std::size_t size) = 0;
    // Flushes and closes, and a table being replaced takes its place; false when anything
    // written could not be stored. A file destroyed without close() is abandoned: a table
    // being replaced is left as it was.
    virtual bool close() = 0;
    // Unknown unless the system tells.
    virtual FileIdentity identity() const { return {}; }
    // Moves a file to `offset` bytes from its start (opened to read, or to write over what was
    // written); false when it cannot.
    virtual bool seek(std::uint64_t /*offset*/) { return false; }
    // The error number of the first read, skip, seek, write or close that failed; 0 while none
    // failed, or when the system gave no cause.
    virtual int error() const { return 0; }
};

// What a FileSystem step gave, and the error number of its failure (0 when it did not fail, or
// the system gave no cause).
template <typename T>
struct Attempt {
    T value;
    int error = 0;
};

// What is at a path, links followed: nothing, an ordinary data file, or anything else (a
// directory, a named pipe, a device, a socket).
enum class PathKind { absent, regular_file, other };

// What is at a path where a directory is to be: a directory (links followed), something else, a
// symbolic link that leads nowhere, or nothing.
enum class PlaceKind { directory, other, dangling_link, absent };

class FileSystem {
public:
    virtual ~FileSystem() = default;
    // open, size, make_directories, move_into_place and remove, when they fail, leave the cause
    // in errno as they return (0 when they have none to give); their try_ forms below hand it back.

    // Returns nullptr when the file cannot be opened in that mode.
    virtual std::unique_ptr<File> open(const std::string& path, OpenMode mode) = 0;
    virtual PathKind kind(const std::string& path);
    virtual PlaceKind place_kind(const std::string& path);
    // The size in bytes of the file at `path` (links followed); nullopt when the system cannot tell.
    virtual std::optional<std::uint64_t> size(const std::string& path);
    // The bytes this process may still write on the volume that holds `path`, or that would hold
    // it (the nearest of its ancestors that exists is asked); nullopt when the system cannot tell.
    virtual std::optional<std::uint64_t> free_space(const std::string& path);
    // Makes the directory `path` with its missing parents; false when it is not a directory
    // afterwards. The directories made, outermost first, are added to `created` when given.
    virtual bool make_directories(const std::string& path, std::vector<std::string>* created = nullptr);
    // Moves the file `from` onto the name `to`, replacing what is there (a link at `to` is
    // replaced, never followed); false when it could not be moved.
    virtual bool move_into_place(const std::string& from, const std::string& to);
    // Removes the file `path`; false when nothing was removed.
    virtual bool remove(const std::string& path);
    // True when a directory listing's step to its next entry is to fail as a failing system's
    // would; never in production.
    virtual bool next_entry_fails() { return false; }

    // The steps above with the cause of their failure.
    Attempt<std::unique_ptr<File>> try_open(const std::string& path, OpenMode mode);
    Attempt<std::optional<std::uint64_t>> try_size(const std::string& path);
    Attempt<bool> try_make_directories(const std::string& path, std::vector<std::string>* created = nullptr);
    Attempt<bool> try_move_into_place(const std::string& from, const std::string& to);
    Attempt<bool> try_remove(const std::string& path);
};

// The file system in use on the calling thread: the C library's, unless a test installed another
// one there.
FileSystem& file_system();

// Installs `replacement` on the calling thread for the lifetime of this object (tests, and the
// Python module's runs, which a signal stops). Files opened through it may be read and written on
// any thread.
class ScopedFileSystem {
public:
    explicit ScopedFileSystem(FileSystem& replacement);
    ~ScopedFileSystem();
    ScopedFileSystem(const ScopedFileSystem&) = delete;
    ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

private:
    FileSystem* previous_;
};

// The C library's files, as the tool uses them.
FileSystem& stdio_file_system();

}  // namespace tabulon
