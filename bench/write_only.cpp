// tabulon_write_only: writes given byte counts into given files and does nothing else, the
// yardstick of a conversion's writing: whatever a conversion takes beyond it is formatting (and
// reading) that did not overlap the kernel's copying.
//
//   usage: tabulon_write_only LIST_FILE DIRECTORY
//
// LIST_FILE holds one "<bytes> <relative path>" line per file (as `find -printf '%s %P\n'` gives
// them); each file is created under DIRECTORY (with its missing directories), written in 128 KiB
// writes of one repeated text row, and closed. Exit status 1 on any failure.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t write_size = 128 * 1024;

bool make_parents(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string parent = path.substr(0, slash);
        if (::mkdir(parent.c_str(), 0777) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: tabulon_write_only LIST_FILE DIRECTORY\n");
        return 2;
    }
    std::FILE* list = std::fopen(argv[1], "r");
    if (list == nullptr) {
        std::fprintf(stderr, "tabulon_write_only: %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    std::vector<char> block(write_size);
    const char row[] = "12345.00390625,-0.01920\n";
    for (std::size_t i = 0; i < block.size(); ++i) block[i] = row[i % (sizeof row - 1)];

    unsigned long long bytes = 0;
    char name[4096];
    int status = 0;
    while (std::fscanf(list, "%llu %4095[^\n]\n", &bytes, name) == 2) {
        const std::string path = std::string(argv[2]) + "/" + name;
        if (!make_parents(path)) status = 1;
        const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
        if (file < 0) {
            std::fprintf(stderr, "tabulon_write_only: %s: %s\n", path.c_str(), std::strerror(errno));
            return 1;
        }
        for (unsigned long long left = bytes; left > 0;) {
            const std::size_t step = left < write_size ? static_cast<std::size_t>(left) : write_size;
            if (::write(file, block.data(), step) != static_cast<ssize_t>(step)) {
                std::fprintf(stderr, "tabulon_write_only: %s: %s\n", path.c_str(), std::strerror(errno));
                return 1;
            }
            left -= step;
        }
        if (::close(file) != 0) status = 1;
    }
    std::fclose(list);
    return status;
}
