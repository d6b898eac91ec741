/*
 * Holds the parameters of one image plane, checks them as they are set, and owns the stores that
 * coding works in. The order of calls matters: tile counts and the coded size feed the tile
 * arrays, while the channel count and band choice feed the quantisers. The profile and level
 * checks judge whatever the setters left behind, so they belong after them. The destructor
 * releases the stores and the alpha context, but tile and index arrays just when they are flagged
 * as owned.
 */
#include "player/image/jpegxr/JxrCodec.h"

#include "player/image/jpegxr/JxrPixelFormatTable.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace tuvo {

JxrCodec* JxrCodec::create()
{
    return new (std::nothrow) JxrCodec();
}

// Returns null for a zero size, null margins, unfit margins or failed allocation. The margins are
// both input and output: with windowing equal to 1 the host's values are checked and kept,
// otherwise they are overwritten with the computed padding.
JxrCodec* JxrCodec::createForEncoding(uint32_t width, uint32_t height, JxrMargins* margins)
{
    if (width == 0 || height == 0 || !margins)
        return nullptr;
    if (margins->windowing == 1) {
        // Host margins must bring both sides to a multiple of 16, because the coded area is
        // divided into whole macroblocks.
        if ((width + margins->left + margins->right) % 16 || (height + margins->top + margins->bottom) % 16)
            return nullptr;
        if (margins->top >= 64 || margins->left >= 64 || margins->bottom >= 64 || margins->right >= 64)
            return nullptr;
    } else {
        margins->top = 0;
        margins->left = 0;
        // The outer % 16 turns a padding of 16 into 0 when the side already fits. A width of 100
        // gives 16 - 4 = 12 and a coded width of 112; a width of 96 gives 0.
        margins->bottom = static_cast<uint8_t>((16 - height % 16) % 16);
        margins->right = static_cast<uint8_t>((16 - width % 16) % 16);
    }
    JxrCodec* codec = create();
    if (!codec)
        return nullptr;
    codec->widthMinus1_ = width - 1;
    codec->heightMinus1_ = height - 1;
    codec->marginTop_ = margins->top;
    codec->marginLeft_ = margins->left;
    codec->marginBottom_ = margins->bottom;
    codec->marginRight_ = margins->right;
    // Right and bottom margins alone do not set the flag; it takes a top or left margin as well as
    // the host's request.
    codec->windowing_ = margins->windowing == 1 && (margins->top || margins->left);
    codec->codedWidth_ = width + margins->left + margins->right;
    codec->codedHeight_ = height + margins->top + margins->bottom;
    codec->dcUniform_ = codec->lpUniform_ = codec->hpUniform_ = true;
    codec->lpSets_ = codec->hpSets_ = 1;
    return codec;
}

JxrCodec::~JxrCodec()
{
    if (alpha_)
        destroy(alpha_);
    // All 16 slots are visited whatever the channel count; unused ones are null, which free
    // accepts, so a partly allocated store is released correctly too.
    for (int c = 0; c < 16; c++) {
        std::free(coefficients_[c]);
        std::free(cbp_[c]);
    }
    std::free(lpIndex_);
    std::free(hpIndex_);
    std::free(hpDirection_);
    std::free(hpModelBits_);
    std::free(tileOfColumn_);
    std::free(tiles_);
    // Arrays handed to setTileColumnWidths and setTileRowHeights are stored without setting this
    // flag, so they remain the caller's to free.
    if (ownsTileArrays_) {
        std::free(tileColumnWidths_);
        std::free(tileRowHeights_);
    }
    if (ownsIndexTable_)
        std::free(indexTable_);
}

void JxrCodec::destroy(JxrCodec* codec)
{
    delete codec;
}

