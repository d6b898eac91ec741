// The VM's immutable string: a reference-counted collected object holding
// 8-bit (Latin-1) or 16-bit (UTF-16 code unit) characters.
//
// Three storage kinds keep common operations cheap:
//   dynamic    owns its buffer: for a short one, characters inline behind
//              the string object in the same collected item (one
//              allocation, nothing to free or trace apart); otherwise a
//              collected block without pointers;
//   static     points at characters it does not own (C literals, ABC bytes),
//              which must outlive it;
//   dependent  a window into a master string's buffer (substrings, and
//              strings grown by appending in place). A master is never
//              itself dependent and has the same width.
// Appending to the last string built on a buffer writes into the buffer's
// spare capacity, which makes appending in a loop linear. Characters that
// another string can see never change: in-place appending only writes behind
// the last character of every existing string on the buffer.
//
// Positions and lengths are in code units. Operations that may return a
// shared constant (the empty string, a one-character string) take the
// StringCore that holds those constants.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/ScriptValue.h"
#include "vm/core/StringModes.h"
#include "vm/core/TextToNumber.h"
#include "vm/core/UtfConversions.h"
#include "vm/gc/RefCountedObject.h"

namespace tuvo {

class StringCore;

class String : public RefCountedObject {
public:
    // The flags word.
    static constexpr uint32_t kWide = 0x1;
    static constexpr uint32_t kKindMask = 0x6;
    static constexpr uint32_t kKindDynamic = 0x0;
    static constexpr uint32_t kKindStatic = 0x2;
    static constexpr uint32_t kKindDependent = 0x4;
    static constexpr uint32_t kKindPoisoned = 0x6;  // dynamic; buffer filled with 0xDD before it is freed
    static constexpr uint32_t kAscii = 0x8;          // 8-bit, every character below 0x80
    static constexpr uint32_t kInterned = 0x10;
    static constexpr uint32_t kNotSmallInt = 0x20;
    static constexpr uint32_t kNotIndex = 0x40;
    static constexpr uint32_t kCachedSmallInt = 0x80;
    static constexpr uint32_t kCachedIndex = 0x100;
    static constexpr int kSpareShift = 9;            // spare capacity of a dynamic buffer, in characters
    static constexpr uint32_t kMaxSpare = 0x7FFFFF;

    static constexpr int32_t kMaxLength = 0x7FFFFFFF;
    // A dynamic buffer of at most this many bytes (characters and spare
    // room) lives inline: the whole string is then one item of at most
    // 256 bytes.
    static constexpr size_t kMaxInlineBytes = 216;

    // ---- creation ----

    // A new dynamic string of length characters of the given width with
    // room for extra more; copies length << width bytes from
    // chars when given. Sizes beyond 2^31 characters or bytes are refused
    // (abortOnTooLargeAllocation(gc): a script error where script code
    // runs, else the heap's abort); so are appends past 2^30 characters.
    static String* create(GC* gc, const void* chars, int32_t length, CharWidth width, AsciiContent content,
                          int32_t extra, FirstCount first = FirstCount::Listed);
    // Latin-1 characters (null: the empty string); length < 0: NUL-terminated.
    // Force16Bit widens to 16 bits; the other requests keep 8 bits. A static
    // string points at the characters instead of copying them.
    static String* createLatin1(StringCore* core, const char* chars, int32_t length = -1,
                                WidthRequest width = WidthRequest::Narrowest,
                                StringStorage storage = StringStorage::Copied);
    // UTF-16 units every one of which is below 0x100 (the caller knows it:
    // nothing is checked), as an 8-bit string made in one pass; content
    // says whether they are all below 0x80.
    // A string held once (FirstCount::HeldOnce) is always a new one; a
    // listed one of fewer than two characters may be a shared one.
    static String* createNarrowed(StringCore* core, const char16_t* units, int32_t length, AsciiContent content,
                                  FirstCount first = FirstCount::Listed);
    // UTF-16 units, in the width asked (Require8Bit: null when a unit needs
    // 16 bits). Strict: an unpaired high surrogate gives null.
    static String* createUTF16(StringCore* core, const char16_t* units, int32_t length = -1,
                               WidthRequest width = WidthRequest::Narrowest,
                               StringStorage storage = StringStorage::Copied,
                               TextDecoding decoding = TextDecoding::Lenient);
    // UTF-8 bytes, decoded as utf8ToUtf16 decodes them. Strict: malformed
    // input (overlong forms, encoded surrogates, values beyond U+10FFFF,
    // truncated sequences) gives null; Lenient: each malformed byte is its
    // Latin-1 character. U+00FF read from UTF-8 makes a 16-bit string.
    // The width is asked as for createUTF16.
    static String* createUTF8(StringCore* core, const uint8_t* bytes, int32_t length = -1,
                              WidthRequest width = WidthRequest::Narrowest,
                              StringStorage storage = StringStorage::Copied,
                              TextDecoding decoding = TextDecoding::Lenient);
    static String* createUTF8(StringCore* core, const char* text) {
        return createUTF8(core, reinterpret_cast<const uint8_t*>(text), -1, WidthRequest::Narrowest,
                          StringStorage::Copied, TextDecoding::Lenient);
    }
    // The same characters as a new string of another core.
    static String* copyToCore(String* s, StringCore* other);

