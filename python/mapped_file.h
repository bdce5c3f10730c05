// A raw file read in one piece, for as long as the object lives: a large one mapped into
// memory read-only, a small one read with one call.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tabulon::python {

class MappedFile {
public:
    // Maps `path`, an ordinary file; throws DatasetError "%s cannot be read. Aborted" when it cannot.
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    std::string_view bytes() const { return {data_, size_}; }

private:
    static constexpr std::size_t small_file_size = std::size_t{1} << 20;

    std::string small_;  // a small file's bytes
    const char* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace tabulon::python
