// The decoder's output stage: dequantisation, the inverse transforms and
// overlap filters a few macroblock rows at a time, chroma upsampling, colour
// conversion, and delivery to the output callback.
#include "player/image/jpegxr/JxrDecoderOutput.h"

#include "player/image/jpegxr/JxrKernels.h"
#include "player/image/jpegxr/JxrPixelFormatTable.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tuvo {

using namespace jxr;

namespace {

// The bias and the two bounds are in units of the delivered sample, while rounding is added
// earlier, in the units of the coefficients, before any fraction bits are shifted out.
struct OutputFormat {
    int32_t bias, minimum, maximum, rounding;
};

OutputFormat outputFormatOf(int depth, bool scaled)
{
    // In scaled arithmetic samples carry three fraction bits, and this value serves as the
    // rounding term. Adding 3 sends an exact half down, adding 4 sends it up: a sample of 12 (1.5)
    // gives (12 + 3) >> 3 = 1, but (12 + 4) >> 3 = 2.
    int h = scaled ? 3 : 0;
    switch (depth) {
    case 0: case 15: return {0, 0, 1, scaled ? 4 : 0};
    case 1: return {128, 0, 255, h};
    case 2: return {32768, 0, 65535, scaled ? 4 : 0};
    case 3: return {0, -32768, 32767, h};
    case 4: case 7: return {0, 0, 255, h};
    case 6: return {0, INT32_MIN, INT32_MAX, h};
    case 8: return {16, 0, 31, h};
    case 9: return {512, 0, 1023, h};
    case 10: return {32, 0, 31, h};
    // An unknown depth is reported on stderr and then treated as 0 to 255 without a bias, so
    // decoding goes on.
    default:
        std::fprintf(stderr, "XXXX Don't know how to scale bit depth %d?\n", depth);
        return {0, 0, 255, h};
    }
}

// Adds the bias, drops h fraction bits, restores sb low bits and clamps. With 8-bit scaled output
// a sample of 80 gives (80 + 3 + 1024) >> 3 = 138, which is 10 + 128. subtractBias turns the bias
// round for the fourth channel of CMYK.
int32_t scaleGeneric(int32_t x, const OutputFormat& f, int h, int sb, bool subtractBias = false)
{
    // The bias is brought to the sample's own scale first: down by sb, since the result is
    // multiplied back up, and up by h, since the sum is shifted down. For a bias of 32768 with sb
    // = 4 and h = 0 it is 2048, and a sample of 5 becomes 2053 * 16 = 32848.
    int64_t bias = static_cast<int64_t>(f.bias >> sb) << h;
    // The sum is 64 bits wide, so a large sample cannot overflow before the clamp; a product takes
    // the place of a left shift because the value may be negative.
    int64_t v = ((static_cast<int64_t>(x) + f.rounding + (subtractBias ? -bias : bias)) >> h) * (int64_t(1) << sb);
    return static_cast<int32_t>(std::clamp<int64_t>(v, f.minimum, f.maximum));
}

// Turns a two's complement value into sign and magnitude: bit 15 is the sign and the low 15 bits
// hold the magnitude, capped at 0x7FFF so that it cannot run into the sign. Without shift or
// rounding, -5 becomes 0x8005.
int32_t toHalf(int32_t x, int rounding, int h)
{
    int32_t y = (x + rounding) >> h;
    int32_t magnitude = std::min(y < 0 ? -y : y, 0x7FFF);
    return (y < 0 ? 0x8000 : 0) | magnitude;
}

// Builds the bit pattern of an IEEE single from an integer whose magnitude holds an exponent field
// above mantissaBits of mantissa. With 10 mantissa bits and a bias of 15, 0x3C00 has field 15 and
// mantissa 0, so the exponent becomes 15 - 15 + 127 = 127 and the result is 1.0.
int32_t toFloat(int32_t x, int rounding, int h, int mantissaBits, int exponentBias)
{
    if (exponentBias >= 128)
        return 0;
    int32_t y = (x + rounding) >> h;
    uint32_t sign = y < 0 ? 0x80000000u : 0;
    // Negated in 64 bits, because the magnitude of INT32_MIN does not fit an int32_t.
    uint32_t magnitude = static_cast<uint32_t>(y < 0 ? -static_cast<int64_t>(y) : y);
    if (magnitude == 0)
        return static_cast<int32_t>(sign);
    uint32_t one = 1u << mantissaBits;
    int exponent;
    uint32_t mantissa;
    if (magnitude >= one) {
        mantissa = magnitude & (one - 1);
        exponent = static_cast<int>(std::max<uint32_t>(magnitude >> mantissaBits, 1)) - exponentBias + 127;
    } else {
        // A denormal of the codestream (its exponent field 0 counts as 1):
        // renormalised on the IEEE exponent scale, so that it stays a
        // denormal only where IEEE single precision has one too.
        exponent = 1 - exponentBias + 127;
        // With 10 mantissa bits and a bias of 15, a magnitude of 256 starts at exponent 113 and
        // needs two doublings to reach 1024. That leaves exponent 111 and, once the leading one is
        // masked off, mantissa 0: 2 to the power -16, the same as 256/1024 of 2 to the power -14.
        mantissa = magnitude;
        while (mantissa < one && exponent > 1) {
            mantissa <<= 1;
            exponent--;
        }
        if (mantissa >= one)
            mantissa &= one - 1;
        else
            exponent = 0;
    }
    // Keeps the exponent within its eight bits; a value outside them would spill into the sign bit
    // when the fields are joined.
    exponent = std::clamp(exponent, 0, 255);
    // Aligns the mantissa to the 23 bits of a single: 10 bits move up by 13, and a mantissa wider
    // than 23 bits loses its lowest ones.
    uint32_t bits = mantissaBits <= 23 ? mantissa << (23 - mantissaBits) : mantissa >> (mantissaBits - 23);
    return static_cast<int32_t>(sign | (static_cast<uint32_t>(exponent) << 23) | (bits & 0x7FFFFF));
}

// The generic scaling of a run of samples; the common 8-bit case without
// shifts is a plain add and clamp.
void scaleRun(const int32_t* samples, uint32_t count, int32_t* target, size_t step, const OutputFormat& f, int h,
              int sb)
{
    if (h == 0 && sb == 0) {
        int64_t bias = static_cast<int64_t>(f.bias) + f.rounding;
        // The bounds are moved by the bias so that the clamp can come before the addition. For
        // 8-bit output they are -128 and 127: a sample of 200 is cut to 127 and becomes 255.
        int64_t low = f.minimum - bias, high = f.maximum - bias;
        if (low >= INT32_MIN && high <= INT32_MAX) {
            // clamp(x + bias) as clamp(x) + bias: 32-bit throughout.
            auto l = static_cast<int32_t>(low), u = static_cast<int32_t>(high), b = static_cast<int32_t>(bias);
            if (step == 1) {
                for (uint32_t j = 0; j < count; j++)
                    target[j] = std::clamp(samples[j], l, u) + b;
            } else {
                for (uint32_t j = 0; j < count; j++)
                    target[j * step] = std::clamp(samples[j], l, u) + b;
            }
            return;
        }
        // Bounds that leave the 32-bit range after the move need the addition in 64 bits, followed
        // by the clamp.
        for (uint32_t j = 0; j < count; j++) {
            int64_t v = static_cast<int64_t>(samples[j]) + bias;
            target[j * step] = static_cast<int32_t>(std::clamp<int64_t>(v, f.minimum, f.maximum));
        }
        return;
    }
    for (uint32_t j = 0; j < count; j++)
        target[j * step] = scaleGeneric(samples[j], f, h, sb);
}


// One channel's samples of the macroblock being delivered: `height` lines
// of `width` samples, `stride` apart.
struct SampleView {
    // Borrowed, not owned: it points into a channel's band or into outputRow's local arrays, and
    // is set anew for each macroblock.
    const int32_t* samples;
    size_t stride;
    uint32_t width, height;
};

} // namespace

