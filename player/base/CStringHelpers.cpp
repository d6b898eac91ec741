#include "player/base/CStringHelpers.h"

#include <cctype>
#include <cstring>

#include "player/base/ZarvelString.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

void SystemFreeDeleter::operator()(void* p) const { systemFree(p); }

namespace {

size_t checkedLength(const char* text) {
    size_t n = std::strlen(text);
    if (n >= 0xFFFFFFFFu)
        abortOnTooLargeAllocation();
    return n;
}

}  // namespace

const char* skipPrefixNoCase(const char* text, const char* prefix) {
    if (!text || !prefix)
        return nullptr;
    for (; *prefix; ++prefix, ++text)
        if (!*text || lowerAscii(uint8_t(*text)) != lowerAscii(uint8_t(*prefix)))
            return nullptr;
    return text;
}

bool startsWithNoCase(const std::string& text, size_t at, const char* prefix) {
    return at <= text.size() && skipPrefixNoCase(text.c_str() + at, prefix) != nullptr;
}

const char* skipSpaceAndPrefixNoCase(const char* text, const char* prefix) {
    if (!text)
        return nullptr;
    while (*text && std::isspace(uint8_t(*text)))
        ++text;
    return skipPrefixNoCase(text, prefix);
}

const char* skipPrefix(const char* text, const char* prefix) {
    if (!text || !prefix)
        return nullptr;
    for (; *prefix; ++prefix, ++text)
        if (*text != *prefix)
            return nullptr;
    return text;
}

const char16_t* skipPrefixNoCaseWide(const char16_t* text, const char* prefix) {
    if (!text || !prefix)
        return nullptr;
    for (; *prefix; ++prefix, ++text)
        if (!*text || *text > 0x7F || lowerAscii(int(*text)) != lowerAscii(uint8_t(*prefix)))
            return nullptr;
    return text;
}

const char16_t* skipPrefixWide(const char16_t* text, const char* prefix) {
    if (!text || !prefix)
        return nullptr;
    for (; *prefix; ++prefix, ++text)
        if (*text != char16_t(uint8_t(*prefix)))
            return nullptr;
    return text;
}

bool equalsNoCaseAscii(const char* a, const char* b) {
    if (!a || !b)
        return false;
    return compareNoCaseAscii(a, b) == 0;
}

int compareNoCaseAscii(const char* a, const char* b) {
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (;; ++a, ++b) {
        int x = lowerAscii(uint8_t(*a)), y = lowerAscii(uint8_t(*b));
        if (x != y || !x)
            return x - y;
    }
}

int compareNoCaseAsciiN(const char* a, const char* b, size_t n) {
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    for (size_t i = 0; i < n; ++i) {
        int x = lowerAscii(uint8_t(a[i])), y = lowerAscii(uint8_t(b[i]));
        if (x != y || !x)
            return x - y;
    }
    return 0;
}

bool equalsMaybeNoCase(const char* a, const char* b, bool caseSensitive) {
    if (!a || !b)
        return false;
    return caseSensitive ? std::strcmp(a, b) == 0 : compareNoCaseAscii(a, b) == 0;
}

const char* findChar(const char* text, char c) { return text ? std::strchr(text, c) : nullptr; }

int32_t indexOfChar(const char* text, char c) {
    const char* p = findChar(text, c);
    return p ? int32_t(p - text) : -1;
}

const char* findLastChar(const char* text, char c) { return text ? std::strrchr(text, c) : nullptr; }

const char* findCString(const char* text, const char* needle) {
    if (!text || !needle)
        return nullptr;
    return std::strstr(text, needle);
}

const char* findCStringNoCase(const char* text, const char* needle) {
    if (!text || !needle)
        return nullptr;
    size_t n = std::strlen(needle);
    for (const char* p = text;; ++p) {
        if (compareNoCaseAsciiN(p, needle, n) == 0)
            return p;
        if (!*p)
            return nullptr;
    }
}

const char* skipLeadingSlashes(const char* text) {
    if (!text)
        return nullptr;
    if (*text == '/')
        ++text;
    if (*text == '/')
        ++text;
    return text;
}

char* concatCStrings(const char* a, const char* b) {
    size_t na = a ? checkedLength(a) : 0, nb = b ? checkedLength(b) : 0;
    if (uint64_t(na) + nb >= 0xFFFFFFFFu)
        abortOnTooLargeAllocation();
    char* out = static_cast<char*>(systemMalloc(na + nb + 1));
    if (na)
        std::memcpy(out, a, na);
    if (nb)
        std::memcpy(out + na, b, nb);
    out[na + nb] = 0;
    return out;
}

char* copyCString(const char* text) {
    if (!text)
        return nullptr;
    return copyBytesToCString(text, checkedLength(text));
}

char* copyBytesToCString(const char* bytes, size_t n) {
    if (!bytes)
        return nullptr;
    if (n >= 0xFFFFFFFFu)
        abortOnTooLargeAllocation();
    char* out = static_cast<char*>(systemMalloc(n + 1));
    std::memcpy(out, bytes, n);
    out[n] = 0;
    return out;
}

char* copyRazStringUtf8(String* s) {
    if (!s)
        return nullptr;
    return ZarvelString::fromRazString(s).release();
}

int32_t parseDecimalIntN(const char* text, size_t n) {
    if (!text)
        return 0;
    size_t i = 0;
    bool negative = false;
    if (i < n && text[i] == '-') {
        negative = true;
        ++i;
    }
    uint32_t v = 0;
    for (; i < n && text[i] >= '0' && text[i] <= '9'; ++i)
        v = v * 10u + uint32_t(text[i] - '0');
    return int32_t(negative ? 0u - v : v);
}

int32_t parseDecimalInt(const char* text) { return text ? parseDecimalIntN(text, std::strlen(text)) : 0; }

int32_t parseDecimalIntWide(const char16_t* text) {
    if (!text)
        return 0;
    bool negative = false;
    if (*text == u'-') {
        negative = true;
        ++text;
    }
    uint32_t v = 0;
    for (; *text >= u'0' && *text <= u'9'; ++text)
        v = v * 10u + uint32_t(*text - u'0');
    return int32_t(negative ? 0u - v : v);
}

char hexDigit(int32_t v) { return "0123456789ABCDEF"[v & 15]; }

int32_t hexValue(int32_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isHexDigit(int32_t c) { return hexValue(c) >= 0; }

int32_t decodeHexPair(const char* text, uint8_t* out) {
    if (!text || hexValue(uint8_t(text[0])) < 0)
        return 0;
    if (hexValue(uint8_t(text[1])) < 0)
        return 1;
    if (out)
        *out = uint8_t(hexValue(uint8_t(text[0])) * 16 + hexValue(uint8_t(text[1])));
    return 2;
}

}  // namespace tuvo
