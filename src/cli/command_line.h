// The command line "Tabulon directory [option]" and the run's outcome.
#pragma once

namespace tabulon {

// Runs the tool on the arguments and returns the process's exit status (0 or 1).
int run_command_line(int argc, const char* const argv[]);

// The same run for a caller inside another program (the Python module): every message goes
// through print_message (a MessageCapture collects them), and the process's standard streams are
// neither prepared nor flushed. Returns the exit status (0 or 1).
int run_arguments(int argc, const char* const argv[]);

}  // namespace tabulon
