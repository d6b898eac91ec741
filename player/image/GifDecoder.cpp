#include "player/image/GifDecoder.h"

#include <algorithm>
#include <cstring>

namespace tuvo {

namespace {

// LZW codes are at most 12 bits wide, so a table holds 4096 codes.
constexpr int32_t kLzwMaxCodes = 4096;
constexpr int32_t kLzwMaxCodeBits = 12;
// The longest string a full table can spell, plus the one byte that an
// undefined code appends.
constexpr int32_t kLzwStackBytes = kLzwMaxCodes + 1;

constexpr uint8_t kGifExtensionIntroducer = 0x21;
constexpr uint8_t kGifImageSeparator = 0x2C;
constexpr uint8_t kGifGraphicControlLabel = 0xF9;

uint16_t gifWord(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// The four passes of an interlaced image: the first row of each and the
// distance between its rows.
constexpr int32_t kGifPassStart[4] = {0, 4, 2, 1};
constexpr int32_t kGifPassStep[4] = {8, 8, 4, 2};

}  // namespace

// Everything the decoder needs per code, allocated once with the decoder.
struct GifDecoder::LzwWork {
    uint16_t prefix[kLzwMaxCodes];
    uint8_t suffix[kLzwMaxCodes];
    // Strings are unwound backwards from the end of the stack.
    uint8_t stack[kLzwStackBytes];
    // The current data sub-block, the next byte of it to take, and the bits
    // gathered from it and not yet used (least significant first).
    uint8_t block[255];
    int32_t blockLength;
    int32_t blockPosition;
    uint32_t bitBuffer;
    int32_t bitCount;
};

GifDecoder::GifDecoder(const uint8_t* data, int32_t length, PixelBuffer* buffer)
    : dataLength_(std::max(length, 0)), data_(data), buffer_(buffer), lzw_(new LzwWork()) {}

GifDecoder::~GifDecoder() = default;

int32_t GifDecoder::readSubBlock(uint8_t* out) {
    if (int64_t(position_) >= dataLength_)
        return -1;
    int32_t length = data_[position_];
    if (int64_t(position_) + 1 + length > dataLength_)
        return -1;
    std::memcpy(out, data_ + position_ + 1, size_t(length));
    position_ += uint32_t(length) + 1;
    return length;
}

bool GifDecoder::skipSubBlocks() {
    for (;;) {
        int32_t length = readSubBlock(lzw_->block);
        if (length < 0)
            return false;
        if (length == 0)
            return true;
    }
}

bool GifDecoder::readColorTable(int32_t count, uint32_t* palette) {
    std::memset(palette, 0, PixelBuffer::kPaletteWords * sizeof(uint32_t));
    palette[0] = uint32_t(count);
    if (int64_t(position_) + 3 * int64_t(count) > dataLength_)
        return false;
    const uint8_t* p = data_ + position_;
    for (int32_t i = 0; i < count; ++i, p += 3)
        palette[i + 1] = 0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    position_ += uint32_t(3 * count);
    return true;
}

bool GifDecoder::readHeader() {
    position_ = 0;
    headerRead_ = false;
    transparentIndex_ = -1;
    if (!data_ || dataLength_ < 6 ||
        (std::memcmp(data_, "GIF87a", 6) != 0 && std::memcmp(data_, "GIF89a", 6) != 0))
        return false;
    position_ = 6;
    if (int64_t(position_) + 7 > dataLength_)
        return false;
    const uint8_t* d = data_ + position_;
    screenWidth_ = gifWord(d);
    screenHeight_ = gifWord(d + 2);
    uint8_t packed = d[4];
    background_ = d[5];
    colorCount_ = uint16_t(2 << (packed & 7));
    position_ += 7;
    std::memset(globalPalette_, 0, sizeof globalPalette_);
    if ((packed & 0x80) && !readColorTable(colorCount_, globalPalette_))
        return false;
    headerRead_ = true;
    return true;
}

bool GifDecoder::decodeFirstImage() {
    if (!headerRead_ && !readHeader())
        return false;
    while (int64_t(position_) < dataLength_) {
        uint8_t introducer = data_[position_++];
        if (introducer == kGifExtensionIntroducer) {
            if (int64_t(position_) >= dataLength_)
                return false;
            uint8_t label = data_[position_++];
            if (label == kGifGraphicControlLabel) {
                // Packed flags, delay (2 bytes), transparent index.
                if (readSubBlock(lzw_->block) != 4)
                    return false;
                if (lzw_->block[0] & 1)
                    transparentIndex_ = lzw_->block[3];
            }
            if (!skipSubBlocks())
                return false;
        } else if (introducer == kGifImageSeparator) {
            if (int64_t(position_) + 9 > dataLength_)
                return false;
            const uint8_t* d = data_ + position_;
            int32_t left = gifWord(d), top = gifWord(d + 2);
            int32_t width = gifWord(d + 4), height = gifWord(d + 6);
            uint8_t packed = d[8];
            position_ += 9;
            bool interlaced = (packed & 0x40) != 0;
            if (packed & 0x80) {
                uint32_t local[PixelBuffer::kPaletteWords];
                if (!readColorTable(2 << (packed & 7), local))
                    return false;
                return decodeImage(left, top, width, height, local, interlaced);
            }
            return decodeImage(left, top, width, height, globalPalette_, interlaced);
        } else {
            // The trailer, or a byte that starts nothing: no image.
            return false;
        }
    }
    return false;
}

int32_t GifDecoder::readCode(int32_t bits) {
    LzwWork& w = *lzw_;
    while (w.bitCount < bits) {
        if (w.blockPosition >= w.blockLength) {
            int32_t length = readSubBlock(w.block);
            if (length < 0)
                return -2;
            if (length == 0)
                return -1;
            w.blockLength = length;
            w.blockPosition = 0;
        }
        w.bitBuffer |= uint32_t(w.block[w.blockPosition++]) << w.bitCount;
        w.bitCount += 8;
    }
    int32_t code = int32_t(w.bitBuffer & ((1u << bits) - 1));
    w.bitBuffer >>= bits;
    w.bitCount -= bits;
    return code;
}

bool GifDecoder::decodeImage(int32_t left, int32_t top, int32_t width, int32_t height, uint32_t* palette,
                             bool interlaced) {
    PixelBuffer& buffer = *buffer_;
    if (!buffer.bits()) {
        if (transparentIndex_ >= 0)
            palette[1 + transparentIndex_] = 0;
        buffer.allocate(PixelFormat::Indexed8, screenWidth_, screenHeight_, palette);
        buffer.setHasAlpha(transparentIndex_ >= 0);
        if (!buffer.bits())
            return false;
    } else if (buffer.format() != PixelFormat::Indexed8) {
        // Pixels someone else made in another form: one byte per pixel
        // cannot go there.
        return false;
    }
    // Pixels that were there before may be fewer than the screen's.
    const int32_t clipWidth = std::min<int32_t>(screenWidth_, buffer.width());
    const int32_t clipHeight = std::min<int32_t>(screenHeight_, buffer.height());

    PixelLock lock(buffer, PixelAccess::Write);
    uint8_t* base = buffer.published();
    if (!base)
        return false;
    const size_t stride = size_t(buffer.rowBytes());
    for (int32_t y = 0; y < clipHeight; ++y)
        std::memset(base + size_t(y) * stride, background_ & 0xFF, size_t(clipWidth));

    if (int64_t(position_) >= dataLength_)
        return false;
    const int32_t minCodeSize = data_[position_++];
    // A clear code of 4096 or more leaves no room in the table.
    if (minCodeSize >= kLzwMaxCodeBits)
        return false;
    const int32_t clearCode = 1 << minCodeSize;
    const int32_t endCode = clearCode + 1;
    int32_t nextFree = clearCode + 2;
    int32_t codeBits = minCodeSize + 1;
    int32_t previous = -1;
    uint8_t previousFirst = 0;
    const uint8_t indexMask = uint8_t((palette[0] - 1) & 0xFF);

    LzwWork& w = *lzw_;
    w.blockLength = w.blockPosition = 0;
    w.bitBuffer = 0;
    w.bitCount = 0;

    int32_t column = 0, row = 0, pass = 0;
    for (;;) {
        int32_t code = readCode(codeBits);
        if (code == -2)
            return false;
        if (code == -1)
            return true;  // the terminator before the end code
        if (code == endCode) {
            do
                code = readCode(codeBits);
            while (code >= 0);
            return code == -1;
        }
        if (code == clearCode) {
            codeBits = minCodeSize + 1;
            nextFree = clearCode + 2;
            previous = -1;
            continue;
        }
        int32_t sp = kLzwStackBytes;
        int32_t c = code;
        if (code >= nextFree) {
            // Not yet in the table: the previous string and its own first byte.
            if (previous < 0)
                return false;
            w.stack[--sp] = previousFirst;
            c = previous;
        }
        while (c >= clearCode) {
            // A corrupt table can chain without end; no real string outgrows
            // the stack.
            if (c >= kLzwMaxCodes || sp <= 1)
                return false;
            w.stack[--sp] = w.suffix[c];
            c = w.prefix[c];
        }
        w.stack[--sp] = uint8_t(c);
        const uint8_t first = uint8_t(c);

        if (previous >= 0) {
            if (nextFree >= kLzwMaxCodes)
                return false;  // a full table and no clear code
            w.prefix[nextFree] = uint16_t(previous);
            w.suffix[nextFree] = first;
            ++nextFree;
            if (nextFree >= (1 << codeBits) && codeBits < kLzwMaxCodeBits)
                ++codeBits;
        }
        previous = code;
        previousFirst = first;

        for (; sp < kLzwStackBytes; ++sp) {
            // Data past the image's last row belongs to no pixel.
            if (row < height && column < width) {
                int32_t x = left + column, y = top + row;
                if (x < clipWidth && y < clipHeight)
                    base[size_t(y) * stride + size_t(x)] = w.stack[sp] & indexMask;
            }
            if (++column >= width) {
                column = 0;
                if (!interlaced) {
                    ++row;
                } else {
                    row += kGifPassStep[pass];
                    while (row >= height && pass < 3) {
                        ++pass;
                        row = kGifPassStart[pass];
                    }
                }
            }
        }
    }
}

}  // namespace tuvo
