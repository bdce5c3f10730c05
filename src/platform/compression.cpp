#include "platform/compression.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/buffer_pool.h"
#include "platform/system.h"

#if defined(TABULON_HAVE_ZSTD) && (defined(TABULON_HAVE_LIBDEFLATE) || defined(TABULON_HAVE_ZLIB))
#define TABULON_COMPRESSION 1
#include <zstd.h>
#ifdef TABULON_HAVE_LIBDEFLATE
#include <libdeflate.h>
#else
#include <zlib.h>
#endif
#endif

namespace tabulon {

std::optional<Compression> parse_compression(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::string_view name = text.substr(0, colon);
    Compression compression;
    int highest = 0;
    if (name == "gz") {
        compression = {CompressionFormat::gz, 6};
        highest = 9;
    } else if (name == "zst") {
        compression = {CompressionFormat::zst, 3};
        highest = 19;
    } else {
        return std::nullopt;
    }
    if (colon == std::string_view::npos) return compression;
    const std::string_view digits = text.substr(colon + 1);
    // One or two digits, no sign, no leading zero.
    if (digits.empty() || digits.size() > 2 || digits.front() == '0') return std::nullopt;
    int level = 0;
    for (const char digit : digits) {
        if (digit < '0' || digit > '9') return std::nullopt;
        level = level * 10 + (digit - '0');
    }
    if (level > highest) return std::nullopt;
    compression.level = level;
    return compression;
}

std::string_view compression_suffix(const Compression& compression) {
    switch (compression.format) {
        case CompressionFormat::gz:
            return ".gz";
        case CompressionFormat::zst:
            return ".zst";
        case CompressionFormat::none:
            break;
    }
    return "";
}

std::string compression_text(const Compression& compression) {
    if (!compression.enabled()) return "none";
    return std::string(compression_suffix(compression).substr(1)) + ":" + std::to_string(compression.level);
}

#ifdef TABULON_COMPRESSION

bool compression_built_in() { return true; }

namespace {

unsigned processors(unsigned asked) {
    if (asked != 0) return asked;
    return std::max(1U, std::thread::hardware_concurrency());
}

// Copies the front of `data` into `out` (at most `room` bytes), each "\n" as this system's line
// end; returns the bytes put at `out` and drops what it took from `data`.
std::size_t copy_lines(std::string_view& data, char* out, std::size_t room) {
    if constexpr (!on_windows) {
        const std::size_t step = std::min(room, data.size());
        std::memcpy(out, data.data(), step);
        data.remove_prefix(step);
        return step;
    }
    std::size_t put = 0;
    std::size_t taken = 0;
    while (taken < data.size()) {
        const char c = data[taken];
        if (c == '\n') {
            if (room - put < 2) break;
            out[put++] = '\r';
        } else if (put == room) {
            break;
        }
        out[put++] = c;
        ++taken;
    }
    data.remove_prefix(taken);
    return put;
}

// A file that compresses: the parts every format shares.
class CompressingFile : public File {
public:
    explicit CompressingFile(std::unique_ptr<File> file) : file_(std::move(file)) {}
    std::size_t read(char* /*buffer*/, std::size_t /*size*/) override { return 0; }
    bool read_failed() const override { return true; }
    FileIdentity identity() const override { return file_->identity(); }
    // The cause the file gave for its failure; none when compressing failed.
    int error() const override { return error_; }

protected:
    bool put(const char* data, std::size_t size) {
        if (!failed_ && size > 0 && !file_->write(data, size)) {
            failed_ = true;
            error_ = file_->error();
        }
        return !failed_;
    }
    // Closes the file once the stream is complete; false when anything was lost.
    bool close_file() {
        if (failed_) return false;  // dropped unclosed: a table being replaced stays as it was
        const bool closed = file_->close();
        if (!closed) error_ = file_->error();
        file_.reset();
        return closed;
    }

    std::unique_ptr<File> file_;
    bool failed_ = false;
    int error_ = 0;
};

// ---- gzip: independent members, compressed side by side ----

// Compresses whole gzip members at one level.
class MemberCompressor {
public:
    explicit MemberCompressor(int level) : level_(level) {
#ifdef TABULON_HAVE_LIBDEFLATE
        compressor_ = libdeflate_alloc_compressor(level);
#endif
    }
    ~MemberCompressor() {
#ifdef TABULON_HAVE_LIBDEFLATE
        libdeflate_free_compressor(compressor_);
#endif
    }
    MemberCompressor(const MemberCompressor&) = delete;
    MemberCompressor& operator=(const MemberCompressor&) = delete;

    static std::size_t bound(std::size_t size) {
#ifdef TABULON_HAVE_LIBDEFLATE
        return libdeflate_gzip_compress_bound(nullptr, size);
#else
        return static_cast<std::size_t>(compressBound(static_cast<uLong>(size))) + 32;
#endif
    }

