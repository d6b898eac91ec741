/*
 * Stores, builds, compares and parses the VM's strings, whose characters take 8 or 16 bits each. A
 * string points at outside characters (static), has its own buffer behind its header or apart
 * (dynamic, or poisoned while that switch is on), or is a byte offset into a master's buffer
 * (dependent). Appends write into spare room behind the last used character and substrings share
 * the buffer, so the spare count in the owner's flags decides who may still write. Numbers and
 * hashes derived from the text are cached in the string and dropped when it grows in place.
 */
#include "vm/core/String.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "vm/core/CaseTables.h"
#include "vm/core/NumberToText.h"
#include "vm/core/StringCore.h"
#include "vm/core/UtfConversions.h"
#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

namespace {

// One switch for all threads. It picks the kind when a string is created, so older strings keep
// theirs, while roomBehind also tests it on each append.
bool gPoisonStrings = false;

// Keeps a string visible to the conservative stack scan after its buffer was
// read through a raw pointer. One per thread: each VM runs on its own.
thread_local const void* volatile gStringKeepAlive = nullptr;

// A static wide string made from a null pointer points here, so its buffer is not null.
constexpr char16_t kEmptyUnits[1] = {0};

// Copies count units of width `from` into dest of width `to` (to >= from).
// Copies 1 to 16 bytes with fixed-size moves (no library call): appends
// of a few characters at a time are the common case. Both halves are read
// before either is written, so overlapping ranges copy correctly.
template <typename Word>
inline void copyEnds(unsigned char* d, const unsigned char* s, size_t bytes) {
    // bytes must lie between one and two Words. For 11 bytes and 8-byte Words the head covers
    // bytes 0 to 7 and the tail 3 to 10; the shared bytes are written twice with the same values.
    Word head, tail;
    std::memcpy(&head, s, sizeof head);
    std::memcpy(&tail, s + bytes - sizeof tail, sizeof tail);
    std::memcpy(d, &head, sizeof head);
    std::memcpy(d + bytes - sizeof tail, &tail, sizeof tail);
}

// Takes 1 to 16 bytes: the last branch copies one byte without a test, so callers filter out a
// count of 0.
inline void copySmall(void* dest, const void* src, size_t bytes) {
    auto* d = static_cast<unsigned char*>(dest);
    auto* s = static_cast<const unsigned char*>(src);
    if (bytes >= 8)
        copyEnds<uint64_t>(d, s, bytes);
    else if (bytes >= 4)
        copyEnds<uint32_t>(d, s, bytes);
    else if (bytes >= 2)
        copyEnds<uint16_t>(d, s, bytes);
    else
        *d = *s;
}

// Widths are shift counts, 0 for one byte per unit and 1 for two, so count << to is the size in
// bytes. Since to >= from, differing widths mean 8-bit into 16-bit, and the loop at the end widens
// unit by unit.
void copyUnits(void* dest, int to, const void* src, int from, int32_t count) {
    if (count <= 0)
        return;
    if (to == from) {
        size_t bytes = static_cast<size_t>(count) << to;
        if (bytes <= 16)
            copySmall(dest, src, bytes);
        else
            std::memmove(dest, src, bytes);
        return;
    }
    auto* d = static_cast<char16_t*>(dest);
    auto* s = static_cast<const uint8_t*>(src);
    for (int32_t i = 0; i < count; i++)
        d[i] = s[i];
}

inline uint32_t unitAt(const void* chars, int width, int32_t i) {
    return width ? static_cast<const char16_t*>(chars)[i] : static_cast<const uint8_t*>(chars)[i];
}

// The hash functions below all run on this step, so text hashes alike however it is held. The
// right shift copies the top bit downwards and must stay signed. "ab" gives 0x61, then 0x610 ^
// 0x62 = 0x672.
inline uint32_t hashStep(uint32_t h, uint32_t c) {
    return static_cast<uint32_t>(static_cast<int32_t>(h) >> 28) ^ (h << 4) ^ c;
}

bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }

// Decimal digits without a leading zero ("0" itself allowed), 1 to 10 of
// them; value into out. False for anything else.
bool parseDecimalName(const String* s, uint64_t& out) {
    int32_t n = s->length();
    if (n < 1 || n > 10)
        return false;
    uint32_t first = s->charAt(0);
    // A leading zero is refused so that a number has one spelling: "7" is a name for 7, "07" is
    // not.
    if (!isDigit(first) || (first == '0' && n > 1))
        return false;
    uint64_t value = 0;
    for (int32_t i = 0; i < n; i++) {
        uint32_t c = s->charAt(i);
        if (!isDigit(c))
            return false;
        // Ten digits stay far below the limit of 64 bits, so nothing wraps here; the callers test
        // the result against their own limits.
        value = value * 10 + (c - '0');
    }
    out = value;
    return true;
}

uint32_t mapUnit(uint32_t c, const CasePair* pairs, int count) {
    const CasePair* end = pairs + count;
    // The binary search needs the pairs sorted by from. A unit without a pair maps to itself.
    const CasePair* p = std::lower_bound(pairs, end, c, [](const CasePair& a, uint32_t v) { return a.from < v; });
    return p != end && p->from == c ? p->to : c;
}

}  // namespace

uint32_t toUpperCaseUnit(uint32_t c) {
    if (c < 0x80)
        return c >= 'a' && c <= 'z' ? c - 0x20 : c;
    return mapUnit(c, kUpperCasePairs, kUpperCasePairCount);
}

uint32_t toLowerCaseUnit(uint32_t c) {
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    return mapUnit(c, kLowerCasePairs, kLowerCasePairCount);
}

int32_t checkedStrlen(const char* text) {
    size_t n = std::strlen(text);
    // A length must fit in int32_t: a longer one would turn negative in the cast, and a negative
    // length means zero-terminated text to several methods here.
    if (n >= 0x80000000u)
        abortOnTooLargeAllocation();
    return static_cast<int32_t>(n);
}

int32_t utf16Length(const char16_t* units) {
    size_t n = 0;
    while (units[n])
        n++;
    // Byte size at most 2^32 - 1, and the count must be a string length.
    if (n > 0x7FFFFFFFu)
        abortOnTooLargeAllocation();
    return static_cast<int32_t>(n);
}

