/*
 * Assembles a JSON object from ready-made lines; keys and values are inserted without escaping, so
 * they must contain no quotes or backslashes.
 */
#include "info_file.h"

#include "output_file.h"

namespace synth {

void write_info(const std::filesystem::path& path, const std::vector<std::string>& lines) {
    OutputFile file(path);
    file.write_text("{\n");
    for (std::size_t i = 0; i < lines.size(); ++i) {
        file.write_text("    ");
        file.write_text(lines[i]);
        // JSON allows no comma after the last entry. An empty list gives just the braces.
        file.write_text(i + 1 < lines.size() ? ",\n" : "\n");
    }
    file.write_text("}\n");
}

std::string quoted(std::string_view key, std::string_view value) {
    return "\"" + std::string(key) + "\": \"" + std::string(value) + "\"";
}

std::string number(std::string_view key, std::int64_t value) {
    return "\"" + std::string(key) + "\": " + std::to_string(value);
}

}  // namespace synth
