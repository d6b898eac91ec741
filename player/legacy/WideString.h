// WideString: the player's collected UTF-16 string, the text of legacy
// string values and names. Strings made from text of movies before SWF 6
// carry the legacy mark (their bytes came from the system code page and go
// back there byte by byte).
//
// An interned string (one of the player's string table) also carries its
// folded link, the interned string of its case-folded form (itself when
// folding changes nothing), so that names compare without case by identity
// of their folded links; and, when its whole text is a decimal integer, that
// integer as its cached array index.
//
// Allocated with its units inline; scanned conservatively (the folded link
// is its only reference).
#pragma once

#include <cstdint>

#include "vm/gc/GC.h"

namespace tuvo {

// Where the text of a string came from.
enum class StringOrigin { Unicode, Legacy };

class WideString : public GCObject {
public:
    static constexpr int32_t kNoArrayIndex = -1;

    static WideString* make(GC* gc, const char16_t* units, int32_t length, StringOrigin origin);
    // Text of a movie of the given version: UTF-8 from SWF 6, the system code
    // page (Latin-1 here) before. A null text gives the empty string.
    static WideString* fromCString(GC* gc, const char* text, int32_t swfVersion);

    int32_t length() const { return length_; }
    const char16_t* chars() const { return units_; }
    bool isLegacy() const { return flags_ & kLegacy; }
    bool isInterned() const { return flags_ & kInterned; }
    // The folded link of an interned string (null for others).
    WideString* folded() const { return folded_; }
    int32_t arrayIndex() const { return arrayIndex_; }
    bool hasArrayIndex() const { return arrayIndex_ != kNoArrayIndex; }

    // New C strings (systemMalloc): always UTF-8 / byte-wise for legacy
    // strings (a unit above 255 as its two bytes), UTF-8 for others.
    char* toUtf8Copy() const;
    char* toNativeCopy() const;
    // The unit at index as a number; NaN out of range.
    double charCodeAt(int32_t index) const;
    bool equals(const WideString* other) const;
    bool equalsAscii(const char* text) const;
    // Whether the two texts are equal under ASCII and Unicode simple case
    // folding.
    bool equalsIgnoringCase(const WideString* other) const;
    // Three-way comparison by units.
    static int compare(const WideString* a, const WideString* b);

    // Case folding of one unit (the fold the name comparisons use).
    static char16_t foldUnit(char16_t c);

private:
    friend class LegacyStringTable;
    enum : uint8_t { kLegacy = 1, kInterned = 2 };
    WideString(int32_t length, StringOrigin origin);

    int32_t length_;
    int32_t arrayIndex_ = kNoArrayIndex;
    uint8_t flags_ = 0;
    WideString* folded_ = nullptr;
    char16_t units_[1];
};

// UTF-8 text to UTF-16 units (invalid sequences give U+FFFD), appending to
// out; the count of units.
int32_t utf8ToUtf16(const char* text, int32_t byteLength, char16_t* out, int32_t capacity);

}  // namespace tuvo
