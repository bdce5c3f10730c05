#include "support/unprivileged_run.h"

#include <array>
#include <stdexcept>

#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tabulon::testing {
namespace fs = std::filesystem;

#ifndef _WIN32

namespace {
constexpr uid_t nobody_user = 65534;
constexpr gid_t nobody_group = 65534;
}  // namespace

bool can_run_unprivileged() { return ::geteuid() == 0; }

ToolRun run_tabulon_unprivileged(const std::vector<std::string>& arguments) {
    std::vector<std::string> words{TABULON_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);

    int pipe_ends[2];
    if (::pipe(pipe_ends) != 0) throw std::runtime_error("cannot make a pipe");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot fork");
    if (child == 0) {
        ::dup2(pipe_ends[1], STDOUT_FILENO);
        ::close(pipe_ends[0]);
        ::close(pipe_ends[1]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody_group) != 0 || ::setuid(nobody_user) != 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    std::string output;
    std::array<char, 4096> buffer{};
    for (ssize_t got = 0; (got = ::read(pipe_ends[0], buffer.data(), buffer.size())) > 0;)
        output.append(buffer.data(), static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

#else

bool can_run_unprivileged() { return false; }

ToolRun run_tabulon_unprivileged(const std::vector<std::string>&) {
    throw std::runtime_error("running as another user is not supported here");
}

#endif

void open_directories_to_everyone(const fs::path& root) {
    fs::permissions(root, fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::all);
    }
}

}  // namespace tabulon::testing
