/*
 * Keeps an 8-bit text in a buffer that is absent, the shared constant empty one, or a block the
 * string owns. assign replaces the contents, while the number, format and escape methods build
 * their output through appendChar and appendBytes, which call grow when room runs short. grow
 * moves the text to a larger block but leaves length_ to its caller. Code that writes into the
 * buffer has to rule out the shared one first; its capacity of 1 and length of 0 make the usual
 * tests do that. release passes the block to the caller, which is how percentEncodeUtf8 returns
 * its result.
 */
#include "player/base/ZarvelString.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "player/base/CStringHelpers.h"
#include "player/base/LegacyNumberFormat.h"
#include "player/base/PlatformText.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// The shared buffer of every assigned empty string: never written, never
// freed.
const char kSharedEmpty[1] = {0};

// The cast only lets buffer_ hold the address. With capacity 1, an append of even one byte finds
// no room and grows into an owned block instead of writing here.
char* sharedEmpty() { return const_cast<char*>(kSharedEmpty); }

// One below the largest int32_t, so that the capacity, length plus NUL, still fits in one.
constexpr int64_t kMaxLength = 0x7FFFFFFE;

// Buffers must go through here: the shared one did not come from systemMalloc and must not reach
// systemFree.
void freeBuffer(char* b) {
    if (b && b != kSharedEmpty)
        systemFree(b);
}

// "abc" with n 10 gives 3, with n 2 gives 2. Without a NUL in the first n bytes, all n must be
// readable.
int32_t boundedLength(const char* text, int32_t n) {
    if (!text || n <= 0)
        return 0;
    const void* nul = std::memchr(text, 0, size_t(n));
    return nul ? int32_t(static_cast<const char*>(nul) - text) : n;
}

}  // namespace

ZarvelString::ZarvelString(ZarvelString&& other) noexcept
    : buffer_(other.buffer_), length_(other.length_), capacity_(other.capacity_) {
    other.buffer_ = nullptr;
    other.length_ = other.capacity_ = 0;
}

ZarvelString& ZarvelString::operator=(ZarvelString&& other) noexcept {
    if (this != &other) {
        // After clear() this string has no buffer and zero fields, and the swaps hand exactly that
        // state to other.
        clear();
        std::swap(buffer_, other.buffer_);
        std::swap(length_, other.length_);
        std::swap(capacity_, other.capacity_);
    }
    return *this;
}

// n counts the NUL, so a capacity of 10 has room for at most 9 characters.
ZarvelString ZarvelString::withCapacity(int32_t n) {
    ZarvelString s;
    if (n > 0) {
        s.buffer_ = static_cast<char*>(systemMalloc(size_t(n)));
        s.buffer_[0] = 0;
        s.capacity_ = n;
    }
    return s;
}

ZarvelString ZarvelString::fromRazString(String* s) {
    ZarvelString out;
    if (!s || s->length() == 0) {
        out.assign(nullptr, 0);
        return out;
    }
    TextBuffer text(gcOf(s));
    TextWriter w(&text);
    w.writeString(s);
    // The bytes are copied, as the text buffer does not outlive this function. A NUL byte among
    // them would end the copy.
    out.assign(text.text(), text.length());
    return out;
}

ZarvelString& ZarvelString::assign(const char* text, int32_t len) {
    int64_t n = 0;
    if (text && len != 0) {
        if (len < 0) {
            size_t whole = std::strlen(text);
            if (whole >= 0xFFFFFFFFu)
                abortOnTooLargeAllocation();
            n = int64_t(whole);
        } else {
            n = boundedLength(text, len);
        }
    }
    if (n > kMaxLength)
        abortOnTooLargeAllocation();
    // An owned buffer is given up here whatever its capacity, so assigning an empty text does not
    // keep room for later appends.
    if (n == 0) {
        freeBuffer(buffer_);
        buffer_ = sharedEmpty();
        length_ = 0;
        capacity_ = 1;
        return *this;
    }
    // With capacity 10, 9 bytes are written in place and 10 get a new block of 11. memmove is
    // needed because text may be a part of this buffer, as when a string is assigned its own tail.
    if (buffer_ && buffer_ != kSharedEmpty && n < capacity_) {
        std::memmove(buffer_, text, size_t(n));
    } else {
        char* b = static_cast<char*>(systemMalloc(size_t(n + 1)));
        std::memcpy(b, text, size_t(n));
        freeBuffer(buffer_);
        buffer_ = b;
        capacity_ = int32_t(n + 1);
    }
    buffer_[n] = 0;
    length_ = int32_t(n);
    return *this;
}

