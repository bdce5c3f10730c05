#include "platform/buffered_writer.h"

#include <algorithm>
#include <cstring>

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
        if (!writer_.running() && !last && write_behind_ == WriteBehindTable::yes && !tried_behind_) start_behind();
        if (writer_.running()) hand_over();
        else if (!file_->write(data_, used_)) fail();
    }
    used_ = 0;
}

void BufferedWriter::start_behind() {
    tried_behind_ = true;
    while (blocks_.size() < behind_blocks) blocks_.push_back(std::make_unique<PooledBuffer>(capacity_));
    sizes_.assign(blocks_.size(), 0);
    // Without a thread, written on this one, as a table that fits one block.
    writer_.start(blocks_.size(),
                  [this](std::size_t block) { return file_->write(blocks_[block]->data(), sizes_[block]); });
}

void BufferedWriter::hand_over() {
    sizes_[filling_] = used_;
    writer_.hand_over();
    filling_ = (filling_ + 1) % blocks_.size();
    // The next block is free once the writer wrote what it held; it writes nothing more once
    // it failed.
    if (!writer_.wait_for_free_block()) fail();
    data_ = blocks_[filling_]->data();
}

void BufferedWriter::finish_behind() {
    if (!writer_.finish()) fail();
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