void JxrCodec::setup(int pixelFormatIndex, uint32_t width, uint32_t height, bool alphaSeparate,
                     uint8_t imageBandPresence, uint8_t alphaBandPresence, bool anyColorFormat)
{
    // The index is checked before the table is touched. On refusal setupDone_ stays false and no
    // expectation is stored.
    if (!accept(pixelFormatIndex >= 0 && pixelFormatIndex < JxrPixelFormatTable::kCount))
        return;
    const JxrPixelFormatInfo& info = JxrPixelFormatTable::entry(pixelFormatIndex);
    setupDone_ = true;
    pixelFormatIndex_ = pixelFormatIndex;
    expectedWidth_ = width;
    expectedHeight_ = height;
    alphaSeparate_ = alphaSeparate;
    imageBandPresence_ = imageBandPresence;
    alphaBandPresence_ = alphaBandPresence;
    anyColorFormat_ = anyColorFormat;
    expectedColorFormat_ = info.colorFormat;
    expectedBitDepth_ = info.bitDepth;
    expectedAlpha_ = info.alpha;
}

// The channel argument counts for format 6 alone; the other formats fix the number themselves.
// Format 5 is refused, and internalFormat_ is already stored by the time a bad channel count for
// format 6 is found.
void JxrCodec::setInternalColorFormat(int format, int channels)
{
    if (!accept(format >= 0 && format <= 6 && format != 5))
        return;
    internalFormat_ = format;
    if (format == 0)
        channels_ = 1;
    else if (format <= 3)
        channels_ = 3;
    else if (format == 4)
        channels_ = 4;
    else if (channels < 1 || channels > 15)
        fail(kJxrUnsupported);
    else
        channels_ = channels;
}

void JxrCodec::setExternalColorFormat(int format)
{
    if (error_)
        return;
    if (format < 0 || format > 8) {
        std::fprintf(stderr, "Unsupported external color format (%d)! \n", format);
        fail(kJxrUnsupported);
        return;
    }
    colorFormat_ = format;
}

void JxrCodec::setOutputBitDepth(int code)
{
    // Codes 5 and 11 to 14 are refused, as is anything negative or above 15.
    bool known = code == 0 || (code >= 1 && code <= 4) || (code >= 6 && code <= 10) || code == 15;
    if (!accept(known))
        return;
    bitDepth_ = code;
}

void JxrCodec::setBandsPresent(int value)
{
    if (!accept(value >= 0 && value <= 3))
        return;
    // The alpha plane starts with the same band choice as the image. setChannelQuantizers and
    // setUniformQuantizer read bandsPresent_, so this must be set before them.
    bandsPresent_ = alphaBandsPresent_ = value;
}

void JxrCodec::setFrequencyMode(int value)
{
    if (!accept(value == 0 || value == 1))
        return;
    frequencyMode_ = value;
    // Frequency mode switches the index table on. Going back to 0 does not switch it off, since
    // tiling may have asked for it as well.
    if (value)
        indexTableFlag_ = true;
}

void JxrCodec::setAlphaPlane(int value)
{
    if (!accept(value == 0 || value == 1))
        return;
    alphaFlag_ = value;
}

void JxrCodec::setProfile(int value)
{
    if (!accept(value >= 0 && value <= 255))
        return;
    profile_ = value;
}

void JxrCodec::setLevel(int value)
{
    if (!accept(value >= 0 && value <= 255))
        return;
    level_ = value;
}

void JxrCodec::setLongWordFlag(int value)
{
    if (!accept(value == 0 || value == 1))
        return;
    longWord_ = value;
}

void JxrCodec::setTileColumnCount(int count)
{
    if (!accept(count >= 1 && count <= 4096))
        return;
    tileColumns_ = static_cast<uint32_t>(count);
    // More than one column needs both tiling and an index table. A later count of 1 leaves the
    // flags set, because the rows share them.
    if (count > 1)
        tilingFlag_ = indexTableFlag_ = true;
}

void JxrCodec::setTileRowCount(int count)
{
    if (!accept(count >= 1 && count <= 4096))
        return;
    tileRows_ = static_cast<uint32_t>(count);
    if (count > 1)
        tilingFlag_ = indexTableFlag_ = true;
}

