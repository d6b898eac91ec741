// Unchecked readers of a block's bytes, for code that re-reads parts the
// parser has already checked (bindings, signatures, names).
#pragma once

#include <cstdint>

namespace tuvo::abcbytes {

inline uint32_t readU32(const uint8_t*& p) {
    uint32_t result = 0;
    for (int i = 0; i < 4; ++i) {
        uint8_t b = *p++;
        result |= uint32_t(b & 0x7F) << (7 * i);
        if (!(b & 0x80))
            return result;
    }
    return result | uint32_t(*p++) << 28;
}
inline uint32_t readU30(const uint8_t*& p) { return readU32(p); }
inline void skipU30(const uint8_t*& p, uint32_t n = 1) {
    while (n--)
        readU32(p);
}
// Skips one trait (its name already read or not, as whole).
inline void skipTrait(const uint8_t*& p) {
    skipU30(p);  // name
    uint8_t kindByte = *p++;
    uint8_t kind = kindByte & 0x0F;
    if (kind == 0 || kind == 6) {
        skipU30(p, 2);
        if (readU30(p) != 0)
            ++p;
    } else {
        skipU30(p, 2);
    }
    if (kindByte & 0x40)
        skipU30(p, readU30(p));
}

}  // namespace tuvo::abcbytes
