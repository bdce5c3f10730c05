// A binary output file with its own large buffer; any failure ends the program.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <vector>

namespace synth {

// Files created and bytes written so far, for the closing summary.
struct Totals {
    std::uint64_t files = 0;
    std::uint64_t bytes = 0;
};

const Totals& written_totals();

class OutputFile {
public:
    explicit OutputFile(std::filesystem::path path);

    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    OutputFile(OutputFile&&) = delete;
    OutputFile& operator=(OutputFile&&) = delete;

    ~OutputFile() { close(); }

    void write(const unsigned char* data, std::size_t size);

    // Byte-for-byte copy of the characters.
    void write_text(std::string_view text);

    void close();

    const std::filesystem::path& path() const { return path_; }

private:
    static constexpr std::size_t kBufferSize = std::size_t{1} << 18U;

    void flush();

    std::filesystem::path path_;
    std::FILE* file_ = nullptr;
    std::vector<unsigned char> buffer_;
    std::size_t used_ = 0;
};

}  // namespace synth
