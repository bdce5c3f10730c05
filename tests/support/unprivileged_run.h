// Running the built tool as an unprivileged user, so that file permissions apply to it: the
// tests run as root, for whom every file can be opened.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace tabulon::testing {

// True when this process may switch to the unprivileged user (it runs as root on POSIX) and that
// user can run the tool: wherever the build directory is (a checkout in root's home, or under
// "mktemp -d", is closed to other users), the tool is run from a copy in a directory of its own
// under the system's temporary directory, which the unprivileged user must be able to reach, as
// it must reach the tests' datasets there.
bool can_run_unprivileged();
// Why the tool cannot be run as the unprivileged user; empty when it can.
std::string why_not_unprivileged();

// Runs the built Tabulon binary (its copy) as the user "nobody" and captures its standard output.
ToolRun run_tabulon_unprivileged(const std::vector<std::string>& arguments);

// Lets anyone create files in every directory under `root` (and in `root`).
void open_directories_to_everyone(const std::filesystem::path& root);

}  // namespace tabulon::testing
