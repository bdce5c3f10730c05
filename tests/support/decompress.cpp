/*
 * Decompresses gzip and zstd data held in memory, and turns a map of compressed tables into one of
 * plain tables. Both decoders walk the input one member or frame at a time, advancing an offset
 * until it reaches the end, so bytes left over after a valid stream are parsed as another and fail
 * the whole call. Without the build flag, both return nothing.
 */
#include "support/decompress.h"

#include <gtest/gtest.h>

#ifdef TABULON_TEST_DECOMPRESS
#include <zlib.h>
#include <zstd.h>
#endif

namespace tabulon::testing {

#ifdef TABULON_TEST_DECOMPRESS

bool can_decompress() { return true; }

std::optional<Decompressed> gunzip(std::string_view bytes) {
    Decompressed out;
    std::size_t at = 0;
    // Each member in turn; an empty input is no stream.
    do {
        z_stream stream{};
        // 15 asks for the largest window and the added 16 accepts only a gzip wrapper, not a zlib
        // one.
        if (inflateInit2(&stream, 16 + 15) != Z_OK) return std::nullopt;
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data() + at));
        stream.avail_in = static_cast<uInt>(bytes.size() - at);
        int status = Z_OK;
        char buffer[1 << 16];
        // Truncated input ends this loop too: with no progress possible inflate returns
        // Z_BUF_ERROR, which the check below rejects.
        while (status == Z_OK) {
            stream.next_out = reinterpret_cast<Bytef*>(buffer);
            stream.avail_out = sizeof buffer;
            status = inflate(&stream, Z_NO_FLUSH);
            out.bytes.append(buffer, sizeof buffer - stream.avail_out);
        }
        // total_in counts only this member's bytes, header and trailer included, so the offset
        // lands on the next member.
        at += stream.total_in;
        inflateEnd(&stream);
        if (status != Z_STREAM_END) return std::nullopt;
        ++out.streams;
    } while (at < bytes.size());
    return out;
}

std::optional<Decompressed> unzstd(std::string_view bytes) {
    Decompressed out;
    std::size_t at = 0;
    do {
        const std::size_t frame = ZSTD_findFrameCompressedSize(bytes.data() + at, bytes.size() - at);
        if (ZSTD_isError(frame)) return std::nullopt;
        ZSTD_DCtx* context = ZSTD_createDCtx();
        ZSTD_inBuffer in{bytes.data() + at, frame, 0};
        char buffer[1 << 16];
        std::size_t left = 1;
        // The decoder can hold output after taking in the whole frame, so the loop runs on until
        // it reports 0 left.
        while (in.pos < in.size || left != 0) {
            ZSTD_outBuffer buffer_out{buffer, sizeof buffer, 0};
            left = ZSTD_decompressStream(context, &buffer_out, &in);
            // Input used up, nothing produced and still more expected means no further progress;
            // without this test the loop would never end.
            if (ZSTD_isError(left) || (buffer_out.pos == 0 && in.pos == in.size && left != 0)) {
                ZSTD_freeDCtx(context);
                return std::nullopt;
            }
            out.bytes.append(buffer, buffer_out.pos);
        }
        ZSTD_freeDCtx(context);
        at += frame;
        ++out.streams;
    } while (at < bytes.size());
    return out;
}

#else

bool can_decompress() { return false; }
std::optional<Decompressed> gunzip(std::string_view /*bytes*/) { return std::nullopt; }
std::optional<Decompressed> unzstd(std::string_view /*bytes*/) { return std::nullopt; }

#endif

Tables decompressed_tree(const Tables& tables, std::string_view suffix) {
    Tables tree;
    for (const auto& [name, bytes] : tables) {
        if (!name.ends_with(std::string(".csv") + std::string(suffix))) {
            tree[name] = bytes;
            continue;
        }
        const std::optional<Decompressed> plain = suffix == ".gz" ? gunzip(bytes) : unzstd(bytes);
        EXPECT_TRUE(plain.has_value()) << name << " is no valid stream";
        // With ".gz", "a.csv.gz" loses its last 3 of 8 characters and becomes "a.csv".
        if (!plain) tree[name] = bytes;
        else tree[name.substr(0, name.size() - suffix.size())] = plain->bytes;
    }
    return tree;
}

}  // namespace tabulon::testing