JxrDecoderOutput::~JxrDecoderOutput()
{
    // Both pointers may still be null when start failed early or never ran, which free accepts.
    std::free(tileColumnOf_);
    std::free(block_);
}

// The store is used as a ring, with row r at r % storeRows_, so this count decides how long a row
// of coefficients survives.
uint32_t JxrDecoderOutput::storeRows(const JxrCodec& codec)
{
    if (codec.frequencyMode_)
        return codec.mbRows_;
    if (codec.tileColumns_ > 1) {
        // One more than the tallest tile row, so that the last row of the tile row above is still
        // there. Tile rows of 4, 4 and 2 macroblock rows need 5.
        uint32_t tallest = 0;
        for (uint32_t i = 0; i < codec.tileRows_; i++)
            tallest = std::max(tallest, codec.tileRowHeights_[i]);
        return std::min(tallest + 1, codec.mbRows_);
    }
    return std::min(2u, codec.mbRows_);
}

// Must succeed before any row is handed over. An error may leave part of the buffers allocated;
// the object still owns them.
int32_t JxrDecoderOutput::start()
{
    JxrCodec& codec = codec_;
    int n = codec.channels_, e = codec.colorFormat_, d = codec.bitDepth_;
    // These formats deliver each channel as its own run of 256 values at its coded resolution, so
    // outputRow neither upsamples nor colour-converts them; the others are interleaved by pixel.
    planar_ = e == 1 || e == 2 || e == 3 || e == 5;
    // RGBE delivers a shared exponent as a fourth sample.
    if (e == kJxrRgbe && n != 3)
        return kJxrUnsupported;
    // Interleaved output at this depth gives channel 1 six bits and the others five, a layout that
    // is defined for exactly three channels.
    if (d == 10 && !planar_ && n != 3)
        return kJxrUnsupported;
    firstRow_ = 0;
    endRow_ = codec.mbRows_;
    // A negative selection means the whole image. The second half of tileRowHeights_, from index
    // tileRows_ on, holds the tile rows' starting macroblock rows.
    if (codec.selectedTileRow_ >= 0) {
        uint32_t selected = static_cast<uint32_t>(codec.selectedTileRow_);
        if (selected >= codec.tileRows_)
            return kJxrRangeError;
        firstRow_ = codec.tileRowHeights_[codec.tileRows_ + selected];
        endRow_ = firstRow_ + codec.tileRowHeights_[selected];
    }
    // Two rows of run-up: the top samples of firstRow_ are filtered together with the row above,
    // and with overlap mode 2 the lowpass values of that row are in turn filtered with the row
    // above it. For firstRow_ = 5 the stages start at row 3.
    startRow_ = nextRow_ = firstRow_ >= 2 ? firstRow_ - 2 : 0;
    transformLag_ = codec.overlapMode_ >= 2 ? 1 : 0;
    bool verticalUpsampling = codec.internalFormat_ == 1 && !planar_;
    // Counted in macroblock rows behind the coefficients. In overlap mode 2 the lags are 1 and 2:
    // taking in row 7 transforms row 6 and delivers row 5. Without overlap or vertical upsampling
    // both are 0 and a row is delivered at once.
    outputLag_ = transformLag_ + (codec.overlapMode_ >= 1 || verticalUpsampling ? 1 : 0);

    tileColumnOf_ = static_cast<uint32_t*>(std::calloc(codec.mbColumns_ + 1, sizeof(uint32_t)));
    if (!tileColumnOf_)
        return kJxrOutOfMemory;
    for (uint32_t tx = 0; tx < codec.tileColumns_; tx++) {
        uint32_t begin = codec.tileColumnWidths_[codec.tileColumns_ + tx];
        for (uint32_t mx = begin; mx < begin + codec.tileColumnWidths_[tx] && mx < codec.mbColumns_; mx++)
            tileColumnOf_[mx] = tx;
    }
    // Appends one channel with its bands and filter edges. The order of the calls matters: colour
    // channels come first and alpha last, so outputRow finds alpha at index n.
    auto setUp = [&](JxrCodec* plane, int c) -> int32_t {
        Channel& ch = channels_[channelCount_++];
        ch.plane = plane;
        ch.c = c;
        int format = plane->internalFormat_;
        // Chroma is 8 samples wide in internal formats 1 and 2, and also 8 lines high in format 1,
        // which gives grids of 2 x 2 blocks in format 1 and 2 x 4 in format 2.
        ch.mbW = c > 0 && (format == 1 || format == 2) ? 8 : 16;
        ch.mbH = c > 0 && format == 1 ? 8 : 16;
        ch.blocksX = ch.mbW / 4;
        ch.blocksY = ch.mbH / 4;
        if (!ch.samples.allocateBand(codec.mbColumns_ * ch.mbW, codec.mbRows_ * ch.mbH, 4 * ch.mbH))
            return kJxrOutOfMemory;
        if (codec.overlapMode_ >= 1) {
            ch.edges = TileEdges::of(*plane, ch.mbW, ch.mbH);
            if (!ch.edges.valid())
                return kJxrOutOfMemory;
        }
        if (codec.overlapMode_ >= 2) {
            ch.lowpassEdges = TileEdges::of(*plane, ch.blocksX, ch.blocksY);
            if (!ch.lowpassEdges.valid() ||
                !ch.lowpass.allocateBand(codec.mbColumns_ * ch.blocksX, codec.mbRows_ * ch.blocksY, 2 * ch.blocksY))
                return kJxrOutOfMemory;
        }
        return 0;
    };
    for (int c = 0; c < n; c++)
        if (int32_t r = setUp(&codec, c))
            return r;
    if (codec.alpha_ && codec.alpha_->channels_ >= 1)
        if (int32_t r = setUp(codec.alpha_, 0))
            return r;
    // The block holds what the host is told it holds.
    samplesPerPixel_ = codec.samplesPerPixel();
    block_ = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 256 * static_cast<size_t>(samplesPerPixel_)));
    if (!block_)
        return kJxrOutOfMemory;
    return 0;
}

