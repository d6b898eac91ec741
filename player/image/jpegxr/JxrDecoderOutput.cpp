// Reconstruction: dequantisation, the inverse transforms and overlap filters
// over whole planes, colour conversion, and delivery to the output callback.
#include "player/image/jpegxr/JxrDecoder.h"

#include "player/image/jpegxr/JxrKernels.h"
#include "player/image/jpegxr/JxrPlane.h"
#include "player/image/jpegxr/JxrPixelFormatTable.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tuvo {

using namespace jxr;

namespace {

// Calls fn(column, row, index, tile quantisers) for every macroblock.
template <typename Fn>
void forEachMacroblock(const JxrCodec& p, Fn fn)
{
    for (uint32_t ty = 0; ty < p.tileRows_; ty++)
        for (uint32_t my = p.tileRowHeights_[p.tileRows_ + ty]; my < p.tileRowHeights_[p.tileRows_ + ty] + p.tileRowHeights_[ty]; my++)
            for (uint32_t tx = 0; tx < p.tileColumns_; tx++) {
                const JxrTileRecord& tile = p.tiles_[ty * p.tileColumns_ + tx];
                uint32_t start = p.tileColumnWidths_[p.tileColumns_ + tx];
                for (uint32_t mx = start; mx < start + p.tileColumnWidths_[tx]; mx++)
                    fn(mx, my, static_cast<size_t>(my) * p.mbColumns_ + mx, tile);
            }
}

// The dequantised lowpass values of one macroblock after the second-level
// inverse transform, in raster order of its blocks.
void macroblockLowpass(const JxrCodec& p, int c, size_t index, const JxrTileRecord& tile, int blocks, int32_t values[16])
{
    const int32_t* m = p.coefficients_[c] + index * 256;
    int lumaShift = c == 0 ? 1 : 0;
    int32_t dcStep = quantizerStep(tile.dcQp[c], p.scaled_, lumaShift);
    int32_t lpStep = quantizerStep(tile.lpQp[c][p.lpIndex_[index]], p.scaled_, lumaShift);
    values[0] = m[0] * dcStep;
    for (int i = 1; i < blocks; i++)
        values[i] = m[i] * lpStep;
    if (blocks == 16) {
        inverseCore(values);
    } else if (blocks == 8) {
        inverseTwoPoint(values[0], values[4]);
        transform2x2(values[0], values[1], values[2], values[3]);
        transform2x2(values[4], values[5], values[6], values[7]);
        std::swap(values[1], values[2]);
        std::swap(values[5], values[6]);
    } else {
        transform2x2(values[0], values[1], values[2], values[3]);
        std::swap(values[1], values[2]);
    }
    if (p.scaled_ && c > 0)
        for (int i = 0; i < blocks; i++)
            values[i] *= 2;
}

// Rebuilds the samples of one channel of a plane from its coefficients.
int32_t rebuildChannel(JxrCodec& p, int c, SamplePlane& out)
{
    int sx = (c > 0 && (p.internalFormat_ == 1 || p.internalFormat_ == 2)) ? 1 : 0;
    int sy = (c > 0 && p.internalFormat_ == 1) ? 1 : 0;
    uint32_t mbW = 16 >> sx, mbH = 16 >> sy;
    uint32_t width = p.mbColumns_ * mbW, height = p.mbRows_ * mbH;
    uint32_t blocksX = mbW / 4, blocksY = mbH / 4;
    int blocks = static_cast<int>(blocksX * blocksY);
    // The second-level overlap filters the lowpass values of neighbouring
    // macroblocks together: only then do they go through a plane of their own.
    bool secondLevel = p.overlapMode_ >= 2;
    SamplePlane lowpass;
    if (secondLevel) {
        if (!lowpass.allocate(width / 4, height / 4))
            return kJxrOutOfMemory;
        forEachMacroblock(p, [&](uint32_t mx, uint32_t my, size_t index, const JxrTileRecord& tile) {
            int32_t values[16];
            macroblockLowpass(p, c, index, tile, blocks, values);
            for (int i = 0; i < blocks; i++)
                lowpass.at(mx * blocksX + i % blocksX, my * blocksY + i / blocksX) = values[i];
        });
        TileEdges edges = TileEdges::of(p, blocksX, blocksY);
        if (!edges.valid())
            return kJxrOutOfMemory;
        if (blocksX == 4 && blocksY == 4)
            overlapPlane(lowpass, edges, false);
        else
            overlapChromaLowpass(lowpass, edges);
    }
    // The samples replace the coefficients of each macroblock in its own
    // slot of the store, which the plane then takes over.
    forEachMacroblock(p, [&](uint32_t mx, uint32_t my, size_t index, const JxrTileRecord& tile) {
            int32_t values[16];
            if (secondLevel)
                for (int i = 0; i < blocks; i++)
                    values[i] = lowpass.at(mx * blocksX + i % blocksX, my * blocksY + i / blocksX);
            else
                macroblockLowpass(p, c, index, tile, blocks, values);
            int32_t* m = p.coefficients_[c] + index * 256;
            int32_t hpStep = quantizerStep(tile.hpQp[c][p.hpIndex_[index]], p.scaled_, 1);
            int32_t samples[256];
            for (int b = 0; b < blocks; b++) {
                uint32_t bx = static_cast<uint32_t>(b) % blocksX, by = static_cast<uint32_t>(b) / blocksX;
                int32_t block[16];
                block[0] = values[b];
                for (int i = 1; i < 16; i++)
                    block[i] = m[16 + 15 * b + i - 1] * hpStep;
                inverseCore(block);
                for (int i = 0; i < 16; i++)
                    samples[(by * 4 + i / 4) * mbW + bx * 4 + i % 4] = block[i];
            }
            std::memcpy(m, samples, sizeof(int32_t) * mbW * mbH);
    });
    out.adoptTiles(p.coefficients_[c], width, height, mbW, mbH, 256);
    p.coefficients_[c] = nullptr;
    if (p.overlapMode_ >= 1) {
        TileEdges edges = TileEdges::of(p, mbW, mbH);
        if (!edges.valid())
            return kJxrOutOfMemory;
        overlapPlane(out, edges, false);
    }
    return 0;
}

struct OutputFormat {
    int32_t bias, minimum, maximum, rounding;
};

OutputFormat outputFormatOf(int depth, bool scaled)
{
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
    default:
        std::fprintf(stderr, "XXXX Don't know how to scale bit depth %d?\n", depth);
        return {0, 0, 255, h};
    }
}

