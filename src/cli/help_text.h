// The texts of "--help", "--version" and the hint after a misplaced option.
#pragma once

#include <string>
#include <string_view>

namespace tabulon {

// True for "--help", "-h" and "-help".
bool asks_for_help(std::string_view word);

// The usage lines, every option, what is written where, and the exit statuses.
std::string help_text();

// "Tabulon <version>\n".
std::string version_text();

// The one line, for standard error, that shows the correct order of the arguments.
std::string usage_hint();

}  // namespace tabulon