uint32_t JxrDecoderOutput::endOfNeededRows() const
{
    // Cut off at the image's end: with endRow_ = 4 and a lag of 2 the entropy stage must go on to
    // row 6, unless the image has fewer rows.
    return std::min(endRow_ + outputLag_, codec_.mbRows_);
}

// Drives the stages strictly in ascending row order, since the filters carry unfinished lines from
// one row to the next. A gap is therefore filled with empty rows before the new row is taken.
int32_t JxrDecoderOutput::rowDecoded(uint32_t row)
{
    if (row < nextRow_)
        return 0;
    uint32_t stop = endRow_ + outputLag_;
    for (; nextRow_ < row && nextRow_ < stop; nextRow_++) {
        clearRow(nextRow_);
        if (int32_t r = reconstructRow(nextRow_))
            return r;
    }
    // Advanced even for a row at or past stop; by then the loop above has run every stage the
    // wanted rows need, and finish has nothing left to do.
    nextRow_ = row + 1;
    return row < stop ? reconstructRow(row) : 0;
}

// Flushes the lag by running the stages outputLag_ rows past the last wanted row. For a whole
// image of 10 rows and a lag of 2, steps 10 and 11 have no coefficients of their own, and step 11
// delivers row 9.
int32_t JxrDecoderOutput::finish()
{
    for (uint32_t stop = endRow_ + outputLag_; nextRow_ < stop; nextRow_++) {
        // Steps past the image's end have no row of their own in the store; clearing there would
        // wipe the slot of an earlier row.
        if (nextRow_ < codec_.mbRows_)
            clearRow(nextRow_);
        if (int32_t r = reconstructRow(nextRow_))
            return r;
    }
    return codec_.error_;
}

