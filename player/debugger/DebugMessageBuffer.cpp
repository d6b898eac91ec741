#include "player/debugger/DebugMessageBuffer.h"

#include <cstring>

namespace tuvo {

void DebugMessageBuffer::ensure(size_t n) {
    if (bytes_.capacity() < bytes_.size() + n)
        bytes_.reserve(n + 2 * bytes_.size() + 8192);
}

void DebugMessageBuffer::putU16(uint16_t v) {
    ensure(2);
    putU8(uint8_t(v));
    putU8(uint8_t(v >> 8));
}

void DebugMessageBuffer::putU32(uint32_t v) {
    ensure(4);
    for (int i = 0; i < 4; ++i)
        putU8(uint8_t(v >> (8 * i)));
}

void DebugMessageBuffer::putU64(uint64_t v) {
    ensure(8);
    for (int i = 0; i < 8; ++i)
        putU8(uint8_t(v >> (8 * i)));
}

void DebugMessageBuffer::putDouble(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    putU32(uint32_t(bits));
    putU32(uint32_t(bits >> 32));
}

void DebugMessageBuffer::putBytes(const void* data, size_t n) {
    if (n == 0)
        return;
    ensure(n);
    const auto* b = static_cast<const uint8_t*>(data);
    bytes_.insert(bytes_.end(), b, b + n);
}

void DebugMessageBuffer::putCString(const char* text) {
    if (text)
        putBytes(text, std::strlen(text));
    putU8(0);
}

void DebugMessageBuffer::putMessage(uint32_t type, const void* payload, size_t n) {
    ensure(8 + n);
    putU32(uint32_t(n));
    putU32(type);
    putBytes(payload, n);
}

void DebugMessageBuffer::putMessage(uint32_t type, const DebugMessageBuffer& payload) {
    putMessage(type, payload.data(), payload.length());
}

void DebugMessageBuffer::consumeFront(size_t n) {
    if (n >= bytes_.size())
        bytes_.clear();
    else
        bytes_.erase(bytes_.begin(), bytes_.begin() + ptrdiff_t(n));
}

uint64_t DebugMessageReader::little(int bytes) {
    if (length_ - pos_ < size_t(bytes)) {
        pos_ = length_;
        error_ = true;
        return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= uint64_t(data_[pos_ + size_t(i)]) << (8 * i);
    pos_ += size_t(bytes);
    return v;
}

uint8_t DebugMessageReader::u8() { return uint8_t(little(1)); }
uint16_t DebugMessageReader::u16() { return uint16_t(little(2)); }
uint32_t DebugMessageReader::u32() { return uint32_t(little(4)); }
uint64_t DebugMessageReader::u64() { return little(8); }

const char* DebugMessageReader::cString(size_t* length) {
    const auto* start = reinterpret_cast<const char*>(data_ + pos_);
    size_t left = length_ - pos_;
    const void* nul = std::memchr(start, 0, left);
    if (nul) {
        size_t n = size_t(static_cast<const char*>(nul) - start);
        pos_ += n + 1;
        if (length)
            *length = n;
        return start;
    }
    // No terminator: the rest, in a copy that has one.
    error_ = true;
    scratch_.assign(start, start + left);
    scratch_.push_back('\0');
    pos_ = length_;
    if (length)
        *length = left;
    return scratch_.data();
}

}  // namespace tuvo
