// Character classes of the "C" locale, as the C library's formatted input uses them; bytes of
// 0x80 and above belong to none.
#pragma once

namespace tabulon {

constexpr bool is_c_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace tabulon
