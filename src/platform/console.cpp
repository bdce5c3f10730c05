#include "platform/console.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/progress_line.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

namespace tabulon {
namespace {

thread_local std::string* captured_messages = nullptr;  // the text of this thread's live MessageCapture
int first_write_error = 0;  // errno of the first failed write to standard output; 0 when none

void note_write_failure() {
    if (first_write_error == 0) first_write_error = errno != 0 ? errno : EIO;
}

}  // namespace

MessageCapture::MessageCapture() : previous_(std::exchange(captured_messages, &text_)) {}
MessageCapture::~MessageCapture() { captured_messages = previous_; }

void print_message(std::string_view text) {
    if (captured_messages != nullptr) {
        captured_messages->append(text);
        return;
    }
    erase_progress_line();  // a message never lands in the middle of the progress line
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) note_write_failure();
}

void prepare_standard_streams() {
#ifndef _WIN32
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) {
            const int opened = ::open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
            // open returns the lowest free descriptor: this one, since those below are open.
            if (opened > 2) ::close(opened);
        }
    }
#endif
#ifdef SIGXFSZ
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

bool finish_standard_output() {
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) note_write_failure();
    if (first_write_error == 0) return true;
    std::fprintf(stderr, "Tabulon: standard output cannot be written: %s\n", std::strerror(first_write_error));
    return false;
}

}  // namespace tabulon

namespace tabulon {

void print_error(std::string_view text) {
    erase_progress_line();
    // What was printed before comes first, also where both streams go to one file (2>&1).
    if (std::fflush(stdout) != 0) note_write_failure();
    std::fwrite(text.data(), 1, text.size(), stderr);
}

void print_refusal(const Refusal& refusal) {
    print_message(refusal.text);
    if (!refusal.hint.empty()) print_error(refusal.hint);
}

}  // namespace tabulon
