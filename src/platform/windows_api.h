// The Windows API, without the parts of <windows.h> that clash with the standard library.
#pragma once

#ifdef _WIN32
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace tabulon {

// The wide form of a path (from the ANSI code page), for the wide calls, which take paths longer
// than the ANSI calls' 260 characters.
inline std::wstring wide(const std::string& path) {
    std::wstring text(path.size() + 1, L'\0');
    const int length = MultiByteToWideChar(CP_ACP, 0, path.c_str(), -1, text.data(), static_cast<int>(text.size()));
    text.resize(length > 0 ? static_cast<std::size_t>(length) - 1 : 0);
    return text;
}

}  // namespace tabulon
#endif
