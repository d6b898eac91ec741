/*
 * Builds the collected UTF-16 strings from C text, copies them back out as bytes, and compares
 * them. fromCString decodes into a temporary buffer by movie version and hands it to make; the
 * origin it passes decides later whether toNativeCopy writes bytes or falls back to toUtf8Copy.
 * Comparisons work on single units and ignore the origin.
 */
#include "player/legacy/WideString.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "player/base/NumericHelpers.h"
#include "vm/core/String.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

// Leaves the units unset; make fills them and the terminator straight afterwards.
WideString::WideString(int32_t length, StringOrigin origin) : length_(length) {
    if (origin == StringOrigin::Legacy)
        flags_ |= kLegacy;
}

WideString* WideString::make(GC* gc, const char16_t* units, int32_t length, StringOrigin origin) {
    if (length < 0)
        length = 0;
    // units_ already has room for one unit inside the struct, and that spare unit is what holds
    // the terminating zero.
    size_t bytes = sizeof(WideString) + size_t(length) * sizeof(char16_t);
    void* memory = gc->alloc(bytes, AllocWithPointers);
    auto* s = ::new (memory) WideString(length, origin);
    if (length)
        std::memcpy(s->units_, units, size_t(length) * sizeof(char16_t));
    s->units_[length] = 0;
    return s;
}

// Units beyond capacity are counted but not written, so the result can exceed capacity and must be
// checked before it is used as a length of out.
int32_t utf8ToUtf16(const char* text, int32_t byteLength, char16_t* out, int32_t capacity) {
    int32_t n = 0;
    auto put = [&](char16_t u) {
        if (n < capacity)
            out[n] = u;
        ++n;
    };
    const auto* p = reinterpret_cast<const uint8_t*>(text);
    const uint8_t* end = p + byteLength;
    while (p < end) {
        uint32_t c = *p;
        int32_t extra = c < 0x80 ? 0 : c >= 0xF0 && c < 0xF8 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
        // A sequence cut off by the end of the text is replaced byte by byte: E2 82 at the end
        // gives two U+FFFD.
        if (extra < 0 || end - p <= extra) {
            put(0xFFFD);
            p += 1;
            continue;
        }
        // The mask keeps the payload of the lead byte, 5, 4 or 3 bits for 1, 2 or 3 further bytes.
        // C3 A9 starts with 3, then (3 << 6) | 0x29 gives 0xE9.
        uint32_t cp = extra == 0 ? c : c & (0x3F >> extra);
        bool valid = true;
        for (int32_t i = 1; i <= extra; ++i) {
            if ((p[i] & 0xC0) != 0x80) {
                valid = false;
                break;
            }
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if (!valid) {
            put(0xFFFD);
            // Steps over the lead byte only, so that a good character behind it survives: C3 41
            // gives U+FFFD and "A".
            p += 1;
            continue;
        }
        p += extra + 1;
        if (cp >= 0x10000) {
            // 0x1F600 leaves 0xF600, which splits into 0x3D and 0x200 and so becomes D83D DE00.
            cp -= 0x10000;
            put(char16_t(0xD800 + (cp >> 10)));
            put(char16_t(0xDC00 + (cp & 0x3FF)));
        } else {
            put(char16_t(cp));
        }
    }
    return n;
}

WideString* WideString::fromCString(GC* gc, const char* text, int32_t swfVersion) {
    if (!text)
        text = "";
    int32_t bytes = int32_t(std::strlen(text));
    std::u16string units;
    if (swfVersion >= 6) {
        // One unit per byte is enough: sequences of one to three bytes give one unit, four bytes
        // give two, and a rejected byte gives one.
        units.resize(size_t(bytes));
        int32_t n = utf8ToUtf16(text, bytes, units.data(), bytes);
        return make(gc, units.data(), n, StringOrigin::Unicode);
    }
    // The system code page of this platform is Latin-1: one byte, one unit.
    units.resize(size_t(bytes));
    for (int32_t i = 0; i < bytes; ++i)
        units[size_t(i)] = char16_t(uint8_t(text[i]));
    return make(gc, units.data(), bytes, StringOrigin::Legacy);
}

namespace {

char* copyOut(const std::string& s) {
    auto* out = static_cast<char*>(systemMalloc(s.size() + 1));
    // The size comes from the string, so zero units inside the text are copied as well, though a C
    // reader stops at the first.
    std::memcpy(out, s.c_str(), s.size() + 1);
    return out;
}

void appendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

}  // namespace

char* WideString::toUtf8Copy() const {
    std::string out;
    out.reserve(size_t(length_));
    for (int32_t i = 0; i < length_; ++i) {
        uint32_t c = units_[i];
        // Joins a surrogate pair into one code point, D83D DE00 into 0x1F600; the bound on i + 1
        // keeps the look-ahead inside the string.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < length_ && units_[i + 1] >= 0xDC00 && units_[i + 1] < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (units_[i + 1] - 0xDC00);
            ++i;
        }
        appendUtf8(out, c);
    }
    return copyOut(out);
}

char* WideString::toNativeCopy() const {
    if (!isLegacy())
        return toUtf8Copy();
    std::string out;
    for (int32_t i = 0; i < length_; ++i) {
        char16_t c = units_[i];
        if (c > 255)
            out += char(c >> 8);
        out += char(c & 0xFF);
    }
    return copyOut(out);
}

double WideString::charCodeAt(int32_t index) const {
    if (index < 0 || index >= length_)
        return getNaN();
    return double(units_[index]);
}

bool WideString::equals(const WideString* other) const {
    if (this == other)
        return true;
    // The lengths are compared first, so memcmp stays inside both strings.
    return other && other->length_ == length_ && std::memcmp(units_, other->units_, size_t(length_) * 2) == 0;
}

// The text must not be null. The final test rejects a string that merely starts with it.
bool WideString::equalsAscii(const char* text) const {
    int32_t i = 0;
    for (; text[i]; ++i)
        if (i >= length_ || units_[i] != char16_t(uint8_t(text[i])))
            return false;
    return i == length_;
}

char16_t WideString::foldUnit(char16_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? char16_t(c + 32) : c;
    return char16_t(toLowerCaseUnit(c));
}

bool WideString::equalsIgnoringCase(const WideString* other) const {
    // Folding maps one unit to one unit, so strings of different length cannot match.
    if (!other || other->length_ != length_)
        return false;
    for (int32_t i = 0; i < length_; ++i)
        if (foldUnit(units_[i]) != foldUnit(other->units_[i]))
            return false;
    return true;
}

// Neither string may be null. When one is a prefix of the other the shorter sorts first, "ab"
// before "abc".
int WideString::compare(const WideString* a, const WideString* b) {
    int32_t n = a->length_ < b->length_ ? a->length_ : b->length_;
    for (int32_t i = 0; i < n; ++i)
        if (a->units_[i] != b->units_[i])
            return a->units_[i] < b->units_[i] ? -1 : 1;
    return a->length_ == b->length_ ? 0 : (a->length_ < b->length_ ? -1 : 1);
}

}  // namespace tuvo
