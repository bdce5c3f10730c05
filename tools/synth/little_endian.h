// Little-endian stores of the sample and record fields.
#pragma once

#include <cstdint>

namespace synth {

// Stores integers lowest byte first by shifting, so the result does not depend on the host's byte
// order. The caller provides 2, 4 or 8 writable bytes.
inline void put_le16(unsigned char* out, std::uint16_t value) {
    out[0] = static_cast<unsigned char>(value & 0xFFU);
    out[1] = static_cast<unsigned char>(value >> 8U);
}

inline void put_le32(unsigned char* out, std::uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) {
        out[i] = static_cast<unsigned char>((value >> (8U * i)) & 0xFFU);
    }
}

// 0x0102 becomes 02 01 followed by six zero bytes.
inline void put_le64(unsigned char* out, std::uint64_t value) {
    for (unsigned i = 0; i < 8; ++i) {
        out[i] = static_cast<unsigned char>((value >> (8U * i)) & 0xFFU);
    }
}

}  // namespace synth