// Fills starts and the last size from the sizes before it. A first size of 0 asks for an even
// split, with the remainder going to the last tile: total 10 and count 3 give sizes 3, 3, 4 and
// starts 0, 3, 6. The caller's last size is never read when count is above 1, just replaced by
// what is left over. Count must be at least 1.
int32_t JxrCodec::computeTileStarts(uint32_t* sizes, uint32_t count, uint32_t total, uint32_t* starts)
{
    if (sizes[0] == 0) {
        for (uint32_t i = 0; i + 1 < count; i++)
            sizes[i] = total / count;
    }
    uint32_t sum = 0;
    for (uint32_t i = 0; i + 1 < count; i++) {
        starts[i] = sum;
        sum += sizes[i];
    }
    // Without this test the subtraction below would wrap around to a huge last size.
    if (sum > total)
        return kJxrUnsupported;
    starts[count - 1] = sum;
    sizes[count - 1] = total - sum;
    return 0;
}

// The array needs room for twice the column count, as the starts are written behind the widths.
// The column count and coded width must already be set. The pointer itself is kept, so the array
// has to outlive its use by the codec. Widths are in macroblocks.
void JxrCodec::setTileColumnWidths(uint32_t* array)
{
    if (!accept(array != nullptr))
        return;
    if (int32_t r = computeTileStarts(array, tileColumns_, codedWidth_ / 16, array + tileColumns_))
        fail(r);
    else
        tileColumnWidths_ = array;
}

void JxrCodec::setTileRowHeights(uint32_t* array)
{
    if (!accept(array != nullptr))
        return;
    if (int32_t r = computeTileStarts(array, tileRows_, codedHeight_ / 16, array + tileRows_))
        fail(r);
    else
        tileRowHeights_ = array;
}

void JxrCodec::setTrimFlexBits(int value)
{
    if (!accept(value >= 0 && value <= 15))
        return;
    trimFlexBits_ = value;
}

void JxrCodec::setOverlapMode(int value)
{
    // Mode 3 is reserved by the standard: refused here as by the header reader.
    if (!accept(value >= 0 && value <= 2))
        return;
    overlapMode_ = value;
}

// Reads one quantiser for each channel, so the internal colour format must be set first; with
// channels_ still 0 nothing would be stored.
void JxrCodec::setChannelQuantizers(const uint8_t* perChannel)
{
    if (error_)
        return;
    channelMode_ = channels_ == 1 ? 0 : 2;
    dcUniform_ = lpUniform_ = hpUniform_ = true;
    bool anyNonZero = false;
    for (int c = 0; c < channels_; c++) {
        dcQp_[c] = lpQp_[c][0] = hpQp_[c][0] = perChannel[c];
        anyNonZero |= perChannel[c] != 0;
    }
    // Scaling is off just when bandsPresent_ is 0 and every quantiser is zero.
    scaled_ = bandsPresent_ != 0 || anyNonZero;
    lpSets_ = hpSets_ = 1;
}

void JxrCodec::setLossless()
{
    if (error_)
        return;
    uint8_t zeros[16] = {};
    setChannelQuantizers(zeros);
    // This must follow the call above, which sets mode 2 for any plane with more than one channel.
    // Three channels change to mode 1; other multichannel planes keep 2.
    if (channels_ == 3)
        channelMode_ = 1;
    else if (channels_ == 1)
        channelMode_ = 0;
}

void JxrCodec::setUniformQuantizer(int qp)
{
    if (!accept(qp >= 0 && qp <= 255))
        return;
    channelMode_ = 0;
    dcUniform_ = lpUniform_ = hpUniform_ = true;
    // All 16 entries are filled, so unlike setChannelQuantizers this does not depend on the
    // channel count being known.
    for (int c = 0; c < 16; c++)
        dcQp_[c] = lpQp_[c][0] = hpQp_[c][0] = static_cast<uint8_t>(qp);
    scaled_ = qp != 0 || bandsPresent_ != 0;
    lpSets_ = hpSets_ = 1;
}

int JxrCodec::samplesPerPixel() const
{
    if (error_)
        return 0;
    // Three colour channels with an alpha context that has its channels set give 3 + 1 = 4. An
    // alpha context whose channel count is still 0 adds nothing.
    bool alphaPlane = alpha_ && alpha_->channels_ >= 1;
    return channels_ + (alphaPlane ? 1 : 0) + (colorFormat_ == kJxrRgbe ? 1 : 0);
}

