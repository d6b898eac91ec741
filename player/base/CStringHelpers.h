// The player's C-string helpers. Every helper accepts a null text and then
// answers null, false, 0 or -1 instead of failing. New strings come from
// systemMalloc (free them with systemFree, or hold them in an OwnedCString);
// a length of 0xFFFFFFFF bytes or more is a too-large allocation.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace tuvo {

class String;

struct SystemFreeDeleter {
    void operator()(void* p) const;
};
// A C string the holder frees with systemFree.
using OwnedCString = std::unique_ptr<char, SystemFreeDeleter>;

// The position behind prefix when text begins with it (ASCII case ignored),
// else null. The Space form first skips white space (isspace).
const char* skipPrefixNoCase(const char* text, const char* prefix);
const char* skipSpaceAndPrefixNoCase(const char* text, const char* prefix);
const char* skipPrefix(const char* text, const char* prefix);
const char16_t* skipPrefixNoCaseWide(const char16_t* text, const char* prefix);
const char16_t* skipPrefixWide(const char16_t* text, const char* prefix);
// Whether text, from position at on, begins with prefix (ASCII case
// ignored); false when at is past the end.
bool startsWithNoCase(const std::string& text, size_t at, const char* prefix);

// A character (char, char16_t, int...) with A to Z lowered, any other unchanged.
template <typename C>
constexpr C lowerAscii(C c) {
    return c >= 'A' && c <= 'Z' ? C(c + ('a' - 'A')) : c;
}

bool equalsNoCaseAscii(const char* a, const char* b);
// strcmp order of the lower-cased bytes; the N form looks at n bytes at most.
int compareNoCaseAscii(const char* a, const char* b);
int compareNoCaseAsciiN(const char* a, const char* b, size_t n);
bool equalsMaybeNoCase(const char* a, const char* b, bool caseSensitive);

const char* findChar(const char* text, char c);
int32_t indexOfChar(const char* text, char c);
const char* findLastChar(const char* text, char c);
// The first occurrence; an empty needle matches at the start.
const char* findCString(const char* text, const char* needle);
const char* findCStringNoCase(const char* text, const char* needle);
// Skips one "/" or two.
const char* skipLeadingSlashes(const char* text);

char* concatCStrings(const char* a, const char* b);
char* copyCString(const char* text);
// n bytes plus a NUL.
char* copyBytesToCString(const char* bytes, size_t n);
// A VM string as new UTF-8 text.
char* copyRazStringUtf8(String* s);

// An optional "-", then digits up to the first other byte; no digit gives
// 0; wraps on overflow. The N form reads at most n bytes.
int32_t parseDecimalInt(const char* text);
int32_t parseDecimalIntN(const char* text, size_t n);
int32_t parseDecimalIntWide(const char16_t* text);

// 0..15 to "0".."9", "A".."F".
char hexDigit(int32_t v);
// A character's hexadecimal value or -1.
int32_t hexValue(int32_t c);
bool isHexDigit(int32_t c);
// Two characters to a byte: 2 when both are hexadecimal, 1 when only the
// first is, 0 otherwise (out is set only for 2).
int32_t decodeHexPair(const char* text, uint8_t* out);

}  // namespace tuvo
