// End-to-end runs of the progress line: drawn on standard error through a pseudo-terminal (made
// by script(1)), erased at the end, and absent when standard error is no terminal; the tables
// are the same either way.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/progress_line.h"
#include "platform/system.h"
#include "support/test_files.h"

namespace tabulon {
namespace {

namespace fs = std::filesystem;

std::string quoted(const std::string& text) { return "'" + text + "'"; }

TEST(ProgressLineE2E, OnATerminalOnlyAndErasedAtTheEnd) {
    if (on_windows) GTEST_SKIP() << "needs script(1) and a POSIX shell to give the tool a terminal";
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";

    testing::TempDir dir;
    const fs::path dataset = dir.path() / "data";
    ASSERT_EQ(testing::run_program(TABULON_SYNTH_BINARY,
                                   {"--out", dataset.string(), "--duration", "400", "--recordings", "2"})
                  .exit_status,
              0);
    const fs::path on_terminal = dir.path() / "terminal";
    const fs::path without = dir.path() / "plain";
    fs::copy(dataset, on_terminal, fs::copy_options::recursive);
    fs::copy(dataset, without, fs::copy_options::recursive);
    // Shown from the start (instead of after a second) so that a short run shows it.
    const std::string tool = "TABULON_PROGRESS_AFTER_MS=0 " + quoted(TABULON_BINARY) + " ";

    const testing::ToolRun terminal =
        testing::run_program("script", {"-qec", tool + quoted(on_terminal.string()), "/dev/null"});
    EXPECT_EQ(terminal.exit_status, 0) << terminal.output;
    EXPECT_NE(terminal.output.find("record_1/ merged tables: "), std::string::npos) << terminal.output;
    EXPECT_NE(terminal.output.find(" MB, "), std::string::npos);
    EXPECT_NE(terminal.output.find(" MB/s, "), std::string::npos);
    // The last line drawn is overwritten by spaces and the cursor goes back, before the count line.
    const std::size_t last_left = terminal.output.rfind(" left");
    ASSERT_NE(last_left, std::string::npos);
    const std::string after = terminal.output.substr(last_left + 5);
    const std::size_t count = after.find("file converted");
    ASSERT_NE(count, std::string::npos) << after;
    EXPECT_EQ(after.find_first_not_of(" \r"), after.rfind('\r', count) + 1) << after;
    EXPECT_NE(after.find("\r                    "), std::string::npos) << after;

    // Standard error to a file: nothing in it, and standard output as always.
    const fs::path errors = dir.path() / "errors.txt";
    const testing::ToolRun plain =
        testing::run_program("sh", {"-c", tool + quoted(without.string()) + " 2>" + quoted(errors.string())});
    EXPECT_EQ(plain.exit_status, 0);
    EXPECT_EQ(plain.output, "188 file converted\n");
    EXPECT_EQ(testing::read_file(errors), "");
    EXPECT_EQ(testing::snapshot(on_terminal), testing::snapshot(without));
}

// The line is cut to the terminal's width less one column, and a recording named with control
// characters (here a sequence that would clear the screen, and a bell) shows them escaped.
TEST(ProgressLineE2E, FitsTheTerminalWithNamesEscaped) {
    if (on_windows) GTEST_SKIP() << "needs script(1) and a POSIX shell to give the tool a terminal";
    if (std::system("command -v script >/dev/null 2>&1") != 0) GTEST_SKIP() << "script(1) is not installed";

    testing::TempDir dir;
    const fs::path dataset = dir.path() / "data";
    ASSERT_EQ(testing::run_program(TABULON_SYNTH_BINARY,
                                   {"--out", dataset.string(), "--duration", "400", "--recordings", "2"})
                  .exit_status,
              0);
    fs::rename(dataset / "record_1", dataset / "record_1\x1b[2J\a");
    for (const int columns : {40, 25}) {
        const std::string tool = "stty cols " + std::to_string(columns) + "; TABULON_PROGRESS_AFTER_MS=0 " +
                                 quoted(TABULON_BINARY) + " " + quoted(dataset.string()) + " -output " +
                                 quoted((dir.path() / ("out" + std::to_string(columns))).string());
        const testing::ToolRun terminal = testing::run_program("script", {"-qec", tool, "/dev/null"});
        EXPECT_EQ(terminal.exit_status, 0) << terminal.output;
        const std::string& shown = terminal.output;
        EXPECT_EQ(shown.find_first_of("\x1b\a"), std::string::npos) << shown;
        if (columns == 40) {
            EXPECT_NE(shown.find("record_1\\x1b[2J\\x07/ merged tables: "), std::string::npos) << shown;
        }
        // Every piece drawn between carriage returns, up to the count line, fits.
        const std::string drawn = shown.substr(0, shown.find("188 file converted"));
        std::size_t pieces = 0;
        for (std::size_t begin = 0, end = 0; begin < drawn.size(); begin = end + 1) {
            end = std::min(drawn.find_first_of("\r\n", begin), drawn.size());
            EXPECT_LE(end - begin, static_cast<std::size_t>(columns - 1)) << drawn.substr(begin, end - begin);
            pieces += end > begin ? 1 : 0;
        }
        EXPECT_GT(pieces, 1U) << shown;
    }
}

TEST(ProgressLine, FitToTerminal) {
    struct Case {
        std::string text;
        std::size_t columns;
        std::string shown;
        std::size_t shown_columns;
    };
    const std::vector<Case> cases = {
        {"record_1/ merged tables", 10, "record_1/ ", 10},
        {"record_1/ merged tables", 80, "record_1/ merged tables", 23},
        {"a\tb\nc\x7f", 80, "a\\x09b\\x0ac\\x7f", 15},
        {"a\x1b[2J", 4, "a", 1},  // an escape is never cut in two
        {"\xff\xc3(\xe2\x82\xac", 80, "\\xff\\xc3(\xe2\x82\xac",
         11},                            // bytes that are no UTF-8, then a whole character
        {"ab\xe2\x82\xac", 3, "ab", 2},  // a character of two columns does not fit in one
        {"", 5, "", 0},
    };
    for (const Case& c : cases) {
        const TerminalText fitted = fit_to_terminal(c.text, c.columns);
        EXPECT_EQ(fitted.text, c.shown) << c.text;
        EXPECT_EQ(fitted.columns, c.shown_columns) << c.text;
    }
}

}  // namespace
}  // namespace tabulon
