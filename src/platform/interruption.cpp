#include "platform/interruption.h"

#include <atomic>
#include <cstddef>
#include <mutex>

#include "platform/temporary_files.h"

#ifdef _WIN32
#include <io.h>
#include <cstdio>
#include "platform/windows_api.h"
#else
#include <unistd.h>
#include <csignal>
#include <cstring>
#endif

namespace tabulon {
namespace {

// Set before the handlers are installed: the line the handler writes then starts with a line
// feed, so that it does not land on a progress line. This, the two atomics below and the earlier
// handlers are, with the registry of temporary files, the state that a signal handler must
// reach; the installations are counted under `installation_mutex`, since runs on several threads
// of one process overlap.
volatile bool error_is_terminal = false;
std::atomic<int> stop_runs_holders{0};  // the cleanups of a host program that live
std::atomic<int> recorded_signal{0};    // what stopping_signal() gives
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler reads and writes them");

std::mutex installation_mutex;
int installations = 0;  // the cleanups that live; the first installs, the last puts back

// In a host program: the files go, the number is kept (the first signal's), the process goes on.
// True when the signal was taken so.
bool recorded_for_host(int number) noexcept {
    if (stop_runs_holders.load() == 0) return false;
    remove_registered_paths();
    int none = 0;
    recorded_signal.compare_exchange_strong(none, number);
    return true;
}

constexpr int sighup_number = 1;
constexpr int sigint_number = 2;
constexpr int sigbreak_number = 21;  // Windows' Ctrl-Break
constexpr int sigterm_number = 15;

const char* signal_name(int number) {
    switch (number) {
        case sighup_number:
            return "SIGHUP";
        case sigint_number:
            return "SIGINT";
        case sigbreak_number:
            return "SIGBREAK";
        default:
            return "SIGTERM";
    }
}

// Builds the line in `line` without the C library's formatting (which may not run in a handler).
std::size_t interruption_line(int number, char* line, std::size_t capacity) {
    std::size_t length = 0;
    const auto append = [&](const char* text) {
        for (; *text != '\0' && length < capacity; ++text) line[length++] = *text;
    };
    if (error_is_terminal) append("\n");
    append("Tabulon: interrupted by ");
    append(signal_name(number));
    append("\n");
    return length;
}

constexpr std::size_t line_capacity = 64;

#ifdef _WIN32

BOOL WINAPI on_console_event(DWORD event) {
    int number = 0;
    if (event == CTRL_C_EVENT) number = sigint_number;
    else if (event == CTRL_BREAK_EVENT) number = sigbreak_number;
    else if (event == CTRL_CLOSE_EVENT) number = sighup_number;
    else return FALSE;
    if (recorded_for_host(number)) return TRUE;
    remove_registered_paths();
    char line[line_capacity];
    const std::size_t length = interruption_line(number, line, line_capacity);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), line, static_cast<DWORD>(length), &written, nullptr);
    // At once: the other threads may hold the C library's locks that an orderly exit would take.
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(128 + number));
    return TRUE;
}

#else

constexpr int handled_signals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction earlier_actions[3];

extern "C" void on_signal(int number) {
    if (recorded_for_host(number)) return;
    remove_registered_paths();
    char line[line_capacity];
    const std::size_t length = interruption_line(number, line, line_capacity);
    for (std::size_t done = 0; done < length;) {
        const ssize_t wrote = ::write(STDERR_FILENO, line + done, length - done);
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    ::_exit(128 + number);
}

static_assert(SIGHUP == sighup_number && SIGINT == sigint_number && SIGTERM == sigterm_number);

#endif

void install_handlers() {
#ifdef _WIN32
    error_is_terminal = _isatty(_fileno(stderr)) != 0;
    SetConsoleCtrlHandler(on_console_event, TRUE);
#else
    error_is_terminal = ::isatty(STDERR_FILENO) != 0;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigfillset(&action.sa_mask);  // one handler at a time, never interrupted by another signal
    for (std::size_t i = 0; i < 3; ++i) {
        ::sigaction(handled_signals[i], nullptr, &earlier_actions[i]);
        // A signal the caller ignores (nohup, a background job's SIGINT) stays ignored.
        if (earlier_actions[i].sa_handler == SIG_IGN) continue;
        ::sigaction(handled_signals[i], &action, nullptr);
    }
#endif
}

void restore_handlers() {
#ifdef _WIN32
    SetConsoleCtrlHandler(on_console_event, FALSE);
#else
    for (std::size_t i = 0; i < 3; ++i) ::sigaction(handled_signals[i], &earlier_actions[i], nullptr);
#endif
}

}  // namespace

InterruptionCleanup::InterruptionCleanup(OnSignal on_signal) : stops_runs_(on_signal == OnSignal::stop_runs) {
    const std::lock_guard<std::mutex> counted(installation_mutex);
    // A host's cleanup counts before the handlers are in, so that no signal in between ends it.
    if (stops_runs_) stop_runs_holders.fetch_add(1);
    if (installations++ == 0) install_handlers();
}

InterruptionCleanup::~InterruptionCleanup() {
    const std::lock_guard<std::mutex> counted(installation_mutex);
    if (--installations == 0) {
        restore_handlers();
        const int recorded = recorded_signal.exchange(0);
#ifndef _WIN32
        // A signal whose handler found was the system's default would have ended the process:
        // now that the runs have stopped, it does.
        for (std::size_t i = 0; i < 3; ++i)
            if (recorded != 0 && handled_signals[i] == recorded && earlier_actions[i].sa_handler == SIG_DFL)
                ::raise(recorded);
#else
        static_cast<void>(recorded);
#endif
    }
    if (stops_runs_) stop_runs_holders.fetch_sub(1);
}

int stopping_signal() noexcept { return recorded_signal.load(); }

}  // namespace tabulon
