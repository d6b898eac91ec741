/*
 * Turns VM values, strings, numbers and code points into UTF-8 text, and makes flat copies of
 * strings for code that needs plain character arrays. TextWriter's formatting methods funnel into
 * writeBytes or writeCString, which pass the bytes to the current stream, while TextBuffer gathers
 * bytes in a growing block from the GC. The two copy classes own a NUL-terminated UTF-8 or UTF-16
 * block for their lifetime. Utf8IndexMap builds on the UTF-8 copy and converts between string
 * indices and byte offsets, remembering its last position so that nearby lookups walk only a short
 * way.
 */
#include "vm/core/TextWriter.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "vm/core/Namespace.h"
#include "vm/core/NumberToText.h"
#include "vm/core/String.h"
#include "vm/core/UtfConversions.h"
#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

namespace {

// Set by every VM core as it starts (VMs on several threads set the same
// function): read and written atomically.
std::atomic<ObjectPrinter> gObjectPrinter{nullptr};

// Shared empty results for the copy classes. Their addresses also serve as marks: a destructor
// that finds its pointer equal to one of these knows that nothing was allocated and frees nothing.
char gEmptyText[1] = {0};
char16_t gEmptyUnits[1] = {0};

constexpr char kHexLower[] = "0123456789abcdef";
constexpr char kHexUpper[] = "0123456789ABCDEF";

}  // namespace

// Relaxed order suffices to hand over the pointer itself, but it publishes no other memory: data
// the printer relies on needs its own synchronisation.
void setObjectPrinter(ObjectPrinter printer) { gObjectPrinter.store(printer, std::memory_order_relaxed); }

// ---------------------------------------------------------------------------
// TextBuffer

TextBuffer::~TextBuffer() {
    if (buffer_)
        GC::freeObject(buffer_);
    buffer_ = nullptr;
}

// Ensures room for more bytes plus the closing NUL, keeping the present text. With 10 bytes held
// and 5 to add, needed is 15 and a new block asks for 32. It can replace buffer_, so pointers into
// the old block are dead afterwards.
void TextBuffer::grow(uint64_t more) {
    // Checked before adding, so that no count can wrap the sum.
    if (more >= 0x7FFFFFFFull - uint64_t(length_))
        abortOnTooLargeAllocation(gc_);
    uint64_t needed = uint64_t(length_) + more;
    // Strictly greater, because the NUL takes one byte beyond needed.
    if (buffer_ && gcUsableSize(buffer_) > needed)
        return;
    // Doubling (plus 2, for the NUL and a first byte); capped at the largest
    // length a buffer may have.
    uint64_t size = 2 * needed + 2;
    if (size > 0x80000000ull)
        size = 0x80000000ull;
    char* fresh = static_cast<char*>(gc_->alloc(static_cast<size_t>(size), 0));
    if (buffer_) {
        // The extra byte is the NUL, which writeBytes leaves behind after every write, so a
        // non-null buffer_ has one to copy.
        std::memcpy(fresh, buffer_, static_cast<size_t>(length_) + 1);
        GC::freeObject(buffer_);
    }
    // The barrier finds the containing object when this buffer lives in one.
    writeBarrierAt(&buffer_, fresh);
}

// Appends count bytes and restores the NUL. The source must not lie inside this buffer, since grow
// may free the old block before the copy reads it.
void TextBuffer::writeBytes(const char* bytes, size_t count) {
    // An empty write on a fresh buffer still goes on, so that buffer_ becomes a real empty text
    // instead of staying null.
    if (count == 0 && buffer_)
        return;
    grow(count);
    std::memcpy(buffer_ + length_, bytes, count);
    length_ += static_cast<int32_t>(count);
    buffer_[length_] = 0;
}

void TextBuffer::writeCString(const char* text) { writeBytes(text, std::strlen(text)); }

// Whoever holds a TextBuffer inside a traced object must call this from its own tracing, so that
// the block is marked along with the holder.
void TextBuffer::gcTrace(GC* gc) const {
    if (buffer_)
        gc->markObject(buffer_);
}

// ---------------------------------------------------------------------------
// TextWriter

TextWriter& TextWriter::writeCString(const char* text) {
    // Without a stream the text is dropped and the call still returns the writer, so chained calls
    // need no check.
    if (TextOutputStream* s = stream())
        s->writeCString(text);
    return *this;
}

