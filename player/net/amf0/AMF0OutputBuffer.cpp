/*
 * Turns numbers, strings and tagged records into big-endian bytes and back, over one block of
 * memory and one position. Writes first call ensureRoom, which may replace the block, and then
 * advance the position. Reads first call take, which checks the width but advances only on
 * failure, so the readers move the position themselves on success. beginRecord and endRecord form
 * a pair around the body's writes and share the record's start, code and form.
 */
#include "player/net/amf0/AMF0OutputBuffer.h"

#include <cstdint>
#include <cstring>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

// The const_cast only lets both directions share one pointer field. ownsBytes_ being false keeps
// the destructor from freeing the caller's bytes.
AMF0OutputBuffer::AMF0OutputBuffer(const uint8_t* bytes, size_t length)
    : bytes_(const_cast<uint8_t*>(bytes)), capacity_(length), ownsBytes_(false) {}

AMF0OutputBuffer::~AMF0OutputBuffer() {
    if (ownsBytes_ && bytes_)
        systemFree(bytes_);
}

void AMF0OutputBuffer::ensureRoom(size_t n) {
    if (n <= capacity_ - position_)
        return;
    size_t need = position_ + n;
    // n is tested by itself first, so the answer holds even if position_ + n wrapped round.
    if (n > kMaxCapacity || need >= kMaxCapacity) {
        if (gc_)
            abortOnTooLargeAllocation(gc_);
        abortOnTooLargeAllocation();
    }
    // Doubling all the way (never a fixed step), so a multi-megabyte image
    // is built in amortised linear time.
    size_t grown = capacity_ < 128 ? 256 : capacity_ * 2;
    // Doubling may not be enough for one large write: on an empty buffer 100 bytes give 256, but
    // 5000 exceed that and give 5000 + 1024 = 6024.
    if (grown < need)
        grown = need + 1024;
    if (grown > kMaxCapacity)
        grown = kMaxCapacity;
    auto* fresh = static_cast<uint8_t*>(systemMalloc(grown));
    if (position_)
        std::memcpy(fresh, bytes_, position_);
    if (bytes_)
        systemFree(bytes_);
    bytes_ = fresh;
    capacity_ = grown;
}

void AMF0OutputBuffer::pushByte(uint8_t b) {
    ensureRoom(1);
    bytes_[position_++] = b;
}

void AMF0OutputBuffer::pushU16(uint16_t v) {
    ensureRoom(2);
    bytes_[position_] = uint8_t(v >> 8);
    bytes_[position_ + 1] = uint8_t(v);
    position_ += 2;
}

void AMF0OutputBuffer::pushU32(uint32_t v) {
    ensureRoom(4);
    for (int i = 0; i < 4; ++i)
        bytes_[position_ + size_t(i)] = uint8_t(v >> (24 - 8 * i));
    position_ += 4;
}

void AMF0OutputBuffer::pushDouble(double d) {
    uint64_t bits;
    // The bit pattern is copied, not converted, and its high word goes out first: 1.0 becomes 3F
    // F0 and six zero bytes.
    std::memcpy(&bits, &d, 8);
    pushU32(uint32_t(bits >> 32));
    pushU32(uint32_t(bits));
}

void AMF0OutputBuffer::pushBytes(const void* bytes, size_t count) {
    // An empty view may carry a null pointer, which memcpy must not be given even for zero bytes.
    if (!count)
        return;
    ensureRoom(count);
    std::memcpy(bytes_ + position_, bytes, count);
    position_ += count;
}

bool AMF0OutputBuffer::pushString(std::string_view text, Amf0Length kind) {
    if (kind == Amf0Length::U16) {
        if (text.size() > 0xFFFF)
            return false;
        pushU16(uint16_t(text.size()));
    } else {
        if (text.size() > 0xFFFFFFFFu)
            abortOnTooLargeAllocation();
        pushU32(uint32_t(text.size()));
    }
    pushBytes(text.data(), text.size());
    return true;
}