uint32_t JxrCodec::tileColumnWidth(uint32_t i) const
{
    if (error_ || !tileColumnWidths_)
        return 0;
    if (i < tileColumns_)
        return tileColumnWidths_[i];
    // An index equal to the count yields the coded width in macroblocks less the last start, which
    // is the last tile's width again: 10 - 6 = 4 for starts 0, 3, 6. Larger indices give 0.
    if (i == tileColumns_)
        return i == 0 ? codedWidth_ / 16 : codedWidth_ / 16 - tileColumnWidths_[tileColumns_ + i - 1];
    return 0;
}

uint32_t JxrCodec::tileRowHeight(uint32_t i) const
{
    if (error_ || !tileRowHeights_)
        return 0;
    if (i < tileRows_)
        return tileRowHeights_[i];
    if (i == tileRows_)
        return i == 0 ? codedHeight_ / 16 : codedHeight_ / 16 - tileRowHeights_[tileRows_ + i - 1];
    return 0;
}

// Needs the channel count, macroblock dimensions and tile counts beforehand. Errors are returned,
// not stored in error_, and whatever was allocated before a failure stays in the members for the
// destructor.
int32_t JxrCodec::allocateImageStore(uint32_t rows)
{
    storeRows_ = rows ? rows : mbRows_;
    size_t count = static_cast<size_t>(mbColumns_) * storeRows_;
    for (int c = 0; c < channels_; c++) {
        // A second allocation is refused, since overwriting these pointers would leak the first
        // store.
        if (coefficients_[c] || cbp_[c])
            return kJxrUnsupported;
        coefficients_[c] = static_cast<int32_t*>(std::calloc(count * 256, sizeof(int32_t)));
        cbp_[c] = static_cast<uint16_t*>(std::calloc(count, sizeof(uint16_t)));
        if (!coefficients_[c] || !cbp_[c])
            return kJxrOutOfMemory;
    }
    lpIndex_ = static_cast<uint8_t*>(std::calloc(count, 1));
    hpIndex_ = static_cast<uint8_t*>(std::calloc(count, 1));
    hpDirection_ = static_cast<uint8_t*>(std::calloc(count, 1));
    hpModelBits_ = static_cast<uint8_t*>(std::calloc(count * 2, 1));
    // Tile records cover the whole image even when the other stores hold just a few rows.
    tiles_ = static_cast<JxrTileRecord*>(std::calloc(static_cast<size_t>(tileColumns_) * tileRows_, sizeof(JxrTileRecord)));
    if (!lpIndex_ || !hpIndex_ || !hpDirection_ || !hpModelBits_ || !tiles_)
        return kJxrOutOfMemory;
    return 0;
}

// Works on a local copy, so profile_ keeps its declared value. With Nearest, 60 is judged as 66
// and anything above 111 fails; with Exact, 60 fails.
int32_t JxrCodec::checkProfile(JxrDeclaredMatch match)
{
    const bool atLeast = match == JxrDeclaredMatch::Nearest;
    if (error_)
        return error_;
    int p = profile_;
    if (atLeast) {
        if (p <= 44) p = 44;
        else if (p <= 55) p = 55;
        else if (p <= 66) p = 66;
        else if (p <= 111) p = 111;
        else return fail(kJxrUnsupported);
    } else if (p != 44 && p != 55 && p != 66 && p != 111) {
        return fail(kJxrUnsupported);
    }
    bool twoChannelCounts = channels_ == 1 || channels_ == 3;
    bool basicColor = colorFormat_ == kJxrYOnly || colorFormat_ == kJxrRgb;
    switch (p) {
    case 44:
        // Profile 44 has the tightest limits. Profile 55 lifts those on overlap mode, long words
        // and bit depths 2 and 3, profile 66 restricts the external colour format alone, and 111
        // adds no test.
        if (overlapMode_ == 2 || longWord_ || !twoChannelCounts || alpha_ || !basicColor ||
            bitDepth_ == 2 || bitDepth_ == 3 || bitDepth_ == 4 || bitDepth_ == 6 || bitDepth_ == 7)
            return fail(kJxrUnsupported);
        break;
    case 55:
        if (!twoChannelCounts || alpha_ || !basicColor || bitDepth_ == 4 || bitDepth_ == 6 || bitDepth_ == 7)
            return fail(kJxrUnsupported);
        break;
    case 66:
        if (colorFormat_ == 1 || colorFormat_ == 2 || colorFormat_ == 3 || colorFormat_ == 5)
            return fail(kJxrUnsupported);
        break;
    default:
        break;
    }
    return 0;
}