TextWriter& TextWriter::writeBytes(const char* bytes, size_t count) {
    if (TextOutputStream* s = stream())
        s->writeBytes(bytes, count);
    return *this;
}

// A NUL character is skipped, not written; writeCodePoint does the same for code point 0.
TextWriter& TextWriter::writeChar(char c) {
    if (c != 0)
        writeBytes(&c, 1);
    return *this;
}

TextWriter& TextWriter::writeCodePoint(uint32_t c) {
    if (c == 0)
        return *this;
    if (c < 0x80)
        return writeChar(static_cast<char>(c));
    uint8_t bytes[6];
    int n = encodeUtf8(c, bytes);
    return writeBytes(reinterpret_cast<const char*>(bytes), static_cast<size_t>(n));
}

namespace {

// UTF-16 units as characters: a surrogate pair is one (four bytes of UTF-8,
// not two three-byte halves); a lone surrogate is written as it stands.
template <class Unit>
void writeUnits(TextWriter& out, size_t count, Unit&& unit) {
    // The i + 1 < count test keeps a high surrogate in last place from reading past the end. As an
    // example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, and the extra ++i steps
    // over the second unit.
    for (size_t i = 0; i < count; i++) {
        uint32_t c = unit(i);
        if (c >= 0xd800 && c <= 0xdbff && i + 1 < count) {
            uint32_t low = unit(i + 1);
            if (low >= 0xdc00 && low <= 0xdfff) {
                c = 0x10000 + ((c - 0xd800) << 10) + (low - 0xdc00);
                ++i;
            }
        }
        out.writeCodePoint(c);
    }
}

}  // namespace

TextWriter& TextWriter::writeUTF16(const char16_t* units, size_t count) {
    writeUnits(*this, count, [&](size_t i) { return uint32_t(units[i]); });
    return *this;
}

TextWriter& TextWriter::writeString(const String* s) {
    if (!s)
        return writeCString("(null)");
    // ASCII characters are their own UTF-8, so the block goes out in one write. Other strings,
    // 8-bit ones above 0x7F included, are encoded unit by unit.
    if (s->is8Bit() && s->isAscii()) {
        writeBytes(reinterpret_cast<const char*>(s->chars8()), static_cast<size_t>(s->length()));
    } else {
        writeUnits(*this, size_t(s->length()), [&](size_t i) { return uint32_t(s->charAt(int32_t(i))); });
    }
    // Placed after the last read of the characters, so that the string counts as in use while raw
    // pointers into it are.
    s->keepAlive();
    return *this;
}

TextWriter& TextWriter::writeInt32(int32_t v) { return writeInt64(v); }
TextWriter& TextWriter::writeUInt32(uint32_t v) { return writeUInt64(v); }

TextWriter& TextWriter::writeInt64(int64_t v) {
    char buffer[kIntTextCapacity];
    // length goes in as the capacity of the buffer and is read afterwards as the number of
    // characters at p, which need not be the start of the buffer.
    int length = kIntTextCapacity;
    const char* p = intToDigits(v, buffer, length, 10, IntegerSign::Signed);
    return writeBytes(p, static_cast<size_t>(length));
}

TextWriter& TextWriter::writeUInt64(uint64_t v) {
    char buffer[kIntTextCapacity];
    int length = kIntTextCapacity;
    // The cast keeps all 64 bits; the Unsigned mode is what makes values from 2^63 up print as
    // large numbers instead of negative ones.
    const char* p = intToDigits(static_cast<int64_t>(v), buffer, length, 10, IntegerSign::Unsigned);
    return writeBytes(p, static_cast<size_t>(length));
}

// Lowercase without leading zeros. Digits fill the buffer from its end: 0x1A puts 'a' at 15 and
// '1' at 14, then two characters go out from 14. The do loop runs once even for 0, which prints
// "0".
TextWriter& TextWriter::writeHex(uint64_t v) {
    char buffer[16];
    int n = 0;
    do {
        buffer[15 - n++] = kHexLower[v & 15];
        v >>= 4;
    } while (v);
    return writeBytes(buffer + 16 - n, static_cast<size_t>(n));
}

