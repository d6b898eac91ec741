/*
 * Encodes a picture's stored pixels into one in-memory JPEG or PNG when load() is first called.
 * The encoder writes through EncodedBytesWriter straight into the stream's own vector, and loaded_
 * is set only once that has succeeded. Until then read() refuses and length() answers 0, so load()
 * has to come first.
 */
#include "platform/linux/player/LinuxMediaStream.h"

#include <cstring>
#include <limits>

#include "player/image/JpegEncoder.h"
#include "player/image/PngEncoder.h"

namespace tuvo {

namespace {

// JPEG quality 0.9 on libjpeg's scale.
constexpr int32_t kMediaJpegQuality = 90;

}  // namespace

bool EncodedBytesWriter::begin(const EncoderPixels&) {
    out_.clear();
    at_ = 0;
    return true;
}

bool EncodedBytesWriter::write(const uint8_t* bytes, size_t length) {
    // at_ stays within 32 bits, as each write is checked here and seek() stops at the vector's
    // end, so this subtraction cannot wrap.
    if (length > std::numeric_limits<uint32_t>::max() - at_)
        return false;
    // After a seek back, bytes are replaced in place: with 100 held and at_ at 8, writing 4
    // changes bytes 8 to 11 and the size stays 100.
    if (at_ + length > out_.size())
        out_.resize(at_ + length);
    std::memcpy(out_.data() + at_, bytes, length);
    at_ += length;
    return true;
}

bool EncodedBytesWriter::seek(uint64_t offset) {
    if (offset > out_.size())
        return false;
    at_ = size_t(offset);
    return true;
}

LinuxMediaStream::LinuxMediaStream(int32_t width, int32_t height, std::vector<uint32_t> pixels, bool transparent)
    : width_(width), height_(height), pixels_(std::move(pixels)), transparent_(transparent) {}

bool LinuxMediaStream::read(void* destination, uint32_t offset, uint32_t size) {
    // The offset is tested first so that the subtraction cannot wrap: of 10 bytes, offset 8 with
    // size 4 fails (4 > 2), while offset 10 with size 0 succeeds.
    if (!isLoaded() || offset > encoded_.size() || size > encoded_.size() - offset)
        return false;
    if (size)
        std::memcpy(destination, encoded_.data() + offset, size);
    return true;
}

bool LinuxMediaStream::load() {
    if (isLoaded())
        return true;
    if (width_ <= 0 || height_ <= 0 || pixels_.size() != size_t(width_) * size_t(height_))
        return false;
    EncoderPixels source;
    source.first = reinterpret_cast<const uint8_t*>(pixels_.data());
    source.rowBytes = size_t(width_) * 4;
    source.width = width_;
    source.height = height_;
    source.transparent = transparent_;
    EncodedBytesWriter writer(encoded_);
    bool ok = transparent_ ? encodePng(source, writer, PngCompression::Normal)
                           : encodeJpeg(source, kMediaJpegQuality, writer);
    // A failed encoding may leave part of a file behind; dropping it keeps the stream unloaded,
    // and load() can be tried again.
    if (!ok || encoded_.empty()) {
        encoded_.clear();
        return false;
    }
    loaded_.store(true, std::memory_order_release);
    return true;
}

}  // namespace tuvo
