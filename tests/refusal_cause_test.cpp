// The system's cause of a failed file step reaches the refusal: a failing file system's chosen
// error number for an open, a measure, a read, a write and a close, and the system's own for the
// real files, while every message keeps its printed bytes.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/buffered_writer.h"
#include "platform/compression.h"
#include "platform/console.h"
#include "platform/error_numbers.h"
#include "platform/io_messages.h"
#include "read/raw_file.h"
#include "support/faulty_file_system.h"
#include "support/test_files.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace tabulon {

// Failures show the refusal's fields.
void PrintTo(const Refusal& refusal, std::ostream* out) {
    *out << ::testing::PrintToString(refusal.text) << " cause " << ::testing::PrintToString(refusal.cause) << " hint "
         << ::testing::PrintToString(refusal.hint);
}

namespace {

using testing::FaultyFileSystem;
using testing::TempDir;

// Writes a table of 100 bytes (compressed when asked) in one write at its close: the refusal of
// its first failure, or an empty one when it was written.
Refusal write_table(const std::string& path, bool compressed = false) {
    Attempt<std::unique_ptr<File>> opened = file_system().try_open(path, OpenMode::write_binary);
    if (opened.value == nullptr) return cannot_create(path, opened.error);
    if (compressed) opened.value = compressing_file(std::move(opened.value), {CompressionFormat::zst, 3}, 1);
    BufferedWriter writer(std::move(opened.value));
    writer.write(std::string(100, 'x'));
    if (writer.close()) return {};
    return cannot_write(path, writer.error());
}

// Opens and reads the whole raw file; the refusal of the open or of the read, and what was printed.
struct ReadOutcome {
    Refusal refusal;
    std::string printed;
};
ReadOutcome read_raw(const TempDir& dir) {
    ReadOutcome outcome;
    const MessageCapture capture;
    InputFile input = open_input({dir.slash(), "ECG.wav"}, OpenMode::read_binary);
    if (!input) {
        outcome.refusal = input.refusal;
    } else {
        while (input.reader->refill()) input.reader->consume(input.reader->available());
        if (report_read_failures({&input})) outcome.refusal = input.read_refusal();
    }
    outcome.printed = capture.text();
    return outcome;
}

TEST(RefusalCause, TheFailingStepsErrorNumberIsTheCause) {
    struct Case {
        const char* what;
        void (*arrange)(FaultyFileSystem&);
        int error;
        bool reading;  // the raw file read, or else a table written
        bool compressed;
        const char* text;  // after the directory
    };
    // Counted operations: a table's open is the first, its write the second, its close the third;
    // a raw file's open is the first, its measure the second.
    const Case cases[] = {
        {"create", [](FaultyFileSystem& fs) { fs.fail_creates("T.csv"); }, EACCES, false, false,
         "T.csv cannot be created. Aborted\n"},
        {"write", [](FaultyFileSystem& fs) { fs.fail_writes("T.csv", 10); }, ENOSPC, false, false,
         "T.csv cannot be written. Aborted\n"},
        {"compressed write", [](FaultyFileSystem& fs) { fs.fail_writes("T.csv", 10); }, ENOSPC, false, true,
         "T.csv cannot be written. Aborted\n"},
        {"close", [](FaultyFileSystem& fs) { fs.fail_operation(3); }, EROFS, false, false,
         "T.csv cannot be written. Aborted\n"},
        {"open to read", [](FaultyFileSystem& fs) { fs.fail_operation(1); }, EMFILE, true, false,
         "ECG.wav cannot be read. Aborted\n"},
        {"measure", [](FaultyFileSystem& fs) { fs.fail_operation(2); }, ENFILE, true, false,
         "ECG.wav cannot be read. Aborted\n"},
        {"read", [](FaultyFileSystem& fs) { fs.fail_reads("ECG.wav", 50); }, EIO, true, false,
         "ECG.wav cannot be read. Aborted\n"},
    };
    for (const Case& c : cases) {
        if (c.compressed && !compression_built_in()) continue;
        SCOPED_TRACE(c.what);
        TempDir dir;
        testing::write_file(dir.path() / "ECG.wav", testing::wav_bytes(std::vector<std::int32_t>(100, 7)));
        FaultyFileSystem fs;
        c.arrange(fs);
        fs.fail_with(c.error);
        const ScopedFileSystem installed(fs);
        if (c.reading) {
            const ReadOutcome outcome = read_raw(dir);
            EXPECT_EQ(outcome.refusal, (Refusal{dir.slash() + c.text, cause_text(c.error), ""}));
            EXPECT_EQ(outcome.printed, dir.slash() + c.text);  // the bytes printed before the cause was kept
        } else {
            EXPECT_EQ(write_table(dir.slash() + "T.csv", c.compressed),
                      (Refusal{dir.slash() + c.text, cause_text(c.error), ""}));
        }
        EXPECT_EQ(fs.open_files(), 0);
    }
}

#ifndef _WIN32
// A file-size limit below what a table writes, with SIGXFSZ ignored so that the write fails
// with EFBIG instead of ending the process; both restored at the end.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) : previous_signal_(std::signal(SIGXFSZ, SIG_IGN)) {
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit lowered = previous_;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previous_signal_)(int);
};

TEST(RefusalCause, TheSystemsOwnWords) {
    TempDir dir;
    testing::write_file(dir.path() / "file", "x");
    FileSystem& fs = stdio_file_system();
    EXPECT_EQ(cannot_read("missing", fs.try_open(dir.slash() + "missing", OpenMode::read_text).error).cause,
              "No such file or directory");
    EXPECT_EQ(fs.try_open(dir.str(), OpenMode::read_binary).error, EISDIR);
    EXPECT_EQ(fs.try_open(dir.slash() + "missing/T.csv", OpenMode::write_text).error, ENOENT);
    EXPECT_EQ(fs.try_open(dir.slash() + "missing/T.csv", OpenMode::append_text).error, ENOENT);
    EXPECT_EQ(fs.try_size(dir.slash() + "missing").error, ENOENT);
    EXPECT_EQ(fs.try_make_directories(dir.slash() + "file/sub").error, ENOTDIR);
    EXPECT_EQ(fs.try_move_into_place(dir.slash() + "missing", dir.slash() + "T.csv").error, ENOENT);
    EXPECT_EQ(fs.try_remove(dir.slash() + "missing").error, ENOENT);
    // A step that succeeds gives no cause.
    EXPECT_EQ(fs.try_size(dir.slash() + "file").error, 0);
    {
        const ScopedFileSystem installed(fs);
        const FileSizeLimit limit(40);
        const Refusal refusal = write_table(dir.slash() + "T.csv");
        EXPECT_EQ(refusal, (Refusal{dir.slash() + "T.csv cannot be written. Aborted\n", "File too large", ""}));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "T.csv"));
}
#endif

}  // namespace
}  // namespace tabulon
