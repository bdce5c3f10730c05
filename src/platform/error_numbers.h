// The system's error numbers (errno's values: EACCES, ENOSPC, ...), which a failed file step
// keeps as its cause, and the words the system has for them.
#pragma once

#include <string>
#include <system_error>

namespace tabulon {

// The system's words for error number `error` ("Permission denied", "No space left on device"),
// as strerror gives them; "" for 0. Safe on any thread.
std::string cause_text(int error);

// The error number an error code of the system's stands for (Windows' own codes taken to their
// errno counterparts); 0 for none, or for a code that has no counterpart.
int error_number(const std::error_code& code);

#ifdef _WIN32
// The error number for the calling thread's last Windows error (GetLastError).
int last_windows_error_number();
#endif

}  // namespace tabulon
