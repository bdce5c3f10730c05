#include "column_buffer.h"

#include <sys/mman.h>

#include <new>
#include <utility>

namespace tabulon::python {

ColumnBuffer::ColumnBuffer(std::size_t count, std::size_t element_size) : count_(count), bytes_(count * element_size) {
    if (bytes_ == 0) return;
    void* mapped = ::mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    data_ = mapped;
}

ColumnBuffer::~ColumnBuffer() {
    if (data_ != nullptr) ::munmap(data_, bytes_);
}

ColumnBuffer::ColumnBuffer(ColumnBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      bytes_(std::exchange(other.bytes_, 0)) {}

ColumnBuffer& ColumnBuffer::operator=(ColumnBuffer&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) ::munmap(data_, bytes_);
        data_ = std::exchange(other.data_, nullptr);
        count_ = std::exchange(other.count_, 0);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

}  // namespace tabulon::python
