// Large-block reading of one input file, with direct access to the buffered bytes so that hot
// loops can decode samples in place.
#pragma once

#include <cstddef>
#include <memory>

#include "platform/buffer_pool.h"
#include "platform/file_system.h"

namespace tabulon {

class BufferedReader {
public:
    static constexpr std::size_t default_capacity = 256 * 1024;

    explicit BufferedReader(std::unique_ptr<File> file, std::size_t capacity = default_capacity);

    // The bytes read but not yet consumed.
    const char* data() const { return buffer_.data() + begin_; }
    std::size_t available() const { return end_ - begin_; }
    void consume(std::size_t count) { begin_ += count; }

    // Keeps the unconsumed bytes and reads more behind them; false when nothing more came.
    bool refill();

    // Makes at least `count` bytes available unless the file ends first; returns what is available.
    std::size_t ensure(std::size_t count) { return available() >= count ? available() : ensure_slow(count); }

    // Copies the next `count` bytes into `out` unless the file ends first; returns how many.
    // Large requests bypass the buffer: what it holds is copied, the rest is read straight into
    // `out`, so bulk data crosses memory once.
    std::size_t read(char* out, std::size_t count);

    // Consumes up to `count` bytes (as positioning past a header would); returns how many.
    std::size_t skip(std::size_t count);

    // Moves on `count` bytes without reading those not yet buffered (the file seeks).
    void skip_far(std::uint64_t count);

    // One byte at a time, as a C stream offers: -1 at the end.
    int get() {
        if (begin_ == end_ && !refill()) return -1;
        return static_cast<unsigned char>(buffer_.data()[begin_++]);
    }

    // Reads as fgets does: up to `capacity` bytes, ending after a line feed; returns how many
    // (0 at the end of the file).
    std::size_t read_line(char* line, std::size_t capacity);

    // True once a read failed for another reason than the end of the file.
    bool failed() const { return file_->read_failed(); }
    // The cause the file gave for its first failure (File::error()).
    int error() const { return file_->error(); }
    FileIdentity identity() const { return file_->identity(); }

private:
    std::size_t ensure_slow(std::size_t count);

    std::unique_ptr<File> file_;
    PooledBuffer buffer_;
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

}  // namespace tabulon
