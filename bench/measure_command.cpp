// tabulon_measure: runs one command and reports what it cost.
//
//   usage: tabulon_measure REPORT_FILE COMMAND [ARGUMENT...]
//
// Appends one line to REPORT_FILE:
//   <wall seconds> <user CPU seconds> <system CPU seconds> <peak resident KiB> <exit status>
// The CPU times and the peak resident set come from wait4() and cover the command together with
// every process it waited for. The command's standard streams are its own; the exit status of
// tabulon_measure is the command's (128 + signal number when a signal ended it).

#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

double seconds(const timespec& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9; }

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fputs("usage: tabulon_measure REPORT_FILE COMMAND [ARGUMENT...]\n", stderr);
        return 2;
    }
    std::FILE* report = std::fopen(argv[1], "a");
    if (report == nullptr) {
        std::fprintf(stderr, "tabulon_measure: cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 2;
    }

    timespec started{};
    clock_gettime(CLOCK_MONOTONIC, &started);
    const pid_t child = fork();
    if (child < 0) {
        std::fprintf(stderr, "tabulon_measure: fork failed: %s\n", std::strerror(errno));
        return 2;
    }
    if (child == 0) {
        std::fclose(report);
        execvp(argv[2], argv + 2);
        std::fprintf(stderr, "tabulon_measure: cannot run %s: %s\n", argv[2], std::strerror(errno));
        _exit(127);
    }

    int status = 0;
    rusage usage{};
    pid_t waited = -1;
    do {
        waited = wait4(child, &status, 0, &usage);
    } while (waited < 0 && errno == EINTR);
    timespec ended{};
    clock_gettime(CLOCK_MONOTONIC, &ended);
    if (waited < 0) {
        std::fprintf(stderr, "tabulon_measure: wait failed: %s\n", std::strerror(errno));
        return 2;
    }

    int exit_status = 0;
    if (WIFEXITED(status)) {
        exit_status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        exit_status = 128 + WTERMSIG(status);
    }
    std::fprintf(report, "%.6f %.6f %.6f %ld %d\n", seconds(ended) - seconds(started), seconds(usage.ru_utime),
                 seconds(usage.ru_stime), static_cast<long>(usage.ru_maxrss), exit_status);
    const bool written = std::fclose(report) == 0;
    if (!written) {
        std::fprintf(stderr, "tabulon_measure: cannot write %s\n", argv[1]);
        return 2;
    }
    return exit_status;
}