// Uppercase and always 16 digits, padded with zeros, so addresses line up.
TextWriter& TextWriter::writeHexAddress(uint64_t v) {
    char buffer[16];
    for (int i = 15; i >= 0; i--, v >>= 4)
        buffer[i] = kHexUpper[v & 15];
    return writeBytes(buffer, 16);
}

TextWriter& TextWriter::writeHexDigit(uint32_t v) {
    char c = kHexUpper[v & 15];
    return writeBytes(&c, 1);
}

// writeHexDigit masks to four bits, so higher bits of v are ignored here and in writeHex16: 0x31A
// prints "1A".
TextWriter& TextWriter::writeHexByte(uint32_t v) { return writeHexDigit(v >> 4).writeHexDigit(v); }

TextWriter& TextWriter::writeHex16(uint32_t v) { return writeHexByte(v >> 8).writeHexByte(v); }

TextWriter& TextWriter::writeDouble(double d) {
    char buffer[kNumberTextCapacity];
    int n = doubleToString(kDoubleShortest, 15, d, buffer);
    return writeBytes(buffer, static_cast<size_t>(n));
}

TextWriter& TextWriter::writeValue(ScriptValue v) {
    // Null is settled before the switch, so the pointer cases below are reached only by values
    // that isNull rejects.
    if (isNull(v))
        return writeCString("null");
    switch (valueTag(v)) {
    case kTagObject:
        return writeObject(valuePointer(v));
    case kTagString:
        // The quotes tell a string from other values, as "1" from 1; quotes inside the string are
        // not escaped.
        return writeChar('"').writeString(stringOf(v)).writeChar('"');
    case kTagNamespace:
        return writeNamespace(namespaceOf(v));
    case kTagSpecial:
        if (isFloatValue(v))
            return writeDouble(floatOf(v));
        return writeCString("undefined");
    case kTagBoolean:
        return writeCString(v == kTrueValue ? "true" : "false");
    case kTagInteger:
        return writeInt64(integerPayload(v));
    case kTagDouble:
        return writeDouble(numberOf(v));
    default:
        return *this;  // other tag-0 words print nothing
    }
}

TextWriter& TextWriter::writeNamespace(const Namespace* ns) {
    if (!ns)
        return writeCString("null");
    ns->print(*this);
    return *this;
}

TextWriter& TextWriter::writeNamespaceSet(const NamespaceSet* set) {
    if (!set)
        return writeCString("null");
    set->print(*this);
    return *this;
}

TextWriter& TextWriter::writeMultiname(const Multiname& name) {
    name.print(*this);
    return *this;
}

TextWriter& TextWriter::writeObject(const void* object) {
    if (!object)
        return writeCString("null");
    // The pointer is loaded once into a local, so the test and the call use the same function even
    // if another thread stores one in between.
    if (ObjectPrinter printer = gObjectPrinter.load(std::memory_order_relaxed)) {
        printer(*this, object);
        return *this;
    }
    return writeCString("[object @").writeHex(reinterpret_cast<uintptr_t>(object)).writeChar(']');
}

TextWriter& TextWriter::writePrintable(const Printable* p) {
    if (!p)
        return writeCString("null");
    p->print(*this);
    return *this;
}

TextWriter& TextWriter::writeTraits(const Printable* traits) {
    // Null traits print as "*", unlike the "null" of the other pointer writers.
    if (!traits)
        return writeChar('*');
    traits->print(*this);
    return *this;
}

TextWriter& TextWriter::writeMethodInfo(const Printable* method) { return writePrintable(method); }

// Replaces %1, %2 and %3 with the arguments. "a %1 b" writes "a ", then a1, then " b". A null
// argument prints nothing, any other character after % is dropped with it, and a % at the very end
// is ignored. Arguments are written as they are, so a % inside one is not expanded.
TextWriter& TextWriter::formatMessage(const char* text, const String* a1, const String* a2, const String* a3) {
    for (const char* p = text; *p; p++) {
        if (*p != '%') {
            const char* run = p;
            while (p[1] && p[1] != '%')
                p++;
            // p rests on the last character of the run, hence the + 1; the loop's own p++ then
            // moves to the % or the end.
            writeBytes(run, static_cast<size_t>(p - run + 1));
            continue;
        }
        char next = p[1];
        if (next == 0)
            break;
        const String* argument = next == '1' ? a1 : next == '2' ? a2 : next == '3' ? a3 : nullptr;
        if (argument)
            writeString(argument);
        p++;
    }
    return *this;
}

