/*
 * Decides which directory each table of a run goes to, and keeps the output directory apart from
 * the dataset and its recordings. output_root_refusal answers without making anything, from the
 * path as it would resolve. OutputTree instead makes the directory first, then compares
 * identities, and takes back what it made when they coincide, so create_root must come before
 * root_apart_from. Without an output directory those steps succeed at once and the getters hand
 * back the dataset's own paths.
 */
#include "dataset/output_tree.h"

#include <string>
#include <string_view>

#include "dataset/recording_discovery.h"
#include "info/info_file.h"
#include "platform/directories.h"
#include "platform/directory_listing.h"
#include "platform/file_system.h"
#include "platform/io_messages.h"

namespace tabulon {
namespace {

// `directory` as making it would resolve it: its existing part with links followed, the rest
// (which holds no link, not existing yet) taken step by step, ".." included.
std::string as_made(const std::string& directory) { return resolved_path(directory).value_or(directory); }

// True when `directory` is, by identity, one of the directories that discovery would take for
// recordings of the dataset (links followed). Sets `unreadable` when the listing failed before
// its end.
bool is_recording_of(const std::string& dataset, const std::string& directory, bool& unreadable) {
    DirectoryListing listing;
    if (listing.open(dataset.c_str()) != 0) return false;
    DirectoryEntry entry;
    for (; listing.has_more(); listing.advance()) {
        if (listing.read_current(entry) != 0) continue;
        if (!is_recording_name(entry.name)) continue;
        // A "record_" directory without an information file is no recording to discovery either,
        // so it does not rule itself out as the output directory.
        if (file_system().kind(std::string(entry.path) + "/" + info_file_name) == PathKind::absent) continue;
        if (same_directory(entry.path, directory)) return true;
    }
    // The listing closes itself when the system fails to deliver the next entry. Closed after the
    // loop therefore means that entries were missed, and "not found" is no answer.
    unreadable = !listing.is_open();
    return false;
}

}  // namespace

std::optional<Refusal> output_root_refusal(std::string_view dataset_directory, std::string_view root) {
    const std::string dataset(dataset_directory);
    const std::string directory(root);
    const std::string made = as_made(directory);
    bool unreadable = false;
    // A match found before a listing failure decides first; `unreadable` matters only when nothing
    // matched.
    if (same_directory(dataset, made) || is_recording_of(dataset, made, unreadable)) return cannot_create(directory);
    if (unreadable) return cannot_read(dataset);
    return std::nullopt;
}

// run_tables_ gets true only when there is an output directory and header rows are written; either
// one missing gives false.
OutputTree::OutputTree(std::optional<std::string_view> root, const RunOptions& options)
    : run_tables_(root.has_value() && options.header) {
    if (!root) return;
    root_ = std::string(*root);
    root_slash_ = *root_ + "/";
}

std::optional<Refusal> OutputTree::create_root() {
    if (!root_) return std::nullopt;
    // created_ receives the directories made by this call, so that a later refusal can take back
    // these and leave older ones alone.
    const Attempt<bool> made = file_system().try_make_directories(*root_, &created_);
    if (made.value) return std::nullopt;
    Refusal refusal = cannot_create(*root_, made.error);
    refusal.counted = true;
    return refusal;
}

std::optional<Refusal> OutputTree::root_apart_from(std::string_view dataset_directory,
                                                   const std::vector<Recording>& recordings) {
    if (!root_) return std::nullopt;
    bool apart = !same_directory(std::string(dataset_directory), *root_);
    // One match turns `apart` false for good, and the remaining comparisons are skipped.
    for (const Recording& recording : recordings) apart = apart && !same_directory(recording.directory, *root_);
    if (apart) return std::nullopt;
    remove_created_root();
    return cannot_create(*root_);
}

// Emptying the list leaves a second call nothing to remove.
void OutputTree::remove_created_root() {
    remove_created_directories(created_);
    created_.clear();
}

// The view points into this tree or into the caller's `dataset_slash`, so it must not outlive
// either.
std::string_view OutputTree::merged_directory(std::string_view dataset_slash) const {
    return root_ ? std::string_view(root_slash_) : dataset_slash;
}

std::string OutputTree::dataset_tables_directory(std::string_view dataset_slash) const {
    return root_ ? root_slash_ : std::string(dataset_slash);
}

// With "out" and "record_1" this gives "out/record_1/". It only names the directory;
// make_own_directory makes it.
std::string OutputTree::own_tables_directory(const Recording& recording) const {
    return root_ ? root_slash_ + recording.name + "/" : recording.directory;
}

std::optional<Refusal> OutputTree::make_own_directory(const Recording& recording) const {
    if (!root_) return std::nullopt;
    const std::string directory = root_slash_ + recording.name;
    const Attempt<bool> made = file_system().try_make_directories(directory);
    if (made.value) return std::nullopt;
    return cannot_create(directory, made.error);
}

}  // namespace tabulon