// ---------------------------------------------------------------------------
// Creation

void String::setPoisonStrings(bool on) { gPoisonStrings = on; }
bool String::poisonStrings() { return gPoisonStrings; }

String* String::allocate(GC* gc, uint32_t flags, int32_t length, FirstCount first) {
    // Makes the header only: the caller must still set buffer_, and master_ for a dependent
    // string.
    String* s = first == FirstCount::HeldOnce ? new (gc) String(HeldOnce{}) : new (gc) String();
    s->flags_ = flags;
    s->length_ = length;
    return s;
}

// Makes a string with its own buffer and room for extra more units. With null chars the text is
// left unwritten and the caller must fill it. The sizes are added in 64 bits, and both the unit
// count and the byte size must stay below 2^31.
String* String::create(GC* gc, const void* chars, int32_t length, CharWidth width, AsciiContent content, int32_t extra,
                       FirstCount first) {
    const bool ascii = content == AsciiContent::AllAscii;
    int64_t total = int64_t(length) + int64_t(extra);
    if (length < 0 || extra < 0 || total >= 0x80000000ll || (total << width) >= 0x80000000ll)
        abortOnTooLargeAllocation(gc);
    size_t bytes = static_cast<size_t>(total) << width;
    uint32_t kind = gPoisonStrings ? kKindPoisoned : kKindDynamic;
    uint32_t flags = kind | static_cast<uint32_t>(width & 1);
    if (ascii && width == kWidth8)
        flags |= kAscii;
    String* s;
    size_t capacityBytes;
    // Poisoned strings keep a buffer apart, so that the buffer's fill when
    // it is freed is seen by whatever still reads it.
    if (bytes <= kMaxInlineBytes && !gPoisonStrings) {
        // Short text shares one allocation with the header and starts right behind it, at s + 1.
        // What the allocator rounded up becomes spare room.
        void* item = gc->alloc(sizeof(String) + bytes, AllocExactTrace | AllocRefCounted | AllocFinalized |
                                                           AllocWithPointers);
        s = first == FirstCount::HeldOnce ? ::new (item) String(HeldOnce{}) : ::new (item) String();
        s->flags_ = flags;
        s->length_ = length;
        s->buffer_ = reinterpret_cast<uintptr_t>(s + 1);
        capacityBytes = gcUsableSize(s) - sizeof(String);
    } else {
        // Ask with the spare room first; when that fails, again with the
        // spare room cut to 16 KiB (aborting on failure).
        void* buffer = gc->alloc(std::max<size_t>(bytes, 1), AllocMayFail);
        if (!buffer) {
            // The cut is in units: 16384 narrow or 8192 wide ones, or extra itself if that is
            // smaller.
            int32_t cut = std::min<int32_t>(extra, 16384 >> width);
            bytes = static_cast<size_t>(int64_t(length) + cut) << width;
            buffer = gc->alloc(std::max<size_t>(bytes, 1), 0);
        }
        s = allocate(gc, flags, length, first);
        writeBarrier(gc, s, &s->buffer_, buffer);
        capacityBytes = gcUsableSize(buffer);
    }
    uint64_t capacity = capacityBytes >> width;
    // The spare count shares the flags word, so it is capped at kMaxSpare. For 5 narrow characters
    // in a 32-byte buffer it is 27. roomBehind later derives from it how much of the buffer is
    // used.
    uint64_t spare = std::min<uint64_t>(capacity - static_cast<uint64_t>(length), kMaxSpare);
    s->flags_ |= static_cast<uint32_t>(spare) << kSpareShift;
    if (chars)
        std::memcpy(reinterpret_cast<void*>(s->buffer_), chars, static_cast<size_t>(length) << width);
    return s;
}

// offset counts bytes from the master's first character, and buffer_ holds it in place of an
// address. The master must own its characters: the callers here pass on a dependent string's own
// master, so chains do not form.
String* String::makeDependent(GC* gc, String* master, uintptr_t offset, int32_t length, uint32_t flags) {
    String* s = allocate(gc, kKindDependent | (master->flags_ & kWide) | (flags & kAscii), length);
    s->buffer_ = offset;
    writeBarrierRef(gc, s, &s->master_, master);
    return s;
}

String* String::createLatin1(StringCore* core, const char* chars, int32_t length, WidthRequest width,
                             StringStorage storage) {
    const bool isStatic = storage == StringStorage::Static;
    if (!chars)
        length = 0;
    else if (length < 0)
        length = checkedStrlen(chars);
    GC* gc = core->gc();
    // Comes before the shared empty and one-character strings, so a forced request gets a new wide
    // string even for empty text.
    if (width == WidthRequest::Force16Bit) {
        String* s = create(gc, nullptr, length, kWidth16, AsciiContent::Unknown, 0);
        copyUnits(const_cast<void*>(s->chars()), 1, chars, 0, length);
        return s;
    }
    if (length == 0)
        return core->emptyString();
    if (length == 1 && static_cast<uint8_t>(chars[0]) < 0x80)
        return core->charString(static_cast<uint8_t>(chars[0]));
    if (isStatic) {
        // No copy is made: the caller's characters must stay in place for as long as this string,
        // or a substring sharing them, points there.
        String* s = allocate(gc, kKindStatic, length);
        s->buffer_ = reinterpret_cast<uintptr_t>(chars);
        return s;
    }
    return create(gc, chars, length, kWidth8, AsciiContent::Unknown, 0);
}

