// Large-block writing of one output table. Rows are formatted straight into the buffer; the
// first failed write is remembered and ends all further writing.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>

#include "platform/buffer_pool.h"
#include "platform/file_system.h"

namespace tabulon {

class BufferedWriter {
public:
    static constexpr std::size_t default_capacity = 1024 * 1024;

    explicit BufferedWriter(std::unique_ptr<File> file, std::size_t capacity = default_capacity);
    ~BufferedWriter();
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;

    // Returns room for at least `size` bytes; hand the end of what was written to commit().
    char* reserve(std::size_t size) {
        if (capacity_left() < size) flush();
        return buffer_.data() + used_;
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
    // The end of the buffer that reserve() returned room in.
    char* limit() const { return buffer_.data() + buffer_.size(); }

    void write(std::string_view text);

    // False once any write has failed; the table is then incomplete.
    bool ok() const { return ok_; }

    // Writes what is buffered and closes the file; false when anything could not be stored.
    bool close();

private:
    std::size_t capacity_left() const { return buffer_.size() - used_; }
    void flush();

    std::unique_ptr<File> file_;
    PooledBuffer buffer_;
    std::size_t used_ = 0;
    bool ok_ = true;
};

}  // namespace tabulon
