// Opening, heading and finishing one output table, with the messages that name it on failure.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/buffered_writer.h"

namespace tabulon {

enum class TableMode { create, append };

// Opens the table as text; on failure prints "%s cannot be created. Aborted\n" and returns nullptr.
std::unique_ptr<BufferedWriter> open_table(const std::string& path, TableMode mode);

// Appends "%s [%s] (/api/datatype/%i/)," for one channel.
void append_header_cell(std::string& row, std::string_view name, std::string_view unit, double datatype);

// The header row of a one-channel table: "time [s]," + its cell + "\n".
std::string header_row(std::string_view name, std::string_view unit, double datatype);

inline constexpr std::string_view header_row_start = "time [s],";

// Closes the table; on failure prints "%s cannot be written. Aborted\n" and returns false.
bool finish_table(BufferedWriter& table, const std::string& path);

}  // namespace tabulon
