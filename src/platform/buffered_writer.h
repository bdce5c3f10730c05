// Large-block writing of one output table. Rows are formatted straight into the buffer; the
// first failed write is remembered and ends all further writing.
//
// Written behind (`WriteBehindTable::yes`), a table larger than one block is written on a thread
// of its own from its first full block on: four blocks of 256 KiB take turns (they stay in the
// processor's cache), one filled while the others are written, so that formatting and the
// kernel's copying overlap. A table that fits one block is written on the caller's thread at
// close(), starting no thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "platform/block_writer.h"
#include "platform/buffer_pool.h"
#include "platform/file_system.h"

namespace tabulon {

enum class WriteBehindTable { no, yes };

class BufferedWriter {
public:
    static constexpr std::size_t default_capacity = 1024 * 1024;
    // Written behind: the size and number of the blocks that take turns.
    static constexpr std::size_t behind_block = 256 * 1024;
    static constexpr std::size_t behind_blocks = 4;

    // `capacity`: the buffer's size, or each block's when written behind (then at most
    // `behind_block`, which no reserve() may exceed).
    explicit BufferedWriter(std::unique_ptr<File> file, std::size_t capacity = default_capacity,
                            WriteBehindTable behind = WriteBehindTable::no);
    ~BufferedWriter();
    BufferedWriter(const BufferedWriter&) = delete;
    BufferedWriter& operator=(const BufferedWriter&) = delete;

    // Returns room for at least `size` bytes; hand the end of what was written to commit().
    char* reserve(std::size_t size) {
        if (capacity_left() < size) flush(false);
        return data_ + used_;
    }
    void commit(const char* end) { used_ = static_cast<std::size_t>(end - data_); }
    // The end of the buffer that reserve() returned room in.
    char* limit() const { return data_ + capacity_; }

    void write(std::string_view text);

    // False once any write has failed; the table is then incomplete.
    bool ok() const { return ok_; }
    // The cause the file gave for the first write or close that failed (File::error()).
    int error() const { return error_; }

    // Writes what is buffered and closes the file; false when anything could not be stored.
    bool close();

private:
    std::size_t capacity_left() const { return capacity_ - used_; }
    // Hands the buffer's bytes on (`last`: the table's last ones).
    void flush(bool last);
    void start_behind();
    void hand_over();
    void finish_behind();
    // Marks the table failed, keeping the file's cause. Not while the writer's thread writes.
    void fail();

    std::unique_ptr<File> file_;
    std::vector<std::unique_ptr<PooledBuffer>> blocks_;
    std::vector<std::size_t> sizes_;  // bytes of each block handed over
    std::size_t filling_ = 0;         // the block being filled
    char* data_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    bool ok_ = true;
    int error_ = 0;
    WriteBehindTable write_behind_;
    bool tried_behind_ = false;

    BlockWriterThread writer_;  // written behind, once it runs
};

}  // namespace tabulon
