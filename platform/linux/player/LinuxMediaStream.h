// The Linux media stream: a picture held as stored pixels (the layout of
// BitmapData's, 0xAARRGGBB words, premultiplied when transparent), encoded
// on load with the player's own encoders: JPEG at quality 90 for an opaque
// picture, PNG (normal compression) for one with alpha.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "player/image/ImageWriter.h"
#include "player/media/PlatformMediaStream.h"

namespace tuvo {

// Collects one encoded file in memory; refuses growth past what a stream's
// 32-bit length can say.
class EncodedBytesWriter final : public ImageWriter {
public:
    explicit EncodedBytesWriter(std::vector<uint8_t>& out) : out_(out) {}
    bool begin(const EncoderPixels&) override;
    bool write(const uint8_t* bytes, size_t length) override;
    uint64_t position() override { return at_; }
    bool seek(uint64_t offset) override;
    bool finish() override { return true; }

private:
    std::vector<uint8_t>& out_;
    size_t at_ = 0;
};

class LinuxMediaStream final : public PlatformMediaStream {
public:
    // pixels: width * height words, rows top to bottom.
    LinuxMediaStream(int32_t width, int32_t height, std::vector<uint32_t> pixels, bool transparent);

    bool read(void* destination, uint32_t offset, uint32_t size) override;
    bool isLoaded() override { return loaded_.load(std::memory_order_acquire); }
    uint32_t length() override { return isLoaded() ? uint32_t(encoded_.size()) : 0; }
    bool load() override;

private:
    int32_t width_;
    int32_t height_;
    std::vector<uint32_t> pixels_;
    bool transparent_;
    std::vector<uint8_t> encoded_;
    // Set once the encoded bytes are complete (release), so that a reader
    // that sees it sees them.
    std::atomic<bool> loaded_{false};
};

}  // namespace tuvo
