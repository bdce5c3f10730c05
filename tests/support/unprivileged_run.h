// Running the built tool as an unprivileged user, so that file permissions apply to it: the
// tests run as root, for whom every file can be opened.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace tabulon::testing {

// True when this process may switch to the unprivileged user (it runs as root on POSIX).
bool can_run_unprivileged();

// Runs the built Tabulon binary as the user "nobody" and captures its standard output.
ToolRun run_tabulon_unprivileged(const std::vector<std::string>& arguments);

// Lets anyone create files in every directory under `root` (and in `root`).
void open_directories_to_everyone(const std::filesystem::path& root);

}  // namespace tabulon::testing
