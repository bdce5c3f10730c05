// The thread that writes a ring of blocks while its owner fills the next one: the owner hands each
// block over when it is full and waits for a free one before it fills it; the thread writes the
// blocks handed over, in turn, by the owner's `WriteBlock`. Both sides spin for a while before
// they sleep (spin_wait.h). Once a write failed, the thread writes nothing more and the owner's
// waits say so. BufferedWriter and WriteBehind write their files behind with it.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace tabulon {

class BlockWriterThread {
public:
    // Writes block `block` (0 to the ring's size - 1); false when the write failed.
    using WriteBlock = std::function<bool(std::size_t block)>;

    BlockWriterThread() = default;
    ~BlockWriterThread() { finish(); }
    BlockWriterThread(const BlockWriterThread&) = delete;
    BlockWriterThread& operator=(const BlockWriterThread&) = delete;

    // Starts the thread for a ring of `blocks` blocks; false, starting nothing, when the system
    // gives no thread (the owner then writes each block itself).
    bool start(std::size_t blocks, WriteBlock write);
    bool running() const { return thread_.joinable(); }

    // Hands the next block in turn to the thread.
    void hand_over();
    // Waits until the ring has a block free to fill; false once a write failed.
    bool wait_for_free_block();
    // Waits until every block handed over is written and ends the thread; false when a write
    // failed. Nothing to do when it does not run.
    bool finish();
    bool failed() const { return failed_; }

private:
    void write_blocks();  // the thread

    WriteBlock write_;
    std::size_t blocks_ = 0;
    std::size_t next_write_ = 0;  // the block the thread writes next
    // Changed under the mutex; read without it while a thread spins before it sleeps.
    std::atomic<std::size_t> pending_ = 0;  // blocks handed over and not yet written
    std::atomic<bool> failed_ = false;
    std::atomic<bool> finishing_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::thread thread_;
};

}  // namespace tabulon