    // The member's size at `out` (at most `room`), 0 when it could not be made.
    std::size_t compress(const char* in, std::size_t size, char* out, std::size_t room) {
#ifdef TABULON_HAVE_LIBDEFLATE
        if (compressor_ == nullptr) return 0;
        return libdeflate_gzip_compress(compressor_, in, size, out, room);
#else
        z_stream stream{};
        if (deflateInit2(&stream, level_, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY) != Z_OK) return 0;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(in));
        stream.avail_in = static_cast<uInt>(size);
        stream.next_out = reinterpret_cast<Bytef*>(out);
        stream.avail_out = static_cast<uInt>(room);
        const int status = deflate(&stream, Z_FINISH);
        const std::size_t made = static_cast<std::size_t>(stream.total_out);
        deflateEnd(&stream);
        return status == Z_STREAM_END ? made : 0;
#endif
    }

private:
    [[maybe_unused]] int level_;
#ifdef TABULON_HAVE_LIBDEFLATE
    libdeflate_compressor* compressor_ = nullptr;
#endif
};

class GzipFile final : public CompressingFile {
public:
    GzipFile(std::unique_ptr<File> file, int level, unsigned workers)
        : CompressingFile(std::move(file)), level_(level), workers_(processors(workers)) {
        slots_.resize(std::max<std::size_t>(2, 2 * std::size_t{workers_}));
    }
    ~GzipFile() override { stop_workers(); }
    GzipFile(const GzipFile&) = delete;
    GzipFile& operator=(const GzipFile&) = delete;

    bool write(const char* data, std::size_t size) override {
        std::string_view rest(data, size);
        while (!rest.empty() && !failed_) {
            Slot& slot = filling();
            slot.input_size +=
                copy_lines(rest, slot.input->data() + slot.input_size, gzip_member_input - slot.input_size);
            if (slot.input_size == gzip_member_input) submit();
        }
        return !failed_;
    }

    bool close() override {
        if (!failed_) {
            // The last member; an empty table is one empty member, a valid stream.
            const bool pending = filling().input_size > 0;
            if (pending || submitted_ == 0) submit();
            while (!failed_ && written_ < submitted_) write_oldest();
        }
        stop_workers();
        return close_file();
    }

private:
    struct Slot {
        std::unique_ptr<PooledBuffer> input;
        std::unique_ptr<PooledBuffer> output;
        std::size_t input_size = 0;
        std::size_t output_size = 0;
        bool done = false;  // compressed (output_size 0: it failed)
    };

    // The slot being filled, made free first.
    Slot& filling() {
        if (submitted_ - written_ == slots_.size()) write_oldest();
        Slot& slot = slots_[submitted_ % slots_.size()];
        allocate(slot);
        return slot;
    }

    static void allocate(Slot& slot) {
        if (slot.input != nullptr) return;
        slot.input = std::make_unique<PooledBuffer>(gzip_member_input);
        slot.output = std::make_unique<PooledBuffer>(MemberCompressor::bound(gzip_member_input));
    }

    void submit() {
        {
            const std::lock_guard lock(mutex_);
            ++submitted_;
        }
        // The first member waits: a table of one member is compressed on this thread alone.
        if (submitted_ >= 2 && !tried_workers_) start_workers();
        if (!threads_.empty()) work_.notify_one();
        else if (tried_workers_) write_oldest();
    }

    void start_workers() {
        tried_workers_ = true;
        if (workers_ < 2) return;
        // Every slot at once: a table that needs the workers holds the same memory whatever its size.
        for (std::size_t k = 0; k < slots_.size(); ++k) allocate(slots_[k]);
        try {
            for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this] { work(); });
        } catch (const std::system_error&) {
            stop_workers();  // those started compress on; the caller waits for them as ever
        }
    }

    void stop_workers() {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        work_.notify_all();
        for (std::thread& thread : threads_) thread.join();
        threads_.clear();
        stopping_ = false;
    }

    static void compress_slot(MemberCompressor& compressor, Slot& slot) {
        slot.output_size =
            compressor.compress(slot.input->data(), slot.input_size, slot.output->data(), slot.output->size());
    }

    // A worker: compresses the members handed over, in order of submission.
    void work() {
        MemberCompressor compressor(level_);
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return stopping_ || next_job_ < submitted_; });
            if (next_job_ >= submitted_) return;
            Slot& slot = slots_[next_job_++ % slots_.size()];
            lock.unlock();
            compress_slot(compressor, slot);
            lock.lock();
            slot.done = true;
            done_.notify_all();
        }
    }

    // Writes the oldest member handed over, compressing it here when no worker took it.
    void write_oldest() {
        Slot& slot = slots_[written_ % slots_.size()];
        {
            std::unique_lock lock(mutex_);
            const bool taken = next_job_ > written_;
            if (!taken) ++next_job_;  // this thread's own
            if (taken) done_.wait(lock, [&] { return slot.done; });
        }
        if (!slot.done) {
            if (own_ == nullptr) own_ = std::make_unique<MemberCompressor>(level_);
            compress_slot(*own_, slot);
        }
        if (slot.output_size == 0) failed_ = true;
        put(slot.output->data(), slot.output_size);
        slot.input_size = 0;
        slot.output_size = 0;
        slot.done = false;
        ++written_;
    }

    int level_;
    unsigned workers_;
    std::vector<Slot> slots_;  // taking turns: member k in slot k % size
    std::unique_ptr<MemberCompressor> own_;
    std::vector<std::thread> threads_;
    bool tried_workers_ = false;
    // Counts of members, changed under the mutex (submitted_ and written_ by this thread only).
    std::size_t submitted_ = 0;
    std::size_t next_job_ = 0;  // the next member a thread compresses
    std::size_t written_ = 0;
    bool stopping_ = false;
    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
};

