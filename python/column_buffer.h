// The storage of one DataFrame column, made once at its full length: a large one is mapped in
// huge pages, which costs far fewer page faults than growing a vector.
#pragma once

#include <cstddef>

namespace tabulon::python {

class ColumnBuffer {
public:
    ColumnBuffer() = default;
    // Room for `count` elements of `element_size` bytes; throws std::bad_alloc when there is none.
    ColumnBuffer(std::size_t count, std::size_t element_size);
    ~ColumnBuffer();
    ColumnBuffer(ColumnBuffer&& other) noexcept;
    ColumnBuffer& operator=(ColumnBuffer&& other) noexcept;

    // Whether the column is mapped in huge pages (a large one); only those are worth faulting in.
    bool mapped() const { return mapping_ != nullptr; }
    // Faults in every page of a mapped column now.
    void fault_in() const;
    // Faults in the pages of a mapped column that hold its bytes [from, to).
    void fault_in(std::size_t from, std::size_t to) const;

    template <class T>
    T* data() const {
        return static_cast<T*>(data_);
    }
    std::size_t count() const { return count_; }

private:
    void* data_ = nullptr;
    void* mapping_ = nullptr;  // the mapping that holds a large column; none for a small one
    std::size_t count_ = 0;
    std::size_t bytes_ = 0;
    std::size_t mapped_bytes_ = 0;
};

}  // namespace tabulon::python