String* String::createUTF16(StringCore* core, const char16_t* units, int32_t length, WidthRequest width,
                            StringStorage storage, TextDecoding decoding) {
    bool strict = decoding == TextDecoding::Strict;
    bool isStatic = storage == StringStorage::Static;
    if (!units) {
        length = 0;
        isStatic = true;
    } else if (length < 0) {
        length = utf16Length(units);
    }
    GC* gc = core->gc();
    bool wide = width == WidthRequest::Force16Bit;
    bool ascii = true;
    if (!wide) {
        // One pass settles width, ASCII content and, in strict mode, the pairing of high
        // surrogates. It goes on after the first wide unit because an unpaired high surrogate may
        // still follow and make the strict result null.
        for (int32_t i = 0; i < length; i++) {
            uint32_t u = units[i];
            if (u < 0x80)
                continue;
            ascii = false;
            if (u < 0x100)
                continue;
            wide = true;
            if (u >= 0xD800 && u <= 0xDBFF) {
                bool paired = i + 1 < length && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF;
                if (!paired && strict)
                    return nullptr;
                i++;  // step over the low surrogate (or the unit after an unpaired one)
            }
        }
        if (wide && width == WidthRequest::Require8Bit)
            return nullptr;
    }
    if (wide) {
        if (isStatic) {
            String* s = allocate(gc, kKindStatic | kWide, length);
            s->buffer_ = reinterpret_cast<uintptr_t>(units ? units : kEmptyUnits);
            return s;
        }
        return create(gc, units, length, kWidth16, AsciiContent::Unknown, 0);
    }
    // Static storage does not help here: the source has two bytes per unit, so narrowed text is
    // copied in any case.
    return createNarrowed(core, units, length, ascii ? AsciiContent::AllAscii : AsciiContent::Unknown);
}

String* String::createNarrowed(StringCore* core, const char16_t* units, int32_t length, AsciiContent content,
                               FirstCount first) {
    // HeldOnce is passed to the constructor, so it needs a new object; a shared empty or
    // one-character string can answer a Listed request only.
    if (first == FirstCount::Listed) {
        if (length == 0)
            return core->emptyString();
        if (length == 1 && units[0] < 0x80)
            return core->charString(units[0]);
    }
    String* s = create(core->gc(), nullptr, length, kWidth8, content, 0, first);
    auto* d = static_cast<uint8_t*>(const_cast<void*>(s->chars()));
    // The units must lie below 0x100: the cast keeps just the low byte.
    for (int32_t i = 0; i < length; i++)
        d[i] = static_cast<uint8_t>(units[i]);
    return s;
}

String* String::createUTF8(StringCore* core, const uint8_t* bytes, int32_t length, WidthRequest width,
                           StringStorage storage, TextDecoding decoding) {
    bool isStatic = storage == StringStorage::Static;
    if (!bytes) {
        length = 0;
        isStatic = true;
    } else if (length < 0) {
        length = checkedStrlen(reinterpret_cast<const char*>(bytes));
    }
    GC* gc = core->gc();
    // The scan decodes with utf8ToUtf16's own routine, so the width and the
    // length it finds are what the decoding writes.
    Utf8Scan scan;
    if (!scanUtf8(bytes, static_cast<size_t>(length), decoding, &scan))
        return nullptr;
    // A Require8Bit request for wide text does not set wide; it falls through to the needsWide
    // test below and returns null.
    bool wide = width == WidthRequest::Force16Bit || (width == WidthRequest::Narrowest && scan.needsWide());
    uint64_t units = scan.units();
    if (units > static_cast<uint64_t>(kMaxLength))
        abortOnTooLargeAllocation(gc);
    if (wide) {
        String* s = create(gc, nullptr, static_cast<int32_t>(units), kWidth16, AsciiContent::Unknown, 0);
        int64_t written =
            utf8ToUtf16(bytes, static_cast<size_t>(length), const_cast<char16_t*>(s->chars16()), units, decoding);
        if (written != static_cast<int64_t>(units))
            return nullptr;
        return s;
    }
    if (length == 0)
        return core->emptyString();
    if (length == 1 && bytes[0] < 0x80)
        return core->charString(bytes[0]);
    if (scan.needsWide())
        return nullptr;
    bool ascii = scan.allAscii();
    // Only for pure ASCII are the bytes themselves the characters, so only then can static text be
    // used in place. The bytes C3 A9 are one unit, E9, and must be decoded into a copy.
    if (ascii && isStatic) {
        String* s = allocate(gc, kKindStatic | kAscii, length);
        s->buffer_ = reinterpret_cast<uintptr_t>(bytes);
        return s;
    }
    String* s =
        create(gc, nullptr, static_cast<int32_t>(units), kWidth8, ascii ? AsciiContent::AllAscii : AsciiContent::Unknown,
               0);
    auto* d = const_cast<uint8_t*>(s->chars8());
    size_t i = 0, n = static_cast<size_t>(length);
    int32_t o = 0;
    // Only ASCII bytes, two-byte sequences for U+0080 to U+00FE and (lenient)
    // malformed bytes are left here: anything wider returned above.
    while (i < n) {
        uint32_t value = bytes[i];
        int step = 1;
        if (value >= 0x80) {
            uint32_t decoded;
            // A result of 0 marks a malformed byte, which becomes a unit of its own value: a lone
            // E9 gives U+00E9 and the loop moves on by 1.
            int length = decodeUtf8ForUtf16(bytes + i, n - i, decoding, &decoded);
            if (length != 0) {
                value = decoded;
                step = length;
            }
        }
        d[o++] = static_cast<uint8_t>(value);
        i += static_cast<size_t>(step);
    }
    return s;
}

String* String::copyToCore(String* s, StringCore* other) {
    // The characters are copied, not shared, so the copy has no pointer into the source's buffer.
    // A wide string is asked for as 16-bit, which skips the scan for a narrower form.
    String* copy;
    if (s->is8Bit())
        copy = createLatin1(other, reinterpret_cast<const char*>(s->chars8()), s->length_, WidthRequest::Narrowest,
                            StringStorage::Copied);
    else
        copy = createUTF16(other, s->chars16(), s->length_, WidthRequest::Force16Bit, StringStorage::Copied,
                           TextDecoding::Lenient);
    s->keepAlive();
    return copy;
}

// ---------------------------------------------------------------------------
// Life cycle

String::~String() {
    // A dependent string gives back its count on the master, and a static one owns nothing. Inline
    // characters go with the header, so only a buffer apart is freed; a poisoned one is first
    // filled with 0xDD over its whole usable size.
    switch (kind()) {
    case kKindDependent:
        clearRef(&master_);
        break;
    case kKindPoisoned:
        if (buffer_)
            std::memset(reinterpret_cast<void*>(buffer_), 0xDD, gcUsableSize(reinterpret_cast<void*>(buffer_)));
        [[fallthrough]];
    case kKindDynamic:
        if (!hasInlineChars())
            GC::freeObject(reinterpret_cast<void*>(buffer_));
        break;
    default:
        break;
    }
    buffer_ = 0;
}