int32_t scaleGeneric(int32_t x, const OutputFormat& f, int h, int sb, bool subtractBias = false)
{
    int64_t bias = static_cast<int64_t>(f.bias >> sb) << h;
    int64_t v = ((static_cast<int64_t>(x) + f.rounding + (subtractBias ? -bias : bias)) >> h) * (int64_t(1) << sb);
    return static_cast<int32_t>(std::clamp<int64_t>(v, f.minimum, f.maximum));
}

int32_t toHalf(int32_t x, int rounding, int h)
{
    int32_t y = (x + rounding) >> h;
    int32_t magnitude = std::min(y < 0 ? -y : y, 0x7FFF);
    return (y < 0 ? 0x8000 : 0) | magnitude;
}

int32_t toFloat(int32_t x, int rounding, int h, int mantissaBits, int exponentBias)
{
    if (exponentBias >= 128)
        return 0;
    int32_t y = (x + rounding) >> h;
    uint32_t sign = y < 0 ? 0x80000000u : 0;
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
        exponent = 1;
        mantissa = magnitude;
        while (mantissa < one && exponent > 1) {
            mantissa <<= 1;
            exponent--;
        }
        if (mantissa >= one) {
            mantissa &= one - 1;
            exponent = exponent - exponentBias + 127;
        } else {
            exponent = 0;
        }
    }
    exponent = std::clamp(exponent, 0, 255);
    uint32_t bits = mantissaBits <= 23 ? mantissa << (23 - mantissaBits) : mantissa >> (mantissaBits - 23);
    return static_cast<int32_t>(sign | (static_cast<uint32_t>(exponent) << 23) | (bits & 0x7FFFFF));
}

