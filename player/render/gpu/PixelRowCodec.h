// Reading and writing rows of the player's sixteen texel formats as 8-bit
// R, G, B, A quadruples, so that pixels can be converted and scaled on their
// way to a GL texture; plus the ordered dither applied before reducing to
// four bits a channel.
#pragma once

#include <cstdint>
#include <memory>

namespace tuvo {

class PixelRowCodec {
public:
    PixelRowCodec(uint32_t format, uint8_t* pixels, int32_t rowBytes, int32_t width, int32_t height,
                  const uint32_t* palette)
        : format_(format), pixels_(pixels), rowBytes_(rowBytes), width_(width), height_(height), palette_(palette) {}

    // count pixels of row y from column x, as R, G, B, A bytes.
    void read(int32_t y, int32_t x, int32_t count, uint8_t* rgba) const;
    // The reverse; palette formats are only ever read (a write does nothing).
    void write(int32_t y, int32_t x, int32_t count, const uint8_t* rgba);

    uint32_t format() const { return format_; }
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }

private:
    uint32_t format_;
    uint8_t* pixels_;
    int32_t rowBytes_;
    int32_t width_;
    int32_t height_;
    const uint32_t* palette_;  // entries stored B, G, R, A
};

// A codec for formats 0 to 15; null above.
std::unique_ptr<PixelRowCodec> pixelRowCodec(uint32_t format, const uint8_t* pixels, int32_t rowBytes, int32_t width,
                                             int32_t height, const uint32_t* palette);

// Copies source rows into the destination, scaled to its size by nearest
// sampling with eight fractional bits.
void copyScaledRows(const PixelRowCodec& source, PixelRowCodec& destination);

// Adds the 4 x 4 ordered-dither value of each pixel's place to its four
// bytes, saturating at 255.
void addDitherNoise(uint8_t* rgba, int32_t x, int32_t y, int32_t count);

}  // namespace tuvo
