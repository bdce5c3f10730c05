/*
 * Serves bytes from a window, begin_ to end_, inside one pooled buffer over a file. Consuming
 * advances begin_; refill() slides the unread rest to the front and reads behind it. The copying
 * and skipping methods drain the window before they touch the file, which keeps the bytes in file
 * order.
 */
#include "platform/buffered_reader.h"

#include <algorithm>
#include <cstring>

#include "platform/progress_line.h"

namespace tabulon {

BufferedReader::BufferedReader(std::unique_ptr<File> file, std::size_t capacity)
    : file_(std::move(file)), buffer_(capacity) {}

bool BufferedReader::refill() {
    if (file_->read_failed()) return false;
    const std::size_t kept = available();
    // The ranges may overlap, hence memmove. Pointers taken from data() earlier no longer match:
    // with begin_ 5 and end_ 8, three bytes move to offset 0.
    if (begin_ > 0) std::memmove(buffer_.data(), buffer_.data() + begin_, kept);
    begin_ = 0;
    end_ = kept;
    if (end_ == buffer_.size()) return false;  // full already: callers consume before refilling
    const std::size_t got = file_->read(buffer_.data() + end_, buffer_.size() - end_);
    end_ += got;
    report_bytes_read(got);
    return got > 0;
}

std::size_t BufferedReader::ensure_slow(std::size_t count) {
    // A full buffer also ends the loop, so a count above the capacity yields at most the capacity.
    while (available() < count && refill()) {
    }
    return available();
}

std::size_t BufferedReader::read_line(char* line, std::size_t capacity) {
    std::size_t length = 0;
    while (length < capacity) {
        const int c = get();
        if (c < 0) break;
        // No terminating zero is added; callers go by the returned length.
        line[length++] = static_cast<char>(c);
        if (c == '\n') break;
    }
    return length;
}

std::size_t BufferedReader::read(char* out, std::size_t count) {
    std::size_t copied = 0;
    while (copied < count) {
        if (available() == 0) {
            const std::size_t rest = count - copied;
            // With the default 256 KiB buffer, a rest of 128 KiB or more goes direct.
            if (rest >= buffer_.size() / 2 && !file_->read_failed()) {
                const std::size_t got = file_->read(out + copied, rest);
                report_bytes_read(got);
                copied += got;
                if (got < rest) break;
                continue;
            }
            if (!refill()) break;
        }
        const std::size_t step = std::min(count - copied, available());
        std::memcpy(out + copied, data(), step);
        consume(step);
        copied += step;
    }
    return copied;
}

std::size_t BufferedReader::skip(std::size_t count) {
    std::size_t skipped = 0;
    while (skipped < count) {
        if (available() == 0 && !refill()) break;
        const std::size_t step = std::min(count - skipped, available());
        consume(step);
        skipped += step;
    }
    return skipped;
}

void BufferedReader::skip_far(std::uint64_t count) {
    // Compared in 64 bits before narrowing, so a huge count is not truncated.
    const std::size_t buffered = count < available() ? static_cast<std::size_t>(count) : available();
    consume(buffered);
    if (count > buffered) file_->skip(count - buffered);
}

}  // namespace tabulon
