/*
 * Gives the fuzz targets their means of reporting and their reference for number formatting. A
 * failed check ends in an abort with a readable excerpt on standard error, which stays open when
 * standard output is sent to /dev/null. Expected cells are printed by C's own printf, and a
 * separate syntax check walks a table row by row without knowing its values.
 */
#include "support/fuzz_checks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace tabulon::fuzzing {

void silence_standard_output() {
    // Text still in the buffer must go out before the descriptor is replaced, or it would end up
    // in /dev/null.
    std::fflush(stdout);
    const int null_device = ::open("/dev/null", O_WRONLY);
    if (null_device < 0) return;
    ::dup2(null_device, STDOUT_FILENO);
    ::close(null_device);
}

void fail(std::string_view what, std::string_view detail) {
    std::fprintf(stderr, "FUZZ CHECK FAILED: %.*s\n", static_cast<int>(what.size()), what.data());
    if (!detail.empty()) {
        std::string text;
        // Shows at most 4000 bytes and escapes what is not printable ASCII or a line end, so a tab
        // appears as \x09.
        for (const char c : detail.substr(0, 4000)) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte == '\n' || (byte >= 0x20 && byte < 0x7f)) {
                text += c;
            } else {
                char hex[8];
                std::snprintf(hex, sizeof hex, "\\x%02x", byte);
                text += hex;
            }
        }
        std::fprintf(stderr, "%s\n", text.c_str());
    }
    std::abort();
}

std::string printf_fixed(double value, int decimals) {
    // The largest double has 309 digits before the point; with sign, point and NUL, 400 bytes
    // leave room for up to 88 decimals.
    char buffer[400];
    const int length = std::snprintf(buffer, sizeof buffer, "%.*f", decimals, value);
    return std::string(buffer, static_cast<std::size_t>(length));
}

namespace {

bool all_digits(std::string_view text) {
    if (text.empty()) return false;
    for (const char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace

// A negative `decimals` accepts any number of them, and 0 forbids the point. With 2, "-12.50"
// passes while "12.5" and ".50" fail.
bool is_fixed_cell(std::string_view cell, int decimals) {
    if (!cell.empty() && cell.front() == '-') cell.remove_prefix(1);
    if (cell == "inf" || cell == "nan") return true;
    const std::size_t point = cell.find('.');
    if (point == std::string_view::npos) return decimals <= 0 && all_digits(cell);
    if (decimals == 0) return false;
    const std::string_view fraction = cell.substr(point + 1);
    return all_digits(cell.substr(0, point)) && all_digits(fraction) &&
           (decimals < 0 || fraction.size() == static_cast<std::size_t>(decimals));
}

std::string table_defect(std::string_view table) {
    std::size_t line_number = 0;
    while (!table.empty()) {
        const std::size_t end = table.find('\n');
        if (end == std::string_view::npos) return "a row without a line end";
        const std::string_view row = table.substr(0, end);
        table.remove_prefix(end + 1);
        ++line_number;
        // Only the first line may be a header; elsewhere the same text fails as a time cell.
        if (line_number == 1 && row.substr(0, 9) == "time [s],") {
            if (row.back() != ',') return "a header row that does not end with ','";
            continue;
        }
        const std::size_t comma = row.find(',');
        if (comma == std::string_view::npos) return "a row without a value: line " + std::to_string(line_number);
        if (!is_fixed_cell(row.substr(0, comma), 8)) return "a bad time cell: line " + std::to_string(line_number);
        std::string_view rest = row.substr(comma + 1);
        // The last cell has no comma after it, so a trailing comma leaves an empty cell, which is
        // rejected.
        for (;;) {
            const std::size_t next = rest.find(',');
            const std::string_view cell = rest.substr(0, next);
            if (!is_fixed_cell(cell, -1)) return "a bad value cell: line " + std::to_string(line_number);
            if (next == std::string_view::npos) break;
            rest.remove_prefix(next + 1);
        }
    }
    return {};
}

}  // namespace tabulon::fuzzing