void JxrDecoderOutput::clearRow(uint32_t row)
{
    for (JxrCodec* plane : {&codec_, codec_.alpha_}) {
        if (!plane)
            continue;
        size_t columns = plane->mbColumns_;
        size_t first = static_cast<size_t>(row % plane->storeRows_) * columns;
        for (int c = 0; c < plane->channels_; c++)
            std::memset(plane->coefficients_[c] + first * 256, 0, sizeof(int32_t) * 256 * columns);
        // The indices are reset along with the coefficients, since the slot may still hold those
        // of an earlier row, and they are used to look up the quantisers of this row's tile.
        std::memset(plane->lpIndex_ + first, 0, columns);
        std::memset(plane->hpIndex_ + first, 0, columns);
    }
}

// Runs the three stages for one step, each on an older row than the one before. `row` may lie past
// the image's last row while finish flushes, hence the checks per stage.
int32_t JxrDecoderOutput::reconstructRow(uint32_t row)
{
    uint32_t rows = codec_.mbRows_;
    for (int i = 0; i < channelCount_; i++) {
        Channel& ch = channels_[i];
        if (row < rows && codec_.overlapMode_ >= 2)
            lowpassRow(ch, row);
        // The lower bound is tested first, so the unsigned subtraction after it cannot wrap
        // around.
        if (row >= startRow_ + transformLag_ && row - transformLag_ < rows)
            transformRow(ch, row - transformLag_);
    }
    // Delivery waits until every channel has been transformed, because colour conversion mixes
    // them. Run-up rows above firstRow_ and trailing rows from endRow_ on are reconstructed for
    // the filters but not delivered.
    if (row >= firstRow_ + outputLag_ && row - outputLag_ < endRow_ && codec_.outputCallback_)
        outputRow(row - outputLag_);
    return codec_.error_;
}