// Rounds down where checkProfile rounds up: with Nearest, a level of 100 is held to the limits of
// 64, and one below 4 fails.
int32_t JxrCodec::checkLevel(JxrDeclaredMatch match)
{
    const bool atLeast = match == JxrDeclaredMatch::Nearest;
    if (error_)
        return error_;
    // The 64-bit types keep the products below from wrapping at 32 bits.
    uint64_t w = codedWidth_, h = codedHeight_;
    uint64_t n = static_cast<uint64_t>(channels_) + (alpha_ ? 1 : 0);
    uint64_t size;
    switch (bitDepth_) {
    // One bit per pixel, with rows rounded up to a multiple of eight and columns to whole bytes:
    // 112 x 64 gives 64 * 14 = 896.
    case 0: case 15: size = ((h + 7) & ~uint64_t(7)) * ((w + 7) / 8); break;
    case 1: size = w * h * n; break;
    case 2: case 3: case 4: size = 2 * w * h * n; break;
    case 6: case 7: size = 4 * w * h * n; break;
    case 8: case 10: size = 2 * w * h; break;
    case 9: size = colorFormat_ == kJxrRgb ? 4 * w * h : 2 * w * h * n; break;
    default: return fail(kJxrUnsupported);
    }
    int l = level_;
    if (atLeast) {
        if (l == 255) l = 255;
        else if (l >= 128) l = 128;
        else if (l >= 64) l = 64;
        else if (l >= 32) l = 32;
        else if (l >= 16) l = 16;
        else if (l >= 8) l = 8;
        else if (l >= 4) l = 4;
        else return fail(kJxrUnsupported);
    } else if (l != 4 && l != 8 && l != 16 && l != 32 && l != 64 && l != 128 && l != 255) {
        return fail(kJxrUnsupported);
    }
    // Level 255 skips the size and tile limits, but an unknown bit depth has already failed above.
    if (l == 255)
        return 0;
    struct Limit { int level; uint32_t tiles; uint64_t side; uint32_t tile; uint64_t bytes; };
    static constexpr Limit limits[] = {
        {4, 16, 1024, 1023, uint64_t(1) << 22},   {8, 32, 2048, 2047, uint64_t(1) << 24},
        {16, 64, 4096, 4095, uint64_t(1) << 26},  {32, 128, 8192, 4095, uint64_t(1) << 28},
        {64, 256, 16384, 4095, uint64_t(1) << 30}, {128, 1024, 65536, 4095, uint64_t(1) << 32},
    };
    for (const Limit& limit : limits) {
        if (limit.level != l)
            continue;
        // The byte limit is exclusive, unlike the others. At level 4, 1024 x 1024 with three
        // channels at bit depth 1 gives 3145728 and passes; a fourth channel gives exactly 4194304
        // and fails.
        if (tileColumns_ > limit.tiles || tileRows_ > limit.tiles || w > limit.side || h > limit.side || size >= limit.bytes)
            return fail(kJxrUnsupported);
        // The null test sits in the loop condition, so a codec without tile arrays skips the check
        // of single tile sizes.
        for (uint32_t i = 0; tileColumnWidths_ && i < tileColumns_; i++)
            if (tileColumnWidths_[i] > limit.tile)
                return fail(kJxrUnsupported);
        for (uint32_t i = 0; tileRowHeights_ && i < tileRows_; i++)
            if (tileRowHeights_[i] > limit.tile)
                return fail(kJxrUnsupported);
    }
    return 0;
}

} // namespace tuvo
