// Large I/O buffers, kept for reuse. A run opens hundreds or thousands of small tables; a fresh
// megabyte for each would cost more than converting it. The pool holds only buffers that were
// in use at once, so memory stays constant whatever the dataset. Every thread has a pool of its
// own, so threads that read at the same time share nothing.
#pragma once

#include <cstddef>

namespace tabulon {

// What a buffer holds when it is handed out.
enum class BufferContents {
    any,     // whatever its last user left: an I/O buffer, written end to end
    zeroed,  // all zero bytes: its users must return it all zero again
};

// Memory of one buffer, as the system gives it.
class BufferMemory {
public:
    BufferMemory() = default;
    BufferMemory(std::size_t size, BufferContents contents);
    ~BufferMemory();
    BufferMemory(BufferMemory&& other) noexcept;
    BufferMemory& operator=(BufferMemory&& other) noexcept;

    char* data() const { return data_; }

private:
    void release();

    char* data_ = nullptr;
    std::size_t size_ = 0;
    bool mapped_ = false;
};

// A buffer from the calling thread's pool; given back to the pool of the thread that destroys it.
class PooledBuffer {
public:
    explicit PooledBuffer(std::size_t size, BufferContents contents = BufferContents::any);
    ~PooledBuffer();
    PooledBuffer(const PooledBuffer&) = delete;
    PooledBuffer& operator=(const PooledBuffer&) = delete;

    char* data() const { return storage_.data(); }
    std::size_t size() const { return size_; }

private:
    BufferMemory storage_;
    std::size_t size_;
    BufferContents contents_;
};

}  // namespace tabulon