const JxrTileRecord& JxrDecoderOutput::tileOf(const JxrCodec& plane, uint32_t column, uint32_t row) const
{
    const uint32_t* starts = plane.tileRowHeights_ + plane.tileRows_;
    // Finds the last tile row that starts at or above `row`. With starts 0, 4 and 8, row 5 gives
    // the entry holding 8, and one less is tile row 1. The starts must be ascending and begin at
    // 0.
    auto tileRow = static_cast<uint32_t>(std::upper_bound(starts, starts + plane.tileRows_, row) - starts - 1);
    return plane.tiles_[tileRow * plane.tileColumns_ + tileColumnOf_[column]];
}

// The dequantised lowpass values of one macroblock after the second-level
// inverse transform, in raster order of its blocks.
void JxrDecoderOutput::macroblockLowpass(const Channel& ch, uint32_t column, uint32_t row, int32_t values[16]) const
{
    const JxrCodec& p = *ch.plane;
    int c = ch.c;
    int blocks = static_cast<int>(ch.blocksX * ch.blocksY);
    size_t index = static_cast<size_t>(row % p.storeRows_) * p.mbColumns_ + column;
    const JxrTileRecord& tile = tileOf(p, column, row);
    // A macroblock's 256 values hold the DC at 0, the lowpass values from 1 and the highpass
    // values from 16 on.
    const int32_t* m = p.coefficients_[c] + index * 256;
    int lumaShift = c == 0 ? 1 : 0;
    int32_t dcStep = quantizerStep(tile.dcQp[c], p.scaled_, lumaShift);
    // The DC step is fixed for a tile and channel, whereas the lowpass step is picked for each
    // macroblock through lpIndex_.
    int32_t lpStep = quantizerStep(tile.lpQp[c][p.lpIndex_[index]], p.scaled_, lumaShift);
    values[0] = m[0] * dcStep;
    for (int i = 1; i < blocks; i++)
        values[i] = m[i] * lpStep;
    if (blocks == 16) {
        inverseCore(values);
    } else if (blocks == 8) {
        // Undoes the encoder's secondStage for 2 x 4 blocks, step by step in reverse: the
        // two-point step that joined the halves, then the 2 x 2 transform of each half, then the
        // swaps back to raster order.
        inverseTwoPoint(values[0], values[4]);
        transform2x2(values[0], values[1], values[2], values[3]);
        transform2x2(values[4], values[5], values[6], values[7]);
        std::swap(values[1], values[2]);
        std::swap(values[5], values[6]);
    } else {
        transform2x2(values[0], values[1], values[2], values[3]);
        std::swap(values[1], values[2]);
    }
    // Makes up for the encoder's halving of chroma block DCs before its second stage in scaled
    // arithmetic.
    if (p.scaled_ && c > 0)
        for (int i = 0; i < blocks; i++)
            values[i] *= 2;
}

