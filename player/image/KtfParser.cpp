#include "player/image/KtfParser.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "player/image/EtcBlockDecoder.h"
#include "player/image/TextureBlockDecoder.h"

namespace tuvo {

namespace {

// The codecs of a block-format level, in file order.
enum Codec : int { kDxt = 0, kPvrtc = 1, kEtc1 = 2, kEtc2 = 3 };

bool isRawBlocks(uint32_t code) { return code == 3 || code == 5 || code == 11; }
bool isYCoCg(uint32_t code) { return code == 10 || code == 11; }

// The parts of a coded sub-block of each codec (JPEG XR images and LZMA
// planes), each with a length field of its own.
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

void putWord(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
    at[2] = uint8_t(v >> 16);
    at[3] = uint8_t(v >> 24);
}

}  // namespace

void KtfParser::Free::operator()(uint8_t* p) const { std::free(p); }

KtfParser::KtfParser(const uint8_t* data, size_t size, int32_t lowestApiVersion, bool strictTextureChecks)
    : data_(data), size_(size), lowestApiVersion_(lowestApiVersion), strictTextureChecks_(strictTextureChecks) {}

KtfParser::~KtfParser() = default;

void KtfParser::releaseOutput() {
    output_.reset();
    outputSize_ = 0;
}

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
    uint64_t bw = uint64_t(std::max(1, w / 4)), bh = uint64_t(std::max(1, h / 4));
    switch (mode_) {
    case kKtfPvrtcBlocks: return uint64_t(std::max(w, 8) / 4) * uint64_t(std::max(h, 8) / 4) * 8;
    case kKtfEtc2Blocks: return bw * bh * (hasAlpha_ ? 16 : 8) + (isLossy_ ? bw * bh / 4 : 0);
    default: return bw * bh * (hasAlpha_ ? 16 : 8);
    }
}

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
    if (mode_ == kKtfEtc2Blocks && version_ < 3)
        return false;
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
    if (log2Width_ > 12 || log2Height_ > 12 || levelCount_ < 1 || levelCount_ > 13 ||
        levelCount_ > std::max(log2Width_, log2Height_) + 1)
        return false;
    if (isBlockFormat(code) && (width() >= 2048 || height() >= 2048) && levelCount_ < 2)
        return false;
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
    bool blocks = isBlockFormat(code) && mode_ < kKtfDecoded;
    if (code == 1) {
        type = kKtfPixelsBgraAlpha;
    } else if (code == 6 || code == 7) {
        type = kKtfPixels4444, bits = 16;
        masks[0] = masks[1] = masks[2] = masks[3] = 0xF;
    } else if (code == 8 || code == 9) {
        type = kKtfPixels565, bits = 16;
        masks[0] = 0x1F, masks[1] = 0x3F, masks[2] = 0x1F, masks[3] = 0;
    } else if (blocks) {
        static constexpr uint32_t kTypes[4][2] = {{kKtfPixelsDxt1, kKtfPixelsDxt5},
                                                  {kKtfPixelsPvrtc, kKtfPixelsPvrtc},
                                                  {kKtfPixelsEtc1, kKtfPixelsEtc1},
                                                  {kKtfPixelsEtc2, kKtfPixelsEtc2Alpha}};
        type = kTypes[mode_][hasAlpha_ ? 1 : 0];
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
    const uint32_t words[13] = {52,       uint32_t(height()), uint32_t(width()), uint32_t(levelCount_ - 1),
                                flags_,   uint32_t(outputSize_ - 52), bits, masks[0], masks[1], masks[2], masks[3],
                                0x21525650u /* "PVR!" */, 1};
    for (int i = 0; i < 13; ++i)
        putWord(output_.get() + 4 * i, words[i]);
}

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
    for (int32_t face = 0; face < faceCount(); ++face) {
        for (int32_t level = 0; level < levelCount_; ++level) {
            if (!readLevel(level, write)) {
                releaseOutput();
                return false;
            }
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
    levelEmpty_[level] = length == 0;
    if (length == 0)
        return true;
    const uint8_t* at = data_ + cursor_;
    cursor_ += size_t(length);
    if (code == 7 || code == 9) {
        if (length != 2 * uint64_t(w) * uint64_t(h))
            return false;
        std::memcpy(out, at, size_t(length));
        return true;
    }
    // Codes 0, 1, 6 and 8 hold a JPEG XR image.
    return false;
}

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
    levelEmpty_[level] = true;
    for (int c = 0; c < codecs; ++c) {
        Codec codec = Codec(c);
        bool selected = !taken && (wanted < 0 || wanted == c);
        uint64_t length = 0;
        const uint8_t* at = data_ + cursor_;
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
                cursor_ += size_t(partLength);
                length += partLength;
            }
        }
        if (!selected || (wanted < 0 && length == 0))
            continue;
        taken = true;
        levelEmpty_[level] = length == 0;
        if (length == 0)
            continue;
        // Coded sub-blocks (JPEG XR images and LZMA planes) are not read.
        if (!raw)
            return false;
        uint64_t exact = (codec == kPvrtc ? pw * ph : bw * bh) * (hasAlpha_ && codec != kPvrtc ? 16 : 8);
        if (length != exact)
            return false;
        if (!decode) {
            std::memcpy(out, at, size_t(length));
            continue;
        }
        switch (codec) {
        case kDxt:
            (hasAlpha_ ? decodeDxt5Image : decodeDxt1Image)(at, out, w, h);
            break;
        case kPvrtc:
            decodePvrtc4Image(at, out, w, h, false, size_t(length));
            break;
        case kEtc1:
            decodeEtc1Image(at, out, w, h, false);
            if (hasAlpha_)
                decodeEtc1Image(at + bw * bh * 8, out, w, h, true);
            break;
        case kEtc2:
            decodeEtc2Image(at, out, w, h, hasAlpha_);
            break;
        }
        if (isYCoCg(code))
            convertYCoCgToRgb(out, out, w, h);
    }
    return true;
}

}  // namespace tuvo
