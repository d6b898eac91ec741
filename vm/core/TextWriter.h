// The VM's small formatted-output object, the growable text buffer it most
// often writes to, and the temporary UTF-8 / UTF-16 copies of strings that
// native code hands to the platform and to libraries.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class GC;
class Multiname;
class Namespace;
class NamespaceSet;
class TextWriter;

// Where a TextWriter's bytes go.
class TextOutputStream {
public:
    virtual void writeCString(const char* text) = 0;
    virtual void writeBytes(const char* bytes, size_t count) = 0;

protected:
    ~TextOutputStream() = default;
};

// A growable 8-bit text in a collected block (no pointers), always followed
// by a NUL. Growth arithmetic is 64-bit; a size beyond 2^31 bytes is refused
// (abortOnTooLargeAllocation(gc): a script error where script code runs, else
// the heap's abort). A TextBuffer may live on
// the native stack or inside a collected object (then the block pointer is
// stored with the write barrier of the containing object).
class TextBuffer : public TextOutputStream {
public:
    explicit TextBuffer(GC* gc) : gc_(gc) {}
    virtual ~TextBuffer();
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    void writeCString(const char* text) override;
    void writeBytes(const char* bytes, size_t count) override;
    void clear() { length_ = 0; if (buffer_) buffer_[0] = 0; }

    const char* text() const { return buffer_ ? buffer_ : ""; }
    int32_t length() const { return length_; }
    // Marks the block (for an owner that traces its TextBuffer).
    void gcTrace(GC* gc) const;

private:
    void grow(uint64_t more);

    GC* gc_;
    char* buffer_ = nullptr;
    int32_t length_ = 0;
};

// A VM object that prints itself (traits, method descriptions, ...).
class Printable {
public:
    virtual void print(TextWriter& writer) const = 0;

protected:
    ~Printable() = default;
};

// Prints objects for writeObject and writeValue: the object layer installs
// its printIdentity here. Without one, an object prints as "[object @<hex>]".
using ObjectPrinter = void (*)(TextWriter& writer, const void* object);
void setObjectPrinter(ObjectPrinter printer);

class TextWriter {
public:
    explicit TextWriter(TextOutputStream* nativeStream = nullptr) : native_(nativeStream) {}
    // Output goes to the collected stream when it is set, else to the native
    // stream, else nowhere.
    void setStream(TextOutputStream* collected) { collected_ = collected; }

    TextWriter& writeCString(const char* text);
    TextWriter& writeBytes(const char* bytes, size_t count);
    TextWriter& writeChar(char c);  // nothing for 0
    TextWriter& writeCodePoint(uint32_t c);  // UTF-8; nothing for 0
    TextWriter& writeUTF16(const char16_t* units, size_t count);
    TextWriter& writeString(const String* s);  // "(null)" for null
    TextWriter& writeInt32(int32_t v);
    TextWriter& writeUInt32(uint32_t v);
    TextWriter& writeInt64(int64_t v);
    TextWriter& writeUInt64(uint64_t v);
    TextWriter& writeHex(uint64_t v);         // lower case, no leading zeros
    TextWriter& writeHexAddress(uint64_t v);  // 16 upper-case digits
    TextWriter& writeHexDigit(uint32_t v);
    TextWriter& writeHexByte(uint32_t v);
    TextWriter& writeHex16(uint32_t v);
    TextWriter& writeDouble(double d);  // default conversion, 15 digits
    TextWriter& writeValue(ScriptValue v);
    TextWriter& writeNamespace(const Namespace* ns);
    TextWriter& writeNamespaceSet(const NamespaceSet* set);
    TextWriter& writeMultiname(const Multiname& name);
    TextWriter& writeObject(const void* object);
    TextWriter& writePrintable(const Printable* p);    // "null" for null
    TextWriter& writeTraits(const Printable* traits);  // "*" for null
    TextWriter& writeMethodInfo(const Printable* method);  // "null" for null
    // "%1", "%2", "%3" write the arguments (nothing for null); "%" with any
    // other character writes neither; a final "%" ends the output.
    TextWriter& formatMessage(const char* templateText, const String* a1, const String* a2 = nullptr,
                              const String* a3 = nullptr);

private:
    TextOutputStream* stream() const { return collected_ ? collected_ : native_; }

    TextOutputStream* collected_ = nullptr;
    TextOutputStream* native_;
};

// A NUL-terminated UTF-8 copy of a string (unpaired surrogates become
// U+FFFD). Owns a collected block freed by the destructor; a null or empty
// string gives a shared empty text and owns nothing.
class StringUtf8Copy {
public:
    explicit StringUtf8Copy(String* s);
    ~StringUtf8Copy();
    StringUtf8Copy(const StringUtf8Copy&) = delete;
    StringUtf8Copy& operator=(const StringUtf8Copy&) = delete;

    const char* c_str() const { return bytes_; }
    int32_t length() const { return length_; }

private:
    char* bytes_;
    int32_t length_;
};

// A zero-terminated UTF-16 copy of a string (8-bit characters widened).
class StringUtf16Copy {
public:
    explicit StringUtf16Copy(String* s);
    ~StringUtf16Copy();
    StringUtf16Copy(const StringUtf16Copy&) = delete;
    StringUtf16Copy& operator=(const StringUtf16Copy&) = delete;

    const char16_t* units() const { return units_; }
    int32_t length() const { return length_; }

private:
    char16_t* units_;
    int32_t length_;
};

// Maps between string positions (UTF-16 units) and byte offsets in the
// string's UTF-8 copy (for regular-expression matching), with a cache of the
// last position. The copy is valid UTF-8: an unpaired surrogate is copied as
// U+FFFD, which keeps its one unit. A surrogate pair is one 4-byte sequence
// and two units; a position between its units maps to the pair's start.
// Positions beyond the string map beyond the copy by the same distance, so
// callers can tell them from the end. Never reads past the copy.
class Utf8IndexMap {
public:
    explicit Utf8IndexMap(String* s);

    const StringUtf8Copy& utf8() const { return copy_; }
    int32_t byteOffset(int32_t index);
    int32_t charIndex(int32_t offset);

private:
    StringUtf8Copy copy_;
    int32_t length_ = 0;  // the string's length in units
    int32_t lastIndex_ = 0;
    int32_t lastOffset_ = 0;
    bool identity_;
};

}  // namespace tuvo
