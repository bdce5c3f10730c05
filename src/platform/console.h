// Everything the tool tells its user goes to standard output through here.
#pragma once

#include <string_view>

namespace tabulon {

void print_message(std::string_view text);

// The one exception: a hint on how to call the tool, to standard error.
void print_error(std::string_view text);

}  // namespace tabulon
