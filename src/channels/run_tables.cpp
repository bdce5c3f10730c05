/*
 * Remembers written tables by the text of their path, so two spellings of one path count as two
 * tables.
 */
#include "channels/run_tables.h"

namespace tabulon {

TableMode RunTables::first_write_creates(std::string_view directory, std::string_view file_name, TableMode wanted) {
    std::string path(directory);
    path += file_name;
    // insert yields true only for a path not seen before; later writes get `wanted`.
    const bool first = written_.insert(std::move(path)).second;
    return first ? TableMode::create : wanted;
}

}  // namespace tabulon
