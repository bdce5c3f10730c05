#include "platform/progress_line.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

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

Clock::duration after = Clock::duration::zero();

}  // namespace

ProgressLine::ProgressLine(std::uint64_t total_bytes) : total_(total_bytes), start_(Clock::now()) {
    if (progress_detail::active != nullptr || !standard_error_is_terminal()) return;
    after = quiet_time();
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
    if (now - start_ < after || now - last_draw_ < redraw_interval) return;
    last_draw_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double done = static_cast<double>(done_ < total_ ? done_ : total_);
    const double rate = seconds > 0 ? done / seconds : 0;
    std::string line = pass_ + ": " + megabytes(done) + " of " + megabytes(static_cast<double>(total_)) + " MB, " +
                       megabytes(rate) + " MB/s";
    if (rate > 0) line += ", " + clock_text((static_cast<double>(total_) - done) / rate) + " left";
    const std::size_t length = line.size();
    if (length < drawn_length_) line.append(drawn_length_ - length, ' ');  // covers the longer line before
    std::fprintf(stderr, "\r%s", line.c_str());
    std::fflush(stderr);
    drawn_length_ = line.size();
}

void erase_progress_line() {
    if (progress_detail::active != nullptr) progress_detail::active->erase();
}

}  // namespace tabulon
