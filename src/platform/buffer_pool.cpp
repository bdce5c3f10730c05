#include "platform/buffer_pool.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tabulon {
namespace {

struct FreeBuffer {
    std::size_t size;
    BufferContents contents;
    std::unique_ptr<char[]> storage;
};

// The tool is single-threaded; so is the pool.
std::vector<FreeBuffer>& free_buffers() {
    static std::vector<FreeBuffer> buffers;
    return buffers;
}

constexpr std::size_t max_free_buffers = 32;

}  // namespace

PooledBuffer::PooledBuffer(std::size_t size, BufferContents contents) : size_(size), contents_(contents) {
    auto& buffers = free_buffers();
    const auto found = std::find_if(buffers.begin(), buffers.end(),
                                    [&](const FreeBuffer& b) { return b.size == size && b.contents == contents; });
    if (found != buffers.end()) {
        storage_ = std::move(found->storage);
        buffers.erase(found);
    } else if (contents == BufferContents::zeroed) {
        storage_ = std::make_unique<char[]>(size);
    } else {
        storage_ = std::make_unique_for_overwrite<char[]>(size);
    }
}

PooledBuffer::~PooledBuffer() {
    auto& buffers = free_buffers();
    if (storage_ != nullptr && buffers.size() < max_free_buffers)
        buffers.push_back({size_, contents_, std::move(storage_)});
}

}  // namespace tabulon