// ---------------------------------------------------------------------------
// String copies

StringUtf8Copy::StringUtf8Copy(String* s) : bytes_(gEmptyText), length_(0) {
    if (!s || s->length() == 0)
        return;
    GC* gc = gcOf(s);
    int32_t n = s->length();
    if (!s->is8Bit()) {
        // The first call has no output and only measures; the second one fills a block of exactly
        // that size.
        int64_t bytes = utf16ToUtf8(s->chars16(), static_cast<size_t>(n), nullptr, 0);
        if (bytes >= 0x7FFFFFFFll)
            abortOnTooLargeAllocation();
        bytes_ = static_cast<char*>(gc->alloc(static_cast<size_t>(bytes) + 1, 0));
        // The allocation may have run collector work; read the characters again.
        utf16ToUtf8(s->chars16(), static_cast<size_t>(n), reinterpret_cast<uint8_t*>(bytes_),
                    static_cast<size_t>(bytes));
        length_ = static_cast<int32_t>(bytes);
        bytes_[length_] = 0;
        s->keepAlive();
        return;
    }
    // Counts the Latin-1 units from 0x80 up, each of which needs two bytes in UTF-8. "café" has
    // four units and one such, so total is 5.
    int64_t high = 0;
    if (!s->isAscii()) {
        const uint8_t* c = s->chars8();
        for (int32_t i = 0; i < n; i++)
            high += c[i] >= 0x80;
        if (high == 0)
            s->markAscii();  // later copies are plain
    }
    // Summed in 64 bits, since a long string of high units can double past the int32_t range. The
    // limit also leaves room for the NUL.
    int64_t total = int64_t(n) + high;
    if (total >= 0x7FFFFFFFll)
        abortOnTooLargeAllocation();
    bytes_ = static_cast<char*>(gc->alloc(static_cast<size_t>(total) + 1, 0));
    const uint8_t* c = s->chars8();
    if (high == 0) {
        std::memcpy(bytes_, c, static_cast<size_t>(n));
    } else {
        // Two bytes hold every unit from 0x80 to 0xFF: 0xE9 becomes 0xC0 | 3 = 0xC3 and 0x80 |
        // 0x29 = 0xA9.
        char* o = bytes_;
        for (int32_t i = 0; i < n; i++) {
            uint8_t b = c[i];
            if (b < 0x80) {
                *o++ = static_cast<char>(b);
            } else {
                *o++ = static_cast<char>(0xC0 | (b >> 6));
                *o++ = static_cast<char>(0x80 | (b & 0x3F));
            }
        }
    }
    length_ = static_cast<int32_t>(total);
    bytes_[length_] = 0;
    s->keepAlive();
}

StringUtf8Copy::~StringUtf8Copy() {
    if (bytes_ != gEmptyText)
        GC::freeObject(bytes_);
}

StringUtf16Copy::StringUtf16Copy(String* s) : units_(gEmptyUnits), length_(0) {
    if (!s || s->length() == 0)
        return;
    int32_t n = s->length();
    // One unit more than the string has, for the closing zero. The character pointers are fetched
    // only after this allocation.
    units_ = static_cast<char16_t*>(gcOf(s)->alloc(checkedSizeMultiply(static_cast<size_t>(n) + 1, 2), 0));
    if (s->is8Bit()) {
        const uint8_t* c = s->chars8();
        for (int32_t i = 0; i < n; i++)
            units_[i] = c[i];
    } else {
        std::memcpy(units_, s->chars16(), static_cast<size_t>(n) * 2);
    }
    units_[n] = 0;
    length_ = n;
    s->keepAlive();
}

StringUtf16Copy::~StringUtf16Copy() {
    if (units_ != gEmptyUnits)
        GC::freeObject(units_);
}

// ---------------------------------------------------------------------------
// Utf8IndexMap

