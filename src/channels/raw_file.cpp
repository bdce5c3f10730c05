/*
 * Opens a raw file inside a buffered reader that takes ownership of it, and after reading turns a
 * failure noted by that reader into a message.
 */
#include "channels/raw_file.h"

#include "platform/io_messages.h"

namespace tabulon {

std::unique_ptr<BufferedReader> open_raw_file(const std::string& path, std::size_t capacity) {
    auto file = file_system().open(path, OpenMode::read_update_binary);
    if (file == nullptr) return nullptr;
    return std::make_unique<BufferedReader>(std::move(file), capacity);
}

bool report_read_failure(const BufferedReader& file, const std::string& path) {
    if (!file.failed()) return false;
    report_cannot_read(path);
    return true;
}

}  // namespace tabulon
