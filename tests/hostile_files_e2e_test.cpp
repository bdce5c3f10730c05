// End-to-end runs on hostile but ordinary file systems: links and special files where tables or
// inputs are expected, a recording that links back to the dataset, closed or full standard
// output, and a file-size limit. None may write outside the tables, hang or fail silently.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/e2e_fixture.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

using testing::read_file;
using testing::write_file;

const std::string hr_table = "time [s],heart_rate [bpm] (/api/datatype/19/),\n1.00000000,72\n";
const std::string ecg_table = "time [s],ECG_I [mV] (/api/datatype/4113/),\n0.00000000,-8.69760\n";

std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Runs `script` with bash; $TABULON is the built tool. Captures standard output.
[[maybe_unused]] testing::ToolRun run_shell(const std::string& script) {
    return testing::run_program("bash", {"-c", "TABULON=" + quoted(TABULON_BINARY) + "; " + script});
}

// A dataset without recordings, with one raw sample file.
struct FlatDataset : DatasetDir {
    FlatDataset() {
        input("info.json", info_json(dataset_start));
        input("ECG_I.wav", wav_bytes({1}));
    }
};

// A link or special file at a table's name is replaced by the table, or refused; its target is
// never written.
TEST(HostileFilesE2E, LinksAndSpecialFilesAtTableNames) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links, hard links and named pipes";
#else
    const TempDir outside;
    const std::string victim_bytes = "someone else's file\n";
    struct Case {
        const char* what;
        void (*arrange)(const fs::path& table, const fs::path& raw, const fs::path& victim);
        std::string output;
        int exit_status;
    };
    const Case cases[] = {
        {"symbolic link to the raw file",
         [](const fs::path& table, const fs::path& raw, const fs::path&) { fs::create_symlink(raw, table); },
         "1 file converted\n", 0},
        {"symbolic link outside the dataset",
         [](const fs::path& table, const fs::path&, const fs::path& victim) { fs::create_symlink(victim, table); },
         "1 file converted\n", 0},
        {"hard link to the raw file",
         [](const fs::path& table, const fs::path& raw, const fs::path&) { fs::create_hard_link(raw, table); },
         "1 file converted\n", 0},
        {"named pipe", [](const fs::path& table, const fs::path&, const fs::path&) { ::mkfifo(table.c_str(), 0644); },
         "/ECG_I.csv cannot be created. Aborted\n0 file converted\n", 1},
    };
    for (const Case& c : cases) {
        FlatDataset data;
        const fs::path victim = outside.path() / "victim";
        write_file(victim, victim_bytes);
        c.arrange(data.path() / "ECG_I.csv", data.path() / "ECG_I.wav", victim);
        const DatasetDir::Outcome run = data.run({data.str()});
        const bool refused = c.exit_status != 0;
        EXPECT_EQ(run.output, refused ? data.str() + c.output : c.output) << c.what;
        EXPECT_EQ(run.exit_status, c.exit_status) << c.what;
        EXPECT_EQ(read_file(victim), victim_bytes) << c.what;
        if (!refused) {
            EXPECT_EQ(run.tables, (Tables{{"ECG_I.csv", ecg_table}})) << c.what;
            EXPECT_FALSE(fs::is_symlink(data.path() / "ECG_I.csv")) << c.what;
        }
    }
#endif
}

// A merged table that is appended to is never opened through a symbolic link.
TEST(HostileFilesE2E, AppendingNeverFollowsALink) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links";
#else
    const TempDir outside;
    const fs::path victim = outside.path() / "victim";
    write_file(victim, "keep\n");
    DatasetDir data;
    data.input("info.json", info_json(dataset_start));
    data.input("record_1/info.json", info_json(dataset_start));
    data.input("record_1/heart_rate.wav", wav_bytes({72}));
    fs::create_symlink(victim, data.path() / "heart_rate.csv");
    const DatasetDir::Outcome run = data.run({data.str(), "-noheader"});
    EXPECT_EQ(run.output, data.str() + "/heart_rate.csv cannot be created. Aborted\n1 file converted\n");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(read_file(victim), "keep\n");
    EXPECT_EQ(run.tables.at("record_1/heart_rate.csv"), "1.00000000,72\n");
#endif
}

// A converter never writes into a file it reads: a merged event table hard-linked to the
// recording's event table it is re-timed from is refused, not appended to.
TEST(HostileFilesE2E, TableThatIsItsOwnInputIsRefused) {
    DatasetDir data;
    data.input("info.json", info_json(dataset_start));
    data.input("record_1/info.json", info_json(dataset_start));
    data.input("record_1/QRS.csv", "1,1\n");
    fs::create_hard_link(data.path() / "record_1" / "QRS.csv", data.path() / "QRS.csv");
    const DatasetDir::Outcome run = data.run({data.str(), "-noheader"});
    EXPECT_EQ(run.output, data.str() + "/QRS.csv cannot be created. Aborted\n0 file converted\n");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.tables, (Tables{{"QRS.csv", "1,1\n"}}));  // the input itself, by its other name
}

