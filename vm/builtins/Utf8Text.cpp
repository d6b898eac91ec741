/*
 * Turns strings into UTF-8 in two passes: measure counts the bytes, then encode fills a block of
 * exactly that size. Both split into UTF-16, known ASCII and other 8-bit text, and they must
 * agree, because the 8-bit paths of encode do not check for room. ScratchBytes is a plain block
 * holder that reports failure as null data instead of raising.
 */
#include "vm/builtins/Utf8Text.h"

#include <cstring>

#include "vm/core/ErrorMessages.h"
#include "vm/core/String.h"
#include "vm/core/UtfConversions.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/FixedMalloc.h"

namespace tuvo {

ScratchBytes::ScratchBytes(uint64_t size) {
    // Size 0 still asks for one byte, so null data means failure and not emptiness.
    if (size < 0xFFFFE000u)
        data_ = static_cast<uint8_t*>(gFixedMalloc->alloc(size ? size_t(size) : 1, FixedMayFail));
}

ScratchBytes::~ScratchBytes() {
    if (data_)
        gFixedMalloc->free(data_);
}

uint64_t Utf8Text::measure(String* s) {
    if (!s || s->isEmpty())
        return 0;
    if (!s->is8Bit()) {
        int64_t n = utf16ToUtf8(s->chars16(), size_t(s->length()), nullptr, 0);
        s->keepAlive();
        return uint64_t(n);
    }
    // One byte per character, plus one for each from 0x80 up: 0xE9 counts as 2.
    uint64_t n = uint64_t(s->length());
    if (!s->isAscii()) {
        const uint8_t* c = s->chars8();
        for (int32_t i = 0; i < s->length(); i++)
            n += c[i] >= 0x80;
        // Found plain ASCII: the string remembers it, so the next measure
        // (a coder writes the same strings again and again) is free.
        if (n == uint64_t(s->length()))
            s->markAscii();
        s->keepAlive();
    }
    return n;
}

Utf8Text::Utf8Text(Toplevel* toplevel, String* s) {
    uint64_t n = measure(s);
    if (n == 0)
        return;
    if (n >= 0xFFFFE000u)
        toplevel->raiseMemoryError(kErrorOutOfMemory);
    bytes_ = static_cast<uint8_t*>(gFixedMalloc->alloc(size_t(n), FixedMayFail));
    if (!bytes_)
        toplevel->raiseMemoryError(kErrorOutOfMemory);
    length_ = uint32_t(n);
    encode(s, bytes_, length_);
}

void Utf8Text::encode(String* s, uint8_t* out, uint32_t n) {
    if (!s->is8Bit()) {
        utf16ToUtf8(s->chars16(), size_t(s->length()), out, size_t(n));
    } else if (s->isAscii()) {
        std::memcpy(out, s->chars8(), n);
    } else {
        const uint8_t* c = s->chars8();
        for (int32_t i = 0; i < s->length(); i++) {
            // 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
            uint8_t ch = c[i];
            if (ch < 0x80) {
                *out++ = ch;
            } else {
                *out++ = uint8_t(0xC0 | (ch >> 6));
                *out++ = uint8_t(0x80 | (ch & 0x3F));
            }
        }
    }
    // The loops hold raw character pointers, so the string must stay reachable until here.
    s->keepAlive();
}

Utf8Text::~Utf8Text() {
    if (bytes_)
        gFixedMalloc->free(bytes_);
}

}  // namespace tuvo
