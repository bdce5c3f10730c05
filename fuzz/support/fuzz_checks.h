// What the fuzz targets share: a quiet standard output, a failure that libFuzzer records, the
// cells as C's printf writes them, and the shape every table row must have.
#pragma once

#include <string>
#include <string_view>

namespace tabulon::fuzzing {

// Points standard output (where the tool's messages go) at the null device.
void silence_standard_output();

// Prints `what` (and `detail`, escaped) to standard error and aborts, so that libFuzzer keeps the input.
[[noreturn]] void fail(std::string_view what, std::string_view detail = {});

inline void require(bool condition, std::string_view what, std::string_view detail = {}) {
    if (!condition) fail(what, detail);
}

// "%.{decimals}f" of `value`, as the C library prints it.
std::string printf_fixed(double value, int decimals);

// True when `cell` is a number that "%.{decimals}f" can print: an optional "-", digits, and
// exactly `decimals` decimals after a "." (none and no "." for 0), or "inf" / "nan" with an
// optional "-". A negative `decimals` accepts any count of decimals.
bool is_fixed_cell(std::string_view cell, int decimals);

// Checks every row of a table: an optional header row first ("time [s]," then cells, each
// ending with ","), then data rows, each a "%.8f," time cell, at least one number cell (cells
// separated by ","), and "\n".
// Returns an empty string when the table is well formed, else what is wrong.
std::string table_defect(std::string_view table);

}  // namespace tabulon::fuzzing
