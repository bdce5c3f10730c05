/*
 * Joins pieces into one path and holds it to max_path_length. A path too long is either printed
 * here or handed back as a refusal; the input variants first look on the disk, so that one naming
 * no file counts as merely missing.
 */
#include "platform/paths.h"

#include <filesystem>
#include <system_error>

#include "platform/console.h"

namespace tabulon {

namespace {

std::string join(std::initializer_list<std::string_view> pieces) {
    std::string path;
    for (std::string_view piece : pieces) path += piece;
    return path;
}

Refusal path_too_long(const std::string& path) { return Refusal("path too long: " + path + ". Aborted\n"); }

void report_path_too_long(const std::string& path) { print_refusal(path_too_long(path)); }

}  // namespace

std::optional<std::string> compose_path(std::initializer_list<std::string_view> pieces) {
    std::string path = join(pieces);
    // Bytes are counted, not characters: 511 pass, 512 are refused.
    if (path.size() <= max_path_length) return path;
    report_path_too_long(path);
    return std::nullopt;
}

Refused<std::string> composed_path(std::initializer_list<std::string_view> pieces) {
    std::string path = join(pieces);
    if (path.size() <= max_path_length) return path;
    return path_too_long(path);
}

std::optional<std::string> compose_input_path(std::initializer_list<std::string_view> pieces, bool& refused) {
    std::string path = join(pieces);
    // Cleared before the first return, so that a value left by an earlier call cannot pass for a
    // refusal.
    refused = false;
    if (path.size() <= max_path_length) return path;
    // With an error code, a failed lookup gives false instead of throwing, so a path the system
    // cannot examine counts as missing.
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) {
        report_path_too_long(path);
        refused = true;
    }
    return std::nullopt;
}

}  // namespace tabulon

namespace tabulon {

Refused<std::optional<std::string>> composed_input_path(std::initializer_list<std::string_view> pieces) {
    std::string path = join(pieces);
    if (path.size() <= max_path_length) return std::optional<std::string>(std::move(path));
    std::error_code ignored;
    if (std::filesystem::exists(path, ignored)) return path_too_long(path);
    // An empty optional is a result like the path itself, distinct from the refusal above.
    return std::optional<std::string>();
}

}  // namespace tabulon