// Special files where inputs are expected are absent, so nothing blocks or reads forever.
TEST(HostileFilesE2E, DevicesWhereInputsAreExpected) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links to devices";
#else
    {
        FlatDataset data;
        fs::create_symlink("/dev/zero", data.path() / "heart_rate.wav");
        fs::create_symlink("/dev/zero", data.path() / "QRS.hxd");
        const DatasetDir::Outcome run = data.run({data.str()});
        EXPECT_EQ(run.output, "1 file converted\n");
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.tables, (Tables{{"ECG_I.csv", ecg_table}}));
    }
    {
        DatasetDir data;
        data.input("heart_rate.wav", wav_bytes({72}));
        fs::create_symlink("/dev/zero", data.path() / "info.json");
        const DatasetDir::Outcome run = data.run({data.str()});
        EXPECT_EQ(run.output, data.str() + "/info.json. is missing, Please redownload. Aborted.");
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_TRUE(run.tables.empty());
    }
#endif
}

// A recording directory that is the dataset itself (a link to ".") is no recording: the
// re-timer would otherwise read the merged table it appends to.
TEST(HostileFilesE2E, RecordingLinkedToTheDatasetIsNoRecording) {
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links";
#else
    for (const std::vector<std::string>& options : {std::vector<std::string>{}, {"-noheader"}}) {
        DatasetDir data;
        data.input("info.json", info_json(dataset_start));
        data.input("record_1/info.json", info_json(dataset_start));
        data.input("record_1/heart_rate.wav", wav_bytes({72}));
        data.input("QRS.csv", "1,1\n");
        fs::create_directory_symlink(".", data.path() / "record_self");
        std::vector<std::string> arguments{data.str()};
        arguments.insert(arguments.end(), options.begin(), options.end());
        const DatasetDir::Outcome run = data.run(arguments);
        const bool header = options.empty();
        EXPECT_EQ(run.output, "2 file converted\n");
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(run.tables, (Tables{{"heart_rate.csv", header ? hr_table : "1.00000000,72\n"},
                                      {"record_1/heart_rate.csv", header ? hr_table : "1.00000000,72\n"}}));
    }
#endif
}

// Standard output closed or full: no message lands in a file, and a failed write of standard
// output fails the run with a line on standard error.
TEST(HostileFilesE2E, ClosedOrFullStandardOutput) {
#ifdef _WIN32
    GTEST_SKIP() << "shell redirections and /dev/full";
#else
    {
        FlatDataset data;
        const testing::ToolRun run = run_shell("\"$TABULON\" " + quoted(data.str()) + " >&-");
        EXPECT_EQ(run.exit_status, 0);
        EXPECT_EQ(data.tables_now(), testing::expected_tables({{"ECG_I.csv", ecg_table}}));
    }
    {
        FlatDataset data;
        const testing::ToolRun run =
            run_shell("\"$TABULON\" " + quoted(data.str()) + " 2>&1 >/dev/full | cat; exit ${PIPESTATUS[0]}");
        EXPECT_EQ(run.exit_status, 1);
        EXPECT_EQ(run.output, "Tabulon: standard output cannot be written: No space left on device\n");
    }
#endif
}

// A file-size limit makes the write fail with a message, not kill the tool; the table of the
// earlier run is kept whole.
TEST(HostileFilesE2E, FileSizeLimitKeepsTheEarlierTable) {
#ifdef _WIN32
    GTEST_SKIP() << "RLIMIT_FSIZE";
#else
    DatasetDir data;
    data.input("info.json", info_json(dataset_start));
    data.input("ECG_I.wav", wav_bytes(std::vector<std::int32_t>(2000, 1)));
    const DatasetDir::Outcome first = data.run({data.str()});
    ASSERT_EQ(first.exit_status, 0);
    const std::string earlier = first.tables.at("ECG_I.csv");
    ASSERT_GT(earlier.size(), 20000U);

    const testing::ToolRun run = run_shell("ulimit -f 8; \"$TABULON\" " + quoted(data.str()));
    EXPECT_EQ(run.output, data.str() + "/ECG_I.csv cannot be written. Aborted\n0 file converted\n");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(read_file(data.path() / "ECG_I.csv"), earlier);
    EXPECT_EQ(data.tables_now().size(), 1U) << "no temporary file is left behind";
#endif
}

// With no descriptor to spare beyond the standard ones, the run's lock and one input, every
// table fails to be created and says so; nothing hangs, crashes or is left behind.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool sanitized_build = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool sanitized_build = true;
#else
constexpr bool sanitized_build = false;
#endif
#else
constexpr bool sanitized_build = false;
#endif

TEST(HostileFilesE2E, DescriptorLimitOfFive) {
#ifdef _WIN32
    GTEST_SKIP() << "RLIMIT_NOFILE";
#else
    if (sanitized_build) GTEST_SKIP() << "the sanitizer's runtime needs descriptors of its own at start-up";
    FlatDataset data;
    data.input("heart_rate.wav", wav_bytes({72}));
    // Descriptors the test runner left open would count against the limit: close them first.
    const testing::ToolRun run = run_shell(
        "for fd in /proc/$$/fd/*; do n=${fd##*/}; if ((n > 2)); then eval \"exec $n<&-\"; fi; done 2>/dev/null; "
        "ulimit -n 5; exec \"$TABULON\" " +
        quoted(data.str()));
    EXPECT_EQ(run.output, data.str() + "/ECG_I.csv cannot be created. Aborted\n" + data.str() +
                              "/heart_rate.csv cannot be created. Aborted\n0 file converted\n");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_TRUE(data.tables_now().empty()) << "no table and no temporary file";
#endif
}

}  // namespace
}  // namespace tabulon