// ---- zstd: one frame, libzstd's workers ----

// At the low levels four of libzstd's workers keep pace with the one thread that formats the
// rows, and its pools of buffers then reach the same size in every table of some MiB: more
// workers would only hold more memory, growing with the table. The high levels take them all.
unsigned zstd_workers(int level, unsigned available) { return level <= 5 ? std::min(4U, available) : available; }

class ZstdFile final : public CompressingFile {
public:
    // What is staged before it goes to the library: a table that fits is compressed on this
    // thread alone, without starting workers.
    static constexpr std::size_t stage_size = std::size_t{1} << 20;
    // libzstd's job size under workers: the memory each holds stays a few MiB, and a table of a
    // few tens of MiB keeps every worker busy.
    static constexpr int job_size = 1 << 20;

    ZstdFile(std::unique_ptr<File> file, int level, unsigned workers)
        : CompressingFile(std::move(file)),
          level_(level),
          workers_(zstd_workers(level, processors(workers))),
          stage_(stage_size),
          out_(ZSTD_CStreamOutSize()) {}
    ~ZstdFile() override { ZSTD_freeCCtx(context_); }
    ZstdFile(const ZstdFile&) = delete;
    ZstdFile& operator=(const ZstdFile&) = delete;

    bool write(const char* data, std::size_t size) override {
        std::string_view rest(data, size);
        while (!rest.empty() && !failed_) {
            staged_ += copy_lines(rest, stage_.data() + staged_, stage_size - staged_);
            if (staged_ == stage_size) feed(ZSTD_e_continue);
        }
        return !failed_;
    }

    bool close() override {
        feed(ZSTD_e_end);
        return close_file();
    }

private:
    void feed(ZSTD_EndDirective mode) {
        if (failed_) return;
        if (context_ == nullptr) {
            context_ = ZSTD_createCCtx();
            if (context_ == nullptr) {
                failed_ = true;
                return;
            }
            ZSTD_CCtx_setParameter(context_, ZSTD_c_compressionLevel, level_);
            // A library without threads refuses the workers and compresses alone.
            if (mode == ZSTD_e_continue && workers_ > 1 &&
                ZSTD_isError(ZSTD_CCtx_setParameter(context_, ZSTD_c_nbWorkers, static_cast<int>(workers_))) == 0)
                ZSTD_CCtx_setParameter(context_, ZSTD_c_jobSize, job_size);
        }
        ZSTD_inBuffer in{stage_.data(), staged_, 0};
        for (;;) {
            ZSTD_outBuffer out{out_.data(), out_.size(), 0};
            const std::size_t left = ZSTD_compressStream2(context_, &out, &in, mode);
            if (ZSTD_isError(left) != 0) {
                failed_ = true;
                return;
            }
            if (!put(out_.data(), out.pos)) return;
            if (mode == ZSTD_e_end ? left == 0 : in.pos == in.size) break;
        }
        staged_ = 0;
    }

    int level_;
    unsigned workers_;
    PooledBuffer stage_;
    std::size_t staged_ = 0;
    PooledBuffer out_;
    ZSTD_CCtx* context_ = nullptr;
};

}  // namespace

std::unique_ptr<File> compressing_file(std::unique_ptr<File> file, const Compression& compression, unsigned workers) {
    switch (compression.format) {
        case CompressionFormat::gz:
            return std::make_unique<GzipFile>(std::move(file), compression.level, workers);
        case CompressionFormat::zst:
            return std::make_unique<ZstdFile>(std::move(file), compression.level, workers);
        case CompressionFormat::none:
            break;
    }
    return file;
}

#else

bool compression_built_in() { return false; }

std::unique_ptr<File> compressing_file(std::unique_ptr<File> file, const Compression& compression,
                                       unsigned /*workers*/) {
    if (compression.enabled()) return nullptr;
    return file;
}

#endif

}  // namespace tabulon
