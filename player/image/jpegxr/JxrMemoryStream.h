#pragma once

#include <cstdint>

namespace tuvo {

// Error words shared by the container and the codec contexts. They are sticky:
// the first failure is kept and every later operation returns it at once.
enum JxrError : int32_t {
    kJxrOk = 0,
    kJxrRangeError = -1,   // a value out of range, or content that breaks a rule of the format
    kJxrBadSignature = -2, // wrong file or codestream signature
    kJxrTruncated = -4,    // the data ends before what it declares
    kJxrUnsupported = -5,  // unsupported or inconsistent value or state
    kJxrOutOfMemory = -6,  // an allocation failed or a size is outside 1 .. 2^31 - 1 bytes
};

// The byte stream that every file byte passes through: read-only over bytes the
// caller owns, or growable (doubling from 64 KiB; bytes a seek skips over
// read as 0) when written.
// Positions and lengths are signed 32-bit; streams of 2 GiB or more are refused.
class JxrMemoryStream {
public:
    JxrMemoryStream() = default;
    JxrMemoryStream(const uint8_t* data, int32_t length) : external_(data), length_(length) {}
    virtual ~JxrMemoryStream();
    JxrMemoryStream(const JxrMemoryStream&) = delete;
    JxrMemoryStream& operator=(const JxrMemoryStream&) = delete;

    // Copies up to n bytes from the position; returns the number copied.
    int32_t read(uint8_t* destination, int32_t n);
    // whence 0: absolute, 1: relative, 2: from the end (length - value). A
    // growable stream extends to hold the position; a read-only one clamps to
    // length - 1. Callers compare the result with what they asked for.
    int32_t seek(int64_t value, int whence);
    // Returns n, or 0 when the stream is read-only or memory failed.
    int32_t write(const uint8_t* source, int32_t n);
    bool writeByte(uint8_t value);

    int32_t position() const { return position_; }
    int32_t length() const { return length_; }
    const uint8_t* data() const { return external_ ? external_ : buffer_; }
    // Set once a buffer could not be allocated or doubled; the stream then
    // refuses further writes.
    bool allocationFailed() const { return allocationFailed_; }

private:
    bool grow(int64_t needed);

    const uint8_t* external_ = nullptr;
    uint8_t* buffer_ = nullptr;
    int32_t length_ = 0;
    int32_t position_ = 0;
    int32_t capacity_ = 0;
    bool allocationFailed_ = false;
};

} // namespace tuvo
