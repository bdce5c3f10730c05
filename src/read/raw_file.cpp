#include "read/raw_file.h"

#include <optional>

#include "platform/io_messages.h"
#include "platform/paths.h"

namespace tabulon {

InputFile open_input(std::initializer_list<std::string_view> pieces, OpenMode mode, std::size_t capacity) {
    InputFile input;
    auto path = compose_input_path(pieces, input.refused);
    if (!path) return input;
    input.path = std::move(*path);
    if (file_system().kind(input.path) != PathKind::regular_file) return input;
    auto file = file_system().open(input.path, mode);
    const std::optional<std::uint64_t> size = file == nullptr ? std::nullopt : file_system().size(input.path);
    if (!size) {
        report_cannot_read(input.path);
        input.refused = true;
        return input;
    }
    input.size = *size;
    input.reader = std::make_unique<BufferedReader>(std::move(file), capacity);
    return input;
}

bool report_read_failures(std::initializer_list<const InputFile*> inputs) {
    bool failed = false;
    for (const InputFile* input : inputs) {
        if (input->reader == nullptr || !input->reader->failed()) continue;
        report_cannot_read(input->path);
        failed = true;
    }
    return failed;
}

}  // namespace tabulon
