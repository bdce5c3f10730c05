// Telling well-formed UTF-8 from bytes that are none, for text shown to people or to programs.
#pragma once

#include <cstddef>
#include <string_view>

namespace tabulon {

// The length (1 to 4) of the well-formed UTF-8 character at the start of `text`, or 0 when its
// first byte starts none: a stray continuation byte, an overlong form, a surrogate, a code
// point beyond U+10FFFF, or a sequence cut short. 0 for empty text.
std::size_t utf8_sequence_length(std::string_view text);

}  // namespace tabulon
