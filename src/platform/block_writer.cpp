/*
 * Runs a ring of blocks between an owner that fills them and one thread that writes them, with a
 * count of pending blocks as the link. The count and the flags change under the mutex and each
 * change is followed by a notify, so a sleeping side cannot miss one.
 */
#include "platform/block_writer.h"

#include <system_error>
#include <utility>

#include "platform/spin_wait.h"

namespace tabulon {

bool BlockWriterThread::start(std::size_t blocks, WriteBlock write) {
    blocks_ = blocks;
    write_ = std::move(write);
    try {
        thread_ = std::thread([this] { write_blocks(); });
    } catch (const std::system_error&) {
        return false;
    }
    return true;
}

void BlockWriterThread::hand_over() {
    {
        const std::lock_guard lock(mutex_);
        ++pending_;
    }
    changed_.notify_all();
}

// A block counts as pending until its write has returned, so the owner never gets one that is
// still being written.
bool BlockWriterThread::wait_for_free_block() {
    const auto free = [this] { return failed_ || pending_ < blocks_; };
    if (!running()) return !failed_;
    spin_until(free);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, free);
    return !failed_;
}

bool BlockWriterThread::finish() {
    if (!thread_.joinable()) return !failed_;
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    thread_.join();
    return !failed_;
}

void BlockWriterThread::write_blocks() {
    std::unique_lock lock(mutex_);
    for (;;) {
        if (pending_ == 0 && !finishing_) {
            lock.unlock();
            spin_until([this] { return pending_ > 0 || finishing_; });
            lock.lock();
        }
        changed_.wait(lock, [this] { return pending_ > 0 || finishing_; });
        // Reached with nothing pending only when finishing, so blocks already handed over are
        // written first.
        if (pending_ == 0) return;
        const std::size_t block = next_write_;
        const bool skip = failed_;  // nothing more is written once a write failed
        // Unlocked during the write, so the owner can hand over more blocks meanwhile.
        lock.unlock();
        const bool written = skip || write_(block);
        lock.lock();
        if (!written) failed_ = true;
        next_write_ = (next_write_ + 1) % blocks_;
        --pending_;
        changed_.notify_all();
    }
}

}  // namespace tabulon
