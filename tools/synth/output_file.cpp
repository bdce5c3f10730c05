/*
 * Collects output in a memory buffer and hands it to the file in large blocks, while counting
 * files and bytes for the whole program. Data goes from write to flush, and close sends the
 * remainder.
 */
#include "output_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <utility>

#include "fail.h"

namespace synth {

namespace {

// Bytes are added on flush, so data still in a buffer is not yet counted.
Totals g_totals;

}  // namespace

const Totals& written_totals() { return g_totals; }

OutputFile::OutputFile(std::filesystem::path path) : path_(std::move(path)), buffer_(kBufferSize) {
    file_ = std::fopen(path_.string().c_str(), "wb");
    if (file_ == nullptr) {
        fail("cannot create " + path_.string() + ": " + std::strerror(errno));
    }
    // Buffering happens in buffer_, so the stream's own is turned off.
    std::setvbuf(file_, nullptr, _IONBF, 0);
    ++g_totals.files;
}

void OutputFile::write(const unsigned char* data, std::size_t size) {
    while (size > 0) {
        // A full buffer is emptied only when more data comes. Writing 300000 bytes into an empty
        // one flushes 262144 and keeps 37856.
        if (used_ == buffer_.size()) {
            flush();
        }
        const std::size_t chunk = std::min(size, buffer_.size() - used_);
        std::memcpy(buffer_.data() + used_, data, chunk);
        used_ += chunk;
        data += chunk;
        size -= chunk;
    }
}

void OutputFile::write_text(std::string_view text) {
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        write(&byte, 1);
    }
}

void OutputFile::close() {
    if (file_ == nullptr) {
        return;
    }
    flush();
    // Cleared first, so a later close, such as the destructor's, does nothing.
    std::FILE* file = std::exchange(file_, nullptr);
    if (std::fclose(file) != 0) {
        fail("write failed: " + path_.string() + ": " + std::strerror(errno));
    }
}

void OutputFile::flush() {
    if (used_ == 0) {
        return;
    }
    // Lets a short write that sets no errno be told from a system error.
    errno = 0;
    if (std::fwrite(buffer_.data(), 1, used_, file_) != used_) {
        const int error = errno;
        fail("write failed: " + path_.string() + ": " + (error != 0 ? std::strerror(error) : "short write"));
    }
    g_totals.bytes += used_;
    used_ = 0;
}

}  // namespace synth
