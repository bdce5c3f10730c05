// Writing a file on a thread of its own while its next bytes are assembled, so that reading the
// inputs and writing the output each take a processor. The bytes go through a few blocks that
// take turns, 1 MiB in all unless one piece needs more, whatever the file's size; the writer
// writes them in order. Some pieces the writer fills itself before writing them, where the
// assembler has more to do.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/block_writer.h"
#include "platform/buffer_pool.h"
#include "platform/file_system.h"

namespace tabulon {

// Where the blocks are written: on a thread of the writer's own (falling back to the caller's
// when none can be started), or on the caller's thread as each block fills (tests).
enum class WriteThread { separate, caller };

class WriteBehind {
public:
    // Writes to `file`, which nothing else touches until finish(); no reserve() asks for more
    // than `largest_piece` bytes at once.
    WriteBehind(File& file, std::size_t largest_piece, WriteThread thread = WriteThread::separate);
    ~WriteBehind();
    WriteBehind(const WriteBehind&) = delete;
    WriteBehind& operator=(const WriteBehind&) = delete;

    // Room for the next `size` bytes of the file, at most `largest_piece`, which the caller
    // fills before the next call. nullptr once a write failed: nothing more is written then.
    char* reserve(std::size_t size);
    // What fills a deferred piece: fill(context, argument, out, size) puts `size` bytes at `out`.
    using Fill = void (*)(void* context, std::uint64_t argument, char* out, std::size_t size);
    // Reserves the next `size` bytes of the file, at most `largest_piece`, for `fill`, which
    // the writer's thread calls just before writing them; what it uses (`context`) is the
    // writer's alone until finish(). False once a write failed.
    bool defer(std::size_t size, Fill fill, void* context, std::uint64_t argument);
    // Waits until every byte reserved is written; true when all of them were.
    bool finish();

private:
    struct DeferredFill {
        std::size_t offset;  // in its block
        std::size_t size;
        Fill fill;
        void* context;
        std::uint64_t argument;
    };

    void hand_over_block();
    bool write_block(std::size_t block);  // its deferred pieces filled, then written

    File& file_;
    std::vector<std::unique_ptr<PooledBuffer>> blocks_;
    std::vector<std::size_t> sizes_;                // bytes of each block handed over
    std::vector<std::vector<DeferredFill>> fills_;  // the deferred pieces of each block
    std::size_t block_size_ = 0;
    std::size_t filling_ = 0;  // the block being filled, when `have_block_`
    std::size_t used_ = 0;     // its bytes reserved so far
    bool have_block_ = false;
    bool failed_ = false;       // a block written on the caller's thread failed
    BlockWriterThread writer_;  // when it does not run, blocks are written in turn by the caller
};

}  // namespace tabulon
