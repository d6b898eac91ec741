// The byte buffer of the remote debugger's protocol: outgoing messages are
// built in it, replies assembled in it, received bytes reassembled in it.
// Everything on the wire is little-endian; strings are UTF-8 and end with
// a NUL. A message is framed as {u32 payload length, u32 type, payload}.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tuvo {

class DebugMessageBuffer {
public:
    static constexpr uint32_t kInitialCapacity = 1024;

    DebugMessageBuffer() { bytes_.reserve(kInitialCapacity); }

    void putU8(uint8_t v) { bytes_.push_back(v); }
    void putU16(uint16_t v);
    void putU32(uint32_t v);
    void putU64(uint64_t v);
    // The 8 bytes of the IEEE value, low word first.
    void putDouble(double v);
    void putBytes(const void* data, size_t n);
    // The bytes and a NUL; null gives a lone NUL.
    void putCString(const char* text);
    // A whole message: the frame header, then the payload.
    void putMessage(uint32_t type, const DebugMessageBuffer& payload);
    void putMessage(uint32_t type, const void* payload = nullptr, size_t n = 0);

    // Drops the first n bytes.
    void consumeFront(size_t n);
    void clear() { bytes_.clear(); }
    const uint8_t* data() const { return bytes_.data(); }
    size_t length() const { return bytes_.size(); }

private:
    // Room for n more bytes: grows to n + 2 × length + 8192 when short.
    void ensure(size_t n);
    std::vector<uint8_t> bytes_;
};

// Reads a received message's payload. A read past the end yields zeros
// and sets the error flag (the message is handled with those zeros).
class DebugMessageReader {
public:
    DebugMessageReader(const uint8_t* data, size_t length) : data_(data), length_(length) {}
    uint8_t u8();
    uint16_t u16();
    uint32_t u32();
    uint64_t u64();
    // The string up to its NUL (a missing NUL: to the end, and the error
    // flag set).
    const char* cString(size_t* length = nullptr);
    bool atEnd() const { return pos_ >= length_; }
    bool error() const { return error_; }
    size_t remaining() const { return length_ - pos_; }

private:
    uint64_t little(int bytes);
    const uint8_t* data_;
    size_t length_;
    size_t pos_ = 0;
    bool error_ = false;
    std::vector<char> scratch_;
};

}  // namespace tuvo
