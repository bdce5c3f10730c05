#include "csv/earlier_tables.h"

#include "csv/output_table.h"
#include "platform/console.h"
#include "platform/file_system.h"

namespace tabulon {
namespace {

// The line without its end ("\n", or "\r\n" where text mode keeps the carriage return).
std::string_view without_line_end(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

std::string earlier_table_warning(std::string_view path) {
    return "Tabulon: " + std::string(path) +
           " was written by an earlier run; its events are converted again (convert with -output DIR to avoid "
           "this)\n";
}

void EarlierTables::note_read(const std::string& path, std::string_view source_directory, const EventChannel& channel,
                              std::string_view first_line) {
    if (reported_.contains(path)) return;
    const std::string header = header_row(channel.base_name, channel.unit, channel.datatype);
    if (without_line_end(first_line) != without_line_end(header)) return;
    // The recorder's own event tables may begin with the same row; only the stream's table sits
    // beside the stream.
    const std::string stream = std::string(source_directory) + event_stream_name(channel);
    if (file_system().kind(stream) != PathKind::regular_file) return;
    reported_.insert(path);
    print_error(earlier_table_warning(path));
}

}  // namespace tabulon