// The samples of macroblock (mx, my): in place when the plane keeps them
// macroblock by macroblock, else gathered into `scratch`.
const int32_t* macroblockSamples(const SamplePlane& plane, uint32_t mx, uint32_t my, uint32_t mbW, uint32_t mbH,
                                 int32_t* scratch)
{
    if (plane.tileWidth == mbW && plane.tileHeight == mbH)
        return plane.data + (static_cast<size_t>(my) * plane.tilesPerRow + mx) * plane.tileStride;
    for (uint32_t y = 0; y < mbH; y++)
        for (uint32_t x = 0; x < mbW; x++)
            scratch[y * mbW + x] = plane.at(mx * mbW + x, my * mbH + y);
    return scratch;
}

// The generic scaling of a run of samples; the common 8-bit case without
// shifts is a plain add and clamp.
void scaleRun(const int32_t* samples, uint32_t count, int32_t* target, size_t step, const OutputFormat& f, int h,
              int sb)
{
    if (h == 0 && sb == 0) {
        int32_t bias = f.bias + f.rounding;
        for (uint32_t j = 0; j < count; j++) {
            int64_t v = static_cast<int64_t>(samples[j]) + bias;
            target[j * step] = static_cast<int32_t>(std::clamp<int64_t>(v, f.minimum, f.maximum));
        }
        return;
    }
    for (uint32_t j = 0; j < count; j++)
        target[j * step] = scaleGeneric(samples[j], f, h, sb);
}

} // namespace