    // The process-wide poisoning switch: new dynamic strings get the
    // poisoned kind, concatenation never appends in place, substrings are
    // copies.
    static void setPoisonStrings(bool on);
    static bool poisonStrings();

    ~String() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    // ---- properties ----
    int32_t length() const { return length_; }
    bool isEmpty() const { return length_ == 0; }
    CharWidth width() const { return static_cast<CharWidth>(flags_ & kWide); }
    bool is8Bit() const { return (flags_ & kWide) == 0; }
    uint32_t kind() const { return flags_ & kKindMask; }
    bool isDynamic() const { return kind() == kKindDynamic || kind() == kKindPoisoned; }
    bool isStatic() const { return kind() == kKindStatic; }
    bool isDependent() const { return kind() == kKindDependent; }
    bool isAscii() const { return (flags_ & kAscii) != 0; }
    bool isInterned() const { return (flags_ & kInterned) != 0; }
    void setInterned() { flags_ |= kInterned; }
    // The table that interned the string is going away.
    void clearInterned() { flags_ &= ~kInterned; }
    // Records that an 8-bit string holds only characters below 0x80.
    void markAscii() {
        if (is8Bit())
            flags_ |= kAscii;
    }
    uint32_t flags() const { return flags_; }
    // Spare capacity of a dynamic buffer (characters).
    uint32_t spare() const { return flags_ >> kSpareShift; }
    // The master of a dependent string, else null.
    String* master() const { return isDependent() ? reinterpret_cast<String*>(master_) : nullptr; }

    ScriptValue toValue() const { return reinterpret_cast<uint64_t>(this) | kTagString; }
    // The object's own size (with inline characters) plus, for a dynamic
    // string with a buffer apart, the buffer's.
    size_t bytesUsed() const;
    // A dynamic string whose characters sit inline behind the object.
    bool hasInlineChars() const {
        return kind() == kKindDynamic && buffer_ == reinterpret_cast<uintptr_t>(this + 1);
    }

    // The characters (through the master for a dependent string). After
    // using them, code calls keepAlive() so that a conservative stack scan
    // still sees this string while the buffer was in use.
    const void* chars() const {
        if (isDependent())
            return reinterpret_cast<const char*>(reinterpret_cast<const String*>(master_)->buffer_) + buffer_;
        return reinterpret_cast<const void*>(buffer_);
    }
    const uint8_t* chars8() const { return static_cast<const uint8_t*>(chars()); }
    const char16_t* chars16() const { return static_cast<const char16_t*>(chars()); }
    void keepAlive() const;
    // The code unit at index (not checked: callers check).
    uint32_t charAt(int32_t index) const { return is8Bit() ? chars8()[index] : chars16()[index]; }
    TextSpan span() const {
        return TextSpan{chars(), static_cast<size_t>(length_), !is8Bit()};
    }

    // ---- comparison and search ----
    bool equals(const String* other) const;
    static bool equalsNullable(const String* a, const String* b);
    bool equalsLatin1(const char* chars, int32_t length = -1) const;
    bool equalsUTF16(const char16_t* units, int32_t length) const;
    // Compares the segment of other from start (length units when 1 <=
    // length <= what remains, else to the end) with this string: other's
    // unit minus this unit at the first difference; otherwise -1, 0 or 1 as
    // the segment is shorter, as long or longer. A start at or beyond
    // other's end gives -1.
    int32_t compare(const String* other, int32_t start = 0, int32_t length = 0) const;
    int32_t indexOf(const String* sub, int32_t start = 0) const;
    int32_t lastIndexOf(const String* sub, int32_t start = kMaxLength) const;
    int32_t indexOfLatin1(const char* chars, int32_t count, int32_t start, int32_t end) const;
    int32_t indexOfChar(uint32_t unit, int32_t start = 0, int32_t end = kMaxLength) const;
    bool matchesLatin1At(const char* chars, int32_t count, int32_t position) const;
    bool matchesLatin1AtIgnoreCase(const char* chars, int32_t count, int32_t position) const;
    bool isXmlWhitespace() const;

