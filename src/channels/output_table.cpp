#include "channels/output_table.h"

#include <cstdint>

#include "channels/number_format.h"
#include "platform/io_messages.h"

namespace tabulon {

std::unique_ptr<BufferedWriter> open_table(const std::string& path, TableMode mode) {
    auto file = file_system().open(path, mode == TableMode::create ? OpenMode::write_text : OpenMode::append_text);
    if (file == nullptr) {
        report_cannot_create(path);
        return nullptr;
    }
    return std::make_unique<BufferedWriter>(std::move(file));
}

void append_header_cell(std::string& row, std::string_view name, std::string_view unit, double datatype) {
    char number[24];
    const char* const end = append_integer(number, static_cast<std::int32_t>(datatype));
    row += name;
    row += " [";
    row += unit;
    row += "] (/api/datatype/";
    row.append(number, static_cast<std::size_t>(end - number));
    row += "/),";
}

std::string header_row(std::string_view name, std::string_view unit, double datatype) {
    std::string row(header_row_start);
    append_header_cell(row, name, unit, datatype);
    row += '\n';
    return row;
}

bool finish_table(BufferedWriter& table, const std::string& path) {
    if (table.close()) return true;
    report_cannot_write(path);
    return false;
}

}  // namespace tabulon
