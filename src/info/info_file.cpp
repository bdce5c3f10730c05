#include "info/info_file.h"

#include <string_view>

#include "info/info_line_scanner.h"
#include "platform/buffered_reader.h"

namespace tabulon {
namespace {

// Lines are examined in pieces of at most this many bytes, line feed included.
constexpr std::size_t line_piece_capacity = 511;

// Calls `counts` on each piece until it returns true; returns whether one did.
template <typename Predicate>
InfoLookup find_line(const std::string& path, Predicate counts) {
    if (file_system().kind(path) != PathKind::regular_file) return InfoLookup::absent;
    auto file = file_system().open(path, OpenMode::read_text);
    if (file == nullptr) return InfoLookup::cannot_open;
    BufferedReader reader(std::move(file), 64 * 1024);
    char piece[line_piece_capacity];
    for (;;) {
        const std::size_t length = reader.read_line(piece, sizeof piece);
        if (length == 0) return reader.failed() ? InfoLookup::cannot_open : InfoLookup::not_found;
        if (counts(std::string_view(piece, length))) return InfoLookup::found;
    }
}

}  // namespace

InfoLookup read_decoder_version(const std::string& path, DecoderVersion& version) {
    return find_line(path, [&](std::string_view line) {
        const VersionLineScan scan = scan_version_line(line);
        if (scan.converted != 3) return false;
        version = {scan.major, scan.minor, scan.patch};
        return true;
    });
}

InfoLookup read_start(const std::string& path, std::int64_t& start) {
    return find_line(path, [&](std::string_view line) {
        auto value = scan_start_line(line, "start");
        if (!value) value = scan_start_line(line, "start_timestamp");
        if (!value) return false;
        start = *value;
        return true;
    });
}

}  // namespace tabulon
