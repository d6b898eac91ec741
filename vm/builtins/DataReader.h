// The two interfaces through which the VM reads and writes typed values from
// and to any byte source or sink (byte arrays, the player's sockets and
// streams, the object coders). A source implements available and read, a
// sink write; every typed operation is built once on top of them and honours
// the byte order and the object encoding kept in the shared virtual base.
//
// A failed operation raises before it moves anything: a read checks the
// bytes available first, a write assembles its bytes in a local buffer and
// calls write once.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class ByteArrayCore;
class String;
class Toplevel;

// Byte orders of the stream word (the platform is little-endian).
enum ByteOrder : uint32_t { kBigEndian = 0, kLittleEndian = 1 };
// Object encodings.
enum ObjectEncodingId : uint32_t { kObjectEncodingAmf0 = 0, kObjectEncodingAmf3 = 3 };

class DataIOBase {
public:
    virtual ~DataIOBase() = default;
    // The Toplevel that raises the stream's errors.
    virtual Toplevel* toplevel() const = 0;

    uint32_t objectEncoding() const { return objectEncoding_; }
    void setObjectEncoding(uint32_t e) { objectEncoding_ = e; }
    uint32_t byteOrder() const { return byteOrder_; }
    void setByteOrder(uint32_t order) { byteOrder_ = order; }

    // Value bits in stream order from platform order and back.
    uint16_t ordered16(uint16_t v) const { return byteOrder_ == kLittleEndian ? v : __builtin_bswap16(v); }
    uint32_t ordered32(uint32_t v) const { return byteOrder_ == kLittleEndian ? v : __builtin_bswap32(v); }
    uint64_t ordered64(uint64_t v) const { return byteOrder_ == kLittleEndian ? v : __builtin_bswap64(v); }

private:
    uint32_t objectEncoding_ = kObjectEncodingAmf3;
    uint32_t byteOrder_ = kBigEndian;
};

// The script-facing stream settings, shared by ByteArray and the object
// coders' views. endian: "bigEndian" or "littleEndian" (TypeError 2007
// naming "endian" for null, ArgumentError 2008 naming "type" for other
// text); objectEncoding: 0 or 3 (ArgumentError 2008 naming
// "objectEncoding").
String* endianName(Toplevel* toplevel, const DataIOBase& stream);
void setEndianByName(Toplevel* toplevel, DataIOBase& stream, String* name);
void setObjectEncodingChecked(Toplevel* toplevel, DataIOBase& stream, uint32_t encoding);

class DataReader : public virtual DataIOBase {
public:
    // Bytes that can be read now.
    virtual uint32_t available() = 0;
    // Delivers exactly n bytes or raises EOFError 2030 without moving.
    virtual void read(void* destination, uint32_t n) = 0;
    // Whether the source can take back bytes it delivered (rewind), so
    // that a reader may take more than it needs and return the rest.
    virtual bool rewindable() const { return false; }
    // Takes back the last n bytes delivered; only for a rewindable source.
    virtual void rewind(uint32_t) {}

    [[noreturn]] void throwEndOfFile();
    [[noreturn]] void throwOutOfMemory();
    [[noreturn]] void throwIndexOutOfBounds();
    void checkAvailable(uint32_t n) {
        if (available() < n)
            throwEndOfFile();
    }

    bool readBoolean() { return readUnsignedByte() != 0; }
    uint8_t readUnsignedByte();
    uint16_t readUnsignedShort();
    uint32_t readUnsignedInt();
    double readFloat();
    double readDouble();
    // n bytes of UTF-8: a leading byte-order mark (when n > 2) is skipped,
    // the text ends at the first zero byte; all n bytes are consumed.
    String* readUTFBytes(uint32_t n);
    // A 2-byte length in byte order, then readUTFBytes of it.
    String* readUTF();
    // n bytes in the named character set, as the top level converts them
    // (the VM's own knows no character set: the empty string, nothing
    // read); EOFError 2030 when fewer are left.
    String* readMultiByte(uint32_t n, String* charSet);
    // length bytes (0: all available) into target at offset, extending it.
    void readBytes(ByteArrayCore& target, uint32_t offset, uint32_t length);
};

class DataWriter : public virtual DataIOBase {
public:
    virtual void write(const void* source, uint32_t n) = 0;

    void writeByte(int32_t v) {
        uint8_t b = uint8_t(v);
        write(&b, 1);
    }
    void writeBoolean(bool v) { writeByte(v ? 1 : 0); }
    void writeShort(int32_t v);
    void writeInt(int32_t v);
    void writeFloat(float f);
    void writeDouble(double d);
    // A 2-byte length in byte order, then the UTF-8 bytes; RangeError 2006
    // past 65535 bytes, nothing written.
    void writeUTF(String* s);
    void writeUTFBytes(String* s);
    // The string in the named character set, as the top level converts it
    // (the VM's own knows no character set and writes nothing).
    void writeMultiByte(String* s, String* charSet);
    // length bytes (0: the rest) of source from offset, which is clamped to
    // the source's length; RangeError 2006 past its end.
    void writeBytes(ByteArrayCore& source, uint32_t offset, uint32_t length);
};

}  // namespace tuvo
