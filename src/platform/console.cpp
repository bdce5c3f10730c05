#include "platform/console.h"

#include <cstdio>

namespace tabulon {

void print_message(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

}  // namespace tabulon

namespace tabulon {

void print_error(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace tabulon
