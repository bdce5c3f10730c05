#include "csv/run_tables.h"

#include "platform/file_system.h"
#include "platform/io_messages.h"

namespace tabulon {

RunTables::~RunTables() {
    for (const Gathered& table : gathered_) {
        if (file_system().kind(table.temporary) == PathKind::regular_file) file_system().remove(table.temporary);
    }
}

RunTables::Target RunTables::target(const std::string& path, TableMode wanted, bool gathered) {
    TableMode mode = wanted;
    if (first_write_creates_ && written_.insert(path).second) mode = TableMode::create;
    if (!gathered) return {path, mode};

    // Something other than a file where the table goes: opening it is refused as ever.
    if (file_system().kind(path) == PathKind::other) return {path, mode};
    const auto found = gathered_index_.find(path);
    if (mode == TableMode::create) {
        if (found != gathered_index_.end()) return {gathered_[found->second].temporary, mode};
        std::string temporary = temporary_name_beside(path);
        RegisteredPath registered(temporary);
        gathered_index_.emplace(path, gathered_.size());
        gathered_.push_back({path, temporary, std::move(registered)});
        return {std::move(temporary), mode};
    }
    // Appended to: in its temporary file once a write of this run created it; otherwise (this run
    // never created it, or that write failed) the table itself, continued in place.
    if (found != gathered_index_.end() &&
        file_system().kind(gathered_[found->second].temporary) == PathKind::regular_file)
        return {gathered_[found->second].temporary, mode};
    return {path, mode};
}

bool RunTables::finish() {
    bool moved = true;
    for (Gathered& table : gathered_) {
        if (file_system().kind(table.temporary) != PathKind::regular_file) continue;
        if (!file_system().move_into_place(table.temporary, table.table)) {
            report_cannot_write(table.table);
            file_system().remove(table.temporary);
            moved = false;
        }
        table.registered.release();
    }
    gathered_.clear();
    gathered_index_.clear();
    return moved;
}

}  // namespace tabulon
