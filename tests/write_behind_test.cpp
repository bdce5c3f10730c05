// Writing behind: pieces reserved by the assembler and pieces the writer fills itself reach the
// file in the order they were reserved, in blocks of whatever size; a failed write stops the
// writing and is reported by finish(). Both ways of writing run the same cases.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "platform/write_behind.h"

namespace tabulon {
namespace {

// A file in memory whose write that would take it past `limit` bytes fails.
class MemoryFile final : public File {
public:
    explicit MemoryFile(std::size_t limit = std::numeric_limits<std::size_t>::max()) : limit_(limit) {}
    std::size_t read(char*, std::size_t) override { return 0; }
    bool read_failed() const override { return false; }
    bool write(const char* data, std::size_t size) override {
        ++writes;
        if (bytes.size() + size > limit_) return false;
        bytes.append(data, size);
        return true;
    }
    bool close() override { return true; }

    std::string bytes;
    int writes = 0;

private:
    std::size_t limit_;
};

// The bytes of piece `index`: its own letter over and over.
char piece_byte(std::uint64_t index) { return static_cast<char>('a' + index % 26); }

void fill_piece(void* calls, std::uint64_t index, char* out, std::size_t size) {
    ++*static_cast<int*>(calls);
    std::memset(out, piece_byte(index), size);
}

constexpr std::size_t mib = 1024 * 1024;

TEST(WriteBehind, PiecesReachTheFileInOrder) {
    // Sizes that fill blocks exactly, leave them part empty, or need blocks larger than 1 MiB.
    const std::vector<std::size_t> sizes = {100,         3 * mib / 2, 700 * 1024, 3,           0,
                                            3 * mib / 2, 2 * mib,     1,          2 * mib - 1, 5};
    for (const WriteThread thread : {WriteThread::separate, WriteThread::caller}) {
        MemoryFile file;
        int fills = 0;
        std::string expected;
        {
            WriteBehind writer(file, 2 * mib, thread);
            for (std::uint64_t k = 0; k < 3 * sizes.size(); ++k) {
                const std::size_t size = sizes[k % sizes.size()];
                expected.append(size, piece_byte(k));
                if (k % 2 == 0) {
                    char* const room = writer.reserve(size);
                    ASSERT_NE(room, nullptr);
                    std::memset(room, piece_byte(k), size);
                } else {
                    ASSERT_TRUE(writer.defer(size, fill_piece, &fills, k));
                }
            }
            EXPECT_TRUE(writer.finish());
            EXPECT_TRUE(writer.finish());  // again: nothing more to write
        }
        EXPECT_EQ(fills, static_cast<int>(sizes.size() * 3 / 2));
        EXPECT_EQ(file.bytes.size(), expected.size());
        EXPECT_TRUE(file.bytes == expected);
    }
}

TEST(WriteBehind, AFailedWriteStopsTheWriting) {
    for (const WriteThread thread : {WriteThread::separate, WriteThread::caller}) {
        MemoryFile file(3 * mib);  // the fourth block's write fails
        int fills = 0;
        WriteBehind writer(file, mib, thread);
        bool refused = false;
        for (std::uint64_t k = 0; k < 1000 && !refused; ++k) {
            if (k % 2 == 0) {
                char* const room = writer.reserve(mib);
                refused = room == nullptr;
                if (!refused) std::memset(room, piece_byte(k), mib);
            } else {
                refused = !writer.defer(mib, fill_piece, &fills, k);
            }
        }
        EXPECT_TRUE(refused);
        EXPECT_FALSE(writer.finish());
        EXPECT_EQ(file.writes, 4);  // nothing is written after the failure
        EXPECT_EQ(file.bytes.size(), 3 * mib);
        EXPECT_EQ(fills, 2);  // blocks passed over after the failure are not filled
    }
}

}  // namespace
}  // namespace tabulon