bool String::gcTrace(GC* gc, size_t cursor) {
    (void)cursor;
    // master_ is a pointer only in a dependent string; in the others it may hold a cached number,
    // so it must not be marked there. In a dependent string buffer_ is an offset and is not marked
    // either.
    if (isDependent())
        gc->markObject(reinterpret_cast<void*>(master_));
    else if (isDynamic() && buffer_ && !hasInlineChars())
        gc->markObject(reinterpret_cast<void*>(buffer_));
    return false;
}

size_t String::bytesUsed() const {
    size_t own = gcUsableSize(this);
    // A dependent string reports its header alone, not its share of the master's buffer.
    if (isDynamic() && buffer_ && !hasInlineChars())
        own += gcUsableSize(reinterpret_cast<const void*>(buffer_));
    return own;
}

// The volatile store keeps this in use up to the call, so the pointer is still in a register or on
// the stack while the buffer is read. The slot's later content does not matter, and the next call
// may overwrite it.
void String::keepAlive() const { gStringKeepAlive = this; }

uint32_t String::capacity() const {
    // Capacity counts units, not bytes. Dependent and static strings report their length, which
    // means no room.
    if (!isDynamic() || !buffer_)
        return static_cast<uint32_t>(length_);
    if (hasInlineChars())
        return static_cast<uint32_t>((gcUsableSize(this) - sizeof(String)) >> width());
    return static_cast<uint32_t>(std::min<size_t>(gcUsableSize(reinterpret_cast<const void*>(buffer_)) >> width(),
                                                  0xFFFFFFFFu));
}

// ---------------------------------------------------------------------------
// Comparison and search

bool String::equals(const String* other) const {
    if (this == other)
        return true;
    if (!other || other->length_ != length_)
        return false;
    const void* a = chars();
    const void* b = other->chars();
    bool result;
    if (width() == other->width()) {
        result = std::memcmp(a, b, static_cast<size_t>(length_) << width()) == 0;
    } else {
        // Width is no part of the text: a 16-bit "abc" equals an 8-bit one, so mixed widths are
        // compared unit by unit.
        result = true;
        for (int32_t i = 0; i < length_ && result; i++)
            result = unitAt(a, width(), i) == unitAt(b, other->width(), i);
    }
    keepAlive();
    other->keepAlive();
    return result;
}

bool String::equalsNullable(const String* a, const String* b) {
    if (!a || !b)
        return a == b;
    return a->equals(b);
}

bool String::equalsLatin1(const char* text, int32_t length) const {
    if (length < 0)
        length = checkedStrlen(text);
    if (length != length_)
        return false;
    const void* a = chars();
    for (int32_t i = 0; i < length; i++) {
        if (unitAt(a, width(), i) != static_cast<uint8_t>(text[i]))
            return false;
    }
    return true;
}

bool String::equalsUTF16(const char16_t* units, int32_t length) const {
    if (length != length_)
        return false;
    const void* a = chars();
    for (int32_t i = 0; i < length; i++) {
        if (unitAt(a, width(), i) != units[i])
            return false;
    }
    return true;
}

// The sign runs from the other string to this one: "abc" against "abd" gives 'd' - 'c' = 1,
// positive because the other is greater. start and length cut a segment out of the other string
// and do not touch this one.
int32_t String::compare(const String* other, int32_t start, int32_t length) const {
    if (this == other)
        return 0;
    int32_t otherLength = other->length_;
    if (start < 0)
        start = 0;
    if (start >= otherLength)
        return -1;
    int32_t remaining = otherLength - start;
    // A length of 0, below 0 or past the end means the whole rest of the other string.
    int32_t segment = (length >= 1 && length <= remaining) ? length : remaining;
    int32_t n = std::min(segment, length_);
    const void* a = chars();
    const void* b = other->chars();
    for (int32_t i = 0; i < n; i++) {
        int32_t d = static_cast<int32_t>(unitAt(b, other->width(), start + i)) -
                    static_cast<int32_t>(unitAt(a, width(), i));
        if (d != 0)
            return d;
    }
    // All compared units match, so the lengths decide: a shorter segment gives -1, a longer one 1,
    // as with "ab" against "abc".
    if (segment < length_)
        return -1;
    return segment == length_ ? 0 : 1;
}

namespace {

// First position in [from, last] where sub occurs in text; one loop per
// pair of widths.
template <class T, class S>
int32_t searchTyped(const T* text, const S* sub, int32_t subLength, int32_t from, int32_t last) {
    // Needs a subLength of at least 1 and a last no greater than the text length minus subLength;
    // text[i + j] is not tested against the end.
    const uint32_t first = sub[0];
    for (int32_t i = from; i <= last; i++) {
        if (text[i] != first)
            continue;
        int32_t j = 1;
        while (j < subLength && text[i + j] == sub[j])
            j++;
        if (j == subLength)
            return i;
    }
    return -1;
}

int32_t searchForward(const void* text, int textWidth, const void* sub, int subWidth, int32_t subLength,
                      int32_t from, int32_t last) {
    // The widths are told apart once here, so the loop in searchTyped runs without a width test
    // per unit.
    if (textWidth) {
        if (subWidth)
            return searchTyped(static_cast<const char16_t*>(text), static_cast<const char16_t*>(sub), subLength,
                               from, last);
        return searchTyped(static_cast<const char16_t*>(text), static_cast<const uint8_t*>(sub), subLength, from,
                           last);
    }
    if (subWidth)
        return searchTyped(static_cast<const uint8_t*>(text), static_cast<const char16_t*>(sub), subLength, from,
                           last);
    return searchTyped(static_cast<const uint8_t*>(text), static_cast<const uint8_t*>(sub), subLength, from, last);
}

}  // namespace

