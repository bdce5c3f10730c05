// Conversions on two threads at once: each thread has its own file system, message capture and
// buffers, so each run gives exactly what it gives alone (the Python module reads tables on
// many threads at once).
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cli/command_line.h"
#include "platform/console.h"
#include "platform/file_system.h"
#include "support/faulty_file_system.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

namespace fs = std::filesystem;

struct Conversion {
    int exit_status = -1;
    std::string messages;  // with the dataset's path as "DATASET"
    long operations = 0;   // file operations through the thread's own file system
    std::map<std::string, std::string> files;
};

// Lets two threads go on together, once each has arrived. Not std::barrier: where there is no futex
// (MinGW-w64's libstdc++ 12) its wait checks the phase and then sleeps on a condition variable
// that the last thread to arrive signals without taking the lock, so a signal between the two is
// lost and the first thread sleeps for ever; under Wine it hung this test now and then.
class StartTogether {
public:
    explicit StartTogether(int threads) : to_arrive_(threads) {}
    void arrive_and_wait() {
        std::unique_lock lock(mutex_);
        if (--to_arrive_ == 0) changed_.notify_all();
        else changed_.wait(lock, [this] { return to_arrive_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    int to_arrive_;
};

std::string without(std::string text, const std::string& path) {
    for (std::size_t at = text.find(path); at != std::string::npos; at = text.find(path, at))
        text.replace(at, path.size(), "DATASET");
    return text;
}

// Converts `dataset` on the calling thread, after `ready` (when given) once its file system and
// message capture are in place.
Conversion convert(const fs::path& dataset, const std::vector<std::string>& options, StartTogether* ready) {
    testing::FaultyFileSystem counting;
    const ScopedFileSystem installed(counting);
    const MessageCapture capture;
    if (ready != nullptr) ready->arrive_and_wait();
    std::vector<std::string> words{"Tabulon", dataset.string()};
    words.insert(words.end(), options.begin(), options.end());
    std::vector<const char*> argv;
    for (const std::string& word : words) argv.push_back(word.c_str());
    Conversion run;
    run.exit_status = run_command_line(static_cast<int>(argv.size()), argv.data());
    run.messages = without(capture.text(), dataset.string());
    run.operations = counting.operations();
    run.files = testing::snapshot(dataset);
    return run;
}

TEST(ThreadIsolation, TwoConversionsAtOnceGiveWhatEachGivesAlone) {
    testing::TempDir root;
    const fs::path source = root.path() / "source";
    const auto synth = testing::run_program(
        TABULON_SYNTH_BINARY, {"--out", source.string(), "--duration", "40", "--recordings", "3", "--seed", "4"});
    ASSERT_EQ(synth.exit_status, 0);
    const auto fresh_copy = [&](const std::string& name) {
        const fs::path copy = root.path() / name;
        fs::remove_all(copy);
        fs::copy(source, copy, fs::copy_options::recursive);
        return copy;
    };
    // A refused run too: its message must reach the capture of its own thread.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{}, {"-group", "-epoch"}, {"-edf"}, {"-group", "-addquality"}}) {
        const std::string what = options.empty() ? "no option" : options.front();
        const Conversion alone = convert(fresh_copy("alone"), options, nullptr);
        ASSERT_NE(alone.messages, "") << what;
        for (int round = 0; round < 4; ++round) {
            const fs::path first = fresh_copy("first");
            const fs::path second = fresh_copy("second");
            StartTogether ready(2);
            Conversion runs[2];
            std::thread other([&] { runs[1] = convert(second, options, &ready); });
            runs[0] = convert(first, options, &ready);
            other.join();
            for (const Conversion& run : runs) {
                EXPECT_EQ(run.exit_status, alone.exit_status) << what;
                EXPECT_EQ(run.messages, alone.messages) << what;
                EXPECT_EQ(run.operations, alone.operations) << what;
                EXPECT_TRUE(run.files == alone.files) << what << ": the files differ";
            }
        }
    }
}

}  // namespace
}  // namespace tabulon
