// The messages that name the file an I/O failure happened on.
#pragma once

#include <string_view>

namespace tabulon {

void report_cannot_create(std::string_view path);  // "%s cannot be created. Aborted\n"
void report_cannot_write(std::string_view path);   // "%s cannot be written. Aborted\n"
void report_cannot_read(std::string_view path);    // "%s cannot be read. Aborted\n"

}  // namespace tabulon
