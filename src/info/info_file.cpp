/*
 * Looks up single values in an information file by trying its lines in turn until a matcher
 * accepts one. The three public readers share one search loop and differ in the matcher they pass:
 * the serial is picked out by a function here, while version and start go to the line scanner. The
 * output argument is assigned only on a match, so it keeps its old value on every other outcome.
 */
#include "info/info_file.h"

#include <cctype>
#include <optional>
#include <string_view>
#include <utility>

#include "info/info_line_scanner.h"
#include "platform/buffered_reader.h"

namespace tabulon {
namespace {

// Lines are examined in pieces of at most this many bytes, line feed included.
constexpr std::size_t line_piece_capacity = 511;

// Calls `counts` on each piece until it returns true; returns whether one did.
template <typename Predicate>
InfoLookup find_line(const std::string& path, Predicate counts) {
    // Checked before opening, so that a missing file or a directory gives absent and cannot_open
    // is left for a regular file that fails to open or read.
    if (file_system().kind(path) != PathKind::regular_file) return InfoLookup::absent;
    auto file = file_system().open(path, OpenMode::read_text);
    if (file == nullptr) return InfoLookup::cannot_open;
    BufferedReader reader(std::move(file), 64 * 1024);
    char piece[line_piece_capacity];
    for (;;) {
        const std::size_t length = reader.read_line(piece, sizeof piece);
        // No bytes means either the end or a read error; failed() tells them apart, so an error is
        // not reported as a value that is not there.
        if (length == 0) return reader.failed() ? InfoLookup::cannot_open : InfoLookup::not_found;
        if (counts(std::string_view(piece, length))) return InfoLookup::found;
    }
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The serial of a line `"<key>": "<text>"` or `"<key>": <number>` whose key holds "serial".
std::optional<std::string> scan_serial_line(std::string_view line) {
    std::size_t at = 0;
    const auto skip_blanks = [&] {
        while (at < line.size() && is_blank(line[at])) ++at;
    };
    skip_blanks();
    if (at == line.size() || line[at] != '"') return std::nullopt;
    const std::size_t key_end = line.find('"', at + 1);
    if (key_end == std::string_view::npos) return std::nullopt;
    std::string key(line.substr(at + 1, key_end - at - 1));
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (key.find("serial") == std::string::npos) return std::nullopt;
    at = key_end + 1;
    skip_blanks();
    if (at == line.size() || line[at] != ':') return std::nullopt;
    ++at;
    skip_blanks();
    std::string serial;
    // For "deviceSerial": "A\"7" the key was lowered to deviceserial, and this loop steps over the
    // backslash, takes the quote after it as text and gathers A"7.
    if (at < line.size() && line[at] == '"') {
        for (++at; at < line.size() && line[at] != '"'; ++at) {
            if (line[at] == '\\' && at + 1 < line.size()) ++at;
            serial += line[at];
        }
        if (at == line.size()) return std::nullopt;  // no closing quote in the line
    } else {
        for (; at < line.size() && (std::isalnum(static_cast<unsigned char>(line[at])) != 0 || line[at] == '-' ||
                                    line[at] == '.' || line[at] == '_');
             ++at)
            serial += line[at];
    }
    // An empty text, or a value such as [ that starts with no accepted character, counts as no
    // match, so the search goes on to later lines.
    if (serial.empty()) return std::nullopt;
    return serial;
}

}  // namespace

InfoLookup read_device_serial(const std::string& path, std::string& serial) {
    return find_line(path, [&](std::string_view line) {
        std::optional<std::string> value = scan_serial_line(line);
        if (!value) return false;
        serial = std::move(*value);
        return true;
    });
}

InfoLookup read_decoder_version(const std::string& path, DecoderVersion& version) {
    return find_line(path, [&](std::string_view line) {
        const VersionLineScan scan = scan_version_line(line);
        // A line that stops after 1.2 converts two numbers and is passed over whole.
        if (scan.converted != 3) return false;
        version = {scan.major, scan.minor, scan.patch};
        return true;
    });
}

InfoLookup read_start(const std::string& path, std::int64_t& start) {
    return find_line(path, [&](std::string_view line) {
        // The closing quote is part of the pattern, so "start" cannot match a start_timestamp
        // line.
        auto value = scan_start_line(line, "start");
        if (!value) value = scan_start_line(line, "start_timestamp");
        if (!value) return false;
        start = *value;
        return true;
    });
}

}  // namespace tabulon
