// The two screen-capture codecs of FLV streams and SWF timelines: Screen
// Video (codec 3) and Screen Video version 2 (codec 6). A frame is a grid of
// rectangular blocks, each compressed on its own with zlib; a block sent
// with a length of 0 keeps its previous pixels. Version 2 adds a frame
// palette with a 15-bit/7-bit colour form, partial ("difference") blocks,
// priming of the zlib window with a block's previous content, and a second
// block set (the key image) in the same frame.
//
// Frame data starts with the FLV video tag byte (frame type in the high
// nibble, codec in the low one). Block row 0 lies at the bottom of the
// image; each block keeps its pixels as rows of B, G, R bytes, bottom row
// first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tuvo {

enum ScreenVideoResult : int32_t {
    kScreenOk = 0,
    kScreenHeaderRefused = 1,   // 6 bytes or fewer, frame type 0, or a zero size
    kScreenBlockPastEnd = 2,    // a block's data runs past the frame
    kScreenInflateFailed = 3,
    kScreenPrimingMissing = 4,  // a primed or difference block without a previous image
    kScreenNothingDecoded = 5,
    kScreenOutOfMemory = 6,
};

class ScreenVideoCodec {
public:
    struct Block {
        std::vector<uint8_t> image;          // rows x columns x 3 bytes, or empty before the first
        std::vector<uint8_t> previousImage;  // the priming source
        std::vector<uint8_t> previousRaw;    // the last inflated data of a colour-depth-2 block
        int32_t rows = 0, columns = 0;       // pixels
        uint8_t format = 0;
        uint8_t pixelStart = 0, pixelHeight = 0;
        bool updated = false;
    };

    // Decodes a frame (version 1 or 2 by the tag byte's codec). Blocks
    // decoded before a failure keep their new pixels.
    ScreenVideoResult decodeFrame(const uint8_t* data, size_t length);
    int32_t imageWidth() const { return imageWidth_; }
    int32_t imageHeight() const { return imageHeight_; }
    int32_t blockWidth() const { return blockWidth_; }
    int32_t blockHeight() const { return blockHeight_; }
    int32_t columns() const { return columns_; }
    int32_t rows() const { return rows_; }
    const Block& block(int32_t row, int32_t column) const { return blocks_[size_t(row) * size_t(columns_) + size_t(column)]; }
    const uint32_t* palette() const { return palette_.data(); }

    // The image as 32-bit pixels (B, G, R, 255), top row first, rowBytes
    // apart; a block without an image yet is opaque black.
    void paint(uint8_t* pixels, int64_t rowBytes) const;

    // Whether data (starting with its tag byte) is a key frame.
    static bool isKeyFrame(const uint8_t* data, size_t length) { return length > 4 && (data[0] & 0xf0) == 0x10; }

private:
    bool setGeometry(int32_t imageWidth, int32_t imageHeight, int32_t blockWidth, int32_t blockHeight);
    // One block set from data[at]; at moves past it.
    enum class BlockFormat { Version1, Version2 };
    ScreenVideoResult decodeBlocks(const uint8_t* data, size_t length, size_t& at, BlockFormat format);
    ScreenVideoResult decodeBlock1(Block& block, const uint8_t* data, size_t size);
    ScreenVideoResult decodeBlock2(Block& block, const uint8_t* data, size_t size);
    // Converts colour-depth-2 data (palette indexes and 15-bit colours)
    // into out (B, G, R triplets) until either ends.
    void convertColours(const uint8_t* in, size_t length, uint8_t* out, size_t outLength) const;
    void readPalette(const uint8_t* data, size_t length, size_t& at);
    size_t scratchSize() const;

    int32_t imageWidth_ = 0, imageHeight_ = 0, blockWidth_ = 0, blockHeight_ = 0;
    int32_t columns_ = 0, rows_ = 0;
    std::vector<Block> blocks_;
    std::vector<uint8_t> scratch_;
    std::vector<uint32_t> colourTable_;  // 32768 entries, made on first use
    std::vector<uint32_t> palette_;      // 128 entries
};

}  // namespace tuvo