int32_t String::indexOf(const String* sub, int32_t start) const {
    if (!sub)
        return -1;
    // Clamping first makes an empty sub match at the nearest valid position: in "abc" with start 9
    // it is found at 3.
    start = std::clamp(start, 0, length_);
    int32_t n = sub->length_;
    if (n == 0)
        return start;
    if (n > length_ - start)
        return -1;
    const void* text = chars();
    if (is8Bit() && sub->is8Bit()) {
        // memchr for the first unit, then a compare of the rest: the common
        // case (a one-unit separator needs no compare).
        const uint8_t* t = static_cast<const uint8_t*>(text);
        const uint8_t* s = sub->chars8();
        const uint8_t* p = t + start;
        // The last place where sub still fits. The + 1 in the memchr calls includes it, and the
        // compare cannot run past the end of the text. For "nan" in "banana" last is at 3; memchr
        // stops at 2 and the compare of "an" succeeds.
        const uint8_t* last = t + (length_ - n);
        if (n == 1) {
            p = static_cast<const uint8_t*>(std::memchr(p, s[0], static_cast<size_t>(last - p) + 1));
            return p ? static_cast<int32_t>(p - t) : -1;
        }
        while (p <= last) {
            p = static_cast<const uint8_t*>(std::memchr(p, s[0], static_cast<size_t>(last - p) + 1));
            if (!p)
                return -1;
            if (std::memcmp(p + 1, s + 1, static_cast<size_t>(n) - 1) == 0)
                return static_cast<int32_t>(p - t);
            p++;
        }
        return -1;
    }
    int32_t r = searchForward(text, width(), sub->chars(), sub->width(), n, start, length_ - n);
    keepAlive();
    sub->keepAlive();
    return r;
}

int32_t String::lastIndexOf(const String* sub, int32_t start) const {
    if (start < 0 || !sub)
        return -1;
    int32_t n = sub->length_;
    if (n == 0)
        return std::min(start, length_);
    // Negative when sub is longer than this string: the loop below then does not run, and the
    // memrchr path must test for it before making a size of it.
    int32_t from = std::min(start, length_ - n);
    const void* text = chars();
    const void* s = sub->chars();
    if (n == 1 && is8Bit() && sub->is8Bit()) {
        if (from < 0)
            return -1;
        // Only the first from + 1 bytes are searched, backwards: for "," in "a,b,c" with start 2
        // that is "a,b", and the result is 1.
        const void* found = memrchr(text, *static_cast<const uint8_t*>(s), static_cast<size_t>(from) + 1);
        return found ? static_cast<int32_t>(static_cast<const uint8_t*>(found) - static_cast<const uint8_t*>(text)) : -1;
    }
    for (int32_t i = from; i >= 0; i--) {
        int32_t j = 0;
        while (j < n && unitAt(text, width(), i + j) == unitAt(s, sub->width(), j))
            j++;
        if (j == n)
            return i;
    }
    return -1;
}

int32_t String::indexOfLatin1(const char* text, int32_t count, int32_t start, int32_t end) const {
    if (count < 0)
        count = checkedStrlen(text);
    if (start < 0)
        start = 0;
    end = std::clamp(end, 0, length_);
    // This precedes the test for empty text, so an empty range gives -1 even for a count of 0. A
    // match has to finish by end, hence the last start of end - count below.
    if (start >= end)
        return -1;
    if (count == 0)
        return start;
    if (count > end - start)
        return -1;
    return searchForward(chars(), width(), text, 0, count, start, end - count);
}

int32_t String::indexOfChar(uint32_t unit, int32_t start, int32_t end) const {
    start = std::clamp(start, 0, length_);
    end = std::clamp(end, 0, length_);
    const void* text = chars();
    for (int32_t i = start; i < end; i++) {
        if (unitAt(text, width(), i) == unit)
            return i;
    }
    return -1;
}

namespace {

// Whether the string holds text[0 .. count) at position (a negative position
// counts as 0), comparing units through `same`.
template <class Same>
bool matchLatin1(const void* units, int width, int32_t length, const char* text, int32_t count,
                 int32_t position, Same same) {
    // A position at or past the end fails even for a count of 0.
    if (position >= length)
        return false;
    if (position < 0)
        position = 0;
    if (count > length - position)
        return false;
    for (int32_t i = 0; i < count; i++) {
        if (!same(unitAt(units, width, position + i), static_cast<uint8_t>(text[i])))
            return false;
    }
    return true;
}

}  // namespace

bool String::matchesLatin1At(const char* text, int32_t count, int32_t position) const {
    if (count < 0)
        count = checkedStrlen(text);
    return matchLatin1(chars(), width(), length_, text, count, position,
                       [](uint32_t a, uint32_t b) { return a == b; });
}

bool String::matchesLatin1AtIgnoreCase(const char* text, int32_t count, int32_t position) const {
    if (count < 0)
        count = checkedStrlen(text);
    return matchLatin1(chars(), width(), length_, text, count, position,
                       [](uint32_t a, uint32_t b) { return toUpperCaseUnit(a) == toUpperCaseUnit(b); });
}

