// The tables one run has written so far, so that a table left over from an earlier run is
// created anew by the run's first write of it and appended to only by its later writes.
#pragma once

#include <set>
#include <string>
#include <string_view>

namespace tabulon {

enum class TableMode { create, append };

class RunTables {
public:
    // The mode to open `directory` + `file_name` in: `wanted`, except that the run's first write
    // of a table it would append to creates it. Records the table as written.
    TableMode first_write_creates(std::string_view directory, std::string_view file_name, TableMode wanted);

private:
    std::set<std::string, std::less<>> written_;
};

// `wanted`, adjusted by `tables` when there are any.
inline TableMode run_table_mode(RunTables* tables, std::string_view directory, std::string_view file_name,
                                TableMode wanted) {
    return tables == nullptr ? wanted : tables->first_write_creates(directory, file_name, wanted);
}

}  // namespace tabulon
