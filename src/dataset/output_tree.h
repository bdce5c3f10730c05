// The tree of tables of a run given "-output DIR": the merged tables directly in DIR, each
// recording's own tables in DIR/<recording directory name>/, and nothing written into the
// dataset. Without it, every table goes where the passes put it in the dataset.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/run_options.h"
#include "csv/run_tables.h"
#include "dataset/recording_discovery.h"
#include "platform/refusal.h"

namespace tabulon {

// True when `root` may take the tables of `dataset_directory`, as far as can be told without
// making it (for -info): it is neither the dataset directory itself nor one of its recording
// directories, with the part of its path that does not exist yet resolved as making it would.
// Refuses it otherwise with "%s cannot be created. Aborted\n" (or the dataset's "cannot be read"
// when its listing fails).
std::optional<Refusal> output_root_refusal(std::string_view dataset_directory, std::string_view root);

class OutputTree {
public:
    // `root`: DIR, or none when the tables go into the dataset. `options` tell whether the run
    // writes header rows, and so whether earlier runs' tables are replaced.
    OutputTree(std::optional<std::string_view> root, const RunOptions& options);

    // DIR as given, or the dataset directory: where the merged tables go, as the user named it.
    std::string_view merged_name(std::string_view dataset_directory) const {
        return root_ ? std::string_view(*root_) : dataset_directory;
    }
    // No DIR: every table goes into the dataset.
    bool in_place() const { return !root_.has_value(); }
    // Makes DIR (and its parents) when missing; refused with "%s cannot be created. Aborted\n"
    // (counted) when it cannot. Nothing to do without DIR.
    std::optional<Refusal> create_root();
    // After create_root: refuses DIR when it is, by identity (device and file number, links
    // followed), the dataset directory or one of `recordings`, with "%s cannot be created.
    // Aborted\n" naming DIR as given; the directories create_root made are removed again.
    std::optional<Refusal> root_apart_from(std::string_view dataset_directory,
                                           const std::vector<Recording>& recordings);
    // Removes the directories create_root made (a run that stops before writing anything).
    void remove_created_root();
    // Where the merged tables go: DIR/, or the dataset directory (ending with "/").
    std::string_view merged_directory(std::string_view dataset_slash) const;
    // Where the pass of a dataset without recordings puts its tables: DIR/, or the dataset
    // directory (ending with "/").
    std::string dataset_tables_directory(std::string_view dataset_slash) const;
    // Where the own pass of `recording` puts its tables: DIR/<name>/, or its directory.
    std::string own_tables_directory(const Recording& recording) const;
    // The tables of the run (see run_tables.h); finish_tables() moves the gathered ones into place.
    RunTables* run_tables() { return &run_tables_; }
    bool finish_tables() { return run_tables_.finish(); }

    // Makes DIR/<name>/ for the own tables of `recording` when missing; refused with "%s cannot
    // be created. Aborted\n" when it cannot. Nothing to do without DIR.
    std::optional<Refusal> make_own_directory(const Recording& recording) const;

private:
    std::optional<std::string> root_;   // DIR as given
    std::string root_slash_;            // DIR + "/"
    std::vector<std::string> created_;  // the directories create_root made, outermost first
    RunTables run_tables_;
};

}  // namespace tabulon
