#include "platform/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>

#include "platform/windows_api.h"
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "platform/utf8.h"

namespace tabulon {
namespace progress_detail {
thread_local ProgressLine* active = nullptr;
}
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto redraw_interval = std::chrono::milliseconds(100);  // at most ten times a second

bool standard_error_is_terminal() {
#ifdef _WIN32
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

// The columns of the terminal on standard error: as the terminal tells, else $COLUMNS, else 80.
std::size_t terminal_columns() {
#ifdef _WIN32
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0 &&
        info.srWindow.Right > info.srWindow.Left)
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
#else
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
    if (const char* columns = std::getenv("COLUMNS")) {
        const long value = std::atol(columns);
        if (value > 0) return static_cast<std::size_t>(value);
    }
    return 80;
}

}  // namespace

TerminalText fit_to_terminal(std::string_view text, std::size_t columns) {
    TerminalText fitted;
    while (!text.empty()) {
        const auto byte = static_cast<unsigned char>(text.front());
        std::string piece;
        std::size_t width = 0;
        std::size_t taken = 1;
        if (byte >= 0x20 && byte < 0x7f) {
            piece = text.substr(0, 1);
            width = 1;
        } else if (const std::size_t length = byte >= 0x80 ? utf8_sequence_length(text) : 0; length != 0) {
            piece = text.substr(0, length);
            width = 2;  // at most: a wide character takes two columns
            taken = length;
        } else {
            // A control character, or a byte that is no character: shown as \xHH.
            static constexpr char digits[] = "0123456789abcdef";
            piece = {'\\', 'x', digits[byte >> 4], digits[byte & 0x0f]};
            width = 4;
        }
        if (fitted.columns + width > columns) break;
        fitted.text += piece;
        fitted.columns += width;
        text.remove_prefix(taken);
    }
    return fitted;
}

namespace {

// How long a run goes on before its line appears: a second, unless TABULON_PROGRESS_AFTER_MS
// (for the tests) says otherwise.
Clock::duration quiet_time() {
    if (const char* value = std::getenv("TABULON_PROGRESS_AFTER_MS"))
        return std::chrono::milliseconds(std::atol(value));
    return std::chrono::seconds(1);
}

std::string megabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", bytes / 1e6);
    return text;
}

std::string clock_text(double seconds) {
    const long long whole = std::llround(seconds);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    return text;
}

}  // namespace

ProgressLine::ProgressLine(std::uint64_t total_bytes) : total_(total_bytes), start_(Clock::now()) {
    if (progress_detail::active != nullptr || !standard_error_is_terminal()) return;
    quiet_time_ = quiet_time();
    last_draw_ = start_ - redraw_interval;  // the first line as soon as the quiet time is over
    progress_detail::active = this;
}

ProgressLine::~ProgressLine() {
    if (progress_detail::active != this) return;
    erase();
    progress_detail::active = nullptr;
}

void ProgressLine::begin_pass(std::string pass) { pass_ = std::move(pass); }

void ProgressLine::erase() {
    if (drawn_length_ == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(drawn_length_), "");
    std::fflush(stderr);
    drawn_length_ = 0;
}

void ProgressLine::redraw_when_due() {
    const Clock::time_point now = Clock::now();
    if (now - start_ < quiet_time_ || now - last_draw_ < redraw_interval) return;
    last_draw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double done = static_cast<double>(done_ < total_ ? done_ : total_);
    const double rate = seconds > 0 ? done / seconds : 0;
    std::string line = pass_ + ": " + megabytes(done) + " of " + megabytes(static_cast<double>(total_)) + " MB, " +
                       megabytes(rate) + " MB/s";
    if (rate > 0) line += ", " + clock_text((static_cast<double>(total_) - done) / rate) + " left";
    // One column short of the width: a line that reaches the last column wraps on some terminals.
    const std::size_t columns = terminal_columns();
    TerminalText fitted = fit_to_terminal(line, columns > 1 ? columns - 1 : 1);
    const std::size_t cover = std::min(drawn_length_, columns > 1 ? columns - 1 : 1);
    if (fitted.columns < cover) {  // covers the longer line before
        fitted.text.append(cover - fitted.columns, ' ');
        fitted.columns = cover;
    }
    std::fprintf(stderr, "\r%s", fitted.text.c_str());
    std::fflush(stderr);
    drawn_length_ = fitted.columns;
}

void erase_progress_line() {
    if (progress_detail::active != nullptr) progress_detail::active->erase();
}

}  // namespace tabulon