bool String::isXmlWhitespace() const {
    const void* a = chars();
    // An empty string passes, since the loop finds nothing to reject.
    for (int32_t i = 0; i < length_; i++) {
        uint32_t c = unitAt(a, width(), i);
        if (c != 0x09 && c != 0x0A && c != 0x0D && c != 0x20)
            return false;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Building

String* String::concatStrings(StringCore* core, String* left, String* right) {
    // A null or empty left gives right back, which may itself be null. Past this point right is
    // read, so it must not be null.
    if (!left || left->length_ == 0)
        return right;
    return appendChars(core, left, right, right->chars(), right->length_, right->width());
}

String* String::appendString(StringCore* core, String* left, String* right) {
    // The mirror of concatStrings: here a null right is allowed, and left must be a string once
    // there is something to append.
    if (!right || right->length_ == 0)
        return left;
    return appendChars(core, left, right, right->chars(), right->length_, right->width());
}

String* String::appendInteger(StringCore* core, String* left, int64_t value) {
    // digits lives on the stack, and the null right tells appendChars that no string has to be
    // kept alive for it.
    char digits[kIntTextCapacity];
    int n = int64ToString(value, 10, IntegerSign::Signed, digits);
    return appendChars(core, left, nullptr, digits, n, kWidth8);
}

String* String::appendChars(StringCore* core, String* left, String* right, const void* source, int32_t n,
                            CharWidth w) {
    if (n < 1)
        return left;
    if (right)
        source = right->chars();
    if (n == 1 && left->length_ == 0) {
        uint32_t c = unitAt(source, w, 0);
        if (c < 0x80)
            return core->charString(c);
    }
    int64_t total = int64_t(left->length_) + n;
    GC* gc = core->gc();
    if (total >= 0x80000000ll)
        abortOnTooLargeAllocation(gc);
    // The characters and the spare count belong to m, the owner of the buffer; leftOffset is in
    // bytes from its start.
    String* m = left->isDependent() ? left->master() : left;
    CharWidth lw = left->width();
    uintptr_t leftOffset = left->isDependent() ? left->buffer_ : 0;
    // left keeps its length, so whoever holds it sees the old text. With "ab" in a buffer of 32
    // and 30 spare, appending "cd" writes units 2 and 3, lowers the spare to 28 and returns a
    // dependent string of length 4 at offset 0.
    if (left->roomBehind(w) >= static_cast<uint32_t>(n)) {
        // In place: behind the last character of every string on this buffer.
        char* base = const_cast<char*>(static_cast<const char*>(m->chars()));
        char* dest = base + leftOffset + (static_cast<size_t>(left->length_) << lw);
        copyUnits(dest, lw, source, w, n);
        m->flags_ -= static_cast<uint32_t>(n) << kSpareShift;
        return makeDependent(gc, m, leftOffset, static_cast<int32_t>(total), 0);
    }
    // Doubling lets following appends land in place. A total of 5 asks for 32, 27 of them spare; a
    // total of 40 asks for 80. The spare part is capped at 0x3FFFFF units.
    int64_t request = total < 32 ? 32 : 2 * total;
    if (total >= (int64_t(1) << 30))
        abortOnTooLargeAllocation(gc);
    int64_t extra = std::min<int64_t>(request - total, 0x3FFFFF);
    // The result takes the wider of the two widths, so an 8-bit left is widened when 16-bit text
    // is added.
    CharWidth width = std::max(lw, w);
    String* s = create(gc, nullptr, static_cast<int32_t>(total), width, AsciiContent::Unknown, static_cast<int32_t>(extra));
    char* d = const_cast<char*>(static_cast<const char*>(s->chars()));
    copyUnits(d, width, left->chars(), lw, left->length_);
    copyUnits(d + (static_cast<size_t>(left->length_) << width), width, source, w, n);
    // source may be right's buffer, read after an allocation that can reap
    // or collect: right must stay visible to the stack scan until here.
    left->keepAlive();
    if (right)
        right->keepAlive();
    return s;
}

// Tells how many units of width w can be written right behind this string. Only a string that ends
// where the used part of the buffer ends may write there; otherwise it would overwrite text that
// another string on the buffer shows. Narrow strings given wide text, static masters and poisoning
// get 0.
inline uint32_t String::roomBehind(CharWidth w) const {
    const String* m = isDependent() ? master() : this;
    CharWidth lw = width();
    if (lw < w || gPoisonStrings || m->isStatic())
        return 0;
    uint32_t spare = m->spare();
    // Units put behind the owner's own text by earlier appends. After "cd" was appended to "ab" in
    // a buffer of 32 it is 32 - 28 - 2 = 2: the dependent string ends at 4 = 2 + 2 and may grow,
    // while "ab" itself gets 0 and is copied on its next append.
    uint64_t usedTail = uint64_t(m->capacity()) - spare - uint64_t(m->length_);
    if (isDependent()) {
        // buffer_ is a byte offset here, so it is shifted down to units before the length is
        // added.
        uint64_t end = (buffer_ >> lw) + uint64_t(length_);
        return end == uint64_t(m->length_) + usedTail ? spare : 0;
    }
    return isDynamic() && usedTail == 0 ? spare : 0;
}

// Changes this string itself, so every holder of the pointer sees the longer text. False means
// that nothing was written and the caller has to append in another way.
bool String::appendInPlace(const void* source, int32_t n, CharWidth w) {
    if (n < 1)
        return true;
    if (roomBehind(w) < static_cast<uint32_t>(n))
        return false;
    String* m = isDependent() ? master() : this;
    CharWidth lw = width();
    char* base = const_cast<char*>(static_cast<const char*>(m->chars()));
    char* dest = base + (isDependent() ? buffer_ : 0) + (static_cast<size_t>(length_) << lw);
    if (lw == w && (static_cast<size_t>(n) << w) <= 16)
        copySmall(dest, source, static_cast<size_t>(n) << w);
    else
        copyUnits(dest, lw, source, w, n);
    // The buffer's spare room shrinks and this string grows over it (a
    // dynamic string's length is its buffer's used length, so both move).
    m->flags_ -= static_cast<uint32_t>(n) << kSpareShift;
    length_ += n;
    // Facts cached about the old text no longer hold.
    flags_ &= ~(kAscii | kNotSmallInt | kNotIndex | kCachedSmallInt | kCachedIndex);
    // Only the bound-name mark survives; the kept hash goes with the old text, and so does a
    // number cached in master_. In a dependent string master_ is the real master and stays.
    keyHash_ &= kBoundName;
    if (!isDependent())
        master_ = 0;
    return true;
}

String* String::substring(StringCore* core, int32_t start, int32_t end) {
    start = start < 0 ? 0 : std::min(start, length_);
    end = end < 0 ? 0 : std::min(end, length_);
    // Both ends were clamped above, so the full range returns this very string. An end at or
    // before start gives the shared empty string; the ends are not swapped.
    if (start == 0 && end == length_)
        return this;
    if (start >= end)
        return core->emptyString();
    if (end == start + 1) {
        uint32_t c = charAt(start);
        if (c < 0x80)
            return core->charString(c);
    }
    GC* gc = core->gc();
    int32_t n = end - start;
    // While poisoning is on, a substring gets a buffer of its own instead of depending on a
    // master.
    if (gPoisonStrings) {
        const char* from = static_cast<const char*>(chars()) + (static_cast<size_t>(start) << width());
        String* copy = create(gc, from, n, width(), isAscii() ? AsciiContent::AllAscii : AsciiContent::Unknown, 0);
        keepAlive();  // from is this string's buffer, read after the allocation
        return copy;
    }
    // The result refers to the buffer's owner and keeps that whole buffer alive. Offsets add up in
    // bytes: unit 3 of a 16-bit string at offset 4 lies at 4 + 6 = 10.
    String* m = isDependent() ? master() : this;
    uintptr_t offset = (isDependent() ? buffer_ : 0) + (static_cast<uintptr_t>(start) << width());
    // The ASCII flag comes from this string, not from the master: in-place
    // appends may have put other characters behind the master's own, and a
    // concatenation result never carries the flag.
    return makeDependent(gc, m, offset, n, flags_ & kAscii);
}

String* String::substr(StringCore* core, int32_t start, int32_t count) {
    // A negative start or count is added to the length, and 64-bit sums keep s + c from
    // overflowing. On "hello", start -3 and count 2 give s = 2 and end = 4, which is "ll".
    int64_t len = length_;
    int64_t s = start < 0 ? std::max<int64_t>(int64_t(start) + len, 0) : std::min<int64_t>(start, len);
    int64_t c = count < 0 ? std::max<int64_t>(int64_t(count) + len, 0) : std::min<int64_t>(count, len);
    int64_t end = s + c > len ? len : s + c;
    return substring(core, static_cast<int32_t>(s), static_cast<int32_t>(end));
}

String* String::slice(StringCore* core, int32_t start, int32_t end) {
    int64_t len = length_;
    // Both ends are made non-negative before substr sees them, as it would count a negative value
    // from the end again. On "hello", 1 and -1 give s = 1, e = 4 and a count of 3, "ell"; an end
    // before start gives a count of 0.
    int64_t s = start < 0 ? std::max<int64_t>(int64_t(start) + len, 0) : std::min<int64_t>(start, len);
    int64_t e = end < 0 ? std::max<int64_t>(int64_t(end) + len, 0) : std::min<int64_t>(end, len);
    int64_t count = std::max(e, s) - s;
    return substr(core, static_cast<int32_t>(s), static_cast<int32_t>(count));
}

String* String::toUpperCase(StringCore* core) { return changeCase(core, LetterCase::Upper); }
String* String::toLowerCase(StringCore* core) { return changeCase(core, LetterCase::Lower); }

String* String::changeCase(StringCore* core, LetterCase target) {
    // This string itself is returned when no unit changes. The mapping goes unit by unit, so the
    // length stays the same.
    if (length_ == 0)
        return this;
    auto map = target == LetterCase::Upper ? toUpperCaseUnit : toLowerCaseUnit;
    const void* a = chars();
    int w = width();
    if (w == kWidth8) {
        // ASCII text: only the 26 letters of the other case change, each by
        // its 0x20 bit, and the result is ASCII too.
        const uint8_t* p = static_cast<const uint8_t*>(a);
        bool ascii = isAscii();
        // A missing flag does not prove that other characters are present, so the bytes are or-ed
        // together: the result stays below 0x80 just when all of them do.
        if (!ascii) {
            uint8_t any = 0;
            for (int32_t i = 0; i < length_; i++)
                any |= p[i];
            ascii = any < 0x80;
        }
        if (ascii) {
            const uint8_t from = target == LetterCase::Upper ? 'a' : 'A';
            int32_t first = 0;
            // The unsigned cast makes bytes below from wrap to large values, so one comparison
            // tests both ends of the alphabet.
            while (first < length_ && static_cast<uint8_t>(p[first] - from) >= 26)
                first++;
            if (first == length_)
                return this;
            String* s = create(core->gc(), nullptr, length_, kWidth8, AsciiContent::AllAscii, 0);
            p = chars8();  // read again after the allocation
            auto* d = static_cast<uint8_t*>(const_cast<void*>(s->chars()));
            // Nothing before first needs a change, so that part is copied in one go.
            std::memcpy(d, p, static_cast<size_t>(first));
            for (int32_t i = first; i < length_; i++) {
                uint8_t c = p[i];
                d[i] = static_cast<uint8_t>(c - from) < 26 ? c ^ 0x20 : c;
            }
            keepAlive();
            return s;
        }
    }
    int32_t firstChange = -1;
    bool hasFF = false;
    // Runs to the end even after firstChange is known, because hasFF must cover the whole text.
    for (int32_t i = 0; i < length_; i++) {
        uint32_t c = unitAt(a, w, i);
        hasFF |= c == 0xFF;
        if (firstChange < 0 && map(c) != c)
            firstChange = i;
    }
    if (firstChange < 0)
        return this;
    // The capital of 0xFF is U+0178, which does not fit in 8 bits, so text holding that unit gets
    // a 16-bit result.
    CharWidth resultWidth = (w == kWidth16 || hasFF) ? kWidth16 : kWidth8;
    String* s = create(core->gc(), nullptr, length_, resultWidth, AsciiContent::Unknown, 0);
    a = chars();  // the allocation may not move it, but read it again after the call
    void* d = const_cast<void*>(s->chars());
    for (int32_t i = 0; i < length_; i++) {
        uint32_t c = map(unitAt(a, w, i));
        if (resultWidth)
            static_cast<char16_t*>(d)[i] = static_cast<char16_t>(c);
        else
            static_cast<uint8_t*>(d)[i] = static_cast<uint8_t>(c);
    }
    keepAlive();
    return s;
}

void String::makeDynamic() {
    if (isDynamic())
        return;
    GC* gc = gcOf(this);
    size_t bytes = static_cast<size_t>(length_) << width();
    void* buffer = gc->alloc(std::max<size_t>(bytes, 1), 0);
    // chars() still goes through the old buffer_ or master, so the copy has to come before either
    // is replaced.
    std::memcpy(buffer, chars(), bytes);
    bool wasDependent = isDependent();
    // The master slot holds a counted pointer only while dependent; take it
    // out before the kind changes.
    uintptr_t oldMaster = master_;
    writeBarrier(gc, this, &buffer_, buffer);
    // The spare count goes to 0, so the next append to this string copies it instead of writing in
    // place, even if the allocator rounded the buffer up.
    flags_ = (flags_ & ~(kKindMask | (kMaxSpare << kSpareShift))) | kKindDynamic;
    if (wasDependent) {
        master_ = 0;
        // Comes last, because it may drop the final count on the master, whose characters were
        // needed for the copy.
        reinterpret_cast<String*>(oldMaster)->decrementRef();
    }
}

void String::detachFromRange(const void* start, size_t size) {
    if (isDependent()) {
        // A dependent string is copied out whatever the range is; its master's address is not
        // compared.
        makeDynamic();
    } else if (isStatic()) {
        uintptr_t b = buffer_;
        uintptr_t s = reinterpret_cast<uintptr_t>(start);
        // Only the address of the first character is tested, against the half-open range from
        // start to start + size.
        if (b >= s && b < s + size)
            makeDynamic();
    }
}

void String::detachInterned() {
    if (!isDependent())
        return;
    // 40 narrow or 20 wide units are the same 40 bytes. A 5-unit narrow string keeps sharing a
    // master of 45 units (5 < 5 fails) but is copied out of one of 46, so a short string does not
    // hold on to a much longer buffer.
    int32_t slack = is8Bit() ? 40 : 20;
    if (int64_t(length_) < int64_t(master()->length_) - slack)
        makeDynamic();
}

// ---------------------------------------------------------------------------
// Hashing

uint32_t String::hash() const {
    // Units are hashed by value, so an 8-bit and a 16-bit string that are equal also hash alike.
    const void* a = chars();
    uint32_t h = 0;
    if (is8Bit()) {
        const uint8_t* p = static_cast<const uint8_t*>(a);
        for (int32_t i = 0; i < length_; i++)
            h = hashStep(h, p[i]);
    } else {
        const char16_t* p = static_cast<const char16_t*>(a);
        for (int32_t i = 0; i < length_; i++)
            h = hashStep(h, p[i]);
    }
    return h;
}

static_assert(sizeof(String) == 40, "keyHash_ lives in the counted base's spare word");

uint32_t String::computeKeyHash() const {
    // The text's hash through a 32-bit finalizer: the plain hash keeps the
    // last characters in its low bits, which pick the table entry.
    uint32_t h = hash();
    h ^= h >> 16;
    h *= 0x85EBCA6Bu;
    h ^= h >> 13;
    h *= 0xC2B2AE35u;
    h ^= h >> 16;
    // The kept mark tells a computed hash from none, and appendInPlace clears it. The bound-name
    // bit shares the word: its current state is preserved, and it is masked out of the result so
    // that equal texts return equal hashes.
    keyHash_ = (h & ~kBoundName) | kKeyHashKept | (keyHash_ & kBoundName);
    return keyHash_ & ~kBoundName;
}

uint32_t String::hashLatin1(const char* text, int32_t length) {
    if (length < 0)
        length = checkedStrlen(text);
    uint32_t h = 0;
    for (int32_t i = 0; i < length; i++)
        h = hashStep(h, static_cast<uint8_t>(text[i]));
    return h;
}

uint32_t String::hashUTF16(const char16_t* units, int32_t length) {
    uint32_t h = 0;
    for (int32_t i = 0; i < length; i++)
        h = hashStep(h, units[i]);
    return h;
}

uint32_t String::hashUint(uint32_t value) {
    // Hashes the decimal spelling without making a string. Ten characters hold even 4294967295.
    // The digits of 120 are stored as 0, 2, 1 and hashed backwards as 1, 2, 0, the order hash()
    // sees. The do loop gives the value 0 its one digit.
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value);
    uint32_t h = 0;
    while (n > 0)
        h = hashStep(h, static_cast<uint8_t>(digits[--n]));
    return h;
}

// ---------------------------------------------------------------------------
// Names

bool String::parseIndex(uint32_t& value) {
    if (flags_ & kNotIndex)
        return false;
    // Either mark means that master_ holds the number, whichever of the two methods stored it.
    if (flags_ & (kCachedSmallInt | kCachedIndex)) {
        value = static_cast<uint32_t>(master_);
        return true;
    }
    uint64_t v;
    // 4294967294 is the largest index; 4294967295 is refused. What is no index is no small integer
    // either, since that range ends earlier, hence both marks.
    if (!parseDecimalName(this, v) || v > 4294967294u) {
        flags_ |= kNotIndex | kNotSmallInt;
        return false;
    }
    value = static_cast<uint32_t>(v);
    // A dependent string needs master_ for its master, so it parses again each time the text is an
    // index; the negative marks live in flags_ and work for it too.
    if (!isDependent()) {
        master_ = static_cast<uint32_t>(v);
        flags_ |= kCachedIndex;
    }
    // 300000000 is an index but lies above 2^28 = 268435456, so toSmallIntValue can refuse it from
    // now on without parsing.
    if (v >= (1u << 28))
        flags_ |= kNotSmallInt;
    return true;
}

ScriptValue String::toSmallIntValue() {
    // A result of 0 means no small integer and cannot be mistaken for the number 0, whose word is
    // 6.
    if (flags_ & kNotSmallInt)
        return 0;
    if (flags_ & kCachedSmallInt)
        return uintToValue(static_cast<uint32_t>(master_));
    // An index cached by parseIndex below 2^28 is also the small-int value.
    if (flags_ & kCachedIndex)
        return uintToValue(static_cast<uint32_t>(master_));
    uint64_t v;
    if (!parseDecimalName(this, v) || v >= (1u << 28)) {
        // kNotIndex is left alone: a value from 2^28 up may still be an index.
        flags_ |= kNotSmallInt;
        return 0;
    }
    if (!isDependent()) {
        master_ = static_cast<uint32_t>(v);
        flags_ |= kCachedSmallInt;
    }
    return uintToValue(static_cast<uint32_t>(v));
}

// ---------------------------------------------------------------------------
// Numbers

int32_t String::skipWhitespace(int32_t start) const {
    if (start < 0)
        start = 0;
    if (start >= length_)
        return length_;
    // The qualified name picks the free function; a bare one would find this member.
    return static_cast<int32_t>(tuvo::skipWhitespace(span(), static_cast<size_t>(start)));
}

bool String::parseDecimal(double& out, ParseExtent extent, MantissaEnd mantissa) const {
    // span() gives the parser the string's characters, so keepAlive follows the parse and the
    // result waits in a local until then. parseInteger and toNumber below keep the same order.
    bool ok = tuvo::parseDecimal(span(), out, extent, mantissa);
    keepAlive();
    return ok;
}

double String::parseInteger(int radix, ParseExtent extent) const {
    double d = tuvo::parseInteger(span(), radix, extent);
    keepAlive();
    return d;
}

double String::toNumber() const {
    double d = tuvo::toNumber(span());
    keepAlive();
    return d;
}

}  // namespace tuvo
