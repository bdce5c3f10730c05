// Large I/O buffers, kept for reuse. A run opens hundreds or thousands of small tables; a fresh
// megabyte for each would cost more than converting it. The pool holds only buffers that were
// in use at once, so memory stays constant whatever the dataset.
#pragma once

#include <cstddef>
#include <memory>

namespace tabulon {

// What a buffer holds when it is handed out.
enum class BufferContents {
    any,     // whatever its last user left
    zeroed,  // all zero bytes: its users must return it all zero again
};

class PooledBuffer {
public:
    explicit PooledBuffer(std::size_t size, BufferContents contents = BufferContents::any);
    ~PooledBuffer();
    PooledBuffer(const PooledBuffer&) = delete;
    PooledBuffer& operator=(const PooledBuffer&) = delete;

    char* data() const { return storage_.get(); }
    std::size_t size() const { return size_; }

private:
    std::unique_ptr<char[]> storage_;
    std::size_t size_;
    BufferContents contents_;
};

}  // namespace tabulon
