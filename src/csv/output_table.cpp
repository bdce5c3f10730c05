#include "csv/output_table.h"

#include <algorithm>

#include <cstdint>

#include "csv/number_format.h"
#include "platform/compression.h"
#include "platform/io_messages.h"
#include "platform/paths.h"

namespace tabulon {

namespace {

bool is_an_input(const File& table, const std::vector<const InputFile*>& inputs) {
    const FileIdentity identity = table.identity();
    return std::ranges::any_of(inputs, [&](const InputFile* input) {
        return input->reader != nullptr && identity.same_as(input->reader->identity());
    });
}

}  // namespace

namespace {

// Opens `file` for the table `path` (its temporary file while the run gathers it, or itself).
// A compressed table is a binary file that gets a stream of its own (a gzip member, a zstd
// frame) from each write, appended to what earlier writes left.
std::optional<OutputTable> open_table_file(std::string path, const std::string& file, TableMode mode,
                                           const std::vector<const InputFile*>& inputs,
                                           const Compression& compression = {}) {
    const bool created = mode == TableMode::create;
    const OpenMode open_mode = compression.enabled() ? (created ? OpenMode::write_binary : OpenMode::append_binary)
                                                     : (created ? OpenMode::write_text : OpenMode::append_text);
    auto opened = file_system().open(file, open_mode);
    if (opened == nullptr || is_an_input(*opened, inputs)) {
        // A table that is one of the inputs is dropped unwritten (abandoned, not closed).
        report_cannot_create(path);
        return std::nullopt;
    }
    if (compression.enabled()) {
        opened = compressing_file(std::move(opened), compression);
        if (opened == nullptr) {
            report_cannot_create(path);
            return std::nullopt;
        }
    }
    // A plain table larger than its buffer is written behind: formatting and the kernel's copying
    // overlap. A compressed one is compressed on threads of its own already.
    const WriteBehindTable behind = compression.enabled() ? WriteBehindTable::no : WriteBehindTable::yes;
    return OutputTable{std::move(path),
                       std::make_unique<BufferedWriter>(std::move(opened), BufferedWriter::default_capacity, behind)};
}

}  // namespace

std::optional<OutputTable> open_table(std::string_view directory, std::string_view file_name, TableMode mode,
                                      const std::vector<const InputFile*>& inputs) {
    auto path = compose_path({directory, file_name});
    if (!path) return std::nullopt;
    const std::string file = *path;
    return open_table_file(std::move(*path), file, mode, inputs);
}

std::optional<OutputTable> open_table(const PlannedWrite& write, const WriteContext& context,
                                      const std::vector<const InputFile*>& inputs) {
    const PlannedTable& table = *write.table;
    auto path = compose_path({table.directory, table.file_name});
    if (!path) return std::nullopt;
    const RunTables::Target target = run_table_target(context.run_tables, *path, table.mode, table.gathered);
    return open_table_file(std::move(*path), target.file, target.mode, inputs, write.compression);
}

void append_header_cell(std::string& row, std::string_view name, std::string_view unit, int datatype) {
    char number[24];
    const char* const end = append_integer(number, datatype);
    row += name;
    row += " [";
    row += unit;
    row += "] (/api/datatype/";
    row.append(number, static_cast<std::size_t>(end - number));
    row += "/),";
}

std::string header_row(std::string_view name, std::string_view unit, int datatype) {
    std::string row(header_row_start);
    append_header_cell(row, name, unit, datatype);
    row += '\n';
    return row;
}

ConverterResult finish_conversion(OutputTable& table, bool input_failed, std::int32_t tables) {
    bool failed = input_failed;
    if (!table.writer->close()) {
        report_cannot_write(table.path);
        failed = true;
    }
    return failed ? ConverterResult::gave_up() : ConverterResult::done(tables);
}

}  // namespace tabulon