namespace {

// The length of the UTF-8 sequence a lead byte starts (1 below 0x80).
inline int32_t sequenceLength(uint8_t lead) {
    if (lead < 0x80)
        return 1;
    // Dropping the top two bits leaves the part that tells the lengths apart: 0xC3 gives 3 (two
    // bytes), 0xE2 gives 34 (three), 0xF0 gives 48 (four). The argument must be a lead byte; a
    // continuation byte would get a meaningless length.
    uint32_t low = lead & 0x3F;
    if (low < 32)
        return 2;
    if (low < 48)
        return 3;
    if (low < 56)
        return 4;
    if (low < 60)
        return 5;
    return 6;
}

// The start of the sequence that ends at offset (> 0): back over the
// continuation bytes, at most three of them.
inline int32_t previousSequence(const uint8_t* bytes, int32_t offset) {
    int32_t start = offset - 1;
    while (start > 0 && offset - start < 4 && (bytes[start] & 0xC0) == 0x80)
        start--;
    return start;
}

}  // namespace

Utf8IndexMap::Utf8IndexMap(String* s) : copy_(s) {
    length_ = s ? s->length() : 0;
    // Only ASCII units take one byte each, so equal lengths mean that every index is its own byte
    // offset and both lookups can return their argument.
    identity_ = !s || copy_.length() == length_;
}

// Positions count UTF-16 units, as string indices do: a 4-byte sequence
// (a surrogate pair) is two units, every other sequence one (an unpaired
// surrogate was copied as U+FFFD, one 3-byte sequence for its one unit).
int32_t Utf8IndexMap::byteOffset(int32_t index) {
    int32_t size = copy_.length();
    if (index <= 0 || identity_)
        return index;
    // An index past the end keeps its distance from the end: two beyond the last unit gives size +
    // 2.
    if (index >= length_)
        return index == length_ ? size : size + (index - length_);
    const auto* bytes = reinterpret_cast<const uint8_t*>(copy_.c_str());
    // lastIndex_ and lastOffset_ always describe the same sequence boundary and must be stored
    // together. Both lookups share them, so even a lookup changes the object.
    int32_t i = lastIndex_, offset = lastOffset_;
    if (index < i) {
        // Backwards from the cache when that is the shorter walk (group
        // offsets of a match lie just before its end).
        if (index < i / 2) {
            // Nearer to the start than to the cached place, so restart at 0 and let the forward
            // loop below do the walk.
            i = 0;
            offset = 0;
        } else {
            while (i > index) {
                int32_t start = previousSequence(bytes, offset);
                i -= offset - start == 4 ? 2 : 1;
                offset = start;
            }
            lastIndex_ = i;
            lastOffset_ = offset;
            return offset;
        }
    }
    // Never past the copy: a walk that reaches its end stops there. An index
    // between the two units of a pair stops at the pair's start.
    while (i < index && offset < size) {
        int32_t n = sequenceLength(bytes[offset]);
        int32_t units = n == 4 ? 2 : 1;
        if (i + units > index)
            break;
        offset += n;
        if (offset > size)
            offset = size;
        i += units;
    }
    lastIndex_ = i;
    lastOffset_ = offset;
    return offset;
}

// The reverse of byteOffset, except that it rounds up: with pair bytes 3 to 6 after two units,
// offset 5 gives index 4, the end of the pair. Unless identity_ is set, an offset past the copy
// gives the index of its end.
int32_t Utf8IndexMap::charIndex(int32_t offset) {
    if (offset <= 0 || identity_)
        return offset;
    int32_t size = copy_.length();
    const auto* bytes = reinterpret_cast<const uint8_t*>(copy_.c_str());
    int32_t i = lastIndex_, o = lastOffset_;
    if (offset < o) {
        if (offset < o / 2) {
            i = 0;
            o = 0;
        } else {
            // Going back may overshoot to the start of the sequence that holds offset; the step
            // after the loop moves forward over it again, so both directions give the same answer.
            while (o > offset) {
                int32_t start = previousSequence(bytes, o);
                i -= o - start == 4 ? 2 : 1;
                o = start;
            }
            // An offset inside a sequence counts as the sequence's end, as
            // the forward walk counts it.
            if (o < offset) {
                int32_t n = sequenceLength(bytes[o]);
                o = std::min(o + n, size);
                i += n == 4 ? 2 : 1;
            }
            lastIndex_ = i;
            lastOffset_ = o;
            return i;
        }
    }
    while (o < offset && o < size) {
        int32_t n = sequenceLength(bytes[o]);
        o += n;
        if (o > size)
            o = size;
        i += n == 4 ? 2 : 1;
    }
    lastIndex_ = i;
    lastOffset_ = o;
    return i;
}

}  // namespace tuvo
