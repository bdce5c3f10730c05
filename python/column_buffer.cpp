#include "column_buffer.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>

namespace tabulon::python {

namespace {

// Columns from this size on are mapped in huge pages: a few faults instead of one per 4 KiB.
constexpr std::size_t huge_page = std::size_t{2} << 20;

void release(void* data, void* mapping, std::size_t mapped_bytes) {
    if (mapping != nullptr) ::munmap(mapping, mapped_bytes);
    else ::operator delete(data);
}

}  // namespace

ColumnBuffer::ColumnBuffer(std::size_t count, std::size_t element_size) : count_(count), bytes_(count * element_size) {
    if (bytes_ == 0) return;
    if (bytes_ < huge_page) {
        data_ = ::operator new(bytes_);
        return;
    }
    // Aligned to a huge page inside a mapping one huge page larger.
    mapped_bytes_ = bytes_ + huge_page;
    void* mapped = ::mmap(nullptr, mapped_bytes_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) throw std::bad_alloc();
    mapping_ = mapped;
    const auto address = reinterpret_cast<std::uintptr_t>(mapped);
    data_ = reinterpret_cast<void*>((address + huge_page - 1) & ~(huge_page - 1));
    ::madvise(data_, bytes_, MADV_HUGEPAGE);  // a hint: without it, ordinary pages faulted one by one
}

void ColumnBuffer::fault_in() const { fault_in(0, bytes_); }

void ColumnBuffer::fault_in(std::size_t from, std::size_t to) const {
#ifdef MADV_POPULATE_WRITE
    from &= ~(huge_page - 1);  // madvise takes whole pages; the mapping starts on a huge page
    to = std::min(to, bytes_);
    if (mapped() && from < to) ::madvise(static_cast<char*>(data_) + from, to - from, MADV_POPULATE_WRITE);
#else
    static_cast<void>(from);
    static_cast<void>(to);
#endif
}

ColumnBuffer::~ColumnBuffer() {
    if (data_ != nullptr) release(data_, mapping_, mapped_bytes_);
}

ColumnBuffer::ColumnBuffer(ColumnBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      count_(std::exchange(other.count_, 0)),
      bytes_(std::exchange(other.bytes_, 0)),
      mapped_bytes_(std::exchange(other.mapped_bytes_, 0)) {}

ColumnBuffer& ColumnBuffer::operator=(ColumnBuffer&& other) noexcept {
    if (this != &other) {
        if (data_ != nullptr) release(data_, mapping_, mapped_bytes_);
        data_ = std::exchange(other.data_, nullptr);
        mapping_ = std::exchange(other.mapping_, nullptr);
        count_ = std::exchange(other.count_, 0);
        bytes_ = std::exchange(other.bytes_, 0);
        mapped_bytes_ = std::exchange(other.mapped_bytes_, 0);
    }
    return *this;
}

}  // namespace tabulon::python
