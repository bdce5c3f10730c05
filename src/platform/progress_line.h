// A progress line on standard error for long conversions: the pass under way, the raw bytes
// read over the total, the rate and the time left, redrawn in place at most ten times a second
// and erased at the end; cut to the terminal's width, never wrapped. Only when standard error is
// a terminal, and only once the run has lasted long enough to be noticed; standard output is
// never touched.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace tabulon {

class ProgressLine {
public:
    // Starts the line for a run that reads `total_bytes` raw bytes; does nothing when standard
    // error is not a terminal.
    explicit ProgressLine(std::uint64_t total_bytes);
    ~ProgressLine();  // erases the line
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    // The pass now reading, as shown: "record_1/ merged tables".
    void begin_pass(std::string pass);

    // Called by the readers once per block read.
    void add(std::uint64_t bytes) {
        done_ += bytes;
        redraw_when_due();  // a clock reading per block of at least tens of kilobytes
    }
    // Erases the line now (before a message on the same terminal).
    void erase();

private:
    void redraw_when_due();

    std::uint64_t total_;
    std::uint64_t done_ = 0;
    std::string pass_;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point last_draw_;
    std::chrono::steady_clock::duration quiet_time_{};  // before the first line is drawn
    std::size_t drawn_length_ = 0;                      // characters on the line now
};

// Text as a terminal line shows it within `columns` columns: control characters and bytes that
// are no UTF-8 as "\xHH", cut after the last whole character that fits (a character beyond
// ASCII counted as two columns, as wide as it may be shown).
struct TerminalText {
    std::string text;
    std::size_t columns = 0;  // at most this many columns on the screen
};
TerminalText fit_to_terminal(std::string_view text, std::size_t columns);

namespace progress_detail {
// The line of the thread that started it: readers on other threads (-edf's writer) count nothing.
extern thread_local ProgressLine* active;
}  // namespace progress_detail

// Raw bytes read by a conversion: counted on this thread's active progress line, when there is one.
inline void report_bytes_read(std::uint64_t bytes) {
    if (progress_detail::active != nullptr) progress_detail::active->add(bytes);
}

// Erases the active progress line, if any, so that a message starts on a clean line.
void erase_progress_line();

}  // namespace tabulon
