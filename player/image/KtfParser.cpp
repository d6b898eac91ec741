/*
 * Turns a KTF file into a 52-byte header followed by the pixels or blocks of each face and level,
 * in one allocation the parser owns. parse() drives the work: readHeader() checks the fields and
 * leaves cursor_ at the first payload, the level sizes then fix the size of the output, and
 * readLevel() consumes the payloads in file order. A block level carries one sub-block per codec,
 * and mode_ decides which one is copied, assembled from its coded parts or decoded to pixels. A
 * payload that cannot be read discards the whole output, so no half-filled texture is handed out.
 */
#include "player/image/KtfParser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player/image/EtcBlockDecoder.h"
#include "player/image/KtfCodedParts.h"
#include "player/image/TextureBlockDecoder.h"

namespace tuvo {

namespace {

// The codecs of a block-format level, in file order.
enum Codec : int { kDxt = 0, kPvrtc = 1, kEtc1 = 2, kEtc2 = 3 };

// A payload stored as it is: exactly the `room` bytes of its level buffer.
bool copyKtfPayload(const uint8_t* at, uint64_t length, uint8_t* out, uint64_t room) {
    if (length != room)
        return false;
    std::memcpy(out, at, size_t(length));
    return true;
}

// Formats whose sub-blocks are one stored payload with one length; the other block formats split
// each sub-block into the parts codedParts() counts.
bool isRawBlocks(uint32_t code) { return code == 3 || code == 5 || code == 11; }
// Code 10 holds its blocks in coded parts, code 11 as they are.
bool isYCoCg(uint32_t code) { return code == 10 || code == 11; }

// The parts of a coded sub-block of each codec (JPEG XR images and LZMA
// planes), each with a length field of its own.
constexpr int kMostParts = 7;
// The count decides how many length fields readBlockLevel() steps over, even for codecs it does
// not use, so a wrong one would misplace everything read afterwards. DXT has an index plane and an
// endpoint image, and alpha adds another such pair. ETC1 stays at three because its alpha blocks
// share the same parts. ETC2 has three for colour, three more for alpha, and one mode plane more
// when lossy: 3 + 3 + 1 = 7 for code 13, which is what kMostParts has to hold.
int codedParts(Codec codec, uint32_t code, bool alpha) {
    switch (codec) {
    case kDxt: return alpha ? 4 : 2;
    case kPvrtc: return 3;
    case kEtc1: return 3;
    case kEtc2:
        if (alpha)
            return code == 13 ? 7 : 6;
        return code == 12 ? 4 : 3;
    }
    return 0;
}

// Low byte first whatever the byte order of the machine.
void putWord(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

// The blocks of a coded DXT sub-block: the index planes (LZMA) and the
// endpoints (JPEG XR images of one pixel a block, the first endpoint of
// every block in the upper half, the second in the lower half).
bool assembleCodedDxt(const KtfPart* parts, size_t bw, size_t bh, bool alpha, uint8_t* blocks, size_t size,
                      BackgroundThreadPool* pool) {
    size_t count = bw * bh;
    // With alpha a block is 16 bytes: two alpha endpoints, six bytes of alpha indices, then the
    // 8-byte colour block. Without it the colour block stands alone, so its fields move to offset
    // 0.
    size_t blockBytes = alpha ? 16 : 8, colourAt = alpha ? 8 : 0;
    if (alpha) {
        if (!unpackKtfLzmaField(parts[0], count, 6, blocks, size, 16, 2))
            return false;
        KtfJxrSamples ends;
        if (!decodeKtfJxrPlane(parts[1], kKtfJxrGray8, int32_t(bw), int32_t(2 * bh), ends, pool))
            return false;
        for (size_t by = 0; by < bh; ++by)
            for (size_t bx = 0; bx < bw; ++bx) {
                uint8_t* b = blocks + (by * bw + bx) * 16;
                b[0] = uint8_t(std::clamp(ends.at(int32_t(bx), int32_t(by), 0), 0, 255));
                b[1] = uint8_t(std::clamp(ends.at(int32_t(bx), int32_t(by + bh), 0), 0, 255));
            }
        // From here parts[0] and parts[1] are the colour pair, with or without alpha.
        parts += 2;
    }
    if (!unpackKtfLzmaField(parts[0], count, 4, blocks, size, blockBytes, colourAt + 4))
        return false;
    KtfJxrSamples colours;
    if (!decodeKtfJxrPlane(parts[1], kKtfJxrBgr565, int32_t(bw), int32_t(2 * bh), colours, pool))
        return false;
    // The samples are blue, green, red.
    auto rgb565 = [&](size_t x, size_t y) {
        // The masks keep a sample from spilling into its neighbour's bits. Blue 31, green 63 and
        // red 0 give 0x07FF, stored as FF 07.
        auto s = [&](int c) { return uint32_t(colours.at(int32_t(x), int32_t(y), c)); };
        return (s(2) & 31) << 11 | (s(1) & 63) << 5 | (s(0) & 31);
    };
    for (size_t by = 0; by < bh; ++by)
        for (size_t bx = 0; bx < bw; ++bx) {
            uint8_t* b = blocks + (by * bw + bx) * blockBytes + colourAt;
            uint32_t c0 = rgb565(bx, by), c1 = rgb565(bx, by + bh);
            b[0] = uint8_t(c0), b[1] = uint8_t(c0 >> 8), b[2] = uint8_t(c1), b[3] = uint8_t(c1 >> 8);
        }
    return true;
}

// The blocks of a coded ETC1 sub-block (the colour image, then for the alpha
// formats the alpha image: `count` blocks in all, the endpoint image
// bw x 2 count / bw): the flags and codewords byte and the indices (LZMA),
// then the base colours (JPEG XR 555, blue, green, red samples), which fill
// the colour bytes as the block's differential flag says: colour 1 in the
// upper half, colour 2 (differential: its difference to colour 1, held to
// -4..3) in the lower.
bool assembleCodedEtc1(const KtfPart* parts, size_t bw, size_t count, uint8_t* blocks, size_t size,
                       BackgroundThreadPool* pool) {
    // With alpha, count covers both images, so the rows double: 4 x 4 blocks give count 32, rows 8
    // and an endpoint image 4 x 16.
    size_t rows = count / bw;
    // Byte 3 has to be in place before the colours, since its differential bit decides below how
    // they are packed.
    if (!unpackKtfLzmaField(parts[0], count, 1, blocks, size, 8, 3) ||
        !unpackKtfLzmaField(parts[1], count, 4, blocks, size, 8, 4))
        return false;
    KtfJxrSamples bases;
    if (!decodeKtfJxrPlane(parts[2], kKtfJxrBgr555, int32_t(bw), int32_t(2 * rows), bases, pool))
        return false;
    for (size_t i = 0; i < count; ++i) {
        uint8_t* b = blocks + 8 * i;
        int32_t x = int32_t(i % bw), y = int32_t(i / bw);
        bool differential = b[3] & 2;
        // Colour bytes 0, 1, 2 are red, green, blue: samples 2, 1, 0.
        for (int c = 0; c < 3; ++c) {
            int32_t first = bases.at(x, y, 2 - c) & 31, second = bases.at(x, y + int32_t(rows), 2 - c) & 31;
            // First 20 and second 26 differ by 6, held to 3, so the byte is 20 << 3 | 3 = 163; a
            // second of 18 gives -2, stored as 6. As both samples lie in 0-31 and the clamp only
            // moves the difference towards 0, base plus delta stays within 0-31. The individual
            // mode drops the lowest bit of each sample instead: 21 and 9 become 10 and 4.
            if (differential)
                b[c] = uint8_t(first << 3 | (std::clamp(second - first, -4, 3) & 7));
            else
                b[c] = uint8_t((first >> 1) << 4 | second >> 1);
        }
    }
    return true;
}

// The blocks of a coded PVRTC sub-block (pw x ph blocks in twiddled order):
// three flag bits a block (the modulation mode and the two colours' opaque
// flags), the modulation words (LZMA), then the colours (JPEG XR 555, one
// pixel a block: colour A in the upper half, colour B in the lower), opaque
// unless the format has alpha.
bool assembleCodedPvrtc(const KtfPart* parts, size_t pw, size_t ph, bool alpha, uint8_t* blocks, size_t size,
                        BackgroundThreadPool* pool) {
    size_t count = pw * ph;
    // Each flag byte is unpacked to the start of an 8-byte slot, hence eight bytes a block here
    // and the factor 8 where they are read.
    std::vector<uint8_t> flags(count * 8, 0);
    if (!unpackKtfLzmaField(parts[0], count, 1, flags.data(), flags.size(), 8, 0) ||
        !unpackKtfLzmaField(parts[1], count, 4, blocks, size, 8, 0))
        return false;
    KtfJxrSamples colours;
    if (!decodeKtfJxrPlane(parts[2], kKtfJxrBgr555, int32_t(pw), int32_t(2 * ph), colours, pool))
        return false;
    for (size_t y = 0; y < ph; ++y)
        for (size_t x = 0; x < pw; ++x) {
            // The colours and flags come row by row and need the block's number to find their
            // place. The modulation words were unpacked straight into consecutive blocks, so they
            // must already be in twiddled order in the file.
            size_t n = pvrtcBlockNumber(uint32_t(pw), uint32_t(ph), uint32_t(x), uint32_t(y));
            uint8_t* b = blocks + 8 * n;
            auto s = [&](size_t row, int c) { return uint32_t(colours.at(int32_t(x), int32_t(row), c)) & 31; };
            // Colour A gives up its lowest blue bit, because bit 0 of its word holds the
            // modulation mode.
            uint32_t a = s(y, 2) << 10 | s(y, 1) << 5 | (s(y, 0) & 0x1e);
            uint32_t c = s(y + ph, 2) << 10 | s(y + ph, 1) << 5 | s(y + ph, 0);
            // Setting the opaque bits here is final: the flags below are merged with OR and cannot
            // clear them.
            if (!alpha)
                a |= 0x8000, c |= 0x8000;
            uint8_t f = flags[8 * (y * pw + x)];
            // Flag bit 0 goes to bit 0 of A, flag bit 1 to bit 15 of A and flag bit 2 to bit 15 of
            // the second colour. Flags of 5 therefore set the modulation mode and make the second
            // colour opaque.
            a |= (f & 1) | uint32_t(f & 2) << 14;
            c |= uint32_t(f & 4) << 13;
            b[4] = uint8_t(a), b[5] = uint8_t(a >> 8), b[6] = uint8_t(c), b[7] = uint8_t(c >> 8);
        }
    return true;
}

}  // namespace

// The output comes from calloc, so it has to go back through free and not delete.
void KtfParser::Free::operator()(uint8_t* p) const { std::free(p); }

KtfParser::KtfParser(const uint8_t* data, size_t size, int32_t lowestApiVersion, bool strictTextureChecks)
    : data_(data), size_(size), lowestApiVersion_(lowestApiVersion), strictTextureChecks_(strictTextureChecks) {}

KtfParser::~KtfParser() = default;

// Pointer and size are cleared together; from then on levelData() returns null.
void KtfParser::releaseOutput() {
    output_.reset();
    outputSize_ = 0;
}

// Reads a big-endian number: bytes 01 02 03 give 66051. When too few bytes remain, neither the
// cursor nor value changes. Comparing with what is left, instead of adding to the cursor, avoids
// an overflow.
bool KtfParser::readNumber(int bytes, uint64_t& value) {
    if (cursor_ > size_ || size_ - cursor_ < size_t(bytes))
        return false;
    value = 0;
    for (int i = 0; i < bytes; ++i)
        value = value << 8 | data_[cursor_ + size_t(i)];
    cursor_ += size_t(bytes);
    return true;
}

bool KtfParser::anyLevelPresent() const {
    for (int32_t level = 0; level < levelCount_; ++level)
        if (!levelEmpty_[level])
            return true;
    return false;
}

uint64_t KtfParser::blockLevelSize(int32_t w, int32_t h) const {
    // Sides are powers of two, so dividing by 4 loses nothing from 4 up, and sides of 1 and 2
    // still take one whole block.
    uint64_t bw = uint64_t(std::max(1, w / 4)), bh = uint64_t(std::max(1, h / 4));
    switch (mode_) {
    // PVRTC levels never go below 8 x 8 pixels, so even a 1 x 1 level takes 2 x 2 blocks, 32
    // bytes.
    case kKtfPvrtcBlocks: return uint64_t(std::max(w, 8) / 4) * uint64_t(std::max(h, 8) / 4) * 8;
    // Lossy levels take a further byte for every four blocks, after the blocks themselves: 64 x 64
    // without alpha is 256 * 8 + 64 = 2112 bytes.
    case kKtfEtc2Blocks: return bw * bh * (hasAlpha_ ? 16 : 8) + (isLossy_ ? bw * bh / 4 : 0);
    default: return bw * bh * (hasAlpha_ ? 16 : 8);
    }
}

// The one measure of a level in the output. parse() allocates and advances by it and levelData()
// finds levels by it, so a change here moves all of them together. Codes 6 to 9 take two bytes a
// pixel, block formats their block size while they stay blocks, and everything else four bytes a
// pixel.
uint64_t KtfParser::levelSize(int32_t level) const {
    if (level < 0 || level >= levelCount_)
        return 0;
    int32_t w = std::max(1, width() >> level), h = std::max(1, height() >> level);
    uint32_t code = formatCode();
    if (code >= 6 && code <= 9)
        return 2 * uint64_t(w) * uint64_t(h);
    if (isBlockFormat(code) && mode_ < kKtfDecoded)
        return blockLevelSize(w, h);
    return 4 * uint64_t(w) * uint64_t(h);
}

const uint8_t* KtfParser::levelData(int32_t level, int32_t face) const {
    if (!output_ || level < 0 || level >= levelCount_ || face < 0 || face >= faceCount())
        return nullptr;
    // Each face holds its whole chain of levels before the next face begins, after the 52-byte
    // header. For a 4 x 4 cube decoded with three levels a face is 64 + 16 + 4 = 84 bytes, so
    // level 1 of face 2 starts at 52 + 64 + 2 * 84 = 284.
    uint64_t faceSize = 0, at = 52;
    for (int32_t n = 0; n < levelCount_; ++n) {
        faceSize += levelSize(n);
        if (n < level)
            at += levelSize(n);
    }
    return output_.get() + at + uint64_t(face) * faceSize;
}

bool KtfParser::readHeader() {
    if (size_ < 3 || std::memcmp(data_, "KTF", 3) != 0 || size_ < 8)
        return false;
    // Byte 6 tells the two header forms apart. The size check above has made sure that bytes 6 and
    // 7 exist.
    bool extended = data_[6] == 0xFF;
    if (extended) {
        if (lowestApiVersion_ < 30)
            return false;
        version_ = data_[7];
        if (version_ > 2 && lowestApiVersion_ <= 45)
            return false;
        cursor_ = 8;
    } else {
        version_ = 0;
        cursor_ = 3;
    }
    // Files below version 3 are read with three codecs a level, so an ETC2 sub-block could never
    // be found in them.
    if (mode_ == kKtfEtc2Blocks && version_ < 3)
        return false;
    // The file may be longer than its length field says, but not shorter.
    if (!readLength(payloadLength_) || uint64_t(size_) < payloadLength_ + (extended ? 12 : 6))
        return false;
    // Fields past the end read as 0 (and are refused below).
    auto next = [&]() -> uint32_t { return cursor_ < size_ ? data_[cursor_++] : 0; };
    formatByte_ = next();
    uint32_t code = formatCode();
    if (code > (version_ >= 3 ? 13u : 11u))
        return false;
    log2Width_ = int32_t(next());
    log2Height_ = int32_t(next());
    levelCount_ = int32_t(next());
    // A chain ends at 1 x 1, so its greatest length is the larger exponent plus one: 8 x 2 allows
    // four levels. The limit of 12 keeps sides to 4096, which the output size in parse() relies
    // on.
    if (log2Width_ > 12 || log2Height_ > 12 || levelCount_ < 1 || levelCount_ > 13 ||
        levelCount_ > std::max(log2Width_, log2Height_) + 1)
        return false;
    if (isBlockFormat(code) && (width() >= 2048 || height() >= 2048) && levelCount_ < 2)
        return false;
    // Codes 10 and 11 count as alpha formats here, so their blocks are sized and assembled as the
    // 16-byte kind.
    hasAlpha_ = code == 1 || code == 4 || code == 5 || code == 6 || code == 10 || code == 11 || code == 13;
    isLossy_ = code == 12 || code == 13;
    if ((code == 4 || code == 5) && !strictTextureChecks_)
        return false;
    // The decode modes that name a codec serve the plain block formats only.
    if (mode_ > kKtfDecoded && isBlockFormat(code) && code > 5)
        return false;
    return true;
}

void KtfParser::writeHeader() {
    uint32_t code = formatCode();
    uint32_t type, bits = 32, masks[4] = {0xFF, 0xFF, 0xFF, hasAlpha_ ? 0xFFu : 0u};
    // True when the output keeps compressed blocks; a block format decoded to pixels is described
    // as plain 32-bit pixels instead.
    bool blocks = isBlockFormat(code) && mode_ < kKtfDecoded;
    if (code == 1) {
        type = kKtfPixelsBgraAlpha;
    } else if (code == 6 || code == 7) {
        type = kKtfPixels4444, bits = 16;
        masks[0] = masks[1] = masks[2] = masks[3] = 0xF;
    } else if (code == 8 || code == 9) {
        type = kKtfPixels565, bits = 16;
        // A mask gives the largest value of a field, not its position in the pixel.
        masks[0] = 0x1F, masks[1] = 0x3F, masks[2] = 0x1F, masks[3] = 0;
    } else if (blocks) {
        static constexpr uint32_t kTypes[4][2] = {{kKtfPixelsDxt1, kKtfPixelsDxt5},
                                                  {kKtfPixelsPvrtc, kKtfPixelsPvrtc},
                                                  {kKtfPixelsEtc1, kKtfPixelsEtc1},
                                                  {kKtfPixelsEtc2, kKtfPixelsEtc2Alpha}};
        // mode_ serves as the row, so the block modes must keep the order of the table, which is
        // also that of Codec.
        type = kTypes[mode_][hasAlpha_ ? 1 : 0];
        // A 16-byte block over 16 pixels is 8 bits a pixel; PVRTC blocks stay at 8 bytes, and so
        // at 4 bits, even with alpha.
        bits = hasAlpha_ && mode_ != kKtfPvrtcBlocks ? 8 : 4;
        masks[0] = masks[1] = masks[2] = 0xFFFFFFFFu;
        masks[3] = hasAlpha_ ? 0xFFFFFFFFu : 0;
    } else {
        type = kKtfPixelsBgra;
    }
    flags_ = type;
    if (levelCount_ > 1)
        flags_ |= kKtfFlagMipmaps;
    if (faceCount() == 6)
        flags_ |= kKtfFlagCube;
    // The decoded pixels of the YCoCg formats are already RGB.
    if (blocks && isYCoCg(code))
        flags_ |= kKtfFlagYCoCg;
    if (bits == 16 || (blocks && type != kKtfPixelsDxt1 && type != kKtfPixelsDxt5))
        flags_ |= kKtfFlagSixteenBitOrBlocks;
    if (type == kKtfPixelsPvrtc)
        flags_ |= kKtfFlagPvrtc;
    // Thirteen words make up the 52 bytes. The level count leaves out level 0, and the data size
    // covers all faces but not the header, so outputSize_ must be set before this runs.
    const uint32_t words[13] = {52,       uint32_t(height()), uint32_t(width()), uint32_t(levelCount_ - 1),
                                flags_,   uint32_t(outputSize_ - 52), bits, masks[0], masks[1], masks[2], masks[3],
                                0x21525650u /* "PVR!" */, 1};
    for (int i = 0; i < 13; ++i)
        putWord(output_.get() + 4 * i, words[i]);
}

// Can be called again with another mode, as the header is read afresh from the start of the data.
// The old output is dropped before any check, so a failed call leaves nothing of the former mode
// behind.
bool KtfParser::parse(uint32_t mode) {
    mode_ = mode;
    std::fill(std::begin(levelEmpty_), std::end(levelEmpty_), false);
    releaseOutput();
    flags_ = 0;
    if (mode > kKtfDecodedEtc1 || !readHeader())
        return false;
    uint64_t faceSize = 0;
    for (int32_t level = 0; level < levelCount_; ++level)
        faceSize += levelSize(level);
    outputSize_ = 52 + faceSize * uint64_t(faceCount());
    // At most 4096 x 4096 x 4 bytes x 4 / 3 x 6 faces: far below what a
    // size_t holds. Zero pages stay untouched until written.
    output_.reset(static_cast<uint8_t*>(std::calloc(size_t(outputSize_), 1)));
    if (!output_) {
        outputSize_ = 0;
        return false;
    }
    writeHeader();
    uint8_t* write = output_.get() + 52;
    // Faces outside, levels inside: this is the order of the payloads in the file and also the
    // layout levelData() computes.
    for (int32_t face = 0; face < faceCount(); ++face) {
        for (int32_t level = 0; level < levelCount_; ++level) {
            if (!readLevel(level, write)) {
                releaseOutput();
                return false;
            }
            // An empty level is stepped over as well and keeps the zeros of calloc.
            write += levelSize(level);
        }
    }
    return true;
}

bool KtfParser::readLevel(int32_t level, uint8_t* out) {
    int32_t w = std::max(1, width() >> level), h = std::max(1, height() >> level);
    uint32_t code = formatCode();
    if (isBlockFormat(code))
        return readBlockLevel(level, w, h, out);
    uint64_t length;
    if (!readLength(length) || length > size_ - cursor_)
        return false;
    // A level of length 0 is valid: it is marked empty and its output stays zero.
    levelEmpty_[level] = length == 0;
    if (length == 0)
        return true;
    const uint8_t* at = data_ + cursor_;
    cursor_ += size_t(length);
    // These two are stored in the output's own two-byte layout and copied unchanged; codes 6 and 8
    // are their image-coded counterparts, which readImageLevel() packs.
    if (code == 7 || code == 9) {
        return copyKtfPayload(at, length, out, 2 * uint64_t(w) * uint64_t(h));
    }
    return readImageLevel(at, length, w, h, out);
}

bool KtfParser::readImageLevel(const uint8_t* at, uint64_t length, int32_t w, int32_t h, uint8_t* out) {
    uint32_t code = formatCode();
    // Only codes 0, 1, 6 and 8 get here, so the last choice covers 1 and 6.
    int format = code == 0 ? kKtfJxrBgr24 : code == 8 ? kKtfJxrBgr565 : kKtfJxrBgra32;
    KtfJxrSamples image;
    if (!decodeKtfJxrPlane({at, length}, format, w, h, image, pool_))
        return false;
    auto sample = [&](int32_t x, int32_t y, int c) { return uint32_t(std::clamp(image.at(x, y, c), 0, 255)); };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            size_t i = size_t(y) * size_t(w) + size_t(x);
            if (code == 0 || code == 1) {
                // Red, green, blue (and alpha) samples to blue, green, red,
                // alpha bytes.
                uint8_t* o = out + 4 * i;
                o[0] = uint8_t(sample(x, y, 2));
                o[1] = uint8_t(sample(x, y, 1));
                o[2] = uint8_t(sample(x, y, 0));
                o[3] = uint8_t(code == 1 ? sample(x, y, 3) : 255);
                continue;
            }
            // 16-bit pixels, little-endian, the rows bottom-up: 4444 as
            // alpha, red, green, blue from the top; 565 from the 5-, 6- and
            // 5-bit blue, green, red samples.
            uint32_t v;
            // The 565 samples are already 5 and 6 bits wide and are masked: red 31, green 0 and
            // blue 1 give 0xF801.
            if (code == 8) {
                v = uint32_t(image.at(x, y, 2) & 31) << 11 | uint32_t(image.at(x, y, 1) & 63) << 5 |
                    uint32_t(image.at(x, y, 0) & 31);
            } else {
                // Eight-bit samples keep their top four bits: alpha 255, red 128, green 64 and
                // blue 16 give 0xF841.
                v = (sample(x, y, 3) >> 4) << 12 | (sample(x, y, 0) >> 4) << 8 | (sample(x, y, 1) >> 4) << 4 |
                    sample(x, y, 2) >> 4;
            }
            uint8_t* o = out + 2 * (size_t(h - 1 - y) * size_t(w) + size_t(x));
            o[0] = uint8_t(v);
            o[1] = uint8_t(v >> 8);
        }
    return true;
}

// Walks through the sub-blocks of all codecs, including those it does not use, because their
// length fields are the only way to the next level. At most one of them reaches the output.
bool KtfParser::readBlockLevel(int32_t level, int32_t w, int32_t h, uint8_t* out) {
    uint32_t code = formatCode();
    uint64_t bw = uint64_t(std::max(1, w / 4)), bh = uint64_t(std::max(1, h / 4));
    uint64_t pw = uint64_t(std::max(w, 8) / 4), ph = uint64_t(std::max(h, 8) / 4);
    int codecs = version_ >= 3 ? 4 : 3;
    bool raw = isRawBlocks(code);
    // The codec whose blocks this mode wants; -1: the first present one.
    int wanted = -1;
    if (mode_ < kKtfDecoded)
        wanted = int(mode_);
    else if (mode_ > kKtfDecoded)
        wanted = int(mode_ - kKtfDecodedDxt);
    bool decode = mode_ >= kKtfDecoded;
    bool taken = false;
    // Holds until the chosen codec turns out to have data.
    levelEmpty_[level] = true;
    for (int c = 0; c < codecs; ++c) {
        Codec codec = Codec(c);
        bool selected = !taken && (wanted < 0 || wanted == c);
        uint64_t length = 0;
        const uint8_t* at = data_ + cursor_;
        KtfPart parts[kMostParts];
        if (raw) {
            if (!readLength(length) || length > size_ - cursor_)
                return false;
            at = data_ + cursor_;
            cursor_ += size_t(length);
        } else {
            for (int part = 0; part < codedParts(codec, code, hasAlpha_); ++part) {
                uint64_t partLength;
                if (!readLength(partLength) || partLength > size_ - cursor_)
                    return false;
                // A part only points into the file data, so codecs that are not selected cost no
                // unpacking.
                parts[part] = {data_ + cursor_, partLength};
                cursor_ += size_t(partLength);
                length += partLength;
            }
        }
        // Without a wanted codec, empty sub-blocks are passed over until one has data. A codec
        // that was asked for is taken even when empty, which leaves the level empty and does not
        // fall back to another codec.
        if (!selected || (wanted < 0 && length == 0))
            continue;
        taken = true;
        levelEmpty_[level] = length == 0;
        if (length == 0)
            continue;
        // What the chosen blocks must measure: 64 x 64 with alpha is 256 * 16 = 4096 bytes, or 256
        // * 8 = 2048 as PVRTC.
        uint64_t exact = (codec == kPvrtc ? pw * ph : bw * bh) * (hasAlpha_ && codec != kPvrtc ? 16 : 8);
        std::vector<uint8_t> assembled;
        if (!raw) {
            // The blocks a mode wants go straight to the output (zero-filled).
            uint8_t* blocks = out;
            // When decoding, out is meant for pixels, so the blocks are assembled in a buffer of
            // their own, which lives until the decoder below has read it.
            if (decode) {
                assembled.assign(size_t(exact), 0);
                blocks = assembled.data();
            }
            bool assembledWell;
            if (codec == kDxt)
                assembledWell = assembleCodedDxt(parts, size_t(bw), size_t(bh), hasAlpha_, blocks, size_t(exact), pool_);
            else if (codec == kPvrtc)
                assembledWell =
                    assembleCodedPvrtc(parts, size_t(pw), size_t(ph), hasAlpha_, blocks, size_t(exact), pool_);
            else if (codec == kEtc2)
                assembledWell = assembleCodedEtc2(parts, size_t(bw), size_t(bh), hasAlpha_, isLossy_, blocks,
                                                  size_t(exact), pool_);
            else
                assembledWell = assembleCodedEtc1(parts, size_t(bw), size_t(bw * bh * (hasAlpha_ ? 2 : 1)), blocks,
                                                  size_t(exact), pool_);
            if (!assembledWell)
                return false;
            if (!decode)
                continue;
            at = blocks;
            length = exact;
        }
        if (!decode) {
            if (!copyKtfPayload(at, length, out, exact))
                return false;
            continue;
        }
        // Raw blocks bring their length from the file. The decoders for the other codecs are not
        // given a length, so a short payload has to be refused here.
        if (length != exact)
            return false;
        switch (codec) {
        case kDxt:
            (hasAlpha_ ? decodeDxt5Image : decodeDxt1Image)(at, out, w, h);
            break;
        case kPvrtc:
            decodePvrtc4Image(at, out, w, h, false, size_t(length));
            break;
        case kEtc1:
            decodeEtc1Image(at, out, w, h, Etc1Target::Pixels);
            // The alpha is a second ETC1 image of the same size behind the colour one, drawn into
            // the same pixels.
            if (hasAlpha_)
                decodeEtc1Image(at + bw * bh * 8, out, w, h, Etc1Target::AlphaOnly);
            break;
        // No decode mode asks for this codec by name; it is reached when kKtfDecoded finds the
        // first three sub-blocks empty.
        case kEtc2:
            decodeEtc2Image(at, out, w, h, hasAlpha_);
            break;
        }
        // Converts in place, once the decoder has filled the whole level.
        if (isYCoCg(code))
            convertYCoCgToRgb(out, out, w, h);
    }
    return true;
}

}  // namespace tuvo