// The second-level grid of one macroblock row, filtered as far as the rows
// present allow (the row above becomes final).
void JxrDecoderOutput::lowpassRow(Channel& ch, uint32_t row)
{
    uint32_t first = row * ch.blocksY;
    for (uint32_t mx = 0; mx < codec_.mbColumns_; mx++) {
        int32_t values[16];
        macroblockLowpass(ch, mx, row, values);
        for (uint32_t by = 0; by < ch.blocksY; by++)
            std::memcpy(ch.lowpass.row(first + by) + mx * ch.blocksX, values + by * ch.blocksX,
                        sizeof(int32_t) * ch.blocksX);
    }
    // Filtering starts only when the whole row is in the grid, since the filters reach across
    // macroblock edges. Grids of 4 x 4 blocks share the sample filter; the narrower chroma grids
    // have one of their own.
    if (ch.blocksX == 4 && ch.blocksY == 4)
        overlapPlane(ch.lowpass, ch.lowpassEdges, OverlapDirection::Inverse, first, first + ch.blocksY);
    else
        overlapChromaLowpass(ch.lowpass, ch.lowpassEdges, OverlapDirection::Inverse, first, first + ch.blocksY);
}

// The samples of one macroblock row, filtered as far as the rows present
// allow.
void JxrDecoderOutput::transformRow(Channel& ch, uint32_t row)
{
    const JxrCodec& p = *ch.plane;
    int c = ch.c;
    uint32_t first = row * ch.mbH;
    int32_t* lines[16];
    for (uint32_t y = 0; y < ch.mbH; y++)
        lines[y] = ch.samples.row(first + y);
    bool secondLevel = p.overlapMode_ >= 2;
    size_t rowStart = static_cast<size_t>(row % p.storeRows_) * p.mbColumns_;
    for (uint32_t mx = 0; mx < p.mbColumns_; mx++) {
        int32_t values[16];
        // With the second-level filter the values come from the grid, where this row is final
        // because the row below has been filtered in already; otherwise they are worked out here
        // directly.
        if (secondLevel) {
            for (uint32_t by = 0; by < ch.blocksY; by++)
                std::memcpy(values + by * ch.blocksX, ch.lowpass.row(row * ch.blocksY + by) + mx * ch.blocksX,
                            sizeof(int32_t) * ch.blocksX);
        } else {
            macroblockLowpass(ch, mx, row, values);
        }
        size_t index = rowStart + mx;
        const int32_t* m = p.coefficients_[c] + index * 256;
        int32_t hpStep = quantizerStep(tileOf(p, mx, row).hpQp[c][p.hpIndex_[index]], p.scaled_, 1);
        for (uint32_t by = 0; by < ch.blocksY; by++) {
            int32_t blocks[4][16];
            for (uint32_t bx = 0; bx < ch.blocksX; bx++) {
                uint32_t b = by * ch.blocksX + bx;
                blocks[bx][0] = values[b];
                // Block b has its 15 highpass values at 16 + 15b: coefficient 1 of block 3 is
                // m[61], and block 15 ends at m[255]. Position 0 of each block is its DC from the
                // second level.
                for (int i = 1; i < 16; i++)
                    blocks[bx][i] = m[16 + 15 * b + i - 1] * hpStep;
            }
            inverseCoreRow(blocks, ch.blocksX, lines + by * 4, mx * ch.mbW);
        }
    }
    // The filter also changes lines on both sides of a macroblock row's edge, so the bottom lines
    // of this row become final only when the next row is filtered.
    if (p.overlapMode_ >= 1)
        overlapPlane(ch.samples, ch.edges, OverlapDirection::Inverse, first, first + ch.mbH);
}