ZarvelString& ZarvelString::assignCopy(const ZarvelString& other) {
    if (this == &other)
        return *this;
    // Keeps a string without buffer distinct from an assigned empty one, a difference equals()
    // sees.
    if (!other.buffer_) {
        clear();
        return *this;
    }
    return assign(other.buffer_, other.length_ ? other.length_ : 0);
}

void ZarvelString::clear() {
    freeBuffer(buffer_);
    buffer_ = nullptr;
    length_ = capacity_ = 0;
}

char* ZarvelString::release() {
    char* b = buffer_;
    // The caller will free the result, so the shared buffer cannot be handed out. A string without
    // buffer gives a new block too, and the result is never null.
    if (!b || b == kSharedEmpty) {
        b = static_cast<char*>(systemMalloc(1));
        b[0] = 0;
    }
    buffer_ = nullptr;
    length_ = capacity_ = 0;
    return b;
}

void ZarvelString::grow(int64_t neededLength, int64_t newCapacity) {
    // Sizes in 64 bits: a growth that leaves the 32-bit range is a
    // too-large allocation, never a wrapped small buffer.
    if (neededLength > kMaxLength)
        abortOnTooLargeAllocation();
    // Cutting the capacity down still leaves room for neededLength and its NUL, as the test above
    // holds neededLength to kMaxLength.
    if (newCapacity > kMaxLength + 1)
        newCapacity = kMaxLength + 1;
    char* b = static_cast<char*>(systemMalloc(size_t(newCapacity)));
    // The extra byte is the NUL. length_ still counts the old text here, and the caller raises it
    // after writing the new bytes.
    if (buffer_)
        std::memcpy(b, buffer_, size_t(length_) + 1);
    else
        b[0] = 0;
    freeBuffer(buffer_);
    buffer_ = b;
    capacity_ = int32_t(newCapacity);
}

ZarvelString& ZarvelString::appendChar(char c) {
    int64_t newLength = int64_t(length_) + 1;
    if (!buffer_ || newLength + 1 >= capacity_) {
        // Small strings grow by a fixed reserve: an empty one gets 257 bytes, and the 256th
        // character moves it to 255 + 257 = 512. From 1024 on, half the capacity is added: length
        // 1998 in 2000 bytes goes to 1998 + 1 + 1000 = 2999, which keeps long runs of appends from
        // copying each time.
        int64_t cap = capacity_ < 1024 ? int64_t(length_) + 257 : int64_t(length_) + 1 + capacity_ / 2;
        grow(newLength, cap);
    }
    buffer_[length_] = c;
    length_ = int32_t(newLength);
    buffer_[length_] = 0;
    return *this;
}

ZarvelString& ZarvelString::appendBytes(const char* text, int32_t n) {
    int32_t count = boundedLength(text, n);
    if (count == 0)
        return *this;
    int64_t newLength = int64_t(length_) + count;
    if (!buffer_ || newLength + 1 >= capacity_) {
        int64_t cap = capacity_ < 1024 ? newLength + 257 : newLength + 1 + capacity_ / 2;
        // The text may lie in this very buffer.
        ZarvelString keep;
        // grow frees the old buffer, so a text inside it is saved first. keep stays alive until
        // the memcpy below is done.
        if (buffer_ && text >= buffer_ && text < buffer_ + capacity_) {
            keep.assign(text, count);
            text = keep.buffer_;
        }
        grow(newLength, cap);
        std::memcpy(buffer_ + length_, text, size_t(count));
    } else {
        // count was fixed before the first byte lands on the old NUL, so appending "ab" to itself
        // gives "abab" and stops.
        std::memmove(buffer_ + length_, text, size_t(count));
    }
    length_ = int32_t(newLength);
    buffer_[length_] = 0;
    return *this;
}

ZarvelString& ZarvelString::append(const char* text) {
    if (!text)
        return *this;
    size_t n = std::strlen(text);
    if (n >= 0xFFFFFFFFu)
        abortOnTooLargeAllocation();
    // Beyond this bound the cast to int32_t below would change the value.
    if (n > size_t(kMaxLength))
        abortOnTooLargeAllocation();
    return appendBytes(text, int32_t(n));
}

