// A table written behind: every byte in order whatever the pieces, a table that fits its buffer
// written on the caller's thread, and a failed write reported at close with the file unclosed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>

#include "platform/buffered_writer.h"

namespace tabulon {
namespace {

// A file in memory that fails its writes after `limit` bytes and notes the threads that wrote.
class MemoryFile final : public File {
public:
    MemoryFile(std::string& bytes, bool& closed, bool& other_thread, std::size_t limit)
        : bytes_(bytes), closed_(closed), other_thread_(other_thread), limit_(limit) {}
    std::size_t read(char* /*buffer*/, std::size_t /*size*/) override { return 0; }
    bool read_failed() const override { return false; }
    bool write(const char* data, std::size_t size) override {
        if (std::this_thread::get_id() != owner_) other_thread_ = true;
        if (bytes_.size() + size > limit_) return false;
        bytes_.append(data, size);
        return true;
    }
    bool close() override { return closed_ = true; }

private:
    std::string& bytes_;
    bool& closed_;
    bool& other_thread_;
    std::size_t limit_;
    std::thread::id owner_ = std::this_thread::get_id();
};

TEST(BufferedWriter, WrittenBehindInOrder) {
    std::string text;
    for (std::uint32_t i = 0; text.size() < 5 * 65536 + 77; ++i) text += std::to_string(i * 2654435761U) + ",\n";
    struct Case {
        WriteBehindTable behind;
        std::size_t size;
        std::size_t limit;
        bool written;
        bool on_another_thread;
    };
    const Case cases[] = {
        {WriteBehindTable::yes, text.size(), SIZE_MAX, true, true},
        {WriteBehindTable::yes, 65536, SIZE_MAX, true, false},  // fits its buffer
        {WriteBehindTable::no, text.size(), SIZE_MAX, true, false},
        {WriteBehindTable::yes, text.size(), 3 * 65536, false, true},  // the fourth buffer fails
        {WriteBehindTable::yes, text.size(), 0, false, true},
    };
    for (const Case& c : cases) {
        const std::string label = std::to_string(c.size) + " limit " + std::to_string(c.limit);
        std::string bytes;
        bool closed = false;
        bool other_thread = false;
        {
            BufferedWriter writer(std::make_unique<MemoryFile>(bytes, closed, other_thread, c.limit), 65536, c.behind);
            for (std::size_t at = 0, step = 1; at < c.size; at += step, step = step * 7 % 100003 + 1) {
                const std::size_t piece = std::min(step, c.size - at);
                if (piece % 2 == 0) {
                    writer.write(std::string_view(text).substr(at, piece));
                } else {
                    // Rows formatted in place, at most a buffer's worth at once.
                    const std::size_t room = std::min<std::size_t>(piece, 65536);
                    char* out = writer.reserve(room);
                    std::memcpy(out, text.data() + at, room);
                    writer.commit(out + room);
                    step = room;
                }
            }
            EXPECT_EQ(writer.close(), c.written) << label;
        }
        EXPECT_EQ(closed, c.written) << label;
        EXPECT_EQ(other_thread, c.on_another_thread) << label;
        if (c.written) {
            EXPECT_TRUE(bytes == text.substr(0, c.size)) << label;
        }
    }
}

}  // namespace
}  // namespace tabulon
