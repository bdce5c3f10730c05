// The command line "Tabulon directory [option]" and the run's outcome.
#pragma once

namespace tabulon {

// Runs the tool on the arguments and returns the process's exit status (0 or 1).
int run_command_line(int argc, const char* const argv[]);

}  // namespace tabulon
