#include "platform/buffer_pool.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace tabulon {
namespace {

struct FreeBuffer {
    std::size_t size;
    BufferContents contents;
    BufferMemory storage;
};

constexpr std::size_t max_free_buffers = 32;  // per pool

struct FreeBuffers {
    std::vector<FreeBuffer> list;
#ifdef _WIN32
    std::mutex mutex;
#endif
};

FreeBuffers& free_buffers() {
#ifndef _WIN32
    // Each thread keeps its own free buffers: threads that read tables at once (the Python
    // module's callers) never share them, and a buffer given back on another thread than the one
    // that took it simply joins that thread's pool.
    thread_local FreeBuffers pool;
#else
    // MinGW-w64 runs the destructor of a thread_local object after the thread's storage for it
    // is gone (emulated TLS), so a per-thread pool would free through freed memory when its
    // thread ends. There the threads share one pool, under a lock held while the list is used.
    static FreeBuffers pool;
#endif
    return pool;
}

// The list of this thread's pool, locked where threads share it.
class PoolAccess {
public:
    PoolAccess() : pool_(free_buffers()) {
#ifdef _WIN32
        pool_.mutex.lock();
#endif
    }
    ~PoolAccess() {
#ifdef _WIN32
        pool_.mutex.unlock();
#endif
    }
    PoolAccess(const PoolAccess&) = delete;
    PoolAccess& operator=(const PoolAccess&) = delete;
    std::vector<FreeBuffer>& list() { return pool_.list; }

private:
    FreeBuffers& pool_;
};

}  // namespace

// An I/O buffer of 64 KiB or more is mapped with its pages present: faulting them in one at a
// time, as first writes would, costs several times more, most of all in virtual machines.
// Zeroed buffers are sparse tables and fault in only what they use.
BufferMemory::BufferMemory(std::size_t size, BufferContents contents) : size_(size) {
#if defined(__linux__)
    if (contents == BufferContents::any && size >= 64 * 1024) {
        void* const pages =
            mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (pages == MAP_FAILED) throw std::bad_alloc();
        data_ = static_cast<char*>(pages);
        mapped_ = true;
        return;
    }
#endif
    data_ = contents == BufferContents::zeroed ? new char[size]() : new char[size];
}

BufferMemory::~BufferMemory() { release(); }

BufferMemory::BufferMemory(BufferMemory&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(other.size_), mapped_(other.mapped_) {}

BufferMemory& BufferMemory::operator=(BufferMemory&& other) noexcept {
    if (this != &other) {
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = other.size_;
        mapped_ = other.mapped_;
    }
    return *this;
}

void BufferMemory::release() {
    if (data_ == nullptr) return;
#if defined(__linux__)
    if (mapped_) munmap(data_, size_);
    else delete[] data_;
#else
    delete[] data_;
#endif
    data_ = nullptr;
}

PooledBuffer::PooledBuffer(std::size_t size, BufferContents contents) : size_(size), contents_(contents) {
    PoolAccess pool;
    auto& buffers = pool.list();
    const auto found = std::find_if(buffers.begin(), buffers.end(),
                                    [&](const FreeBuffer& b) { return b.size == size && b.contents == contents; });
    if (found != buffers.end()) {
        storage_ = std::move(found->storage);
        buffers.erase(found);
    } else {
        storage_ = BufferMemory(size, contents);
    }
}

PooledBuffer::~PooledBuffer() {
    PoolAccess pool;
    auto& buffers = pool.list();
    if (storage_.data() != nullptr && buffers.size() < max_free_buffers)
        buffers.push_back({size_, contents_, std::move(storage_)});
}

}  // namespace tabulon
