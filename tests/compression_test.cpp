// The compressing file: what goes in comes out whole, in order, whatever the pieces it is written
// in and however many threads compress it; gzip in members of 1 MiB; a write that fails is
// reported and leaves the file unclosed; the option's values.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/compression.h"
#include "support/decompress.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

// A file in memory that fails its writes after `limit` bytes.
class MemoryFile final : public File {
public:
    MemoryFile(std::string& bytes, bool& closed, std::size_t limit = SIZE_MAX)
        : bytes_(bytes), closed_(closed), limit_(limit) {}
    std::size_t read(char* /*buffer*/, std::size_t /*size*/) override { return 0; }
    bool read_failed() const override { return false; }
    bool write(const char* data, std::size_t size) override {
        if (bytes_.size() + size > limit_) return false;
        bytes_.append(data, size);
        return true;
    }
    bool close() override {
        closed_ = true;
        return true;
    }

private:
    std::string& bytes_;
    bool& closed_;
    std::size_t limit_;
};

// Text like a table's, a little different on every line, so that it compresses but not to nothing.
std::string table_text(std::size_t size) {
    std::string text;
    std::uint32_t state = 12345;
    while (text.size() < size) {
        state = state * 1103515245U + 12345U;
        text += std::to_string(text.size() / 7) + "." + std::to_string(state % 100000) + ",-" +
                std::to_string(state >> 20) + "\n";
    }
    text.resize(size);
    return text;
}

TEST(Compression, WhatIsWrittenComesBackWhole) {
    if (!compression_built_in() || !testing::can_decompress()) GTEST_SKIP() << "built without compression";
    const std::string text = table_text(3 * gzip_member_input + 12345);
    struct Case {
        std::string format;
        unsigned workers;
        std::size_t size;
        int streams;  // members (gzip) or frames
    };
    const Case cases[] = {
        {"gz", 4, text.size(), 4},          // members compressed side by side, written in order
        {"gz:9", 1, text.size(), 4},        // all on the caller's thread
        {"gz:1", 3, gzip_member_input, 1},  // exactly one member
        {"gz", 4, 0, 1},                    // an empty table: one empty member
        {"zst", 4, text.size(), 1},         // libzstd's workers, one frame
        {"zst:19", 1, 1000, 1},
        {"zst", 4, 0, 1},
    };
    for (const Case& c : cases) {
        const std::string label =
            c.format + " workers " + std::to_string(c.workers) + " size " + std::to_string(c.size);
        std::string bytes;
        bool closed = false;
        auto file =
            compressing_file(std::make_unique<MemoryFile>(bytes, closed), *parse_compression(c.format), c.workers);
        // Pieces of every size, as a table's buffer hands them over.
        for (std::size_t at = 0, step = 1; at < c.size; at += step, step = step * 3 % 2000003 + 1)
            ASSERT_TRUE(file->write(text.data() + at, std::min(step, c.size - at))) << label;
        ASSERT_TRUE(file->close()) << label;
        EXPECT_TRUE(closed) << label;
        const auto back = c.format.starts_with("gz") ? testing::gunzip(bytes) : testing::unzstd(bytes);
        ASSERT_TRUE(back) << label;
        EXPECT_TRUE(back->bytes == text.substr(0, c.size)) << label;
        EXPECT_EQ(back->streams, c.streams) << label;
    }
}

TEST(Compression, AFailedWriteIsReportedAndTheFileLeftUnclosed) {
    if (!compression_built_in()) GTEST_SKIP() << "built without compression";
    const std::string text = table_text(5 * gzip_member_input);
    for (const std::string format : {"gz", "zst"}) {
        for (const std::size_t limit : {std::size_t{0}, std::size_t{100000}}) {
            std::string bytes;
            bool closed = false;
            auto file =
                compressing_file(std::make_unique<MemoryFile>(bytes, closed, limit), *parse_compression(format), 4);
            for (std::size_t at = 0; at < text.size(); at += 65536) file->write(text.data() + at, 65536);
            EXPECT_FALSE(file->close()) << format << " " << limit;
            EXPECT_FALSE(closed) << format << " " << limit;
        }
    }
}

TEST(Compression, OptionValues) {
    struct Case {
        std::string text;
        std::optional<Compression> parsed;
    };
    const Case cases[] = {
        {"gz", Compression{CompressionFormat::gz, 6}},
        {"gz:1", Compression{CompressionFormat::gz, 1}},
        {"gz:9", Compression{CompressionFormat::gz, 9}},
        {"zst", Compression{CompressionFormat::zst, 3}},
        {"zst:19", Compression{CompressionFormat::zst, 19}},
        {"zst:10", Compression{CompressionFormat::zst, 10}},
        {"gz:0", std::nullopt},
        {"gz:10", std::nullopt},
        {"zst:20", std::nullopt},
        {"zst:0", std::nullopt},
        {"zst:01", std::nullopt},
        {"gz:+1", std::nullopt},
        {"gz:", std::nullopt},
        {"gz1", std::nullopt},
        {"zstd", std::nullopt},
        {"", std::nullopt},
        {"gz:1:2", std::nullopt},
        {"zst:100", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(parse_compression(c.text), c.parsed) << c.text;
    EXPECT_EQ(compression_text(*parse_compression("zst")), "zst:3");
}

}  // namespace
}  // namespace tabulon
