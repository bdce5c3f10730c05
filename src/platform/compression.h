// Compressed tables: a table written through a compressing file is one gzip stream (members of
// 256 KiB of text each, compressed side by side on the processors) or one zstd stream (frames
// compressed by libzstd's own workers). A table continued by a later write gets a new member or
// frame appended, so that the file stays one stream that every reader decompresses whole.
//
// The libraries are optional at build time: without them (`compression_built_in()` false) no
// compressing file can be made and the command line refuses the option.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tabulon {

enum class CompressionFormat { none, gz, zst };

struct Compression {
    CompressionFormat format = CompressionFormat::none;
    int level = 0;  // gz 1-9 (6 unless given), zst 1-19 (3 unless given)

    bool operator==(const Compression&) const = default;
    bool enabled() const { return format != CompressionFormat::none; }
};

// "gz", "gz:1" to "gz:9", "zst", "zst:1" to "zst:19"; none for anything else.
std::optional<Compression> parse_compression(std::string_view text);

// What a compressed table's name ends with after ".csv": "" (none), ".gz" or ".zst".
std::string_view compression_suffix(const Compression& compression);

// "gz:6", "zst:3": the format with its level, as the option takes it.
std::string compression_text(const Compression& compression);

// True when the tool was built with libzstd and libdeflate (or zlib).
bool compression_built_in();

// The bytes of input each gzip member holds (the last one of a write may hold fewer).
inline constexpr std::size_t gzip_member_input = std::size_t{1} << 18;

// Compresses what is written into `file` (opened in a binary mode, nothing else writing to it):
// one stream from the first write to close(), which ends the stream and then closes `file`.
// Destroyed without close(), it abandons `file` unclosed. Lines end as on this system ("\n" is
// written as "\r\n" on Windows, as the C library's text mode would). `workers`: the threads that
// compress beside the caller, 0 for all the processors. nullptr when built without compression.
std::unique_ptr<File> compressing_file(std::unique_ptr<File> file, const Compression& compression,
                                       unsigned workers = 0);

}  // namespace tabulon