int32_t JxrDecoder::reconstruct(JxrCodec& codec)
{
    int n = codec.channels_;
    SamplePlane planes[17];
    for (int c = 0; c < n; c++)
        if (int32_t r = rebuildChannel(codec, c, planes[c]))
            return codec.fail(r);
    JxrCodec* alpha = codec.alpha_;
    if (alpha && alpha->channels_ >= 1)
        if (int32_t r = rebuildChannel(*alpha, 0, planes[16]))
            return codec.fail(r);
    int e = codec.colorFormat_, f = codec.internalFormat_, d = codec.bitDepth_;
    bool planar = e == 1 || e == 2 || e == 3 || e == 5;
    if (!planar) {
        if (f == 1 || f == 2) {
            for (int c = 1; c <= 2; c++) {
                int32_t r = f == 1 ? upsampleVertically(planes[c], codec.centeringY_) : 0;
                if (r == 0)
                    r = upsampleHorizontally(planes[c], codec.centeringX_);
                if (r)
                    return codec.fail(r);
            }
        }
        if (f >= 1 && f <= 3)
            yuvToRgb(planes[0], planes[1], planes[2]);
        else if (f == 4 && n >= 4)
            yuvkToCmyk(planes[0], planes[1], planes[2], planes[3]);
    }
    // RGBE delivers a shared exponent as a fourth sample.
    int channels = n + (alpha ? 1 : 0) + (e == kJxrRgbe ? 1 : 0);
    if (e == kJxrRgbe && n != 3)
        return codec.fail(kJxrUnsupported);
    if (d == 10 && !planar && n != 3)
        return codec.fail(kJxrUnsupported);
    int32_t* block = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * 256 * static_cast<size_t>(channels)));
    if (!block)
        return codec.fail(kJxrOutOfMemory);
    uint32_t firstRow = 0, endRow = codec.mbRows_;
    if (codec.selectedTileRow_ >= 0) {
        if (static_cast<uint32_t>(codec.selectedTileRow_) >= codec.tileRows_) {
            std::free(block);
            return codec.fail(kJxrRangeError);
        }
        firstRow = codec.tileRowHeights_[codec.tileRows_ + codec.selectedTileRow_];
        endRow = firstRow + codec.tileRowHeights_[codec.selectedTileRow_];
    }
    int h = codec.scaled_ ? 3 : 0;
    OutputFormat format = outputFormatOf(d, codec.scaled_);
    int sb = codec.shiftBits_;
    int32_t scratch[256];
    for (uint32_t my = firstRow; my < endRow && codec.outputCallback_; my++) {
        for (uint32_t mx = 0; mx < codec.mbColumns_; mx++) {
            for (int c = 0; c < n; c++) {
                const SamplePlane& plane = planes[c];
                uint32_t mbW = plane.width / codec.mbColumns_, mbH = plane.height / codec.mbRows_;
                const int32_t* samples = macroblockSamples(plane, mx, my, mbW, mbH, scratch);
                uint32_t count = mbW * mbH;
                size_t step = planar ? 1 : static_cast<size_t>(channels);
                int32_t* target = planar ? block + 256 * c : block + c;
                if (d == 4) {
                    for (uint32_t j = 0; j < count; j++)
                        target[j * step] = toHalf(samples[j], format.rounding, h);
                } else if (d == 7) {
                    for (uint32_t j = 0; j < count; j++)
                        target[j * step] = toFloat(samples[j], format.rounding, h, codec.mantissaBits_, codec.exponentBias_);
                } else if (d == 10 && !planar) {
                    bool green = c == 1;
                    for (uint32_t j = 0; j < count; j++) {
                        int32_t y = (samples[j] + format.rounding + (32 << h)) >> h;
                        target[j * step] = green ? std::clamp(y, 0, 63) : std::clamp(y >> 1, 0, 31);
                    }
                } else if (f == 4 && e != kJxrCmykDirect) {
                    OutputFormat halfBias = {format.bias >> 1, format.minimum, format.maximum, format.rounding};
                    for (uint32_t j = 0; j < count; j++)
                        target[j * step] = scaleGeneric(samples[j], halfBias, h, sb, c == 3);
                } else {
                    scaleRun(samples, count, target, step, format, h, sb);
                }
            }
            if (e == kJxrRgbe && !planar) {
                const int32_t* rgb[3];
                int32_t rgbScratch[3][256];
                for (int c = 0; c < 3; c++)
                    rgb[c] = macroblockSamples(planes[c], mx, my, 16, 16, rgbScratch[c]);
                for (int j = 0; j < 256; j++) {
                    int exponents[3], mantissas[3], shared = 0;
                    for (int c = 0; c < 3; c++) {
                        int32_t y = (rgb[c][j] + format.rounding) >> h;
                        if (y < 1) { mantissas[c] = 0; exponents[c] = 0; }
                        else if (y < 256) { mantissas[c] = y; exponents[c] = 1; }
                        else { exponents[c] = y >> 7; mantissas[c] = (y & 0x7F) | 0x80; }
                        shared = std::max(shared, exponents[c]);
                    }
                    for (int c = 0; c < 3; c++) {
                        int m = mantissas[c];
                        if (exponents[c] < shared)
                            m = ((2 * m + 1) >> (shared - exponents[c] + 1)) & 0xFF;
                        block[j * channels + c] = m;
                    }
                    block[j * channels + 3] = shared;
                }
            }
            if (alpha) {
                const int32_t* samples = macroblockSamples(planes[16], mx, my, 16, 16, scratch);
                OutputFormat alphaFormat = outputFormatOf(d, alpha->scaled_);
                int ah = alpha->scaled_ ? 3 : 0;
                size_t step = planar ? 1 : static_cast<size_t>(channels);
                int32_t* target = planar ? block + 256 * n : block + n;
                for (int j = 0; j < 256; j++) {
                    int32_t x = samples[j];
                    target[j * step] = d == 4 ? toHalf(x, alphaFormat.rounding, ah)
                                     : d == 7 ? toFloat(x, alphaFormat.rounding, ah, alpha->mantissaBits_, alpha->exponentBias_)
                                              : scaleGeneric(x, alphaFormat, ah, alpha->shiftBits_);
                }
            }
            codec.outputCallback_(&codec, static_cast<int32_t>(mx), static_cast<int32_t>(my), block);
        }
    }
    std::free(block);
    return codec.error_;
}

} // namespace tuvo
