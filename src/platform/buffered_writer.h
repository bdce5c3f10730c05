// Large-block writing of one output table. Rows are formatted straight into the buffer; the
// first failed write is remembered and ends all further writing.
//
// Written behind (`WriteBehindTable::yes`), a table larger than its buffer is written on a
// thread of its own from its first full buffer on: two buffers take turns, one filled while the
// other is written, so that formatting and the kernel's copying overlap. A table that fits its
// buffer is written on the caller's thread at close(), starting no thread.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string_view>
#include <thread>

#include "platform/buffer_pool.h"
#include "platform/file_system.h"

namespace tabulon {

enum class WriteBehindTable { no, yes };

class BufferedWriter {
public:
    static constexpr std::size_t default_capacity = 1024 * 1024;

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

    // Writes what is buffered and closes the file; false when anything could not be stored.
    bool close();

private:
    // The writer's thread and the buffer handed to it.
    struct Behind {
        std::mutex mutex;
        std::condition_variable changed;
        const char* pending = nullptr;  // handed over and not yet written
        std::size_t pending_size = 0;
        bool failed = false;
        bool stopping = false;
        std::thread thread;
    };

    std::size_t capacity_left() const { return capacity_ - used_; }
    // Hands the buffer's bytes on (`last`: the table's last ones).
    void flush(bool last);
    bool start_behind();
    void hand_over();
    void finish_behind();
    void write_handed_over(Behind& behind);  // the writer's thread

    std::unique_ptr<File> file_;
    std::unique_ptr<PooledBuffer> buffers_[2];
    int filling_ = 0;  // the buffer being filled
    char* data_;
    std::size_t capacity_;
    std::size_t used_ = 0;
    bool ok_ = true;
    WriteBehindTable write_behind_;
    bool tried_behind_ = false;
    std::unique_ptr<Behind> behind_;  // once started
};

}  // namespace tabulon