ZarvelString& ZarvelString::appendInteger(int64_t value, int32_t radix) {
    if (radix < 2 || radix > 36)
        return *this;
    // Large enough for the longest case, 64 binary digits.
    char digits[72];
    int n = 0;
    // The magnitude as unsigned: the most negative value has no positive
    // counterpart in 64 bits.
    uint64_t u;
    bool negative = false;
    if (radix == 10 && value < 0) {
        negative = true;
        // For the lowest value, -2^63, the unsigned subtraction gives 2^63, the right magnitude.
        u = uint64_t(0) - uint64_t(value);
    } else {
        u = uint64_t(value);
    }
    // The body runs at least once, so 0 gives "0". Digits come lowest first, and the sign goes
    // last, because the copy below reverses them.
    do {
        uint32_t d = uint32_t(u % uint64_t(radix));
        digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
        u /= uint64_t(radix);
    } while (u);
    if (negative)
        digits[n++] = '-';
    char out[72];
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return appendBytes(out, n);
}

// The number is written apart first to learn its length: 7 with width 2 gives "07", while 123 is
// longer and stays whole.
ZarvelString& ZarvelString::appendZeroPadded(int32_t value, int32_t width) {
    ZarvelString number;
    number.appendInteger(value, 10);
    for (int32_t i = number.length(); i < width; ++i)
        appendChar('0');
    return append(number);
}

ZarvelString& ZarvelString::appendNumber(double value) {
    OwnedCString text(formatLegacyNumber(value));
    return append(text.get());
}

ZarvelString& ZarvelString::format(const char* fmt, ...) {
    // The old buffer is freed before the arguments are read, so neither fmt nor a string argument
    // may point into this string.
    clear();
    va_list args;
    va_start(args, fmt);
    appendFormatV(fmt, args);
    va_end(args);
    return *this;
}

ZarvelString& ZarvelString::appendFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    appendFormatV(fmt, args);
    va_end(args);
    return *this;
}

// The subset: %% %s %d %x %p %f %c %b %2 %3. Any other character after "%"
// is dropped with it and consumes no argument; a "%" at the very end ends the
// output.
ZarvelString& ZarvelString::appendFormatV(const char* fmt, va_list args) {
    if (!fmt)
        return *this;
    // Working on a copy leaves the caller's args where they were. Both ways out must end the copy.
    va_list ap;
    va_copy(ap, args);
    for (const char* p = fmt; *p; ++p) {
        if (*p != '%') {
            appendChar(*p);
            continue;
        }
        ++p;
        switch (*p) {
        // The "%" was the last character. Going on would let the loop step past the NUL.
        case 0:
            va_end(ap);
            return *this;
        case '%':
            appendChar('%');
            break;
        case 's':
            append(va_arg(ap, const char*));
            break;
        case 'd':
            appendInteger(va_arg(ap, int), 10);
            break;
        case 'x':
            // The int is widened with its sign, so -1 gives sixteen "f", not eight.
            appendInteger(int64_t(va_arg(ap, int)), 16);
            break;
        case 'p':
            append("0x");
            appendInteger(int64_t(reinterpret_cast<uintptr_t>(va_arg(ap, void*))), 16);
            break;
        case 'f':
            appendNumber(va_arg(ap, double));
            break;
        case 'c':
            appendChar(char(va_arg(ap, int)));
            break;
        case 'b':
            append(va_arg(ap, int) ? "t" : "f");
            break;
        case '2':
            appendZeroPadded(va_arg(ap, int), 2);
            break;
        // Unlike %2, this takes a C string, not an int: "January" gives "Jan".
        case '3':
            appendThreeChars(va_arg(ap, const char*));
            break;
        // "%5d" appends just "d", and its argument is left for the next directive.
        default:
            break;
        }
    }
    va_end(ap);
    return *this;
}

ZarvelString& ZarvelString::appendEscaped(const char* text, int32_t swfVersion, uint32_t flags, EscapedBytes bytes) {
    if (!text)
        return *this;
    OwnedCString converted;
    if (swfVersion > 5 && bytes == EscapedBytes::SystemCodePage) {
        bool ascii = true;
        for (const char* p = text; *p; ++p)
            if (uint8_t(*p) >= 0x80)
                ascii = false;
        if (!ascii) {
            // If the conversion gives null, the text's own bytes are escaped instead.
            converted.reset(convertUtf8ToNative(text));
            if (converted)
                text = converted.get();
        }
    }
    static const char kHex[] = "0123456789ABCDEF";
    // text must not lie in this string's buffer: the appends overwrite its NUL and may free the
    // block while p still reads it.
    for (const char* p = text; *p; ++p) {
        uint8_t c = uint8_t(*p);
        if ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            appendChar(char(c));
        } else if (c == ' ' && (flags & 1)) {
            appendChar('+');
        } else {
            // c is unsigned, so both halves index 0 to 15: 0xE9 gives "%E9".
            char e[3] = {'%', kHex[c >> 4], kHex[c & 15]};
            appendBytes(e, 3);
        }
    }
    return *this;
}

