/*
 * Moves typed values between memory and a byte stream, using only the stream's virtual read, write
 * and available. Multi-byte numbers pass through the ordered helpers, so the byte order held in
 * the shared base has to be set before a value is moved. Text lengths and bulk copies are
 * range-checked before the bytes they cover are transferred. Charset conversion goes to the
 * Toplevel, which is handed the stream itself.
 */
#include "vm/builtins/DataReader.h"

#include <cstring>

#include "vm/builtins/ByteArrayCore.h"
#include "vm/builtins/Utf8Text.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

// The mark is dropped before the search for a zero, so EF BB BF 41 00 42 becomes "A". A run of
// exactly 3 mark bytes yields an empty text.
String* utf8RunToString(Toplevel* toplevel, const uint8_t* bytes, uint32_t n) {
    if (n > 2 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        bytes += 3;
        n -= 3;
    }
    const void* zero = n ? std::memchr(bytes, 0, n) : nullptr;
    if (zero)
        n = uint32_t(static_cast<const uint8_t*>(zero) - bytes);
    // Tested after the cut at the zero byte, so only the bytes that become text count. It also
    // keeps the cast to int32_t below from turning negative.
    if (n > uint32_t(String::kMaxLength))
        toplevel->raiseMemoryError(kErrorOutOfMemory);
    return toplevel->core()->newStringUTF8(bytes, int32_t(n));
}

String* endianName(Toplevel* toplevel, const DataIOBase& stream) {
    return toplevel->core()->internStringLatin1(stream.byteOrder() == kLittleEndian ? "littleEndian" : "bigEndian");
}

void setEndianByName(Toplevel* toplevel, DataIOBase& stream, String* name) {
    if (!name)
        toplevel->raiseNullArgumentError("endian");
    if (name->equalsLatin1("bigEndian"))
        stream.setByteOrder(kBigEndian);
    else if (name->equalsLatin1("littleEndian"))
        stream.setByteOrder(kLittleEndian);
    else
        toplevel->raiseArgumentErrorNamed(kErrorNotAcceptedValue, "type");
}

// Values 1 and 2 are refused as well; the check comes first, so a refused value leaves the old
// encoding in place.
void setObjectEncodingChecked(Toplevel* toplevel, DataIOBase& stream, uint32_t encoding) {
    if (encoding != kObjectEncodingAmf0 && encoding != kObjectEncodingAmf3)
        toplevel->raiseArgumentErrorNamed(kErrorNotAcceptedValue, "objectEncoding");
    stream.setObjectEncoding(encoding);
}

void DataReader::throwEndOfFile() { toplevel()->raiseEOFError(kErrorEndOfFile); }
void DataReader::throwOutOfMemory() { toplevel()->raiseMemoryError(kErrorOutOfMemory); }
void DataReader::throwIndexOutOfBounds() { toplevel()->raiseRangeError(kErrorIndexOutOfBounds); }

uint8_t DataReader::readUnsignedByte() {
    uint8_t b;
    read(&b, 1);
    return b;
}

uint16_t DataReader::readUnsignedShort() {
    uint16_t v;
    read(&v, 2);
    return ordered16(v);
}

uint32_t DataReader::readUnsignedInt() {
    uint32_t v;
    read(&v, 4);
    return ordered32(v);
}

double DataReader::readFloat() {
    uint32_t bits = readUnsignedInt();
    float f;
    // Copies the bit pattern, since a numeric conversion would change the value: bits 0x3F800000
    // come back as 1.0. Widening to double is exact.
    std::memcpy(&f, &bits, 4);
    return f;
}

