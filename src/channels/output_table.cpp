/*
 * Opens, heads and closes the text tables that the converters fill. open_table yields either a
 * writer together with its path, kept for later messages, or nothing, and finish_conversion turns
 * the outcome of reading and closing into the converter's result.
 */
#include "channels/output_table.h"

#include <algorithm>

#include <cstdint>

#include "channels/number_format.h"
#include "platform/io_messages.h"
#include "platform/paths.h"

namespace tabulon {

namespace {

// Compares file identities rather than paths, so an input reached under another name is still
// recognised. Inputs that were not opened have no reader and are passed over.
bool is_an_input(const File& table, const std::vector<const InputFile*>& inputs) {
    const FileIdentity identity = table.identity();
    return std::ranges::any_of(inputs, [&](const InputFile* input) {
        return input->reader != nullptr && identity.same_as(input->reader->identity());
    });
}

}  // namespace

std::optional<OutputTable> open_table(std::string_view directory, std::string_view file_name, TableMode mode,
                                      const std::vector<const InputFile*>& inputs) {
    auto path = compose_path({directory, file_name});
    if (!path) return std::nullopt;
    auto file = file_system().open(*path, mode == TableMode::create ? OpenMode::write_text : OpenMode::append_text);
    if (file == nullptr || is_an_input(*file, inputs)) {
        // A table that is one of the inputs is dropped unwritten (abandoned, not closed).
        report_cannot_create(*path);
        return std::nullopt;
    }
    return OutputTable{std::move(*path), std::make_unique<BufferedWriter>(std::move(file))};
}

// The plan's mode is adjusted before the open, so the table is recorded as written even if opening
// it then fails.
std::optional<OutputTable> open_table(const ConverterCall& call, const TablePlan& plan,
                                      const std::vector<const InputFile*>& inputs) {
    return open_table(plan.directory, plan.file_name,
                      run_table_mode(call.run_tables, plan.directory, plan.file_name, plan.mode), inputs);
}

// Gives, for example, "heart_rate [bpm] (/api/datatype/19/),". The comma follows every cell, the
// last one included. The digits are appended by length because append_integer returns their end.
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

// Closes the table even when an input failed, so that a write error is reported as well; either
// failure makes the conversion give up.
ConverterResult finish_conversion(OutputTable& table, bool input_failed, std::int32_t tables) {
    bool failed = input_failed;
    if (!table.writer->close()) {
        report_cannot_write(table.path);
        failed = true;
    }
    return failed ? ConverterResult::gave_up() : ConverterResult::done(tables);
}

}  // namespace tabulon