bool ZarvelString::equals(const ZarvelString& other) const {
    if (this == &other)
        return true;
    // A string without buffer equals only another one without, not an assigned empty string,
    // though both have length 0.
    if (!buffer_ || !other.buffer_)
        return !buffer_ && !other.buffer_;
    return length_ == other.length_ && std::memcmp(buffer_, other.buffer_, size_t(length_)) == 0;
}

bool ZarvelString::equalsCString(const char* text) const {
    // Also covers no buffer against a null text, which count as equal.
    if (buffer_ == text)
        return true;
    if (!buffer_ || !text)
        return false;
    return std::strcmp(buffer_, text) == 0;
}

bool ZarvelString::lessThan(const ZarvelString& other) const {
    // A string without buffer sorts before any non-empty one; against an empty one neither is
    // less.
    if (!buffer_)
        return other.length_ > 0;
    if (!other.buffer_)
        return false;
    return std::strcmp(buffer_, other.buffer_) < 0;
}

ZarvelString ZarvelString::substring(int32_t first, int32_t last) const {
    ZarvelString s;
    if (last == -1)
        last = length_ - 1;
    // In "hello", 1 to 3 gives "ell" and 1 to -1 gives "ello". An empty string always ends here,
    // since first cannot be below its length.
    if (first < 0 || first >= length_ || last < first || last >= length_)
        return s;
    s.assign(buffer_ + first, last - first + 1);
    return s;
}

double ZarvelString::charCodeAt(int32_t index) const {
    if (index < 0 || index >= length_)
        return std::nan("");
    // The byte 0xE9 gives -23, not 233.
    return double(int8_t(buffer_[index]));
}

void ZarvelString::truncate(int32_t n) {
    // The strict test also protects the shared empty buffer, whose length 0 leaves no n to pass.
    // The capacity stays as it was.
    if (n >= 0 && n < length_) {
        length_ = n;
        buffer_[n] = 0;
    }
}

// Bytes from 0x80 up are left alone, so UTF-8 sequences stay intact.
void ZarvelString::toLowerAscii() {
    for (int32_t i = 0; i < length_; ++i)
        if (buffer_[i] >= 'A' && buffer_[i] <= 'Z')
            buffer_[i] = char(buffer_[i] + 32);
}

void ZarvelString::toUpperAscii() {
    for (int32_t i = 0; i < length_; ++i)
        if (buffer_[i] >= 'a' && buffer_[i] <= 'z')
            buffer_[i] = char(buffer_[i] - 32);
}

char* percentEncodeUtf8(const char* text, bool strict) {
    ZarvelString out;
    out.assign(nullptr, 0);
    if (text) {
        static const char kHex[] = "0123456789ABCDEF";
        auto encode = [&](uint8_t c) {
            char e[3] = {'%', kHex[c >> 4], kHex[c & 15]};
            out.appendBytes(e, 3);
        };
        for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p;) {
            uint8_t c = *p;
            // The lead byte gives the sequence length: 0xC3 starts two bytes, so C3 A9 becomes
            // "%C3%A9". A continuation byte on its own matches no lead pattern and counts as a
            // single byte.
            int n = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
            if (n == 1) {
                // A blank becomes "%20" in strict mode and stays a blank otherwise.
                bool plain = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                             c == '-' || c == '.';
                if (strict && !plain)
                    encode(c);
                else
                    out.appendChar(char(c));
                ++p;
                continue;
            }
            // Checked before anything of the sequence is written, so no part of it appears in the
            // result and p never passes the NUL.
            for (int k = 1; k < n; ++k)
                if (!p[k])
                    return out.release();  // a truncated sequence ends the text
            for (int k = 0; k < n; ++k)
                encode(p[k]);
            p += n;
        }
    }
    return out.release();
}

}  // namespace tuvo
