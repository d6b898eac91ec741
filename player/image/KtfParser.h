// Reads a KTF file (the runtime's compressed-texture file: one 2D texture or
// cube map with its mip levels, as plain pixels, 16-bit pixels or GPU blocks
// in up to four codecs side by side) from memory and produces one decoded
// texture image in the kind its caller chose: the blocks of one codec, or
// 32-bit BGRA pixels decoded in software.
//
// File numbers are big-endian. A short header is "KTF", a 24-bit payload
// length, the format byte, log2 width, log2 height and the level count; an
// extended header (byte 6 is 0xFF) has a version byte and, from version 1,
// 32-bit length fields. Every level's data, sub-block and part is preceded by
// a length field; a length of 0 marks an absent (empty) level.
//
// The decoded image is a 52-byte header of thirteen little-endian words
// (size 52, height, width, level count - 1, flags with the pixel type in the
// low byte, data size, bits per pixel, four channel masks, "PVR!", 1), then
// per face and level the level's data with no padding.
//
// Parsing never throws: a malformed or unsupported file answers false. Every
// length is checked against the bytes left before the data is used.
// Coded sub-blocks are JPEG XR images and LZMA planes (KtfCodedParts.h;
// those of ETC2, exact or lossy, KtfEtc2Coding.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tuvo {

class BackgroundThreadPool;

// What a parse produces for the levels of a block format.
enum KtfParseMode : uint32_t {
    kKtfDxtBlocks = 0,    // DXT1, or DXT5 for the formats with alpha
    kKtfPvrtcBlocks = 1,  // PVRTC 4 bits a pixel
    kKtfEtc1Blocks = 2,   // ETC1 (the colour image, then the alpha image)
    kKtfEtc2Blocks = 3,   // ETC2 RGB or RGBA; needs version 3
    kKtfDecoded = 4,      // BGRA from the first codec a level carries
    kKtfDecodedDxt = 5,   // BGRA from the named codec alone
    kKtfDecodedPvrtc = 6,
    kKtfDecodedEtc1 = 7,
};

// Pixel types of the decoded image (header word 4, bits 0-7).
enum : uint32_t {
    kKtfPixels4444 = 0x10,
    kKtfPixelsBgraAlpha = 0x12,
    kKtfPixels565 = 0x13,
    kKtfPixelsBgra = 0x15,
    kKtfPixelsPvrtc = 0x19,
    kKtfPixelsDxt1 = 0x20,
    kKtfPixelsDxt5 = 0x24,
    kKtfPixelsEtc1 = 0x36,
    kKtfPixelsEtc2 = 0x37,
    kKtfPixelsEtc2Alpha = 0x38,
};
// Header word 4 flags above the pixel type.
enum : uint32_t {
    kKtfFlagMipmaps = 0x100,
    kKtfFlagPvrtc = 0x200,
    kKtfFlagCube = 0x1000,
    kKtfFlagSixteenBitOrBlocks = 0x10000,
    kKtfFlagYCoCg = 0x20000,
};

class KtfParser {
public:
    // `data` stays the caller's and must outlive the parser.
    // `lowestApiVersion` is the lowest API version of the content: an
    // extended header needs 30, a version above 2 more than 45.
    KtfParser(const uint8_t* data, size_t size, int32_t lowestApiVersion, bool strictTextureChecks);
    ~KtfParser();
    KtfParser(const KtfParser&) = delete;
    KtfParser& operator=(const KtfParser&) = delete;

    // Parses the whole file again in `mode` (an earlier output is freed):
    // true when the file is well formed and every part read.
    bool parse(uint32_t mode);
    // The pool whose idle threads decode the tile rows of JPEG XR parts
    // (null: the parsing thread alone).
    void setThreadPool(BackgroundThreadPool* pool) { pool_ = pool; }
    void releaseOutput();

    // The decoded image (null before a successful parse) and its size.
    const uint8_t* output() const { return output_.get(); }
    uint64_t outputSize() const { return outputSize_; }
    // The data of one level of one face; null past the last level or face.
    const uint8_t* levelData(int32_t level, int32_t face) const;
    uint64_t levelSize(int32_t level) const;
    // Whether the level's selected data was absent (of the last face).
    bool levelEmpty(int32_t level) const { return level >= 0 && level < 16 && levelEmpty_[level]; }
    bool anyLevelPresent() const;

    // Read by a parse.
    int32_t width() const { return 1 << log2Width_; }
    int32_t height() const { return 1 << log2Height_; }
    int32_t levelCount() const { return levelCount_; }
    int32_t faceCount() const { return formatByte_ & 0x80 ? 6 : 1; }
    uint32_t formatCode() const { return formatByte_ & 0x7F; }
    uint32_t flags() const { return flags_; }
    uint32_t pixelType() const { return flags_ & 0xFF; }
    uint8_t version() const { return version_; }
    bool hasAlpha() const { return hasAlpha_; }
    // Codes 2-5 and 10-13 hold blocks.
    static bool isBlockFormat(uint32_t code) { return (code >= 2 && code <= 5) || code >= 10; }

private:
    // Reads an unsigned big-endian number of `bytes` at the cursor; false
    // past the end.
    bool readNumber(int bytes, uint64_t& value);
    bool readLength(uint64_t& value) { return readNumber(version_ == 0 ? 3 : 4, value); }
    bool readHeader();
    bool readLevel(int32_t level, uint8_t* out);
    bool readBlockLevel(int32_t level, int32_t w, int32_t h, uint8_t* out);
    // A level of codes 0, 1, 6 and 8: one JPEG XR image.
    bool readImageLevel(const uint8_t* at, uint64_t length, int32_t w, int32_t h, uint8_t* out);
    // The block output of a level in modes 0-3.
    uint64_t blockLevelSize(int32_t w, int32_t h) const;
    void writeHeader();

    const uint8_t* data_;
    size_t size_;
    int32_t lowestApiVersion_;
    bool strictTextureChecks_;
    BackgroundThreadPool* pool_ = nullptr;
    uint32_t mode_ = kKtfDecoded;
    bool hasAlpha_ = false;
    bool isLossy_ = false;
    uint32_t formatByte_ = 0;
    int32_t levelCount_ = 0;
    int32_t log2Width_ = 0, log2Height_ = 0;
    uint8_t version_ = 0;
    uint32_t flags_ = 0;
    size_t cursor_ = 0;
    uint64_t payloadLength_ = 0;
    uint64_t outputSize_ = 0;
    struct Free {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, Free> output_;
    bool levelEmpty_[16] = {};
};

}  // namespace tuvo
