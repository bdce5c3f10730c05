// The tables one run writes, as far as they span more than one write:
// - with `first_write_creates`, a table left over from an earlier run is created anew by the
//   run's first write of it and appended to only by its later writes;
// - a table gathered across recordings (the merged tables, written by a pass with an output
//   directory) stays in a hidden temporary file beside it from the write that creates it until
//   the run finishes it: the later recordings append to that file, and `finish` moves it into
//   place. A run that is interrupted (or ends without finishing) leaves the earlier table as it
//   was, never one cut short. A gathered table the run only appends to (no header rows) is
//   continued in place, as before.
#pragma once

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/temporary_files.h"

namespace tabulon {

enum class TableMode { create, append };

class RunTables {
public:
    explicit RunTables(bool first_write_creates = false) : first_write_creates_(first_write_creates) {}
    ~RunTables();  // removes the temporary files of tables not finished: they stay as they were
    RunTables(const RunTables&) = delete;
    RunTables& operator=(const RunTables&) = delete;

    // What to open for a write of the table `path`: the file and the mode. `gathered`: the write
    // is one of a table gathered across recordings.
    struct Target {
        std::string file;
        TableMode mode;
    };
    Target target(const std::string& path, TableMode wanted, bool gathered);

    // Moves every gathered table into place, in the order they were begun. False when one could
    // not be moved, after "%s cannot be written. Aborted\n" naming it (it stays as it was).
    bool finish();

private:
    struct Gathered {
        std::string table;
        std::string temporary;
        RegisteredPath registered;
    };

    bool first_write_creates_;
    std::set<std::string, std::less<>> written_;
    std::vector<Gathered> gathered_;
    std::map<std::string, std::size_t, std::less<>> gathered_index_;  // table -> position in gathered_
};

// The file and mode for a write of `path`: as wanted, when the run keeps no tables.
inline RunTables::Target run_table_target(RunTables* tables, const std::string& path, TableMode wanted, bool gathered) {
    return tables == nullptr ? RunTables::Target{path, wanted} : tables->target(path, wanted, gathered);
}

}  // namespace tabulon
