// AMF0OutputBuffer: the byte buffer under every AMF0 serializer. One buffer
// either grows while values are written into it (it owns its bytes) or
// walks over bytes someone else owns while values are read from them. All
// multi-byte quantities are big-endian.
//
// Reads never fail loudly: a read that runs past the end sets the sticky
// error flag, still moves the position on by the width it wanted (so loops
// bounded by a position end) and answers zero or an empty string; callers
// test the flag after a value or record.
//
// Besides the primitives it frames tagged records, the container of the
// shared-object file: a u16 header whose upper ten bits are the record code
// and whose lower six the body length, the length 63 meaning that a u32
// length follows (short form: lengths 0 to 62, two bytes; long form: six
// bytes). The length counts the body behind the header. Records do not
// nest; the writer patches the header in place at endRecord.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tuvo {

class GC;

// The length field of a string: u16 (the strings of AMF0 marker 2, names)
// or u32 (marker 12).
enum class Amf0Length : uint8_t { U16 = 2, U32 = 12 };
// A record's header: two bytes (a body below 63 bytes) or six.
enum class Amf0RecordForm : uint8_t { Short, Long };

class AMF0OutputBuffer {
public:
    // The largest capacity; a buffer that would grow past it is a
    // too-large allocation (a script error where the sizes came from script
    // and gc is given, else the heap's abort).
    static constexpr size_t kMaxCapacity = size_t(1) << 31;

    // An empty writing buffer.
    explicit AMF0OutputBuffer(GC* gc = nullptr) : gc_(gc) {}
    // A reading buffer over bytes that outlive it (not copied).
    AMF0OutputBuffer(const uint8_t* bytes, size_t length);
    ~AMF0OutputBuffer();
    AMF0OutputBuffer(const AMF0OutputBuffer&) = delete;
    AMF0OutputBuffer& operator=(const AMF0OutputBuffer&) = delete;

    bool ownsBytes() const { return ownsBytes_; }
    bool error() const { return error_; }
    // Writing: the bytes written; reading: the read position.
    size_t position() const { return position_; }
    // Writing: the allocated size; reading: the data's size.
    size_t capacity() const { return capacity_; }
    const uint8_t* bytes() const { return bytes_; }
    size_t remaining() const { return position_ < capacity_ ? capacity_ - position_ : 0; }

    // ---- writing ----
    void pushByte(uint8_t b);
    void pushU16(uint16_t v);
    void pushU32(uint32_t v);
    void pushDouble(double d);
    void pushBytes(const void* bytes, size_t count);
    // The length in the kind's width, then the bytes. A short string of
    // 65536 bytes or more cannot be written with a length that matches
    // (its length field holds 16 bits): nothing is written and the answer
    // is false, so no reader ever meets a length that lies.
    bool pushString(std::string_view text, Amf0Length kind);
    // Opens a record: remembers code and form and writes a zero header.
    // The short form is only for bodies below 63 bytes; endRecord moves a
    // longer body behind a long header instead of writing a false length.
    void beginRecord(uint16_t code, Amf0RecordForm form);
    void endRecord();

    // ---- reading ----
    uint8_t readByte();
    uint16_t readU16();
    uint32_t readU32();
    double readDouble();
    // A string of either length field.
    std::string readString(Amf0Length kind) { return std::string(readStringView(kind)); }
    // The same as a view of the buffer's bytes (valid while they are).
    std::string_view readStringView(Amf0Length kind);
    // Skips n bytes (error when fewer remain).
    void skip(size_t n);
    // The code of the record at the position and its body length, or -1
    // when fewer than 2 bytes remain or the error flag is set.
    int32_t readRecordHeader(uint32_t* length);
    // Moves the read position (not past the data; a position beyond it
    // sets the error flag).
    void seek(size_t position);
    // Sets the error flag: the reader gives up on what follows.
    void fail() { error_ = true; }

private:
    void ensureRoom(size_t n);
    bool take(size_t n);

    GC* gc_ = nullptr;
    uint8_t* bytes_ = nullptr;
    size_t position_ = 0;
    size_t capacity_ = 0;
    size_t recordStart_ = 0;
    uint16_t recordCode_ = 0;
    bool longForm_ = false;
    bool ownsBytes_ = true;
    bool error_ = false;
};

}  // namespace tuvo
