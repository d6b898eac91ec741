// ZarvelString: the player's own growable 8-bit string, NUL-terminated, for
// URLs, paths, messages, log lines and configuration values. Owned by value.
//
// Invariants: with a buffer, buffer[length] is NUL and length < capacity. An
// assigned empty string points at one shared constant buffer (never freed,
// never written) with capacity 1. A default-constructed string has no buffer
// (length and capacity 0) and is a valid empty string.
//
// Buffers come from systemMalloc: a failed allocation is the heap's
// out-of-memory abort, and a length that leaves the 32-bit range is a
// too-large allocation (abortOnTooLargeAllocation).
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>

namespace tuvo {

class String;

class ZarvelString {
public:
    ZarvelString() = default;
    explicit ZarvelString(const char* text) { assign(text, -1); }
    ZarvelString(const char* text, int32_t length) { assign(text, length); }
    ZarvelString(const ZarvelString& other) { assignCopy(other); }
    ZarvelString(ZarvelString&& other) noexcept;
    ZarvelString& operator=(const ZarvelString& other) { return assignCopy(other); }
    ZarvelString& operator=(ZarvelString&& other) noexcept;
    ~ZarvelString() { clear(); }

    // An empty string with a buffer of n bytes (n 0: no buffer).
    static ZarvelString withCapacity(int32_t n);
    // A VM string as UTF-8; null or empty gives the empty string.
    static ZarvelString fromRazString(String* s);

    const char* c_str() const { return buffer_ ? buffer_ : ""; }
    const char* buffer() const { return buffer_; }
    bool hasBuffer() const { return buffer_ != nullptr; }
    int32_t length() const { return length_; }
    int32_t capacity() const { return capacity_; }
    bool isEmpty() const { return length_ == 0; }
    char operator[](int32_t i) const { return buffer_[i]; }

    // The first len bytes of text (stopping early at a NUL); len -1: the whole
    // C string. No text or len 0 gives the shared empty buffer.
    ZarvelString& assign(const char* text, int32_t len);
    ZarvelString& assignCString(const char* text) { return assign(text, -1); }
    ZarvelString& assignCopy(const ZarvelString& other);
    // Frees the buffer (never the shared empty one) and zeroes the fields.
    void clear();

    ZarvelString& appendChar(char c);
    ZarvelString& append(const char* text);
    ZarvelString& append(const ZarvelString& s) { return appendBytes(s.c_str(), s.length()); }
    // At most n bytes of text, fewer when it ends (NUL) before.
    ZarvelString& appendBytes(const char* text, int32_t n);
    // The first three bytes of text, fewer when it ends before.
    ZarvelString& appendThreeChars(const char* text) { return appendBytes(text, 3); }
    // Radix 2 to 36 (others append nothing); radix 10 writes a sign and the
    // magnitude, other radixes the unsigned 64-bit value.
    ZarvelString& appendInteger(int64_t value, int32_t radix);
    // Decimal, padded with "0" to width characters (the sign included).
    ZarvelString& appendZeroPadded(int32_t value, int32_t width);
    // The legacy number text: Infinity, -Infinity, NaN, integers exactly.
    ZarvelString& appendNumber(double value);
    // The player's printf subset (see ZarvelString.cpp).
    ZarvelString& format(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    ZarvelString& appendFormat(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    ZarvelString& appendFormatV(const char* fmt, va_list args);
    // The bytes a text is escaped as: its own (UTF-8), or, for a version
    // above 5, those of the system code page when the text is not ASCII.
    enum class EscapedBytes : uint8_t { Utf8, SystemCodePage };
    // Percent-encodes text: letters and digits as they are, a blank as "+"
    // with bit 0 of flags, every other byte "%XX".
    ZarvelString& appendEscaped(const char* text, int32_t swfVersion, uint32_t flags, EscapedBytes bytes);

    bool equals(const ZarvelString& other) const;
    bool equalsCString(const char* text) const;
    bool lessThan(const ZarvelString& other) const;
    // Bytes first..last inclusive (last -1: to the end); out of range gives
    // a string without buffer.
    ZarvelString substring(int32_t first, int32_t last) const;
    // The byte as a signed value; NaN outside the string.
    double charCodeAt(int32_t index) const;
    void truncate(int32_t n);
    void toLowerAscii();
    void toUpperAscii();

    // Hands the buffer to the caller (systemFree it; the shared empty buffer
    // comes back as a new one-byte block); the string becomes empty.
    char* release();

private:
    void grow(int64_t neededLength, int64_t newCapacity);
    char* buffer_ = nullptr;
    int32_t length_ = 0;
    int32_t capacity_ = 0;
};

// A new C string (systemMalloc) in which each byte of a multi-byte UTF-8
// sequence becomes "%XX"; single bytes are copied, except that strict mode
// encodes every byte but ASCII letters, digits, "-" and ".". Stops at a
// truncated sequence.
char* percentEncodeUtf8(const char* text, bool strict);

}  // namespace tuvo
