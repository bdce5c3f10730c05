// What an interrupted run does: while an InterruptionCleanup lives, SIGINT, SIGTERM and SIGHUP
// (on Windows: Ctrl-C, Ctrl-Break and closing the console) remove every file in the registry of
// temporary_files.h (the tables not yet complete, the run's lock file), print one line naming the
// signal on standard error ("Tabulon: interrupted by SIGINT") and end the process with status
// 128 + the signal's number (130 for SIGINT). Tables already in place stay as they are.
//
// Inside another program (the Python module), the runs stop instead of the process: while an
// InterruptionCleanup made with OnSignal::stop_runs lives, a signal removes the registered files
// as above, prints nothing and only records its number (stopping_signal()); the host's runs then
// refuse every further file operation (they see the number) and return, and the host reports the
// interruption its own way. Cleanups may overlap (runs on several threads): the first installs
// the handlers, the last one to end puts back the ones it found, and then raises the recorded
// signal again when the handler found for it was the system's default, so that a signal that
// would have ended the process (SIGTERM, where the host left it alone) ends it once the runs have
// stopped.
#pragma once

namespace tabulon {

class InterruptionCleanup {
public:
    enum class OnSignal {
        end_process,  // the tool's own runs: the process ends, as above (unless a stop_runs one lives)
        stop_runs,    // a host program's runs: the signal is recorded, the process goes on
    };

    explicit InterruptionCleanup(OnSignal on_signal = OnSignal::end_process);  // installs the handlers
    ~InterruptionCleanup();  // puts back the earlier ones, when the last
    InterruptionCleanup(const InterruptionCleanup&) = delete;
    InterruptionCleanup& operator=(const InterruptionCleanup&) = delete;

private:
    bool stops_runs_;
};

// The number of the signal that stopped this process's runs while a stop_runs cleanup lived
// (SIGINT's 2, ...), or 0: cleared when the last cleanup ends. Async-signal-safe.
int stopping_signal() noexcept;

}  // namespace tabulon