    // ---- building ----
    // left null or empty: right; else appendChars with right's characters.
    static String* concatStrings(StringCore* core, String* left, String* right);
    // right null or empty: left; else appendChars.
    static String* appendString(StringCore* core, String* left, String* right);
    // Appends count characters of the given width (from right, or from chars
    // when right is null) to left.
    static String* appendChars(StringCore* core, String* left, String* right, const void* chars, int32_t count,
                               CharWidth width);
    // left followed by the decimal digits of value (as the number's string
    // conversion writes them), without a string of the digits in between.
    static String* appendInteger(StringCore* core, String* left, int64_t value);
    // Appends count characters of the given width to this string itself,
    // when they fit behind it in its buffer (true), else changes nothing
    // (false). Only for a string no other holder can see: a fresh result of
    // appendChars that one owner has kept to itself (a compiled method's
    // string local, see aotAppendToLocal); every other string is immutable.
    bool appendInPlace(const void* chars, int32_t count, CharWidth width);
    String* substring(StringCore* core, int32_t start, int32_t end);
    String* substr(StringCore* core, int32_t start, int32_t count);
    String* slice(StringCore* core, int32_t start, int32_t end);
    String* toUpperCase(StringCore* core);
    String* toLowerCase(StringCore* core);
    // Gives a static or dependent string its own exact-size buffer.
    void makeDynamic();
    // Before bytes in [start, start + size) go away: a dependent string, or a
    // static string whose characters lie in the range, becomes dynamic.
    void detachFromRange(const void* start, size_t size);
    // A dependent string much shorter than its master becomes dynamic, so
    // that an interned short name does not keep a large buffer alive.
    void detachInterned();

    // ---- hashing ----
    // h = (h >> 28, arithmetic) ^ (h << 4) ^ unit, in 32 bits, from 0. The
    // four forms give the same hash for the same text.
    uint32_t hash() const;
    // A well-mixed hash of the text, computed once and kept in the string
    // (never 0). Tables keyed by interned names start their probes from it,
    // so that where a name sits in a table, and the order of enumeration,
    // depend only on the text and the order of insertion, not on the address
    // the string happened to get.
    uint32_t keyHash() const {
        uint32_t k = keyHash_;
        return (k & kKeyHashKept) ? k & ~kBoundName : computeKeyHash();
    }
    // Whether the string was ever entered as a name in a binding table
    // (MultinameHashtable): looking up a name that never was finds nothing
    // without probing any table. Never cleared: a table keeps its names
    // alive, so a marked string stays the one that names those entries.
    bool mayBeBoundName() const { return keyHash_ & kBoundName; }
    void markBoundName() const { keyHash_ |= kBoundName; }
    static uint32_t hashLatin1(const char* chars, int32_t length);
    static uint32_t hashUTF16(const char16_t* units, int32_t length);
    // The hash of the decimal text of value ("0" for zero).
    static uint32_t hashUint(uint32_t value);

    // ---- names ----
    // Array index: 1 to 10 digits without a leading zero ("0" itself is
    // one), value at most 4294967294. Cached in the string.
    bool parseIndex(uint32_t& value);
    // Small integer name (below 2^28): the integer word, or 0.
    ScriptValue toSmallIntValue();

    // ---- numbers ----
    int32_t skipWhitespace(int32_t start) const;
    bool parseDecimal(double& out, ParseExtent extent, MantissaEnd mantissa = MantissaEnd::AtNumberEnd) const;
    double parseInteger(int radix, ParseExtent extent) const;
    // Empty: +0; else the strict decimal parse, then the strict integer
    // parse with radix detection ("0x1A" is 26), else NaN.
    double toNumber() const;

private:
    String() = default;
    explicit String(HeldOnce held) : RefCountedObject(held) {}
    static String* allocate(GC* gc, uint32_t flags, int32_t length, FirstCount first = FirstCount::Listed);
    static String* makeDependent(GC* gc, String* master, uintptr_t offset, int32_t length, uint32_t flags);
    enum class LetterCase { Lower, Upper };
    String* changeCase(StringCore* core, LetterCase target);
    uint32_t capacity() const;
    // The free characters behind this string's last one in its buffer when
    // no other string on the buffer ends there or later (characters of the
    // given width can go there), else 0.
    uint32_t roomBehind(CharWidth width) const;
    uint32_t computeKeyHash() const;

    // keyHash in the low 30 bits with kKeyHashKept once computed, and the
    // bound-name mark. Declared first, it fills the room the counted base
    // leaves after its count word: strings stay 40 bytes.
    static constexpr uint32_t kKeyHashKept = 0x80000000u;
    static constexpr uint32_t kBoundName = 0x40000000u;
    mutable uint32_t keyHash_ = 0;
    // Dynamic and static: address of the first character (this + 1 for
    // inline characters). Dependent: byte offset of the first character in
    // the master's buffer.
    uintptr_t buffer_ = 0;
    // Dependent: the master (counted). Others: the low 32 bits hold the value
    // cached by kCachedSmallInt or kCachedIndex.
    uintptr_t master_ = 0;
    int32_t length_ = 0;
    uint32_t flags_ = 0;
};

// strlen that stops the process (too-large allocation) at 2^31 or more.
int32_t checkedStrlen(const char* text);
// Units before the first zero unit; stops the process when their byte size
// exceeds 2^32 - 1.
int32_t utf16Length(const char16_t* units);

// The simple case mappings of the string operations (one unit to one unit);
// a unit without a mapping maps to itself.
uint32_t toUpperCaseUnit(uint32_t unit);
uint32_t toLowerCaseUnit(uint32_t unit);

}  // namespace tuvo
