// Reading the image header, the image plane headers and their quantisers.
#include "player/image/jpegxr/JxrCodec.h"

#include <cstdlib>
#include <cstring>

namespace tuvo {

namespace {
// The terminating zero is part of the signature, so eight bytes are compared, not seven.
constexpr uint8_t kCodestreamSignature[8] = {'W', 'M', 'P', 'H', 'O', 'T', 'O', 0};
}

// Fills the image-wide fields in stream order, then derives the padded size and the tile grid from
// them. Returns 0 or an error code; after an error the fields may be only partly filled.
int32_t JxrCodec::readImageHeader(JxrBitReader& in)
{
    if (tileColumnWidths_ && ownsTileArrays_)
        return kJxrUnsupported; // a context decodes once
    for (uint8_t expected : kCodestreamSignature)
        if (in.readBits(8) != expected)
            return kJxrBadSignature;
    in.readBits(4);
    hardTiling_ = in.readBit();
    in.readBits(3);
    tilingFlag_ = in.readBit();
    frequencyMode_ = in.readBit();
    spatialTransform_ = static_cast<int>(in.readBits(3));
    indexTableFlag_ = in.readBit();
    overlapMode_ = static_cast<int>(in.readBits(2));
    shortHeader_ = in.readBit();
    longWord_ = in.readBit();
    windowing_ = in.readBit();
    trimFlexFlag_ = in.readBit();
    in.readBits(3); // reserved, red/blue order and premultiplication: not used in decoding
    alphaFlag_ = in.readBit();
    colorFormat_ = static_cast<int>(in.readBits(4));
    bitDepth_ = static_cast<int>(in.readBits(4));
    int sizeBits = shortHeader_ ? 16 : 32;
    widthMinus1_ = sizeBits == 16 ? in.readBits(16) : in.readUInt32();
    heightMinus1_ = sizeBits == 16 ? in.readBits(16) : in.readUInt32();
    // Tested before the values are judged, so that data which ends early is reported as truncated
    // and not as unsupported.
    if (in.overran())
        return kJxrTruncated;
    // Values the standard reserves are refused rather than guessed at.
    if (overlapMode_ == 3 || colorFormat_ > 8 || bitDepth_ == 5 || (bitDepth_ >= 11 && bitDepth_ <= 14))
        return kJxrUnsupported;
    // When expectations were set beforehand, the codestream has to agree with them before any tile
    // array is allocated.
    if (setupDone_) {
        if (!anyColorFormat_ && colorFormat_ != expectedColorFormat_)
            return kJxrUnsupported;
        // Depths 15 and 0 count as the same depth here, so either one satisfies an expectation of
        // the other.
        if ((bitDepth_ == 15 ? 0 : bitDepth_) != (expectedBitDepth_ == 15 ? 0 : expectedBitDepth_))
            return kJxrUnsupported;
        // With separate alpha the codestream must not carry an alpha plane of its own; otherwise
        // its flag has to equal the expected one.
        if (alphaSeparate_ ? alphaFlag_ : alphaFlag_ != expectedAlpha_)
            return kJxrUnsupported;
        // Adding 1ull widens the sum to 64 bits: a stored 0xFFFFFFFF gives 4294967296 instead of
        // wrapping to 0.
        if (widthMinus1_ + 1ull != expectedWidth_ || heightMinus1_ + 1ull != expectedHeight_)
            return kJxrUnsupported;
    }
    if (tilingFlag_) {
        tileColumns_ = in.readBits(12) + 1;
        tileRows_ = in.readBits(12) + 1;
    } else {
        tileColumns_ = tileRows_ = 1;
    }
    // Each array has two halves: the tile sizes in macroblocks, then the tile starts. With 3
    // columns, entries 0 to 2 are widths and entries 3 to 5 are starts.
    tileColumnWidths_ = static_cast<uint32_t*>(std::calloc(2 * tileColumns_, sizeof(uint32_t)));
    tileRowHeights_ = static_cast<uint32_t*>(std::calloc(2 * tileRows_, sizeof(uint32_t)));
    // Set before the null check, so that if just one of the two allocations succeeded it is still
    // marked as owned.
    ownsTileArrays_ = true;
    if (!tileColumnWidths_ || !tileRowHeights_)
        return kJxrOutOfMemory;
    int tileBits = shortHeader_ ? 8 : 16;
    if (tilingFlag_) {
        // The stream leaves out the size of the last tile, so the loop stops one short and
        // calloc's zero stays there until computeTileStarts receives the macroblock total.
        for (uint32_t i = 0; i + 1 < tileColumns_; i++)
            tileColumnWidths_[i] = in.readBits(tileBits);
        for (uint32_t i = 0; i + 1 < tileRows_; i++)
            tileRowHeights_[i] = in.readBits(tileBits);
    }
    uint64_t width = widthMinus1_ + 1ull, height = heightMinus1_ + 1ull;
    if (windowing_) {
        marginTop_ = static_cast<uint16_t>(in.readBits(6));
        marginLeft_ = static_cast<uint16_t>(in.readBits(6));
        marginBottom_ = static_cast<uint16_t>(in.readBits(6));
        marginRight_ = static_cast<uint16_t>(in.readBits(6));
    } else {
        marginTop_ = marginLeft_ = 0;
        // Without explicit margins the image is padded at the bottom and right to whole
        // macroblocks. A height of 100 gives (16 - 4) % 16 = 12, so 112 rows; a height of 96 gives
        // 16 % 16 = 0.
        marginBottom_ = static_cast<uint16_t>((16 - height % 16) % 16);
        marginRight_ = static_cast<uint16_t>((16 - width % 16) % 16);
    }
    if (in.overran())
        return kJxrTruncated;
    uint64_t coded = marginLeft_ + width + marginRight_;
    uint64_t codedHeight = marginTop_ + height + marginBottom_;
    // Margins read from the stream need not add up to whole macroblocks, hence the test.
    // 0xFFFFFFF0 is the largest multiple of 16 that fits 32 bits, so the casts below lose nothing.
    if (coded % 16 || codedHeight % 16 || coded > 0xFFFFFFF0ull || codedHeight > 0xFFFFFFF0ull)
        return kJxrUnsupported;
    codedWidth_ = static_cast<uint32_t>(coded);
    codedHeight_ = static_cast<uint32_t>(codedHeight);
    mbColumns_ = codedWidth_ / 16;
    mbRows_ = codedHeight_ / 16;
    // A first tile column or row of no macroblocks holds nothing (and a
    // first size of 0 would ask the setters' even split).
    if ((tileColumns_ > 1 && tileColumnWidths_[0] == 0) || (tileRows_ > 1 && tileRowHeights_[0] == 0))
        return kJxrUnsupported;
    if (computeTileStarts(tileColumnWidths_, tileColumns_, mbColumns_, tileColumnWidths_ + tileColumns_) ||
        computeTileStarts(tileRowHeights_, tileRows_, mbRows_, tileRowHeights_ + tileRows_))
        return kJxrUnsupported;
    return 0;
}

// Reads one quantiser per channel in one of three layouts: one shared value, a first value plus
// one for the remaining channels, or one value each. A single-channel plane has no mode bits. Mode
// 3 reads no value and leaves qp as it was, as are entries from channels_ upwards in every mode.
int32_t JxrCodec::readQuantizerGroup(JxrBitReader& in, uint8_t* qp)
{
    int mode = channels_ > 1 ? static_cast<int>(in.readBits(2)) : 0;
    if (mode == 0) {
        uint8_t v = static_cast<uint8_t>(in.readBits(8));
        for (int c = 0; c < channels_; c++)
            qp[c] = v;
    } else if (mode == 1) {
        qp[0] = static_cast<uint8_t>(in.readBits(8));
        uint8_t v = static_cast<uint8_t>(in.readBits(8));
        for (int c = 1; c < channels_; c++)
            qp[c] = v;
    } else if (mode == 2) {
        for (int c = 0; c < channels_; c++)
            qp[c] = static_cast<uint8_t>(in.readBits(8));
    }
    return 0;
}

// Reads the header of one plane into this context. It depends on bitDepth_, so an alpha context
// must have been through copyForAlpha first.
int32_t JxrCodec::readImagePlaneHeader(JxrBitReader& in, JxrPlaneKind kind)
{
    const bool alpha = kind == JxrPlaneKind::Alpha;
    internalFormat_ = static_cast<int>(in.readBits(3));
    if (internalFormat_ == 5 || internalFormat_ == 7)
        return kJxrUnsupported;
    if (alpha && internalFormat_ != 0)
        return kJxrUnsupported;
    scaled_ = in.readBit();
    // 0 means all bands, 1 drops flexbits, 2 also drops highpass, and 3 leaves DC alone.
    bandsPresent_ = static_cast<int>(in.readBits(4));
    if (bandsPresent_ > 3)
        return kJxrUnsupported;
    centeringX_ = centeringY_ = 0;
    switch (internalFormat_) {
    case 0: channels_ = 1; break;
    case 1:
        channels_ = 3;
        in.readBits(1);
        centeringX_ = static_cast<int>(in.readBits(3));
        in.readBits(1);
        centeringY_ = static_cast<int>(in.readBits(3));
        break;
    case 2:
        channels_ = 3;
        in.readBits(1);
        centeringX_ = static_cast<int>(in.readBits(3));
        in.readBits(4);
        break;
    case 3: channels_ = 3; in.readBits(8); break;
    case 4: channels_ = 4; break;
    case 6: {
        uint32_t n = in.readBits(4);
        if (n == 15)
            return kJxrUnsupported; // sixteen or more channels
        in.readBits(4);
        // The field holds the channel count less one: 7 gives 8 channels, the most accepted, and 8
        // to 14 are refused below.
        channels_ = static_cast<int>(n) + 1;
        if (channels_ > 8)
            return kJxrUnsupported;
        break;
    }
    default: return kJxrUnsupported;
    }
    shiftBits_ = mantissaBits_ = exponentBias_ = 0;
    if (bitDepth_ == 2 || bitDepth_ == 3 || bitDepth_ == 6)
        shiftBits_ = static_cast<int>(in.readBits(8));
    if (bitDepth_ == 7) {
        mantissaBits_ = static_cast<int>(in.readBits(8));
        exponentBias_ = static_cast<int>(in.readBits(8));
    }
    // When this is false, each tile header brings its own DC quantisers instead.
    dcUniform_ = in.readBit();
    if (dcUniform_)
        readQuantizerGroup(in, dcQp_);
    lpUniform_ = hpUniform_ = false;
    lpSets_ = hpSets_ = 1;
    if (bandsPresent_ != 3) {
        in.readBits(1);
        lpUniform_ = in.readBit();
        if (lpUniform_) {
            // The zeroed array gives rows beyond the plane's channels a defined value, since all
            // 16 rows are copied.
            uint8_t qp[16] = {};
            readQuantizerGroup(in, qp);
            for (int c = 0; c < 16; c++)
                lpQp_[c][0] = qp[c];
        }
        if (bandsPresent_ != 2) {
            in.readBits(1);
            hpUniform_ = in.readBit();
            if (hpUniform_) {
                uint8_t qp[16] = {};
                readQuantizerGroup(in, qp);
                for (int c = 0; c < 16; c++)
                    hpQp_[c][0] = qp[c];
            }
        }
    }
    // The next plane header or the index table begins on a byte boundary.
    in.alignToByte();
    if (in.overran())
        return kJxrTruncated;
    return 0;
}

// Gives the alpha context the image-wide values, which are not repeated in the alpha plane header.
// The tile arrays are shared by pointer and stay owned by this context, so they must live as long
// as the alpha context uses them.
int32_t JxrCodec::copyForAlpha(JxrCodec* a) const
{
    a->widthMinus1_ = widthMinus1_;
    a->heightMinus1_ = heightMinus1_;
    a->codedWidth_ = codedWidth_;
    a->codedHeight_ = codedHeight_;
    a->mbColumns_ = mbColumns_;
    a->mbRows_ = mbRows_;
    a->tilingFlag_ = tilingFlag_;
    a->frequencyMode_ = frequencyMode_;
    a->indexTableFlag_ = indexTableFlag_;
    a->overlapMode_ = overlapMode_;
    a->shortHeader_ = shortHeader_;
    a->longWord_ = longWord_;
    a->windowing_ = windowing_;
    a->trimFlexFlag_ = trimFlexFlag_;
    a->colorFormat_ = colorFormat_;
    a->bitDepth_ = bitDepth_;
    a->hardTiling_ = hardTiling_;
    a->tileColumns_ = tileColumns_;
    a->tileRows_ = tileRows_;
    a->tileColumnWidths_ = tileColumnWidths_;
    a->tileRowHeights_ = tileRowHeights_;
    a->ownsTileArrays_ = false;
    a->marginTop_ = marginTop_;
    a->marginLeft_ = marginLeft_;
    a->marginBottom_ = marginBottom_;
    a->marginRight_ = marginRight_;
    a->trimFlexBits_ = trimFlexBits_;
    a->selectedTileRow_ = selectedTileRow_;
    a->isAlphaContext_ = true;
    return 0;
}

} // namespace tuvo
