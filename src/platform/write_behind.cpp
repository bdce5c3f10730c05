#include "platform/write_behind.h"

#include "platform/spin_wait.h"

#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

namespace tabulon {
namespace {

// Blocks of 256 KiB, four of them, unless one piece needs larger blocks; then at least two. The
// blocks take turns within 1 MiB, which stays in the processor's cache: memory written for the
// first time in a while costs several times more to fill. Their memory is pooled.
constexpr std::size_t block_step = 256 * 1024;
constexpr std::size_t blocks_total = 4 * block_step;

}  // namespace

WriteBehind::WriteBehind(File& file, std::size_t largest_piece, WriteThread thread) : file_(file) {
    block_size_ = std::max(block_step, (largest_piece + block_step - 1) / block_step * block_step);
    const std::size_t count = std::max<std::size_t>(2, blocks_total / block_size_);
    for (std::size_t k = 0; k < count; ++k) blocks_.push_back(std::make_unique<PooledBuffer>(block_size_));
    sizes_.assign(count, 0);
    fills_.resize(count);
    for (auto& fills : fills_) fills.reserve(64);
    if (thread == WriteThread::caller) return;
    try {
        writer_ = std::thread([this] { write_blocks(); });
    } catch (const std::system_error&) {
        // No thread to be had: each block is written when it is full, on this thread.
    }
}

WriteBehind::~WriteBehind() { finish(); }

char* WriteBehind::reserve(std::size_t size) {
    if (have_block_ && used_ + size > block_size_) hand_over_block();
    if (!have_block_) {
        spin_until([this] { return failed_ || pending_ < blocks_.size(); });
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return failed_ || pending_ < blocks_.size(); });
        if (failed_) return nullptr;
        have_block_ = true;
        used_ = 0;
        fills_[filling_].clear();
    }
    char* const room = blocks_[filling_]->data() + used_;
    used_ += size;
    return room;
}

bool WriteBehind::defer(std::size_t size, Fill fill, void* context, std::uint64_t argument) {
    char* const room = reserve(size);
    if (room == nullptr) return false;
    fills_[filling_].push_back(
        {static_cast<std::size_t>(room - blocks_[filling_]->data()), size, fill, context, argument});
    return true;
}

void WriteBehind::hand_over_block() {
    sizes_[filling_] = used_;
    have_block_ = false;
    if (!writer_.joinable()) {
        if (!failed_ && !write_block(filling_)) failed_ = true;
        return;
    }
    {
        const std::lock_guard lock(mutex_);
        ++pending_;
    }
    changed_.notify_all();
    filling_ = (filling_ + 1) % blocks_.size();
}

bool WriteBehind::write_block(std::size_t block) {
    char* const data = blocks_[block]->data();
    for (const DeferredFill& piece : fills_[block])
        piece.fill(piece.context, piece.argument, data + piece.offset, piece.size);
    return file_.write(data, sizes_[block]);
}

bool WriteBehind::finish() {
    if (have_block_ && used_ > 0) hand_over_block();  // the writer passes over it after a failure
    have_block_ = false;
    if (writer_.joinable()) {
        {
            const std::lock_guard lock(mutex_);
            finishing_ = true;
        }
        changed_.notify_all();
        writer_.join();
    }
    return !failed_;
}

void WriteBehind::write_blocks() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (pending_ == 0 && !finishing_) {
            lock.unlock();
            spin_until([this] { return pending_ > 0 || finishing_; });
            lock.lock();
        }
        changed_.wait(lock, [this] { return pending_ > 0 || finishing_; });
        if (pending_ == 0) return;
        const std::size_t block = next_write_;
        const bool skip = failed_;
        lock.unlock();
        const bool written = skip || write_block(block);
        lock.lock();
        if (!written) failed_ = true;
        next_write_ = (next_write_ + 1) % blocks_.size();
        --pending_;
        changed_.notify_all();
    }
}

}  // namespace tabulon
