// Small datasets made in a temporary directory, and the helpers to inspect what the tool wrote.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "tabulon_version.h"

namespace tabulon::testing {

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // "<dir>/" as the converters expect directories.
    std::string slash() const { return path_.string() + "/"; }

private:
    std::filesystem::path path_;
};

void write_file(const std::filesystem::path& path, std::string_view bytes);
std::string read_file(const std::filesystem::path& path);

// A ".wav" raw sample file: a 44-byte header (its content is never read) and the samples, little-endian.
std::string wav_bytes(const std::vector<std::int32_t>& samples);
// A ".hxd" event stream: (time ticks, raw value) records of two little-endian 64-bit fields.
std::string hxd_bytes(const std::vector<std::pair<std::uint64_t, std::uint64_t>>& records);
// An "info.json" with the given start line value (and a decoder version line: the tool's own).
std::string info_json(std::int64_t start, std::string_view decoder_version = TABULON_VERSION);

// A directory string of `length` bytes ending with "/", inside `inside`, made of components short
// enough to exist on disk (for paths at and beyond the 511-byte limit).
std::string directory_of_length(const TempDir& inside, std::size_t length);

// Every regular file under `root` (relative path -> content), to prove inputs are left unchanged.
std::map<std::string, std::string> snapshot(const std::filesystem::path& root);

struct ToolRun {
    int exit_status;
    std::string output;  // standard output
};
// Runs `program` with exactly these arguments (no shell between) and captures its standard
// output. On Windows the output is read in text mode: its CR LF line ends read as LF, and a bare
// LF fails the running test.
ToolRun run_program(const std::string& program, const std::vector<std::string>& arguments);
// Runs the built Tabulon binary with the arguments and captures its standard output.
ToolRun run_tabulon(const std::vector<std::string>& arguments);

// A table's expected bytes, from its lines written with LF: unchanged, except on Windows, where
// text files end their lines with CR LF.
std::string expected_table(std::string_view lines);
// expected_table of every table (relative path -> lines).
std::map<std::string, std::string> expected_tables(std::map<std::string, std::string> tables);

// A dataset directory for end-to-end runs. Files written with input() are the run's inputs: run()
// fails the current test when the tool changed or removed any of them, and reports every other
// regular file under the directory as a table that the tool wrote.
class DatasetDir {
public:
    const std::filesystem::path& path() const { return dir_.path(); }
    std::string str() const { return dir_.str(); }

    // Writes an input file (raw data, "info.json", event table) at a path relative to path().
    void input(const std::string& relative, std::string_view bytes);

    struct Outcome {
        int exit_status;
        std::string output;                         // standard output
        std::map<std::string, std::string> tables;  // every file but the inputs: relative path -> content
    };
    // Runs the tool with exactly these arguments (path() is not added).
    Outcome run(const std::vector<std::string>& arguments) const;
    // What is in the directory now, without running the tool: every file but the inputs (and a
    // failure of the current test for any input changed or removed).
    std::map<std::string, std::string> tables_now() const;
    // The same, as the unprivileged user "nobody" (see unprivileged_run.h).
    Outcome run_unprivileged(const std::vector<std::string>& arguments) const;

private:
    Outcome outcome_of(ToolRun tool) const;

    TempDir dir_;
    std::map<std::string, std::string> inputs_;
};

}  // namespace tabulon::testing
