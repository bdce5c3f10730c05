// The messages that name the file an I/O failure happened on.
#pragma once

#include <string_view>

#include "platform/refusal.h"

namespace tabulon {

// The refusals, each with the system's words for error number `error` as its cause ("" for 0,
// which the text never shows).
Refusal cannot_create(std::string_view path, int error = 0);  // "%s cannot be created. Aborted\n"
Refusal cannot_write(std::string_view path, int error = 0);   // "%s cannot be written. Aborted\n"
Refusal cannot_read(std::string_view path, int error = 0);    // "%s cannot be read. Aborted\n"

// The refusal with its cause in the text, as the messages of newer outputs give it:
// "%s cannot be written: No space left on device. Aborted\n". Unchanged without a cause.
Refusal with_cause_shown(Refusal refusal);

// The same, printed.
void report_cannot_create(std::string_view path);
void report_cannot_write(std::string_view path);
void report_cannot_read(std::string_view path);

}  // namespace tabulon
