// What an interrupted run does: while an InterruptionCleanup lives, SIGINT, SIGTERM and SIGHUP
// (on Windows: Ctrl-C, Ctrl-Break and closing the console) remove every file in the registry of
// temporary_files.h (the tables not yet complete, the run's lock file), print one line naming the
// signal on standard error ("Tabulon: interrupted by SIGINT") and end the process with status
// 128 + the signal's number (130 for SIGINT). Tables already in place stay as they are.
#pragma once

namespace tabulon {

class InterruptionCleanup {
public:
    InterruptionCleanup();   // installs the handlers
    ~InterruptionCleanup();  // puts back the earlier ones
    InterruptionCleanup(const InterruptionCleanup&) = delete;
    InterruptionCleanup& operator=(const InterruptionCleanup&) = delete;

private:
    bool installed_ = false;
};

}  // namespace tabulon
