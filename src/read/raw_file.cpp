/*
 * Brings an input into one of three states: absent (no reader, not refused), refused (no reader,
 * the refusal kept) or open (reader and size set). The printing variant wraps the quiet one, so
 * both decide alike. Failures while reading show up later, in the reader, and report_read_failures
 * collects them.
 */
#include "read/raw_file.h"

#include <optional>

#include "platform/console.h"
#include "platform/io_messages.h"
#include "platform/paths.h"

namespace tabulon {
namespace {

// Keeps `refusal` as the refusal of `input`.
void refuse(InputFile& input, Refusal refusal) {
    input.refused = true;
    input.refusal = std::move(refusal);
}

}  // namespace

InputFile open_input(std::initializer_list<std::string_view> pieces, OpenMode mode, std::size_t capacity) {
    InputFile input = open_input_quietly(pieces, mode, capacity);
    if (input.refused) print_refusal(input.refusal);
    return input;
}

InputFile open_input_quietly(std::initializer_list<std::string_view> pieces, OpenMode mode, std::size_t capacity) {
    InputFile input;
    Refused<std::optional<std::string>> path = composed_input_path(pieces);
    if (!path) {
        refuse(input, path.refusal());
        return input;
    }
    // No refusal and no path either: the input stays absent.
    if (!*path) return input;
    input.path = std::move(**path);
    if (file_system().kind(input.path) != PathKind::regular_file) return input;
    Attempt<std::unique_ptr<File>> opened = file_system().try_open(input.path, mode);
    // Starts out with the error of the open, so a failed open and a failed measure both end in the
    // refusal below; the size is asked for only after a successful open.
    Attempt<std::optional<std::uint64_t>> measured{std::nullopt, opened.error};
    if (opened.value != nullptr) measured = file_system().try_size(input.path);
    if (!measured.value) {
        refuse(input, cannot_read(input.path, measured.error));
        return input;
    }
    input.size = *measured.value;
    input.reader = std::make_unique<BufferedReader>(std::move(opened.value), capacity);
    return input;
}

// Without a reader there is no cause to pass on, so 0 is given.
Refusal InputFile::read_refusal() const { return cannot_read(path, reader != nullptr ? reader->error() : 0); }

bool report_read_failures(std::initializer_list<const InputFile*> inputs) {
    bool failed = false;
    for (const InputFile* input : inputs) {
        if (input->reader == nullptr || !input->reader->failed()) continue;
        print_refusal(input->read_refusal());
        failed = true;
    }
    return failed;
}

}  // namespace tabulon
