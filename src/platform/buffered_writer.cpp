#include "platform/buffered_writer.h"

#include <cstring>
#include <system_error>

namespace tabulon {

BufferedWriter::BufferedWriter(std::unique_ptr<File> file, std::size_t capacity, WriteBehindTable behind)
    : file_(std::move(file)), capacity_(capacity), write_behind_(behind) {
    buffers_[0] = std::make_unique<PooledBuffer>(capacity);
    data_ = buffers_[0]->data();
}

BufferedWriter::~BufferedWriter() {
    if (file_ != nullptr) close();
}

void BufferedWriter::flush(bool last) {
    if (used_ > 0 && ok_) {
        // A table larger than its buffer is written behind from its first full buffer on.
        if (behind_ == nullptr && !last && write_behind_ == WriteBehindTable::yes && !tried_behind_) start_behind();
        if (behind_ != nullptr) hand_over();
        else if (!file_->write(data_, used_)) ok_ = false;
    }
    used_ = 0;
}

bool BufferedWriter::start_behind() {
    tried_behind_ = true;
    auto behind = std::make_unique<Behind>();
    buffers_[1] = std::make_unique<PooledBuffer>(capacity_);
    try {
        Behind* state = behind.get();
        behind->thread = std::thread([this, state] { write_handed_over(*state); });
    } catch (const std::system_error&) {
        buffers_[1].reset();
        return false;  // written on this thread, as a table that fits its buffer
    }
    behind_ = std::move(behind);
    return true;
}

void BufferedWriter::hand_over() {
    Behind& behind = *behind_;
    {
        std::unique_lock lock(behind.mutex);
        // The other buffer is free once its bytes are written.
        behind.changed.wait(lock, [&] { return behind.pending == nullptr; });
        if (behind.failed) {
            ok_ = false;
            return;
        }
        behind.pending = data_;
        behind.pending_size = used_;
    }
    behind.changed.notify_all();
    filling_ = 1 - filling_;
    data_ = buffers_[filling_]->data();
}

void BufferedWriter::write_handed_over(Behind& behind) {
    std::unique_lock lock(behind.mutex);
    for (;;) {
        behind.changed.wait(lock, [&] { return behind.pending != nullptr || behind.stopping; });
        if (behind.pending == nullptr) return;
        const char* data = behind.pending;
        const std::size_t size = behind.pending_size;
        lock.unlock();
        const bool written = file_->write(data, size);
        lock.lock();
        if (!written) behind.failed = true;
        behind.pending = nullptr;
        behind.changed.notify_all();
    }
}

void BufferedWriter::finish_behind() {
    if (behind_ == nullptr) return;
    Behind& behind = *behind_;
    {
        std::unique_lock lock(behind.mutex);
        behind.changed.wait(lock, [&] { return behind.pending == nullptr; });
        behind.stopping = true;
        if (behind.failed) ok_ = false;
    }
    behind.changed.notify_all();
    behind.thread.join();
    behind_.reset();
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
    if (ok_ && !file_->close()) ok_ = false;
    file_.reset();
    return ok_;
}

}  // namespace tabulon
