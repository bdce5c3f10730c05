// Facts about the system the tool is built for. The one place outside the platform's own sources
// where the build asks which system it is for: code elsewhere uses these names.
#pragma once

namespace tabulon {

// True on Windows.
#ifdef _WIN32
inline constexpr bool on_windows = true;
#else
inline constexpr bool on_windows = false;
#endif

// Bytes a table line end takes on this system: "\n", or "\r\n" on Windows (text mode).
inline constexpr int line_end_bytes = on_windows ? 2 : 1;

}  // namespace tabulon