namespace {

// 4:2:2 or 4:2:0 chroma of macroblock (mx, my) upsampled to 16 x 16: first
// vertically (4:2:0), then horizontally; samples beyond the image's edges
// repeat the edge.
void upsampleMacroblock(const SamplePlane& chroma, uint32_t mx, uint32_t my, bool vertical, uint32_t lastRow,
                        int centeringX, int centeringY, int32_t out[256])
{
    // Collects the macroblock's eight chroma samples with one neighbour on either side. The
    // position is signed and 64 bits wide, so that at mx = 0 the left neighbour is -1 and clamps
    // to 0 instead of wrapping.
    auto gather = [&](const int32_t* line, int32_t ten[10]) {
        for (int i = 0; i < 10; i++) {
            int64_t x = static_cast<int64_t>(mx) * 8 + i - 1;
            ten[i] = line[std::clamp<int64_t>(x, 0, chroma.width - 1)];
        }
    };
    int32_t b[10];
    if (!vertical) {
        for (uint32_t y = 0; y < 16; y++) {
            gather(chroma.row(my * 16 + y), b);
            JxrUpsampleLine(b, out + 16 * y, centeringX);
        }
        return;
    }
    int32_t a[10], c[10], even[10], odd[10];
    for (uint32_t j = 0; j < 8; j++) {
        uint32_t y = my * 8 + j;
        // The three lines gathered are the one above, the current one and the one below. At the
        // image's top and bottom the current line stands in for the missing neighbour.
        gather(chroma.row(y == 0 ? 0 : y - 1), a);
        gather(chroma.row(y), b);
        gather(chroma.row(std::min(y + 1, lastRow)), c);
        upsampleRows(a, b, c, 10, even, odd, centeringY);
        JxrUpsampleLine(even, out + 32 * j, centeringX);
        JxrUpsampleLine(odd, out + 32 * j + 16, centeringX);
    }
}

} // namespace

