#include "platform/linux/player/LinuxMediaStream.h"

#include <cstring>
#include <limits>

#include "player/image/JpegEncoder.h"
#include "player/image/PngEncoder.h"

namespace tuvo {

namespace {

// JPEG quality 0.9 on libjpeg's scale.
constexpr int32_t kMediaJpegQuality = 90;

// Collects one encoded file in memory; refuses growth past what a stream's
// 32-bit length can say.
class VectorImageWriter final : public ImageWriter {
public:
    explicit VectorImageWriter(std::vector<uint8_t>& out) : out_(out) {}
    bool begin(const EncoderPixels&) override {
        out_.clear();
        at_ = 0;
        return true;
    }
    bool write(const uint8_t* bytes, size_t length) override {
        if (length > std::numeric_limits<uint32_t>::max() - at_)
            return false;
        if (at_ + length > out_.size())
            out_.resize(at_ + length);
        std::memcpy(out_.data() + at_, bytes, length);
        at_ += length;
        return true;
    }
    uint64_t position() override { return at_; }
    bool seek(uint64_t offset) override {
        if (offset > out_.size())
            return false;
        at_ = size_t(offset);
        return true;
    }
    bool finish() override { return true; }

private:
    std::vector<uint8_t>& out_;
    size_t at_ = 0;
};

}  // namespace

LinuxMediaStream::LinuxMediaStream(int32_t width, int32_t height, std::vector<uint32_t> pixels, bool transparent)
    : width_(width), height_(height), pixels_(std::move(pixels)), transparent_(transparent) {}

bool LinuxMediaStream::read(void* destination, uint32_t offset, uint32_t size) {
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
    VectorImageWriter writer(encoded_);
    bool ok = transparent_ ? encodePng(source, writer, PngCompression::Normal)
                           : encodeJpeg(source, kMediaJpegQuality, writer);
    if (!ok || encoded_.empty()) {
        encoded_.clear();
        return false;
    }
    loaded_.store(true, std::memory_order_release);
    return true;
}

}  // namespace tuvo
