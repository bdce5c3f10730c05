/*
 * Runs a copy of the tool without root's rights by forking and switching user in the child before
 * execv. The first call that asks for the copy builds one ReachableTool, which copies the binary,
 * opens it to other users and tries it; later calls share the result, and an empty reason means
 * that it worked. Datasets that the tool must write into need open_directories_to_everyone()
 * first. On Windows the answer is a plain no, and a run throws.
 */
#include "support/unprivileged_run.h"

#include <array>
#include <stdexcept>
#include <system_error>

#ifndef _WIN32
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace tabulon::testing {
namespace fs = std::filesystem;

#ifndef _WIN32

namespace {
// Used as plain numbers, so the system needs no account entry for them.
constexpr uid_t nobody_user = 65534;
constexpr gid_t nobody_group = 65534;

// Runs `program` with `words` (argv[0] first) as the unprivileged user.
ToolRun run_as_nobody(std::vector<std::string> words) {
    // The pointers refer to the strings in `words`, which must not change until execv. All this is
    // built before the fork, leaving only system calls to the child.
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
        // The order matters: after setuid the process may no longer change its groups, and root's
        // would remain. _exit skips the exit handlers, which in the child would write out copied
        // stdio buffers and destroy the static ReachableTool, deleting the copy that the parent
        // still uses.
        if (::setgroups(0, nullptr) != 0 || ::setgid(nobody_group) != 0 || ::setuid(nobody_user) != 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipe_ends[1]);
    // Read until the child's end closes, and only then wait, since a full pipe would block the
    // child.
    std::string output;
    std::array<char, 4096> buffer{};
    for (ssize_t got = 0; (got = ::read(pipe_ends[0], buffer.data(), buffer.size())) > 0;)
        output.append(buffer.data(), static_cast<std::size_t>(got));
    ::close(pipe_ends[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, output};
}

// The tool copied into a directory of its own under the system's temporary directory, open to
// everyone, for as long as the test process runs; or why there is none.
class ReachableTool {
public:
    // Either path_ is set at the very end or reason_ says which step failed; callers test only
    // reason_.
    ReachableTool() {
        if (::geteuid() != 0) {
            reason_ = "needs to switch to an unprivileged user (runs as root)";
            return;
        }
        std::error_code error;
        const fs::path base = fs::temp_directory_path(error);
        if (error) {
            reason_ = "no temporary directory";
            return;
        }
        directory_ = base / ("tabulon-tool-" + std::to_string(::getpid()));
        // Clears what an earlier process with the same number left. If that fails,
        // create_directory finds the directory there, returns false, and the copy is given up.
        fs::remove_all(directory_, error);
        const fs::path copy = directory_ / "Tabulon";
        if (!fs::create_directory(directory_, error) ||
            !fs::copy_file(TABULON_BINARY, copy, fs::copy_options::overwrite_existing, error)) {
            reason_ = "cannot copy the tool to " + directory_.string();
            return;
        }
        // Set explicitly because the umask may have taken away the rights of others.
        fs::permissions(directory_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
        fs::permissions(copy, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
        // A trial run also covers the directories above the copy, which the other user must be
        // able to pass through. A failed switch or execv gives 127 and counts as unreachable too.
        if (run_as_nobody({copy.string(), "--version"}).exit_status != 0) {
            reason_ = "the unprivileged user cannot reach " + base.string() + " (set TMPDIR to a directory it can)";
            return;
        }
        path_ = copy.string();
    }
    ~ReachableTool() {
        std::error_code ignored;
        // The path is empty when the constructor returned before choosing a directory.
        if (!directory_.empty()) fs::remove_all(directory_, ignored);
    }
    ReachableTool(const ReachableTool&) = delete;
    ReachableTool& operator=(const ReachableTool&) = delete;

    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    fs::path directory_;
    std::string path_;
    std::string reason_;
};

const ReachableTool& reachable_tool() {
    // Built on first use and destroyed when the process exits normally, which removes the copy.
    static const ReachableTool tool;
    return tool;
}

}  // namespace

bool can_run_unprivileged() { return reachable_tool().reason().empty(); }

std::string why_not_unprivileged() { return reachable_tool().reason(); }

ToolRun run_tabulon_unprivileged(const std::vector<std::string>& arguments) {
    if (!can_run_unprivileged()) throw std::runtime_error(why_not_unprivileged());
    std::vector<std::string> words{reachable_tool().path()};
    words.insert(words.end(), arguments.begin(), arguments.end());
    return run_as_nobody(std::move(words));
}

#else

bool can_run_unprivileged() { return false; }

std::string why_not_unprivileged() { return "running as another user is not supported here"; }

ToolRun run_tabulon_unprivileged(const std::vector<std::string>&) {
    throw std::runtime_error("running as another user is not supported here");
}

#endif

void open_directories_to_everyone(const fs::path& root) {
    // The iterator does not yield `root` itself, so it is opened here.
    fs::permissions(root, fs::perms::all);
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        // Files keep their modes, so a test can still deny access to a single file.
        if (entry.is_directory()) fs::permissions(entry.path(), fs::perms::all);
    }
}

}  // namespace tabulon::testing
