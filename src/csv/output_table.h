// Opening, heading and finishing one output table, with the messages that name it on failure.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "csv/converter.h"
#include "csv/planned_write.h"
#include "platform/buffered_writer.h"
#include "read/raw_file.h"

namespace tabulon {

struct OutputTable {
    std::string path;
    std::unique_ptr<BufferedWriter> writer;
};

// Opens directory + file name as a text table. On failure prints "path too long: %s. Aborted\n"
// or "%s cannot be created. Aborted\n" and returns nullopt; also when the table would be one of
// the `inputs` the converter reads (a hard link, say), which it would otherwise write into.
std::optional<OutputTable> open_table(std::string_view directory, std::string_view file_name, TableMode mode,
                                      const std::vector<const InputFile*>& inputs);

// The name a table is written under: "X.csv", or "X.csv.gz" / "X.csv.zst" when compressed.
inline std::string compressed_table_name(std::string_view file_name, const Compression& compression) {
    return std::string(file_name) + std::string(compression_suffix(compression));
}

// Opens the write's table, in the mode the run gives it, compressed as the write asks.
std::optional<OutputTable> open_table(const PlannedWrite& write, const WriteContext& context,
                                      const std::vector<const InputFile*>& inputs);

// Appends "%s [%s] (/api/datatype/%i/)," for one channel.
void append_header_cell(std::string& row, std::string_view name, std::string_view unit, int datatype);

// The header row of a one-channel table: "time [s]," + its cell + "\n".
std::string header_row(std::string_view name, std::string_view unit, int datatype);

inline constexpr std::string_view header_row_start = "time [s],";

// Ends a conversion: closes the table and reports a failed write of it. Done, counting
// `tables`, only when the table was written and no input failed to read (`input_failed`,
// already reported).
ConverterResult finish_conversion(OutputTable& table, bool input_failed, std::int32_t tables = 1);

}  // namespace tabulon
