/*
 * Implements a byte stream over either external data, which is read-only here, or an owned buffer
 * that grows on demand. Reads, writes and seeks share one position, and both writing and seeking
 * past the end extend an owned stream through grow. A failed growth sets a flag that makes later
 * writes refuse.
 */
#include "player/image/jpegxr/JxrMemoryStream.h"

#include <cstdlib>
#include <cstring>

namespace tuvo {

namespace {
constexpr int32_t kInitialCapacity = 65536;
// The largest int32_t, so every accepted position and length survives the narrowing casts below.
constexpr int64_t kMaxStreamBytes = 0x7fffffff;
}

JxrMemoryStream::~JxrMemoryStream() { std::free(buffer_); }

int32_t JxrMemoryStream::read(uint8_t* destination, int32_t n)
{
    if (n <= 0)
        return 0;
    int32_t copied = 0;
    while (copied < n && position_ < length_) {
        const uint8_t* source = data();
        // Without backing data, bytes within the length read as 0xFF.
        destination[copied++] = source ? source[position_] : 0xFF;
        position_++;
    }
    return copied;
}

bool JxrMemoryStream::grow(int64_t needed)
{
    // Capacity stays strictly above the need: 65536 bytes in a 65536-byte buffer already double
    // it.
    if (needed < capacity_)
        return true;
    if (needed >= kMaxStreamBytes) {
        allocationFailed_ = true;
        return false;
    }
    int64_t newCapacity = capacity_ ? capacity_ : kInitialCapacity;
    while (newCapacity <= needed)
        newCapacity *= 2;
    // Doubling 2^30 would overflow int32_t; the cap still exceeds needed, which was checked above.
    if (newCapacity > kMaxStreamBytes)
        newCapacity = kMaxStreamBytes;
    // Bytes past the length are never read before they are written or
    // zeroed by a seek, so the grown part stays uninitialised (and a large
    // block can grow without being copied).
    auto* grown = static_cast<uint8_t*>(std::realloc(buffer_, static_cast<size_t>(newCapacity)));
    if (!grown) {
        // A failed realloc leaves the old block valid, so buffer_ and its contents are kept.
        allocationFailed_ = true;
        return false;
    }
    buffer_ = grown;
    capacity_ = static_cast<int32_t>(newCapacity);
    return true;
}

int32_t JxrMemoryStream::seek(int64_t value, int whence)
{
    int64_t target = value;
    if (whence == 1)
        target = position_ + value;
    else if (whence == 2)
        target = length_ - value;
    // With whence 2 the value counts back from the end: length 100 and value 10 give 90.
    if (target < 0)
        target = 0;
    if (target >= length_) {
        // External data cannot grow, so the position stops at the last byte, or at 0 when empty.
        if (external_) {
            target = length_ > 0 ? length_ - 1 : 0;
        } else {
            // A growable stream extends to hold the new position; the new
            // byte reads as 0 (the buffer is zero-filled).
            if (!grow(target + 1))
                return position_;
            // Seeking exactly to the length also adds a byte: length 10, target 10 gives length
            // 11.
            std::memset(buffer_ + length_, 0, static_cast<size_t>(target + 1 - length_));
            length_ = static_cast<int32_t>(target + 1);
        }
    }
    position_ = static_cast<int32_t>(target);
    return position_;
}

bool JxrMemoryStream::writeByte(uint8_t value)
{
    if (external_ || allocationFailed_)
        return false;
    if (!grow(static_cast<int64_t>(position_) + 1))
        return false;
    if (position_ >= length_)
        length_ = position_ + 1;
    buffer_[position_++] = value;
    return true;
}

int32_t JxrMemoryStream::write(const uint8_t* source, int32_t n)
{
    if (external_ || n <= 0 || allocationFailed_)
        return 0;
    // Growth comes first, so a failure writes nothing; it may also move the buffer, invalidating
    // pointers into it.
    if (!grow(static_cast<int64_t>(position_) + n))
        return 0;
    std::memcpy(buffer_ + position_, source, static_cast<size_t>(n));
    position_ += n;
    if (position_ > length_)
        length_ = position_;
    return n;
}

} // namespace tuvo
