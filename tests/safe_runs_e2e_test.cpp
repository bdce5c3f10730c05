// End-to-end runs that overlap, are interrupted or follow a killed run: a run holds the lock of
// the directory its merged tables go to, an interrupted run removes its temporary files and
// leaves every table as it was or complete, and a run removes what killed runs left behind.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "platform/compression.h"
#include "platform/console.h"
#include "platform/interruption.h"
#include "platform/run_lock.h"
#include "support/e2e_fixture.h"
#include "support/test_files.h"

#ifdef _WIN32
#include "platform/windows_api.h"
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#endif

namespace tabulon {
namespace {

std::vector<std::string> arguments_of(const DatasetDir& data, const std::vector<std::string>& options) {
    std::vector<std::string> arguments{data.str()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    return arguments;
}

// A run that finds the lock of the directory its merged tables go to held by another run stops
// before writing anything, naming that directory; once the lock is free, the run converts, and
// it leaves no lock file behind. A lock file left by a run that ended without removing it holds
// nothing: it is taken over.
TEST(SafeRunsE2E, OverlappingRunsStopOnTheLock) {
    struct Case {
        std::vector<std::string> options;
        bool output;  // "-output DIR" added
    };
    const Case cases[] = {
        {{}, false}, {{"-output"}, true}, {{"-group", "-output"}, true}, {{"-edf"}, false}, {{"-edf", "-output"}, true}};
    for (const Case& c : cases) {
        DatasetDir data;
        add_two_recordings(data);
        TempDir out_root;
        const fs::path out = out_root.path() / "out";
        fs::create_directories(out);
        std::vector<std::string> arguments = arguments_of(data, c.options);
        if (c.output) arguments.push_back(out.string());
        const std::string label = ::testing::PrintToString(arguments);
        const std::string locked = c.output ? out.string() : data.str();
        {
            RunLock other_run;
            ASSERT_EQ(other_run.acquire(locked), RunLock::Outcome::locked) << label;
            const DatasetDir::Outcome held = data.run(arguments);
            EXPECT_EQ(held.exit_status, 1) << label;
            EXPECT_EQ(held.output, locked + " is being converted by another run. Aborted\n") << label;
            const Tables only_the_lock{{".tabulon.lock", ""}};  // the other run's
            EXPECT_EQ(held.tables, c.output ? Tables{} : only_the_lock) << label;
            EXPECT_EQ(testing::snapshot(out), c.output ? only_the_lock : Tables{}) << label;
        }
        testing::write_file(fs::path(locked) / ".tabulon.lock", "");  // left by an earlier run
        const DatasetDir::Outcome free = data.run(arguments);
        EXPECT_EQ(free.exit_status, 0) << label << free.output;
        EXPECT_FALSE(free.tables.empty() && fs::is_empty(out)) << label;
        EXPECT_FALSE(fs::exists(fs::path(locked) / ".tabulon.lock")) << label;
    }
}

// Two runs in one process exclude each other as two processes do: the lock belongs to the run
// that took it, not to its process, so a second run on another thread (the Python module's
// runs) or on the same one finds it held and stops, naming the directory.
TEST(SafeRunsE2E, RunsOfOneProcessStopOnTheLock) {
    DatasetDir data;
    add_two_recordings(data);
    TempDir out_root;
    const std::string out = (out_root.path() / "out").string();
    fs::create_directories(out);
    RunLock holder;
    ASSERT_EQ(holder.acquire(out), RunLock::Outcome::locked);
    RunLock same_thread;
    EXPECT_EQ(same_thread.acquire(out), RunLock::Outcome::held);

    int status = -1;
    std::string messages;
    std::thread other([&] {
        const std::vector<std::string> words{"Tabulon", data.str(), "-output", out};
        std::vector<const char*> argv;
        for (const std::string& word : words) argv.push_back(word.c_str());
        argv.push_back(nullptr);
        const MessageCapture capture;
        status = run_arguments(static_cast<int>(words.size()), argv.data());
        messages = capture.text();
    });
    other.join();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(messages, out + " is being converted by another run. Aborted\n");
    EXPECT_EQ(testing::snapshot(out), (Tables{{".tabulon.lock", ""}}));

    holder.release();
    EXPECT_EQ(same_thread.acquire(out), RunLock::Outcome::locked);
}

// Temporary files of the tool's pattern whose process is gone are removed from every directory a
// run writes to; those of a live process, and other names, are kept.
TEST(SafeRunsE2E, TemporaryFilesOfKilledRunsAreRemoved) {
    const std::string dead = ".tabulon-4000000000-7.part";
#ifdef _WIN32
    const std::string live = ".tabulon-" + std::to_string(GetCurrentProcessId()) + "-1.part";
#else
    const std::string live = ".tabulon-" + std::to_string(::getpid()) + "-1.part";
#endif
    const std::vector<std::string> kept_names = {live, ".tabulon-12x-1.part", ".tabulon-4000000000-7.partial",
                                                 "tabulon-4000000000-7.part"};
    struct Case {
        std::vector<std::string> options;
        bool output;
        std::vector<std::string> written;  // the directories the run writes to, relative
    };
    const Case cases[] = {{{}, false, {"", "record_a", "record_b"}},
                          {{"-output"}, true, {"", "record_a", "record_b"}},
                          {{"-edf", "-output"}, true, {""}}};
    for (const Case& c : cases) {
        DatasetDir data;
        add_two_recordings(data);
        TempDir out_root;
        const fs::path out = out_root.path() / "out";
        const fs::path written_root = c.output ? out : data.path();
        std::vector<std::string> arguments = arguments_of(data, c.options);
        if (c.output) arguments.push_back(out.string());
        const std::string label = ::testing::PrintToString(arguments);
        for (const std::string& directory : c.written) {
            testing::write_file(written_root / directory / dead, "cut short");
            for (const std::string& name : kept_names) testing::write_file(written_root / directory / name, "kept");
        }
        const DatasetDir::Outcome run = data.run(arguments);
        EXPECT_EQ(run.exit_status, 0) << label << run.output;
        for (const std::string& directory : c.written) {
            EXPECT_FALSE(fs::exists(written_root / directory / dead)) << label << " " << directory;
            for (const std::string& name : kept_names)
                EXPECT_TRUE(fs::exists(written_root / directory / name)) << label << " " << directory << name;
        }
    }
}

#ifndef _WIN32

// What identifies a file's bytes without holding them: its size and a hash of its content.
struct Fingerprint {
    std::uintmax_t size = 0;
    std::uint64_t hash = 0;
    bool operator==(const Fingerprint&) const = default;
};

// Every regular file under `root`, outside the directories named in `skipped`.
std::map<std::string, Fingerprint> fingerprints(const fs::path& root) {
    std::map<std::string, Fingerprint> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (!entry.is_regular_file()) continue;
        Fingerprint print{entry.file_size(), 1469598103934665603ull};
        std::ifstream in(entry.path(), std::ios::binary);
        char block[1 << 16];
        while (in.read(block, sizeof block) || in.gcount() > 0) {
            for (std::streamsize i = 0; i < in.gcount(); ++i)
                print.hash = (print.hash ^ static_cast<unsigned char>(block[i])) * 1099511628211ull;
        }
        files[fs::relative(entry.path(), root).generic_string()] = print;
    }
    return files;
}

ino_t inode_of(const fs::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 ? status.st_ino : 0;
}

struct Interrupted {
    int status;         // exit status; -1 when it did not exit
    std::string error;  // standard error
    bool signalled;     // the signal was sent while the run was going on
};

// Runs the tool and sends it `signal_number` as soon as `marker` names another file than before
// (a table the run has written).
Interrupted run_and_interrupt(const std::vector<std::string>& arguments, int signal_number, const fs::path& marker,
                              const fs::path& scratch) {
    const ino_t before = inode_of(marker);
    const fs::path error_file = scratch / "stderr";
    std::vector<std::string> words{TABULON_BINARY};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const int null_output = ::open("/dev/null", O_WRONLY);
        const int error = ::open(error_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ::dup2(null_output, STDOUT_FILENO);
        ::dup2(error, STDERR_FILENO);
        for (int number : {SIGINT, SIGTERM, SIGHUP}) ::signal(number, SIG_DFL);
        // The run yields to the watching test, which must see the marker change while the run
        // goes on, however busy the machine is.
        ::setpriority(PRIO_PROCESS, 0, 19);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Interrupted result{-1, "", false};
    int status = 0;
    for (;;) {
        if (::waitpid(child, &status, WNOHANG) == child) break;  // ended before the marker changed
        const ino_t now = inode_of(marker);
        if (now != 0 && now != before) {
            ::kill(child, signal_number);
            result.signalled = true;
            ::waitpid(child, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.error = testing::read_file(error_file);
    return result;
}

std::string temporary_files_in(const std::map<std::string, Fingerprint>& files) {
    std::string found;
    for (const auto& [name, print] : files)
        if (fs::path(name).filename().string().rfind(".tabulon", 0) == 0) found += name + " ";
    return found;
}

// A run interrupted by SIGINT, SIGTERM or SIGHUP after it wrote its first table of a recording
// (the merged tables hold that recording's rows, later recordings are to come) removes its
// temporary files and lock, says so on standard error and exits with 128 + the signal's number.
// Every table is as it was before the run or as the whole run writes it: never cut short.
TEST(SafeRunsE2E, InterruptedRunLeavesEveryTableAsItWasOrComplete) {
    TempDir root;
    const fs::path dataset = root.path() / "ds";
    ASSERT_EQ(testing::run_program(TABULON_SYNTH_BINARY,
                                   {"--out", dataset.string(), "--duration", "1200", "--recordings", "3"})
                  .exit_status,
              0);
    struct Case {
        int signal_number;
        std::string name;
        std::vector<std::string> options;         // before "-output DIR"
        std::vector<std::string> before_options;  // the earlier run that left the tables as they were
        std::string marker;                       // relative to DIR
    };
    std::vector<Case> cases = {
        {SIGINT, "SIGINT", {}, {"-epoch"}, "record_1/QRS.csv"},
        {SIGTERM, "SIGTERM", {"-group"}, {"-group", "-epoch"}, "record_1/outputData.csv"},
        {SIGHUP, "SIGHUP", {"-edf"}, {}, "record_1.edf"},
    };
    // Compressed tables: the merged ones gathered, a frame per recording, until the run ends.
    if (compression_built_in())
        cases.push_back(
            {SIGINT, "SIGINT", {"-compress", "zst"}, {"-compress", "zst", "-epoch"}, "record_1/QRS.csv.zst"});
    for (const Case& c : cases) {
        const std::string label = c.name + " " + ::testing::PrintToString(c.options);
        TempDir scratch;
        const fs::path full = scratch.path() / "full";
        const fs::path out = scratch.path() / "out";
        const auto with_output = [&](std::vector<std::string> options, const fs::path& dir) {
            options.insert(options.begin(), dataset.string());
            options.push_back("-output");
            options.push_back(dir.string());
            return options;
        };
        ASSERT_EQ(testing::run_tabulon(with_output(c.options, full)).exit_status, 0) << label;
        const auto complete = fingerprints(full);
        if (!c.options.empty() && c.options.front() == "-edf") {
            fs::create_directories(out);
            for (const auto& [name, print] : complete) testing::write_file(out / name, "an earlier export\n");
        } else {
            ASSERT_EQ(testing::run_tabulon(with_output(c.before_options, out)).exit_status, 0) << label;
        }
        const auto before = fingerprints(out);
        const auto raw_before = fingerprints(dataset);

        const Interrupted run =
            run_and_interrupt(with_output(c.options, out), c.signal_number, out / c.marker, scratch.path());
        ASSERT_TRUE(run.signalled) << label << ": the run ended before it could be interrupted";
        EXPECT_EQ(run.status, 128 + c.signal_number) << label;
        EXPECT_EQ(run.error, "Tabulon: interrupted by " + c.name + "\n") << label;
        const auto after = fingerprints(out);
        EXPECT_EQ(temporary_files_in(after), "") << label;
        int as_before = 0;
        int completed = 0;
        for (const auto& [name, print] : after) {
            const auto earlier = before.find(name);
            const auto whole = complete.find(name);
            if (earlier != before.end() && earlier->second == print) ++as_before;
            else if (whole != complete.end() && whole->second == print) ++completed;
            else ADD_FAILURE() << label << ": " << name << " is neither as before nor complete";
        }
        for (const auto& [name, print] : before)
            EXPECT_EQ(after.count(name), 1u) << label << ": " << name << " removed";
        EXPECT_GT(as_before, 0) << label;
        EXPECT_GT(completed, 0) << label;
        EXPECT_EQ(fingerprints(dataset), raw_before) << label << ": the dataset changed";
    }
}

// In place: the merged tables in the dataset directory and each recording's own tables.
TEST(SafeRunsE2E, InterruptedRunInPlace) {
    TempDir root;
    const fs::path dataset = root.path() / "ds";
    const fs::path full = root.path() / "full";
    ASSERT_EQ(testing::run_program(TABULON_SYNTH_BINARY,
                                   {"--out", dataset.string(), "--duration", "1200", "--recordings", "3"})
                  .exit_status,
              0);
    ASSERT_EQ(testing::run_tabulon({dataset.string(), "-output", full.string()}).exit_status, 0);
    const auto complete = fingerprints(full);
    const auto raw = fingerprints(dataset);

    const Interrupted run =
        run_and_interrupt({dataset.string()}, SIGINT, dataset / "record_1" / "QRS.csv", root.path());
    ASSERT_TRUE(run.signalled) << "the run ended before it could be interrupted";
    EXPECT_EQ(run.status, 130);
    EXPECT_EQ(run.error, "Tabulon: interrupted by SIGINT\n");
    int completed = 0;
    for (const auto& [name, print] : fingerprints(dataset)) {
        if (name == "stderr") continue;
        const auto input = raw.find(name);
        if (input != raw.end()) {
            EXPECT_EQ(input->second, print) << name << " changed";
            continue;
        }
        const auto whole = complete.find(name);
        EXPECT_TRUE(whole != complete.end() && whole->second == print) << name << " is cut short or unknown";
        ++completed;
    }
    EXPECT_GT(completed, 0);
    EXPECT_LT(completed, static_cast<int>(complete.size()));
}

volatile std::sig_atomic_t host_handler_calls = 0;
extern "C" void host_handler(int) { host_handler_calls = host_handler_calls + 1; }

// Inside a host program (the Python module, whose runs may overlap on several threads) a signal
// stops the runs, not the process: it removes the registered files, as the tool's handler does,
// and only records the first signal's number. The host's own handler is back once the last
// cleanup ends, in whatever order they end, and the number is cleared then.
TEST(SafeRunsE2E, InsideAHostASignalStopsTheRunsNotTheProcess) {
    struct sigaction host {};
    host.sa_handler = host_handler;
    struct sigaction saved {};
    ASSERT_EQ(::sigaction(SIGINT, &host, &saved), 0);
    TempDir dir;
    const fs::path part = dir.path() / ".tabulon-1-1.part";
    testing::write_file(part, "cut short");
    {
        auto first = std::make_unique<InterruptionCleanup>(InterruptionCleanup::OnSignal::stop_runs);
        auto its_claim = std::make_unique<InterruptionCleanup>();  // the run's own, inside it
        auto second = std::make_unique<InterruptionCleanup>(InterruptionCleanup::OnSignal::stop_runs);
        const RegisteredPath registered(part.string());
        ::raise(SIGINT);
        ::raise(SIGTERM);
        EXPECT_EQ(stopping_signal(), SIGINT);
        EXPECT_FALSE(fs::exists(part));
        first.reset();
        ::raise(SIGINT);
        its_claim.reset();
        EXPECT_EQ(stopping_signal(), SIGINT);
        EXPECT_EQ(host_handler_calls, 0);
        second.reset();
    }
    EXPECT_EQ(stopping_signal(), 0);
    ::raise(SIGINT);
    EXPECT_EQ(host_handler_calls, 1);
    ::sigaction(SIGINT, &saved, nullptr);
}

#endif

}  // namespace
}  // namespace tabulon
