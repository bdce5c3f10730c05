// The file system of a run inside Python (tabulon.run()): the one it wraps, except that once a
// signal stopped the process's runs (platform/interruption.h: stopping_signal()), nothing more is
// read, written, made or moved into place. A table being written is then abandoned (its temporary
// file removed), so that every table is as it was before the run or complete, as after the tool's
// own interruption; removing files still works. The run goes on through its plan, meeting only
// refusals, and returns.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tabulon::python {

class StoppingFileSystem final : public FileSystem {
public:
    explicit StoppingFileSystem(FileSystem& wrapped) : wrapped_(wrapped) {}

    std::unique_ptr<File> open(const std::string& path, OpenMode mode) override;
    PathKind kind(const std::string& path) override { return wrapped_.kind(path); }
    PlaceKind place_kind(const std::string& path) override { return wrapped_.place_kind(path); }
    std::optional<std::uint64_t> size(const std::string& path) override { return wrapped_.size(path); }
    std::optional<std::uint64_t> free_space(const std::string& path) override { return wrapped_.free_space(path); }
    bool make_directories(const std::string& path, std::vector<std::string>* created) override;
    bool move_into_place(const std::string& from, const std::string& to) override;
    bool remove(const std::string& path) override { return wrapped_.remove(path); }
    bool next_entry_fails() override;

private:
    FileSystem& wrapped_;
};

}  // namespace tabulon::python