void AMF0OutputBuffer::beginRecord(uint16_t code, Amf0RecordForm form) {
    bool longForm = form == Amf0RecordForm::Long;
    recordCode_ = code;
    recordStart_ = position_;
    longForm_ = longForm;
    pushU16(0);
    if (longForm)
        pushU32(0);
}

void AMF0OutputBuffer::endRecord() {
    size_t header = longForm_ ? 6 : 2;
    size_t body = position_ - recordStart_ - header;
    if (!longForm_ && body >= 63) {
        // Too long for the short form: the body moves four bytes on.
        ensureRoom(4);
        std::memmove(bytes_ + recordStart_ + 6, bytes_ + recordStart_ + 2, body);
        position_ += 4;
        longForm_ = true;
    }
    if (body > 0xFFFFFFFFu)
        abortOnTooLargeAllocation();
    // Computed only here because ensureRoom above may have moved the block.
    uint8_t* h = bytes_ + recordStart_;
    // Code 5 with a 10-byte body gives 5 * 64 + 10 = 330, bytes 01 4A. With a 100-byte body it
    // gives 5 * 64 + 63 = 383, bytes 01 7F, followed by the length 00 00 00 64.
    uint16_t word = uint16_t((recordCode_ << 6) | (longForm_ ? 63 : body));
    h[0] = uint8_t(word >> 8);
    h[1] = uint8_t(word);
    if (longForm_)
        for (int i = 0; i < 4; ++i)
            h[2 + i] = uint8_t(uint32_t(body) >> (24 - 8 * i));
    recordCode_ = 0;
}

// Once the error flag is set this refuses every width, even if bytes remain, so one failed read
// makes all later ones fail too.
bool AMF0OutputBuffer::take(size_t n) {
    if (!error_ && n <= remaining())
        return true;
    // The position still moves on by the width wanted (unless that would
    // wrap), so loops bounded by a position end.
    error_ = true;
    if (n <= SIZE_MAX - position_)
        position_ += n;
    return false;
}

uint8_t AMF0OutputBuffer::readByte() {
    if (!take(1))
        return 0;
    return bytes_[position_++];
}

uint16_t AMF0OutputBuffer::readU16() {
    if (!take(2))
        return 0;
    uint16_t v = uint16_t((bytes_[position_] << 8) | bytes_[position_ + 1]);
    position_ += 2;
    return v;
}

uint32_t AMF0OutputBuffer::readU32() {
    if (!take(4))
        return 0;
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v = (v << 8) | bytes_[position_ + size_t(i)];
    position_ += 4;
    return v;
}

double AMF0OutputBuffer::readDouble() {
    // The whole width is checked at once, so a double cut in half yields zero and not a value
    // built from its first four bytes.
    if (!take(8))
        return 0;
    uint64_t hi = readU32();
    uint64_t bits = (hi << 32) | readU32();
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}

std::string_view AMF0OutputBuffer::readStringView(Amf0Length kind) {
    size_t length = kind == Amf0Length::U16 ? readU16() : readU32();
    if (error_)
        return {};
    // The length comes from the data, so it is compared with what is left before a view is formed.
    // The take call cannot succeed here; it sets the flag and moves the position on.
    if (length > remaining()) {
        take(length);
        return {};
    }
    std::string_view s(reinterpret_cast<const char*>(bytes_ + position_), length);
    position_ += length;
    return s;
}

void AMF0OutputBuffer::skip(size_t n) {
    if (take(n))
        position_ += n;
}

int32_t AMF0OutputBuffer::readRecordHeader(uint32_t* length) {
    // Running out of bytes here does not set the error flag, so a caller can tell the end of the
    // records from a header cut short, which does set it. The length is left untouched in this
    // case.
    if (error_ || remaining() < 2)
        return -1;
    uint16_t word = readU16();
    uint32_t n = word & 63;
    if (n == 63)
        n = readU32();
    *length = n;
    return error_ ? -1 : int32_t(word >> 6);
}

void AMF0OutputBuffer::seek(size_t position) {
    // A position beyond the data is clamped to its end. Seeking back does not clear an error
    // already set.
    if (position > capacity_) {
        error_ = true;
        position = capacity_;
    }
    position_ = position;
}

}  // namespace tuvo
