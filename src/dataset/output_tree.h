// The tree of tables of a run given "-output DIR": the merged tables directly in DIR, each
// recording's own tables in DIR/<recording directory name>/, and nothing written into the
// dataset. Without it, every table goes where the passes put it in the dataset.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "channels/run_tables.h"

namespace tabulon {

// True when `root` may take the tables of `dataset_directory`: it is neither the dataset
// directory itself nor one of its recording directories. Prints "%s cannot be created. Aborted\n"
// otherwise.
bool output_root_allowed(std::string_view dataset_directory, std::string_view root);

class OutputTree {
public:
    // `root`: DIR, or none when the tables go into the dataset. `run_flags` tell whether the
    // run writes header rows, and so whether earlier runs' tables are replaced.
    OutputTree(std::optional<std::string_view> root, int run_flags);

    bool separate() const { return root_.has_value(); }
    // Makes DIR when missing; false after "%s cannot be created. Aborted\n". True without DIR.
    bool create_root() const;
    // Where the merged tables go: DIR/, or the dataset directory (ending with "/").
    std::string_view merged_directory(std::string_view dataset_slash) const;
    // Where the in-place pass of a dataset without recordings puts its tables.
    std::optional<std::string_view> dataset_tables() const;
    // The tables of the run so far, when the first write of each must create it; else none.
    RunTables* run_tables() { return replace_earlier_ ? &run_tables_ : nullptr; }

    // Where the in-place pass of a recording puts its tables: none for in place, or
    // DIR/<name>/ made when missing. `created` is false after "%s cannot be created. Aborted\n".
    struct RecordingTables {
        bool created = true;
        std::optional<std::string> directory;
    };
    RecordingTables recording_tables(std::string_view dataset_slash, std::string_view recording_directory) const;

private:
    std::optional<std::string> root_;  // DIR as given
    std::string root_slash_;           // DIR + "/"
    bool replace_earlier_;
    RunTables run_tables_;
};

}  // namespace tabulon
