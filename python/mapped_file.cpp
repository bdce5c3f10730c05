/*
 * Makes a whole file readable as one block of bytes, and throws a dataset error when it cannot be
 * opened or read. Files below a size limit are copied into an owned buffer, larger ones are
 * mapped, and an empty one gets neither, as a mapping of length zero would fail.
 */
#include "mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dataset_tables.h"

namespace tabulon::python {

MappedFile::MappedFile(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status {};
    if (descriptor < 0 || ::fstat(descriptor, &status) != 0) {
        if (descriptor >= 0) ::close(descriptor);
        throw DatasetError(path + " cannot be read. Aborted");
    }
    size_ = static_cast<std::size_t>(status.st_size);
    if (size_ > 0 && size_ < small_file_size) {
        // A small file is read: cheaper than mapping and unmapping it.
        small_.resize(size_);
        std::size_t done = 0;
        while (done < size_) {
            const ssize_t got = ::read(descriptor, small_.data() + done, size_ - done);
            // A read may return fewer bytes than asked, hence the loop. Zero counts as failure
            // too: the file ended before its reported size.
            if (got <= 0) {
                ::close(descriptor);
                throw DatasetError(path + " cannot be read. Aborted");
            }
            done += static_cast<std::size_t>(got);
        }
        data_ = small_.data();
    } else if (size_ > 0) {
        void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE | MAP_POPULATE, descriptor, 0);
        if (mapped == MAP_FAILED) {
            ::close(descriptor);
            throw DatasetError(path + " cannot be read. Aborted");
        }
        data_ = static_cast<const char*>(mapped);
    }
    ::close(descriptor);
}

MappedFile::~MappedFile() {
    // A filled small buffer means there is no mapping to undo.
    if (data_ != nullptr && small_.empty()) ::munmap(const_cast<char*>(data_), size_);
}

}  // namespace tabulon::python
