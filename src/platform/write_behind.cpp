#include "platform/write_behind.h"

#include <algorithm>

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
    // Without a thread of its own, each block is written when it is full, on this thread.
    if (thread == WriteThread::separate) writer_.start(count, [this](std::size_t block) { return write_block(block); });
}

WriteBehind::~WriteBehind() { finish(); }

char* WriteBehind::reserve(std::size_t size) {
    if (have_block_ && used_ + size > block_size_) hand_over_block();
    if (!have_block_) {
        if (failed_ || !writer_.wait_for_free_block()) return nullptr;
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
    if (!writer_.running()) {
        if (!failed_ && !write_block(filling_)) failed_ = true;
        return;
    }
    writer_.hand_over();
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
    return writer_.finish() && !failed_;
}

}  // namespace tabulon