// Needs the row's samples to be final in every channel, and for vertical upsampling also the first
// chroma line of the row below. Each macroblock goes through upsampling, colour conversion and
// scaling to the output depth, then to the callback.
void JxrDecoderOutput::outputRow(uint32_t my)
{
    JxrCodec& codec = codec_;
    int n = codec.channels_;
    int e = codec.colorFormat_, f = codec.internalFormat_, d = codec.bitDepth_;
    bool planar = planar_;
    bool hasAlpha = channelCount_ > n;
    int channels = samplesPerPixel_;
    bool upsample = !planar && (f == 1 || f == 2);
    // The number of channels that take part in colour conversion: three for internal formats 1 to
    // 3, four for format 4 with at least four channels, and none for planar or other output.
    int converted = planar ? 0 : (f >= 1 && f <= 3) ? 3 : (f == 4 && n >= 4) ? 4 : 0;
    int h = codec.scaled_ ? 3 : 0;
    OutputFormat format = outputFormatOf(d, codec.scaled_);
    int sb = codec.shiftBits_;
    size_t step = planar ? 1 : static_cast<size_t>(channels);
    int32_t* block = block_;
    int32_t local[4][256];
    SampleView views[17];
    for (uint32_t mx = 0; mx < codec.mbColumns_; mx++) {
        for (int c = 0; c < channelCount_; c++) {
            const Channel& ch = channels_[c];
            views[c] = {ch.samples.row(my * ch.mbH) + mx * ch.mbW, ch.samples.width, ch.mbW, ch.mbH};
        }
        if (upsample)
            for (int c = 1; c <= 2; c++) {
                upsampleMacroblock(channels_[c].samples, mx, my, f == 1, codec.mbRows_ * 8 - 1, codec.centeringX_,
                                   codec.centeringY_, local[c]);
                views[c] = {local[c], 16, 16, 16};
            }
        if (converted) {
            for (int c = 0; c < converted; c++) {
                // An upsampled channel is in its local array already. The others are copied there
                // because the conversion works in place on 256 contiguous values, while lines in
                // the band lie a full image width apart.
                if (views[c].samples == local[c])
                    continue;
                for (uint32_t y = 0; y < 16; y++)
                    std::memcpy(local[c] + 16 * y, views[c].samples + y * views[c].stride, sizeof(int32_t) * 16);
                views[c] = {local[c], 16, 16, 16};
            }
            if (converted == 3)
                yuvToRgb(local[0], local[1], local[2], 256);
            else
                yuvkToCmyk(local[0], local[1], local[2], local[3], 256);
        }
        for (int c = 0; c < n; c++) {
            const SampleView& view = views[c];
            int32_t* target = planar ? block + 256 * c : block + c;
            for (uint32_t y = 0; y < view.height; y++) {
                const int32_t* samples = view.samples + y * view.stride;
                uint32_t count = view.width;
                // Lines are packed at the channel's own width, so planar 8 x 8 chroma fills just
                // the first 64 of its 256 places.
                int32_t* line = target + y * view.width * step;
                if (d == 4) {
                    for (uint32_t j = 0; j < count; j++)
                        line[j * step] = toHalf(samples[j], format.rounding, h);
                } else if (d == 7) {
                    for (uint32_t j = 0; j < count; j++)
                        line[j * step] = toFloat(samples[j], format.rounding, h, codec.mantissaBits_, codec.exponentBias_);
                } else if (d == 10 && !planar) {
                    bool green = c == 1;
                    for (uint32_t j = 0; j < count; j++) {
                        // Worked out on the six-bit scale with a bias of 32, then halved for the
                        // five-bit channels: an unscaled sample of 10 gives 42 for green and 21
                        // for the other two.
                        int32_t v = (samples[j] + format.rounding + (32 << h)) >> h;
                        line[j * step] = green ? std::clamp(v, 0, 63) : std::clamp(v >> 1, 0, 31);
                    }
                } else if (f == 4 && e != kJxrCmykDirect) {
                    // Mirrors the encoder's input bias for CMYK, which is half for the first three
                    // channels and minus half for the fourth. With 8 bits, 64 is added to channels
                    // 0 to 2 and subtracted from channel 3.
                    OutputFormat halfBias = {format.bias >> 1, format.minimum, format.maximum, format.rounding};
                    for (uint32_t j = 0; j < count; j++)
                        line[j * step] = scaleGeneric(samples[j], halfBias, h, sb, c == 3);
                } else {
                    scaleRun(samples, count, line, step, format, h, sb);
                }
            }
        }
        // Replaces the three samples written above with mantissas that share one exponent, which
        // goes into the fourth place.
        if (e == kJxrRgbe && !planar) {
            for (int j = 0; j < 256; j++) {
                int exponents[3], mantissas[3], shared = 0;
                for (int c = 0; c < 3; c++) {
                    int32_t y = (views[c].samples[(j / 16) * views[c].stride + j % 16] + format.rounding) >> h;
                    if (y < 1) { mantissas[c] = 0; exponents[c] = 0; }
                    else if (y < 256) { mantissas[c] = y; exponents[c] = 1; }
                    else { exponents[c] = y >> 7; mantissas[c] = (y & 0x7F) | 0x80; }
                    shared = std::max(shared, exponents[c]);
                }
                for (int c = 0; c < 3; c++) {
                    int m = mantissas[c];
                    // A channel with a smaller exponent has its mantissa shifted down to the
                    // shared one: mantissa 100 at exponent 1 under a shared 2 becomes 201 >> 2 =
                    // 50.
                    if (exponents[c] < shared)
                        m = ((2 * m + 1) >> (shared - exponents[c] + 1)) & 0xFF;
                    block[j * channels + c] = m;
                }
                block[j * channels + 3] = shared;
            }
        }
        if (hasAlpha) {
            const JxrCodec& alpha = *codec.alpha_;
            const SampleView& view = views[n];
            // The bit depth is that of the image, but the alpha plane has its own scaling flag,
            // shift bits and float parameters, which may differ from the colour plane's.
            OutputFormat alphaFormat = outputFormatOf(d, alpha.scaled_);
            int ah = alpha.scaled_ ? 3 : 0;
            // An alpha image plane in scaled arithmetic rounds to 8 bits by
            // half a step, as the reference decoder does (the colour
            // channels by three eighths).
            if (d == 1 && alpha.scaled_)
                alphaFormat.rounding = 4;
            int32_t* target = planar ? block + 256 * n : block + n;
            for (int j = 0; j < 256; j++) {
                int32_t x = view.samples[(j / 16) * view.stride + j % 16];
                target[j * step] = d == 4 ? toHalf(x, alphaFormat.rounding, ah)
                                 : d == 7 ? toFloat(x, alphaFormat.rounding, ah, alpha.mantissaBits_, alpha.exponentBias_)
                                          : scaleGeneric(x, alphaFormat, ah, alpha.shiftBits_);
            }
        }
        // Called from left to right with positions counted from the whole image's origin, even for
        // a selected tile row. The block is reused for the next macroblock, so its contents last
        // only until this call returns.
        codec.outputCallback_(&codec, static_cast<int32_t>(mx), static_cast<int32_t>(my), block);
    }
}

} // namespace tuvo
