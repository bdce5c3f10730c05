#include "platform/buffered_writer.h"

#include "platform/spin_wait.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>

namespace tabulon {

BufferedWriter::BufferedWriter(std::unique_ptr<File> file, std::size_t capacity, WriteBehindTable behind)
    : file_(std::move(file)),
      capacity_(behind == WriteBehindTable::yes ? std::min(capacity, behind_block) : capacity),
      write_behind_(behind) {
    blocks_.push_back(std::make_unique<PooledBuffer>(capacity_));
    data_ = blocks_[0]->data();
}

BufferedWriter::~BufferedWriter() {
    if (file_ != nullptr) close();
}

void BufferedWriter::flush(bool last) {
    if (used_ > 0 && ok_) {
        // A table larger than one block is written behind from its first full block on.
        if (!writer_.joinable() && !last && write_behind_ == WriteBehindTable::yes && !tried_behind_) start_behind();
        if (writer_.joinable()) hand_over();
        else if (!file_->write(data_, used_)) fail();
    }
    used_ = 0;
}

void BufferedWriter::start_behind() {
    tried_behind_ = true;
    while (blocks_.size() < behind_blocks) blocks_.push_back(std::make_unique<PooledBuffer>(capacity_));
    sizes_.assign(blocks_.size(), 0);
    try {
        writer_ = std::thread([this] { write_blocks(); });
    } catch (const std::system_error&) {
        // Written on this thread, as a table that fits one block.
    }
}

void BufferedWriter::hand_over() {
    sizes_[filling_] = used_;
    {
        const std::lock_guard lock(mutex_);
        ++pending_;
    }
    changed_.notify_all();
    filling_ = (filling_ + 1) % blocks_.size();
    // The next block is free once the writer wrote what it held.
    const auto free = [this] { return failed_ || pending_ < blocks_.size(); };
    spin_until(free);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, free);
    if (failed_) fail();  // the writer writes nothing more once it failed
    data_ = blocks_[filling_]->data();
}

void BufferedWriter::write_blocks() {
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
        const bool written = skip || file_->write(blocks_[block]->data(), sizes_[block]);
        lock.lock();
        if (!written) failed_ = true;
        next_write_ = (next_write_ + 1) % blocks_.size();
        --pending_;
        changed_.notify_all();
    }
}

void BufferedWriter::finish_behind() {
    if (!writer_.joinable()) return;
    {
        const std::lock_guard lock(mutex_);
        finishing_ = true;
    }
    changed_.notify_all();
    writer_.join();
    if (failed_) fail();
}

void BufferedWriter::fail() {
    if (ok_) error_ = file_->error();
    ok_ = false;
}

void BufferedWriter::write(std::string_view text) {
    while (!text.empty()) {
        if (capacity_left() == 0) flush(false);
        const std::size_t step = std::min(text.size(), capacity_left());
        std::memcpy(data_ + used_, text.data(), step);
        used_ += step;
        text.remove_prefix(step);
    }
}

bool BufferedWriter::close() {
    if (file_ == nullptr) return ok_;
    flush(true);
    finish_behind();
    // A file that missed a write is dropped unfinished: a table being replaced then leaves the
    // earlier one in place.
    if (ok_ && !file_->close()) fail();
    file_.reset();
    return ok_;
}

}  // namespace tabulon
