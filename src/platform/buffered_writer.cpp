#include "platform/buffered_writer.h"

#include <cstring>

namespace tabulon {

BufferedWriter::BufferedWriter(std::unique_ptr<File> file, std::size_t capacity)
    : file_(std::move(file)), buffer_(capacity) {}

BufferedWriter::~BufferedWriter() {
    if (file_ != nullptr) close();
}

void BufferedWriter::flush() {
    if (ok_ && used_ > 0 && !file_->write(buffer_.data(), used_)) ok_ = false;
    used_ = 0;
}

void BufferedWriter::write(std::string_view text) {
    while (!text.empty()) {
        if (capacity_left() == 0) flush();
        const std::size_t step = std::min(text.size(), capacity_left());
        std::memcpy(buffer_.data() + used_, text.data(), step);
        used_ += step;
        text.remove_prefix(step);
    }
}

bool BufferedWriter::close() {
    if (file_ == nullptr) return ok_;
    flush();
    // A file that missed a write is dropped unfinished: a table being replaced then leaves the
    // earlier one in place.
    if (ok_ && !file_->close()) ok_ = false;
    file_.reset();
    return ok_;
}

}  // namespace tabulon
