/*
 * Starts a program in a child process with its two output streams on separate pipes, reads both
 * until they end, then collects the exit status. Reading comes before waiting, because a child
 * blocked on a full pipe would never exit. On Windows the call throws instead.
 */
#include "support/standard_error.h"

#include <stdexcept>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <tuple>
#endif

namespace tabulon::testing {

#ifdef _WIN32
ToolRunWithError run_with_standard_error(const std::string& program, const std::vector<std::string>&) {
    throw std::runtime_error("standard error is not captured on Windows: " + program);
}
#else
namespace {

// Reads both pipes to their ends, whichever the program fills first.
void drain(int out, int err, std::string& output, std::string& error) {
    std::array<char, 4096> buffer{};
    bool out_open = true;
    bool err_open = true;
    while (out_open || err_open) {
        // select() overwrites the set with the descriptors that are ready, so it is rebuilt on
        // each pass, without the streams that have ended.
        fd_set readable;
        FD_ZERO(&readable);
        if (out_open) FD_SET(out, &readable);
        if (err_open) FD_SET(err, &readable);
        if (::select((out > err ? out : err) + 1, &readable, nullptr, nullptr, nullptr) < 0) {
            if (errno == EINTR) continue;
            throw std::runtime_error("select failed");
        }
        for (auto [fd, open, text] : {std::tuple{out, &out_open, &output}, std::tuple{err, &err_open, &error}}) {
            if (!*open || !FD_ISSET(fd, &readable)) continue;
            const ssize_t got = ::read(fd, buffer.data(), buffer.size());
            // Zero bytes mean the end of the stream. An interrupted read leaves it open for the
            // next pass, and any other error ends it.
            if (got > 0) text->append(buffer.data(), static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR) *open = false;
        }
    }
}

}  // namespace

ToolRunWithError run_with_standard_error(const std::string& program, const std::vector<std::string>& arguments) {
    int out[2];
    int err[2];
    // The original descriptors close at execv, but the copies dup2 makes do not inherit the flag,
    // so the program keeps only its standard streams.
    if (::pipe2(out, O_CLOEXEC) != 0 || ::pipe2(err, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // execv returns only on failure, and _exit then ends the child without running the
        // parent's exit handlers or flushing its copied buffers.
        const int null_input = ::open("/dev/null", O_RDONLY);
        ::dup2(null_input, 0);
        ::dup2(out[1], 1);
        ::dup2(err[1], 2);
        ::execv(program.c_str(), argv.data());
        ::_exit(127);
    }
    ::close(out[1]);
    ::close(err[1]);
    ToolRunWithError run{-1, {}, {}};
    // Both ends can be reached only because the parent has closed its own write ends.
    drain(out[0], err[0], run.output, run.error);
    ::close(out[0]);
    ::close(err[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // A program killed by a signal gives -1, and one that could not be started gives 127.
    run.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
#endif

}  // namespace tabulon::testing
