// Everything the tool tells its user goes to standard output through here.
#pragma once

#include <string_view>

namespace tabulon {

void print_message(std::string_view text);

}  // namespace tabulon