double DataReader::readDouble() {
    uint64_t bits;
    read(&bits, 8);
    bits = ordered64(bits);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

String* DataReader::readUTFBytes(uint32_t n) {
    // Comes before the allocation, so a huge n from script raises end of file without reserving
    // memory for it.
    checkAvailable(n);
    if (n > 0xFFFFFFFDu)
        throwOutOfMemory();
    // The size is computed in 64 bits, so adding 1 cannot wrap, and n = 0 still asks for one byte.
    ScratchBytes buffer(uint64_t(n) + 1);
    if (!buffer.data())
        throwOutOfMemory();
    read(buffer.data(), n);
    return utf8RunToString(toplevel(), buffer.data(), n);
}

String* DataReader::readUTF() {
    uint32_t n = readUnsignedShort();
    return readUTFBytes(n);
}

String* DataReader::readMultiByte(uint32_t n, String* charSet) {
    checkAvailable(n);
    Toplevel* tl = toplevel();
    return tl->readMultiByte(tl->codePageOfCharset(charSet), n, this);
}

void DataReader::readBytes(ByteArrayCore& target, uint32_t offset, uint32_t length) {
    uint32_t count = length ? length : available();
    // With 10 bytes available, length 0 gives count 10 and length 11 raises. This and the overflow
    // test precede the resize, so a failure leaves the target's length alone.
    if (count > available())
        throwEndOfFile();
    uint32_t end;
    if (__builtin_add_overflow(offset, count, &end))
        throwIndexOutOfBounds();
    // The target grows but never shrinks: 4 bytes at offset 2 of a 10-byte target replace bytes 2
    // to 5 and keep the rest.
    if (end >= target.length())
        target.setLength(end);
    if (count)
        read(target.dataForWrite() + offset, count);
}

void DataWriter::writeShort(int32_t v) {
    // Only the low 16 bits are kept: -1 is written as 0xFFFF and 65537 as 1.
    uint16_t bits = ordered16(uint16_t(v));
    write(&bits, 2);
}

void DataWriter::writeInt(int32_t v) {
    uint32_t bits = ordered32(uint32_t(v));
    write(&bits, 4);
}

void DataWriter::writeFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    bits = ordered32(bits);
    write(&bits, 4);
}

void DataWriter::writeDouble(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    bits = ordered64(bits);
    write(&bits, 8);
}

void DataWriter::writeUTF(String* s) {
    // Every character takes at least one byte: a longer string cannot fit.
    if (s && s->length() > 0xFFFF)
        toplevel()->raiseRangeError(kErrorIndexOutOfBounds);
    Utf8Text text(toplevel(), s);
    // The character count is only a lower bound: 40000 characters of two bytes each pass the first
    // test but need 80000 bytes. The limit also makes the uint16_t cast below lossless.
    if (text.length() > 0xFFFF)
        toplevel()->raiseRangeError(kErrorIndexOutOfBounds);
    // One write of length and bytes: a refused write leaves nothing behind.
    ScratchBytes buffer(2 + uint64_t(text.length()));
    if (!buffer.data())
        toplevel()->raiseMemoryError(kErrorOutOfMemory);
    uint16_t n = ordered16(uint16_t(text.length()));
    std::memcpy(buffer.data(), &n, 2);
    if (text.length())
        std::memcpy(buffer.data() + 2, text.bytes(), text.length());
    write(buffer.data(), 2 + text.length());
}

void DataWriter::writeUTFBytes(String* s) {
    Utf8Text text(toplevel(), s);
    if (text.length())
        write(text.bytes(), text.length());
}

void DataWriter::writeMultiByte(String* s, String* charSet) {
    Toplevel* tl = toplevel();
    tl->writeMultiByte(tl->codePageOfCharset(charSet), s, this);
}

void DataWriter::writeBytes(ByteArrayCore& source, uint32_t offset, uint32_t length) {
    uint32_t n = source.length();
    // Clamping keeps n - offset from wrapping. For a 10-byte source, offset 12 becomes 10; length
    // 0 then writes nothing, while length 1 raises.
    if (offset > n)
        offset = n;
    uint32_t count = length ? length : n - offset;
    if (count > n - offset)
        toplevel()->raiseRangeError(kErrorIndexOutOfBounds);
    if (count)
        write(source.data() + offset, count);
}

}  // namespace tuvo
