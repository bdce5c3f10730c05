// Runs a program and captures its standard error beside its standard output (POSIX only: the
// Windows build's tests that need it are skipped).
#pragma once

#include <string>
#include <vector>

namespace tabulon::testing {

struct ToolRunWithError {
    int exit_status;
    std::string output;  // standard output
    std::string error;   // standard error
};

// Runs `program` with exactly these arguments (no shell between them and the program).
ToolRunWithError run_with_standard_error(const std::string& program, const std::vector<std::string>& arguments);

}  // namespace tabulon::testing
