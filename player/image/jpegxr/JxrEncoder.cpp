// The encoder behind JxrCodec::encode: input and level shift, colour
// conversion and chroma downsampling, the forward overlap filters and core
// transforms, quantisation, and the tiles in spatial or frequency order
// (the macroblocks' entropy coding is in JxrEncoderEntropy.cpp).
#include "player/image/jpegxr/JxrCodec.h"

#include "player/image/jpegxr/JxrContainer.h"
#include "player/image/jpegxr/JxrEncoderEntropy.h"
#include "player/image/jpegxr/JxrEntropy.h"
#include "player/image/jpegxr/JxrKernels.h"
#include "player/image/jpegxr/JxrMacroblock.h"
#include "player/image/jpegxr/JxrPlane.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>


namespace tuvo {

using namespace jxr;

namespace {

constexpr uint8_t kSignature[8] = {'W', 'M', 'P', 'H', 'O', 'T', 'O', 0};

int32_t levelShiftBias(int bitDepth, int colorFormat)
{
    if (colorFormat == kJxrRgbe)
        return 0;
    switch (bitDepth) {
    case 1: return 128;
    case 2: return 32768;
    case 8: return 16;
    case 9: return 512;
    case 10: return 32;
    case 0: case 3: case 4: case 6: case 7: case 15: return 0;
    default:
        std::fprintf(stderr, "XXXX Don't know how to scale bit depth %d?\n", bitDepth);
        return 0;
    }
}

using Position = JxrMacroblockPosition;

// One line of 16 samples, taken every `stride` values, less the bias and
// scaled (the two never overlap, which lets the compiler work in vectors).
void levelShiftLine(int32_t* __restrict out, const int32_t* __restrict in, int stride, int32_t bias, int32_t scale)
{
    if (stride == 1)
        for (int k = 0; k < 16; k++)
            out[k] = (in[k] - bias) * scale;
    else
        for (int k = 0; k < 16; k++)
            out[k] = (in[k * stride] - bias) * scale;
}

// Applies the forward second-stage transform to a macroblock's block DCs
// (16, 8 or 4 of them) and quantises the DC and lowpass results into m[0..].
void secondStage(const JxrCodec& p, int c, int32_t* v, int blocks, const JxrQuantizer& dc, const JxrQuantizer& lp,
                 int32_t* m)
{
    if (p.scaled_ && c > 0)
        for (int i = 0; i < blocks; i++)
            v[i] >>= 1;
    if (blocks == 16) {
        forwardCore(v);
    } else if (blocks == 8) {
        std::swap(v[1], v[2]);
        std::swap(v[5], v[6]);
        transform2x2(v[0], v[1], v[2], v[3]);
        transform2x2(v[4], v[5], v[6], v[7]);
        forwardTwoPoint(v[0], v[4]);
    } else {
        std::swap(v[1], v[2]);
        transform2x2(v[0], v[1], v[2], v[3]);
    }
    m[0] = dc(v[0]);
    for (int i = 1; i < blocks; i++)
        m[i] = lp(v[i]);
}

// The quantisers of one channel of a plane; an error word when a step is
// below 1.
struct ChannelQuantizers {
    JxrQuantizer highpass, lowpass, dc;
    int32_t error;

    ChannelQuantizers(const JxrCodec& p, int c)
        : highpass(JxrQuantizer::deadZone(quantizerStep(p.hpQp_[c][0], p.scaled_, 1))),
          lowpass(JxrQuantizer::deadZone(quantizerStep(p.lpQp_[c][0], p.scaled_, c == 0 ? 1 : 0))),
          dc(JxrQuantizer::rounded(quantizerStep(p.dcQp_[c], p.scaled_, c == 0 ? 1 : 0))), error(0)
    {
        if (quantizerStep(p.hpQp_[c][0], p.scaled_, 1) < 1 || quantizerStep(p.dcQp_[c], p.scaled_, c == 0 ? 1 : 0) < 1 ||
            quantizerStep(p.lpQp_[c][0], p.scaled_, c == 0 ? 1 : 0) < 1)
            error = kJxrUnsupported;
    }
};

// What happens to a macroblock's block DCs after the first-stage transform.
enum class BlockDcs : uint8_t { KeepForOverlap, SecondStage };

// Turns `count` macroblocks of full-resolution samples (16 x 16 in raster
// order at a stride of 256) into their coefficients in place: the block DCs
// first (in block order), the highpass values of block k at 16 + 15k. With
// BlockDcs::SecondStage the DCs go through the second-stage transform and are
// quantised; otherwise they stay for the lowpass overlap filter.
void transformMacroblocks(const JxrCodec& p, int c, int32_t* first, size_t count, const ChannelQuantizers& q,
                          BlockDcs afterFirstStage)
{
    const bool secondLevel = afterFirstStage == BlockDcs::SecondStage;
    for (size_t index = 0; index < count; index++) {
        int32_t* m = first + index * 256;
        int32_t dcs[16];
        int32_t blocks[16][16];
        for (int b = 0; b < 16; b++) {
            const int32_t* corner = m + (b / 4) * 64 + (b % 4) * 4;
            for (int row = 0; row < 4; row++)
                std::memcpy(blocks[b] + 4 * row, corner + 16 * row, 4 * sizeof(int32_t));
        }
        for (int b = 0; b < 16; b += 4)
            forwardCore4(blocks + b);
        for (int b = 0; b < 16; b++) {
            dcs[b] = blocks[b][0];
            std::memcpy(m + 16 + 15 * b, blocks[b] + 1, 15 * sizeof(int32_t));
        }
        q.highpass.quantize(m + 16, 240);
        if (secondLevel)
            secondStage(p, c, dcs, 16, q.dc, q.lowpass, m);
        else
            std::memcpy(m, dcs, sizeof dcs);
    }
}

// The 1 4 6 4 1 filter at even position 2m of a line of n samples, mirrored
// at the line's ends; `at(i)` gives sample i.
template <typename At>
int32_t downsampleAt(At at, int64_t n, uint32_t m)
{
    auto x = [&](int64_t i) {
        if (i < 0)
            i = -i;
        if (i >= n)
            i = 2 * (n - 1) - i;
        return at(i);
    };
    int64_t c = 2 * static_cast<int64_t>(m);
    return (x(c - 2) + 4 * x(c - 1) + 6 * x(c) + 4 * x(c + 1) + x(c + 2) + 8) >> 4;
}

// The first-level transform of 4 x 4 block (bx, by) of `s` into macroblock
// store m as block b: its highpass values quantised at 16 + 15b; returns
// its DC.
int32_t forwardBlock(const SamplePlane& s, uint32_t bx, uint32_t by, const ChannelQuantizers& q, int32_t* m,
                     uint32_t b)
{
    int32_t block[16];
    for (int i = 0; i < 16; i++)
        block[i] = s.at(bx * 4 + i % 4, by * 4 + i / 4);
    forwardCore(block);
    for (int i = 1; i < 16; i++)
        m[16 + 15 * b + i - 1] = q.highpass(block[i]);
    return block[0];
}

struct Encoder {
    JxrCodec& codec;
    SamplePlane samples[17]; // channels, and the alpha plane at 16
    // Planes that are views of a coefficient store (which keeps its memory).
    bool borrowed[17] = {};
    // Spatial order: every macroblock row is transformed and coded before
    // the next (across all tile columns), in stores of two macroblock
    // rows per channel (the row above, for the predictions, and the current
    // one), three with the second-level overlap filter (the row below,
    // whose first-level lowpass values that filter needs, is transformed one
    // row ahead). Macroblock records are then indexed by mbColumns_ +
    // column. Frequency order keeps whole-image stores: the bitstream
    // visits a macroblock row once per band, so every row's values stay
    // needed until the last band of the image is written.
    bool rowByRow = false;
    // Row by row with an overlap filter or subsampled chroma: the samples
    // live in bands of a few macroblock rows, read ahead of the transform
    // by `lookahead` rows, since the filters and the vertical downsampling
    // reach into the rows below (the first-level filter two lines, the
    // second-level one half a macroblock row of lowpass values, which needs
    // the first level of the row below done). Without either, the samples
    // are gathered straight in the coefficient store instead.
    bool banded = false;
    uint32_t lookahead = 0;
    uint32_t rowsRead = 0;
    // With the second-level filter: the rows whose first level is done, and
    // per plane and channel a band of two macroblock rows of first-level
    // lowpass values (block DCs, one per 4 x 4 block, in raster order).
    uint32_t rowsTransformed = 0;
    SamplePlane lowpass[17];
    uint32_t lowpassFilteredTo[17] = {};
    TileEdges lowpassEdges[2], chromaLowpassEdges;
    // Subsampled chroma (channels 1 and 2 of the colour plane): `half`
    // holds the horizontally downsampled lines of 4:2:0 chroma, `chroma`
    // the channel at its coded resolution.
    SamplePlane half[3], chroma[3];
    // Per plane and channel (alpha at 16): the overlap operations whose
    // bottom row lies above this line are applied.
    uint32_t filteredTo[17] = {};
    TileEdges fullEdges[2], chromaEdges;

    explicit Encoder(JxrCodec& c) : codec(c) {}
    Encoder(const Encoder&) = delete;
    ~Encoder()
    {
        for (int c = 0; c < 17; c++)
            if (borrowed[c])
                samples[c].data = nullptr;
    }

    int planeCount() const { return codec.alpha_ ? 2 : 1; }
    JxrCodec& plane(int i) { return i == 0 ? codec : *codec.alpha_; }
    int external() const
    {
        return codec.colorFormat_ == kJxrRgb && isYuv(codec.internalFormat_) ? 3 : codec.channels_;
    }
    SamplePlane& samplesOf(int planeIndex, int c) { return samples[planeIndex == 0 ? c : 16]; }

    // A full-resolution channel gathers its samples straight in its plane's
    // coefficient store, macroblock by macroblock, and is transformed there
    // in place; subsampled chroma needs a raster plane for its filters.
    bool allocatePlane(int index, JxrCodec& p, int c)
    {
        bool fullResolution = !(c > 0 && (p.internalFormat_ == 1 || p.internalFormat_ == 2));
        if (index > 0 && index < 3 && subsampledInput())
            return samples[index].allocate(p.codedWidth_ / 2, p.internalFormat_ == 1 ? p.codedHeight_ / 2 : p.codedHeight_);
        if (fullResolution && c < p.channels_ && p.coefficients_[c]) {
            if (rowByRow)
                samples[index].adoptTiles(p.coefficients_[c] + static_cast<size_t>(p.mbColumns_) * 256, p.codedWidth_,
                                          16, 16, 16, 256);
            else
                samples[index].adoptTiles(p.coefficients_[c], p.codedWidth_, p.codedHeight_, 16, 16, 256);
            borrowed[index] = true;
            return true;
        }
        return samples[index].allocate(p.codedWidth_, p.codedHeight_);
    }

    // Chooses the row-by-row order when it applies, allocates the stores
    // (of two macroblock rows for it) and sets up the sample planes.
    int32_t prepare()
    {
        int format = codec.internalFormat_;
        bool narrow = format == 1 || format == 2;
        // Several tile columns code a tile row's packets side by side, in
        // streams of their own (each takes 64 KiB at its first byte): row by
        // row while those weigh less than a whole-image store (1 KiB per
        // macroblock and channel).
        bool fewColumns = codec.tileColumns_ == 1 ||
                          static_cast<uint64_t>(codec.tileColumns_) * 64 <=
                              static_cast<uint64_t>(codec.mbColumns_) * codec.mbRows_;
        rowByRow = !codec.frequencyMode_ && fewColumns && external() <= codec.channels_;
        banded = rowByRow && (codec.overlapMode_ >= 1 || narrow);
        for (int i = 0; i < planeCount(); i++)
            if (int32_t r = plane(i).allocateImageStore(rowByRow ? (codec.overlapMode_ >= 2 ? 3 : 2) : 0))
                return r;
        if (banded)
            return prepareBands();
        for (int c = 0; c < external(); c++)
            if (!allocatePlane(c, codec, c))
                return kJxrOutOfMemory;
        if (codec.alphaFlag_ && !allocatePlane(16, *codec.alpha_, 0))
            return kJxrOutOfMemory;
        return 0;
    }

    // Bands of 64 lines (four macroblock rows) at full resolution, and of
    // four macroblock rows of subsampled chroma.
    int32_t prepareBands()
    {
        int format = codec.internalFormat_;
        uint32_t w = codec.codedWidth_, h = codec.codedHeight_;
        lookahead = std::min(codec.overlapMode_, 2) + (format == 1 ? 1 : 0);
        for (int c = 0; c < external(); c++)
            if (!samples[c].allocateBand(w, h, 64))
                return kJxrOutOfMemory;
        if (codec.alphaFlag_ && !samples[16].allocateBand(w, h, 64))
            return kJxrOutOfMemory;
        if (format == 1 || format == 2)
            for (int c = 1; c <= 2; c++) {
                if (format == 1 && !half[c].allocateBand(w / 2, h, 64))
                    return kJxrOutOfMemory;
                if (!chroma[c].allocateBand(w / 2, format == 1 ? h / 2 : h, format == 1 ? 32 : 64))
                    return kJxrOutOfMemory;
            }
        if (codec.overlapMode_ >= 1) {
            for (int i = 0; i < planeCount(); i++) {
                fullEdges[i] = TileEdges::of(plane(i), 16, 16);
                if (!fullEdges[i].valid())
                    return kJxrOutOfMemory;
            }
            if (format == 1 || format == 2) {
                chromaEdges = TileEdges::of(codec, 8, format == 1 ? 8 : 16);
                if (!chromaEdges.valid())
                    return kJxrOutOfMemory;
            }
        }
        if (codec.overlapMode_ >= 2)
            return prepareLowpassBands();
        return 0;
    }

    // Blocks per macroblock of channel c of a plane, across and down.
    static uint32_t blocksAcross(const JxrCodec& p, int c)
    {
        return c > 0 && (p.internalFormat_ == 1 || p.internalFormat_ == 2) ? 2 : 4;
    }
    static uint32_t blocksDown(const JxrCodec& p, int c) { return c > 0 && p.internalFormat_ == 1 ? 2 : 4; }

    int32_t prepareLowpassBands()
    {
        for (int i = 0; i < planeCount(); i++) {
            JxrCodec& p = plane(i);
            lowpassEdges[i] = TileEdges::of(p, 4, 4);
            if (!lowpassEdges[i].valid())
                return kJxrOutOfMemory;
            for (int c = 0; c < p.channels_; c++) {
                uint32_t across = blocksAcross(p, c), down = blocksDown(p, c);
                if (!lowpass[i == 0 ? c : 16].allocateBand(p.mbColumns_ * across, p.mbRows_ * down, 2 * down))
                    return kJxrOutOfMemory;
            }
        }
        int format = codec.internalFormat_;
        if (format == 1 || format == 2) {
            chromaLowpassEdges = TileEdges::of(codec, 2, format == 1 ? 2 : 4);
            if (!chromaLowpassEdges.valid())
                return kJxrOutOfMemory;
        }
        return 0;
    }

    // Banded: reads macroblock row k into the bands, converts its colours
    // and downsamples its chroma (for 4:2:0 the vertical step gives the
    // chroma row above, which reaches one line into row k, and at the last
    // row that row too).
    int32_t readBandRow(uint32_t k)
    {
        if (int32_t r = inputRow(k, k * 16))
            return r;
        if (rgbInput() || cmykInput()) {
            SamplePlane views[4];
            for (int c = 0; c < external() && c < 4; c++) {
                views[c].data = samples[c].row(k * 16);
                views[c].width = samples[c].width;
                views[c].height = 16;
            }
            convertColours(views);
            for (SamplePlane& view : views)
                view.data = nullptr;
        }
        int format = codec.internalFormat_;
        if ((format != 1 && format != 2) || subsampledInput())
            return 0;
        for (int c = 1; c <= 2; c++) {
            SamplePlane& wide = samples[c];
            SamplePlane& narrow = format == 1 ? half[c] : chroma[c];
            for (uint32_t y = k * 16; y < k * 16 + 16; y++) {
                const int32_t* in = wide.row(y);
                int32_t* out = narrow.row(y);
                for (uint32_t m = 0; m < narrow.width; m++)
                    out[m] = downsampleAt([&](int64_t i) { return in[i]; }, wide.width, m);
            }
            if (format != 1)
                continue;
            auto vertical = [&](uint32_t row) {
                for (uint32_t m = row * 8; m < row * 8 + 8; m++) {
                    int32_t* out = chroma[c].row(m);
                    for (uint32_t x = 0; x < chroma[c].width; x++)
                        out[x] = downsampleAt([&](int64_t i) { return half[c].row(static_cast<uint32_t>(i))[x]; },
                                              half[c].height, m);
                }
            };
            if (k > 0)
                vertical(k - 1);
            if (k + 1 == codec.mbRows_)
                vertical(k);
        }
        return 0;
    }

    // Banded: filters and transforms macroblock row `my` of one channel of
    // a plane from its band into `store` (a row of macroblock records).
    // Without the second-level filter the block DCs go on through the
    // second stage at once; with it they wait in the lowpass band `lp`.
    void transformBandRow(JxrCodec& p, int c, SamplePlane& s, uint32_t& filtered, const TileEdges& edges,
                          uint32_t my, const ChannelQuantizers& q, int32_t* store, SamplePlane* lp)
    {
        uint32_t blocksX = blocksAcross(p, c), blocksY = blocksDown(p, c);
        uint32_t mbH = blocksY * 4;
        if (p.overlapMode_ >= 1) {
            uint32_t end = my + 1 == p.mbRows_ ? ~0u : mbH * (my + 1) + 2;
            overlapPlane(s, edges, OverlapDirection::Forward, filtered, end);
            filtered = end;
        }
        int blocks = static_cast<int>(blocksX * blocksY);
        auto keep = [&](uint32_t mx, const int32_t* v) {
            for (int b = 0; b < blocks; b++)
                lp->at(mx * blocksX + b % blocksX, my * blocksY + b / blocksX) = v[b];
        };
        if (blocksX == 4 && blocksY == 4) {
            for (uint32_t mx = 0; mx < p.mbColumns_; mx++)
                for (uint32_t j = 0; j < 16; j++)
                    std::memcpy(store + mx * 256 + 16 * j, s.row(my * 16 + j) + mx * 16, 16 * sizeof(int32_t));
            transformMacroblocks(p, c, store, p.mbColumns_, q, lp ? BlockDcs::KeepForOverlap : BlockDcs::SecondStage);
            if (lp)
                for (uint32_t mx = 0; mx < p.mbColumns_; mx++)
                    keep(mx, store + mx * 256);
            return;
        }
        for (uint32_t mx = 0; mx < p.mbColumns_; mx++) {
            int32_t* m = store + mx * 256;
            int32_t v[16];
            for (int b = 0; b < blocks; b++)
                v[b] = forwardBlock(s, mx * blocksX + b % blocksX, my * blocksY + b / blocksX, q, m,
                                    static_cast<uint32_t>(b));
            if (lp)
                keep(mx, v);
            else
                secondStage(p, c, v, blocks, q.dc, q.lowpass, m);
        }
    }

    // Banded with the second-level filter: filters the lowpass band as far
    // as macroblock row `my` becomes final (half a row of lowpass values
    // into the row below, whose first level is done) and puts the row's
    // block DCs through the second stage into `store`.
    void secondLevelBandRow(JxrCodec& p, int c, SamplePlane& lp, uint32_t& filtered, const TileEdges& edges,
                            uint32_t my, const ChannelQuantizers& q, int32_t* store)
    {
        uint32_t blocksX = blocksAcross(p, c), blocksY = blocksDown(p, c);
        uint32_t end = my + 1 == p.mbRows_ ? ~0u : blocksY * (my + 1) + 2;
        if (blocksX == 4 && blocksY == 4)
            overlapPlane(lp, edges, OverlapDirection::Forward, filtered, end);
        else
            overlapChromaLowpass(lp, edges, OverlapDirection::Forward, filtered, end);
        filtered = end;
        int blocks = static_cast<int>(blocksX * blocksY);
        for (uint32_t mx = 0; mx < p.mbColumns_; mx++) {
            int32_t v[16];
            for (int b = 0; b < blocks; b++)
                v[b] = lp.at(mx * blocksX + b % blocksX, my * blocksY + b / blocksX);
            secondStage(p, c, v, blocks, q.dc, q.lowpass, store + mx * 256);
        }
    }

    // Pulls one macroblock row from the host, pads and level-shifts it into
    // the sample planes at line `top`.
    int32_t inputRow(uint32_t my, uint32_t top)
    {
        int n = external();
        int perPixel = n + (codec.alphaFlag_ ? 1 : 0);
        size_t blockValues = 256 * static_cast<size_t>(perPixel);
        int32_t block[256 * 16];
        if (perPixel > 16)
            return kJxrUnsupported;
        int32_t bias = levelShiftBias(codec.bitDepth_, codec.colorFormat_);
        int32_t scale = codec.scaled_ ? 8 : 1;
        int32_t channelBias[16];
        SamplePlane* target[16];
        for (int c = 0; c < perPixel; c++) {
            channelBias[c] = bias;
            if (codec.internalFormat_ == 4 && codec.colorFormat_ == kJxrCmyk && c < 4)
                channelBias[c] = c < 3 ? bias / 2 : -(bias / 2);
            target[c] = c < n ? &samples[c] : &samples[16];
        }
        uint32_t lastX = codec.widthMinus1_ + codec.marginLeft_, lastY = codec.heightMinus1_ + codec.marginTop_;
        bool subsampled = subsampledInput();
        uint32_t chromaLines = codec.internalFormat_ == 1 ? 8 : 16;
        int32_t chromaBlock[2][128];
        for (uint32_t mx = 0; mx < codec.mbColumns_; mx++) {
            std::memset(block, 0, blockValues * sizeof(int32_t));
            if (codec.inputCallback_)
                codec.inputCallback_(&codec, static_cast<int32_t>(mx), static_cast<int32_t>(my), block);
            // Samples past the image's last column and line repeat them.
            uint32_t lastColumn = std::min<uint32_t>(lastX - std::min(lastX, mx * 16), 15);
            uint32_t lastLine = std::min<uint32_t>(lastY - std::min(lastY, my * 16), 15);
            // Subsampled chroma comes at its own resolution, in the first
            // 8 x chromaLines places of its channel, and is repeated at
            // that resolution (the image and its margins are even).
            if (subsampled) {
                uint32_t lastChromaColumn = lastColumn / 2;
                uint32_t lastChromaLine = chromaLines == 8 ? lastLine / 2 : lastLine;
                for (int c = 1; c <= 2; c++) {
                    int32_t* chroma = chromaBlock[c - 1];
                    for (uint32_t j = 0; j < chromaLines; j++)
                        for (uint32_t i = 0; i < 8; i++) {
                            uint32_t from = std::min(j, lastChromaLine) * 8 + std::min(i, lastChromaColumn);
                            chroma[j * 8 + i] = block[from * static_cast<uint32_t>(perPixel) + static_cast<uint32_t>(c)];
                        }
                }
            }
            if (lastColumn < 15)
                for (uint32_t j = 0; j <= lastLine; j++) {
                    int32_t* line = block + j * 16 * perPixel;
                    for (uint32_t k = lastColumn + 1; k < 16; k++)
                        for (int c = 0; c < perPixel; c++)
                            line[k * perPixel + c] = line[lastColumn * perPixel + c];
                }
            for (uint32_t j = lastLine + 1; j < 16; j++)
                std::memcpy(block + j * 16 * perPixel, block + lastLine * 16 * perPixel, 16 * perPixel * sizeof(int32_t));
            for (int c = 0; c < perPixel; c++) {
                SamplePlane& plane = *target[c];
                int32_t b = channelBias[c];
                if (subsampled && (c == 1 || c == 2)) {
                    SamplePlane& chroma = banded ? this->chroma[c] : plane;
                    uint32_t chromaTop = chromaLines == 8 ? top / 2 : top;
                    for (uint32_t j = 0; j < chromaLines; j++) {
                        int32_t* out = &chroma.at(mx * 8, chromaTop + j);
                        for (uint32_t i = 0; i < 8; i++)
                            out[i] = (chromaBlock[c - 1][j * 8 + i] - b) * scale;
                    }
                    continue;
                }
                for (uint32_t j = 0; j < 16; j++)
                    levelShiftLine(&plane.at(mx * 16, top + j), block + j * 16 * perPixel + c, perPixel, b, scale);
            }
        }
        return 0;
    }

    // Chroma delivered subsampled: YUV 4:2:0 or 4:2:2 input coded as it is.
    bool subsampledInput() const
    {
        return (codec.internalFormat_ == 1 || codec.internalFormat_ == 2) && codec.colorFormat_ == codec.internalFormat_;
    }

    bool rgbInput() const { return codec.colorFormat_ == kJxrRgb && isYuv(codec.internalFormat_); }
    bool cmykInput() const { return codec.internalFormat_ == 4 && codec.colorFormat_ == kJxrCmyk; }

    // RGB to YUV or CMYK to YUVK on the first channels' planes `s`.
    void convertColours(SamplePlane* s)
    {
        if (rgbInput())
            rgbToYuv(s[0], s[1], s[2]);
        if (cmykInput())
            cmykToYuvk(s);
    }

    // Row by row the conversion goes macroblock by macroblock, over plain
    // 16 x 16 views of the store (no tile arithmetic per sample).
    void convertRowColours()
    {
        if (!rgbInput() && !cmykInput())
            return;
        SamplePlane views[4];
        for (uint32_t mx = 0; mx < codec.mbColumns_; mx++) {
            for (int c = 0; c < external() && c < 4; c++) {
                views[c].data = codec.coefficients_[c] + (static_cast<size_t>(codec.mbColumns_) + mx) * 256;
                views[c].width = views[c].height = 16;
            }
            convertColours(views);
        }
        for (SamplePlane& view : views)
            view.data = nullptr;
    }

    // The whole image: pulls every macroblock from the host, pads,
    // level-shifts, converts and downsamples.
    int32_t input()
    {
        for (uint32_t my = 0; my < codec.mbRows_; my++)
            if (int32_t r = inputRow(my, my * 16))
                return r;
        convertColours(samples);
        if (codec.colorFormat_ == kJxrRgb && (codec.internalFormat_ == 1 || codec.internalFormat_ == 2))
            for (int c = 1; c <= 2; c++) {
                if (int32_t r = downsample(samples[c], DownsampleAxis::Horizontal))
                    return r;
                if (codec.internalFormat_ == 1)
                    if (int32_t r = downsample(samples[c], DownsampleAxis::Vertical))
                        return r;
            }
        return 0;
    }

    // Row by row: keeps the row above's DC and lowpass values and patterns
    // for the predictions, then reads and transforms macroblock row `my`.
    int32_t advanceRows(uint32_t my)
    {
        bool secondLevel = codec.overlapMode_ >= 2;
        size_t rowValues = static_cast<size_t>(codec.mbColumns_) * 256;
        for (int i = 0; i < planeCount(); i++) {
            JxrCodec& p = plane(i);
            for (int c = 0; c < p.channels_; c++) {
                int32_t* store = p.coefficients_[c];
                for (uint32_t column = 0; column < p.mbColumns_; column++) {
                    std::memcpy(store + column * 256, store + (p.mbColumns_ + column) * 256, 16 * sizeof(int32_t));
                    p.cbp_[c][column] = p.cbp_[c][p.mbColumns_ + column];
                }
                // The row below, transformed ahead, becomes the current one.
                if (secondLevel && my > 0)
                    std::memcpy(store + rowValues, store + 2 * rowValues, rowValues * sizeof(int32_t));
            }
        }
        if (banded) {
            uint32_t last = std::min(my + lookahead, codec.mbRows_ - 1);
            for (; rowsRead <= last; rowsRead++)
                if (int32_t r = readBandRow(rowsRead))
                    return r;
        } else {
            if (int32_t r = inputRow(my, 0))
                return r;
            convertRowColours();
        }
        bool narrow = codec.internalFormat_ == 1 || codec.internalFormat_ == 2;
        // The first level runs one row ahead with the second-level filter.
        uint32_t lastFirstLevel = secondLevel ? std::min(my + 1, codec.mbRows_ - 1) : my;
        for (; rowsTransformed <= lastFirstLevel; rowsTransformed++) {
            size_t slot = rowsTransformed == my ? 1 : 2;
            for (int i = 0; i < planeCount(); i++) {
                JxrCodec& p = plane(i);
                for (int c = 0; c < p.channels_; c++) {
                    ChannelQuantizers q(p, c);
                    if (q.error)
                        return q.error;
                    bool sub = i == 0 && narrow && c > 0;
                    int index = i == 0 ? c : 16;
                    int32_t* store = p.coefficients_[c] + slot * rowValues;
                    if (banded)
                        transformBandRow(p, c, sub ? chroma[c] : samples[index], filteredTo[index],
                                         sub ? chromaEdges : fullEdges[i], rowsTransformed, q, store,
                                         secondLevel ? &lowpass[index] : nullptr);
                    else
                        transformMacroblocks(p, c, store, p.mbColumns_, q, BlockDcs::SecondStage);
                }
            }
        }
        if (!secondLevel)
            return 0;
        for (int i = 0; i < planeCount(); i++) {
            JxrCodec& p = plane(i);
            for (int c = 0; c < p.channels_; c++) {
                ChannelQuantizers q(p, c);
                bool sub = i == 0 && narrow && c > 0;
                int index = i == 0 ? c : 16;
                secondLevelBandRow(p, c, lowpass[index], lowpassFilteredTo[index],
                                   sub ? chromaLowpassEdges : lowpassEdges[i], my, q, p.coefficients_[c] + rowValues);
            }
        }
        return 0;
    }

    static void cmykToYuvk(SamplePlane* s)
    {
        for (uint32_t y = 0; y < s[0].height; y++)
            for (uint32_t x = 0; x < s[0].width; x++) {
                int32_t& c0 = s[0].at(x, y);
                int32_t& c1 = s[1].at(x, y);
                int32_t& c2 = s[2].at(x, y);
                int32_t& c3 = s[3].at(x, y);
                int32_t d = c0 - c2;
                int32_t u = c0 - c1 - (d >> 1);
                int32_t yv = c3 - c1 - (u >> 1);
                c0 = yv;
                c1 = u;
                c2 = d;
                c3 = c3 - (yv >> 1);
            }
    }

    enum class DownsampleAxis : uint8_t { Horizontal, Vertical };

    // The 1 4 6 4 1 filter at even positions, mirrored at the image's edges.
    int32_t downsample(SamplePlane& p, DownsampleAxis axis)
    {
        const bool horizontal = axis == DownsampleAxis::Horizontal;
        SamplePlane half;
        uint32_t w = horizontal ? p.width / 2 : p.width, h = horizontal ? p.height : p.height / 2;
        if (!half.allocate(w, h))
            return kJxrOutOfMemory;
        uint32_t n = horizontal ? p.width : p.height;
        for (uint32_t line = 0; line < (horizontal ? p.height : p.width); line++) {
            auto x = [&](int64_t i) {
                return horizontal ? p.at(static_cast<uint32_t>(i), line) : p.at(line, static_cast<uint32_t>(i));
            };
            for (uint32_t m = 0; m < n / 2; m++) {
                int32_t v = downsampleAt(x, n, m);
                if (horizontal)
                    half.at(m, line) = v;
                else
                    half.at(line, m) = v;
            }
        }
        std::swap(p.data, half.data);
        std::swap(p.width, half.width);
        std::swap(p.height, half.height);
        return 0;
    }

    // Transforms and quantises one channel of a plane into its store.
    int32_t analyse(JxrCodec& p, int c, SamplePlane& s)
    {
        int sx = (c > 0 && (p.internalFormat_ == 1 || p.internalFormat_ == 2)) ? 1 : 0;
        int sy = (c > 0 && p.internalFormat_ == 1) ? 1 : 0;
        uint32_t mbW = 16 >> sx, mbH = 16 >> sy, blocksX = mbW / 4, blocksY = mbH / 4;
        if (p.overlapMode_ >= 1) {
            TileEdges edges = TileEdges::of(p, mbW, mbH);
            if (!edges.valid())
                return kJxrOutOfMemory;
            overlapPlane(s, edges, OverlapDirection::Forward);
        }
        ChannelQuantizers q(p, c);
        if (q.error)
            return q.error;
        int blocks = static_cast<int>(blocksX * blocksY);
        size_t macroblocks = static_cast<size_t>(p.mbRows_) * p.mbColumns_;
        bool inPlace = s.data == p.coefficients_[c];
        if (inPlace) {
            transformMacroblocks(p, c, p.coefficients_[c], macroblocks, q,
                                 p.overlapMode_ < 2 ? BlockDcs::SecondStage : BlockDcs::KeepForOverlap);
            if (p.overlapMode_ < 2)
                return 0;
        }
        SamplePlane lowpass;
        if (!lowpass.allocate(s.width / 4, s.height / 4))
            return kJxrOutOfMemory;
        if (inPlace) {
            for (uint32_t by = 0; by < lowpass.height; by++)
                for (uint32_t bx = 0; bx < lowpass.width; bx++)
                    lowpass.at(bx, by) = p.coefficients_[c][(static_cast<size_t>(by / 4) * p.mbColumns_ + bx / 4) * 256 +
                                                            (by % 4) * 4 + bx % 4];
        } else {
            for (uint32_t by = 0; by < s.height / 4; by++)
                for (uint32_t bx = 0; bx < s.width / 4; bx++) {
                    uint32_t mx = bx / blocksX, my = by / blocksY;
                    uint32_t b = (by % blocksY) * blocksX + bx % blocksX;
                    int32_t* m = p.coefficients_[c] + (static_cast<size_t>(my) * p.mbColumns_ + mx) * 256;
                    lowpass.at(bx, by) = forwardBlock(s, bx, by, q, m, b);
                }
        }
        if (p.overlapMode_ >= 2) {
            TileEdges edges = TileEdges::of(p, blocksX, blocksY);
            if (!edges.valid())
                return kJxrOutOfMemory;
            if (blocksX == 4 && blocksY == 4)
                overlapPlane(lowpass, edges, OverlapDirection::Forward);
            else
                overlapChromaLowpass(lowpass, edges, OverlapDirection::Forward);
        }
        for (uint32_t my = 0; my < p.mbRows_; my++)
            for (uint32_t mx = 0; mx < p.mbColumns_; mx++) {
                int32_t v[16];
                for (int i = 0; i < blocks; i++)
                    v[i] = lowpass.at(mx * blocksX + i % blocksX, my * blocksY + i / blocksX);
                int32_t* m = p.coefficients_[c] + (static_cast<size_t>(my) * p.mbColumns_ + mx) * 256;
                secondStage(p, c, v, blocks, q.dc, q.lowpass, m);
            }
        return 0;
    }
};

// The adaptive entropy-coding state of a plane, kept per tile column while
// the tile columns of a tile row are coded side by side.
struct EntropyState {
    JxrAdaptiveCode codes[20] = {};
    JxrModelBits model[3] = {};
    int32_t lpCountMax = 1, lpCountZero = 1;
    jxr::CbpModel cbp[2];
    JxrScanOrder lpScan = {}, hpScan[2] = {};

    void load(JxrCodec& p) const
    {
        std::memcpy(p.codes_, codes, sizeof codes);
        std::memcpy(p.model_, model, sizeof model);
        p.lpCountMax_ = lpCountMax;
        p.lpCountZero_ = lpCountZero;
        p.cbpModel_[0] = cbp[0];
        p.cbpModel_[1] = cbp[1];
        p.lpScan_ = lpScan;
        p.hpScan_[0] = hpScan[0];
        p.hpScan_[1] = hpScan[1];
    }
    void save(const JxrCodec& p)
    {
        std::memcpy(codes, p.codes_, sizeof codes);
        std::memcpy(model, p.model_, sizeof model);
        lpCountMax = p.lpCountMax_;
        lpCountZero = p.lpCountZero_;
        cbp[0] = p.cbpModel_[0];
        cbp[1] = p.cbpModel_[1];
        lpScan = p.lpScan_;
        hpScan[0] = p.hpScan_[0];
        hpScan[1] = p.hpScan_[1];
    }
};

struct TileWriter {
    JxrCodec& codec;
    Encoder& encoder;
    int32_t error = 0;

    int planes() const { return codec.alpha_ ? 2 : 1; }
    JxrCodec& plane(int i) { return i == 0 ? codec : *codec.alpha_; }

    void startPacket(JxrBitWriter& out)
    {
        out.putByte(0);
        out.putByte(0);
        out.putByte(1);
        out.putByte(0);
    }

    template <typename Body>
    void forEach(uint32_t tx, uint32_t ty, Body body)
    {
        for (uint32_t y = 0; y < codec.tileRowHeights_[ty]; y++)
            for (uint32_t x = 0; x < codec.tileColumnWidths_[tx]; x++)
                for (int i = 0; i < planes(); i++)
                    body(plane(i), macroblockPosition(codec, tx, ty, x, y));
    }

    // The start of a spatial or flexbits packet.
    void startPacketWithTrim(JxrBitWriter& out)
    {
        startPacket(out);
        if (codec.trimFlexFlag_)
            out.putBits(static_cast<uint32_t>(codec.trimFlexBits_), 4);
    }

    // Row by row with several tile columns: each tile of tile row ty
    // gathers its packet in a stream of its own, with its own entropy state
    // (every tile starts from the reset state, so the tiles do not depend
    // on one another); the packets follow in column order once the tile
    // row is done.
    void tileRowSideBySide(JxrBitWriter& out, uint32_t ty, uint64_t& entry)
    {
        uint32_t n = codec.tileColumns_;
        std::unique_ptr<JxrBitWriter[]> packets(new (std::nothrow) JxrBitWriter[n]);
        std::unique_ptr<EntropyState[]> states(new (std::nothrow) EntropyState[static_cast<size_t>(n) * planes()]);
        if (!packets || !states) {
            error = kJxrOutOfMemory;
            return;
        }
        for (uint32_t tx = 0; tx < n; tx++)
            startPacketWithTrim(packets[tx]);
        for (uint32_t y = 0; y < codec.tileRowHeights_[ty] && !error; y++) {
            error = encoder.advanceRows(macroblockPosition(codec, 0, ty, 0, y).row);
            for (uint32_t tx = 0; tx < n && !error; tx++) {
                EntropyState* state = &states[static_cast<size_t>(tx) * planes()];
                for (int i = 0; i < planes(); i++)
                    state[i].load(plane(i));
                for (uint32_t x = 0; x < codec.tileColumnWidths_[tx]; x++) {
                    Position at = macroblockPosition(codec, tx, ty, x, y);
                    at.index = codec.mbColumns_ + at.column;
                    for (int i = 0; i < planes(); i++)
                        JxrEncoder::predictAndCode(plane(i), packets[tx], nullptr, at, 7, error);
                }
                for (int i = 0; i < planes(); i++)
                    state[i].save(plane(i));
            }
        }
        for (uint32_t tx = 0; tx < n && !error; tx++) {
            packets[tx].flushByte();
            if (packets[tx].failed()) {
                error = kJxrOutOfMemory;
                return;
            }
            codec.indexTable_[entry++] = static_cast<int64_t>(out.bytesEmitted());
            out.appendBytes(packets[tx]);
        }
    }

    void encodeTiles(JxrBitWriter& out)
    {
        uint64_t packetsPerTile = codec.frequencyMode_ ? 4 - static_cast<uint64_t>(codec.bandsPresent_) : 1;
        uint64_t entry = 0;
        out.restartByteCount();
        for (uint32_t ty = 0; ty < codec.tileRows_ && !error; ty++) {
            if (encoder.rowByRow && codec.tileColumns_ > 1) {
                tileRowSideBySide(out, ty, entry);
                continue;
            }
            for (uint32_t tx = 0; tx < codec.tileColumns_; tx++) {
                if (!codec.frequencyMode_) {
                    if (codec.indexTable_)
                        codec.indexTable_[entry++] = static_cast<int64_t>(out.bytesEmitted());
                    startPacketWithTrim(out);
                    for (uint32_t y = 0; y < codec.tileRowHeights_[ty] && !error; y++) {
                        Position first = macroblockPosition(codec, tx, ty, 0, y);
                        if (encoder.rowByRow)
                            error = encoder.advanceRows(first.row);
                        for (uint32_t x = 0; x < codec.tileColumnWidths_[tx]; x++) {
                            Position at = macroblockPosition(codec, tx, ty, x, y);
                            if (encoder.rowByRow)
                                at.index = codec.mbColumns_ + at.column;
                            for (int i = 0; i < planes(); i++)
                                JxrEncoder::predictAndCode(plane(i), out, nullptr, at, 7, error);
                        }
                    }
                    out.flushByte();
                    continue;
                }
                JxrBitWriter flexbits;
                for (uint64_t band = 0; band < packetsPerTile; band++) {
                    codec.indexTable_[entry++] = static_cast<int64_t>(out.bytesEmitted());
                    if (band == 3) {
                        out.appendBytes(flexbits);
                        out.flushByte();
                        continue;
                    }
                    startPacket(out);
                    int parts = band == 0 ? 1 : band == 1 ? 2 : 4;
                    if (band == 2 && packetsPerTile == 4)
                        startPacketWithTrim(flexbits);
                    forEach(tx, ty, [&](JxrCodec& p, const Position& at) {
                        JxrEncoder::predictAndCode(p, out, band == 2 && packetsPerTile == 4 ? &flexbits : nullptr, at,
                                                   parts, error);
                    });
                    out.flushByte();
                    if (band == 2)
                        flexbits.flushByte();
                }
            }
        }
    }
};

} // namespace

int32_t JxrCodec::encode(JxrContainer* container)
{
    if (error_)
        return error_;
    if (!container)
        return fail(kJxrUnsupported);
    if (indexTable_ || coefficients_[0])
        return fail(kJxrUnsupported); // a codec encodes once
    if (channels_ < 1 || channels_ > 15)
        return fail(kJxrUnsupported);
    tilingFlag_ = tileColumns_ > 1 || tileRows_ > 1;
    if (tilingFlag_)
        indexTableFlag_ = true;
    uint32_t width = widthMinus1_ + 1, height = heightMinus1_ + 1;
    windowing_ = marginTop_ != 0 || marginLeft_ != 0;
    if (!windowing_)
        marginTop_ = marginLeft_ = 0;
    marginBottom_ = static_cast<uint16_t>(15 - ((height - 1 + marginTop_) % 16));
    marginRight_ = static_cast<uint16_t>(15 - ((width - 1 + marginLeft_) % 16));
    codedWidth_ = width + marginLeft_ + marginRight_;
    codedHeight_ = height + marginTop_ + marginBottom_;
    mbColumns_ = codedWidth_ / 16;
    mbRows_ = codedHeight_ / 16;
    trimFlexFlag_ = bandsPresent_ == 0 && trimFlexBits_ != 0;
    if (colorFormat_ == kJxrYuv420 && (height % 2 || marginTop_ % 2 || marginBottom_ % 2))
        return fail(kJxrUnsupported);
    if ((colorFormat_ == kJxrYuv420 || colorFormat_ == kJxrYuv422) && (width % 2 || marginLeft_ % 2 || marginRight_ % 2))
        return fail(kJxrUnsupported);
    bool narrowChroma = internalFormat_ == 1 || internalFormat_ == 2;
    // Subsampled chroma is made from RGB (by the colour conversion and the
    // downsampling filters, in scaled arithmetic), or delivered so by YUV
    // input of the same subsampling; from any other source 16 x 16 chroma
    // samples would be handed to an 8 x 8 or 8 x 16 channel.
    if (narrowChroma && colorFormat_ != kJxrRgb && colorFormat_ != internalFormat_)
        return fail(kJxrUnsupported);
    if (narrowChroma && colorFormat_ == kJxrRgb)
        scaled_ = true;
    if (overlapMode_ == 2 && narrowChroma && codedWidth_ < 32)
        return fail(kJxrUnsupported);
    if (static_cast<uint64_t>(codedWidth_) * codedHeight_ > pixelLimit_)
        return fail(kJxrUnsupported);
    // Tile layout, owned by the codec from here on.
    auto* columns = static_cast<uint32_t*>(std::calloc(2 * tileColumns_, sizeof(uint32_t)));
    auto* rows = static_cast<uint32_t*>(std::calloc(2 * tileRows_, sizeof(uint32_t)));
    if (!columns || !rows) {
        std::free(columns);
        std::free(rows);
        return fail(kJxrOutOfMemory);
    }
    if (tileColumnWidths_)
        std::memcpy(columns, tileColumnWidths_, sizeof(uint32_t) * tileColumns_);
    if (tileRowHeights_)
        std::memcpy(rows, tileRowHeights_, sizeof(uint32_t) * tileRows_);
    tileColumnWidths_ = columns;
    tileRowHeights_ = rows;
    ownsTileArrays_ = true;
    uint32_t minimumWidth = overlapMode_ == 2 && narrowChroma && hardTiling_ ? 2 : 1;
    if (computeTileStarts(columns, tileColumns_, mbColumns_, columns + tileColumns_) ||
        computeTileStarts(rows, tileRows_, mbRows_, rows + tileRows_))
        return fail(kJxrUnsupported);
    for (uint32_t i = 0; i < tileColumns_; i++)
        if (columns[i] < minimumWidth)
            return fail(kJxrUnsupported);
    for (uint32_t i = 0; i < tileRows_; i++)
        if (rows[i] < 1)
            return fail(kJxrUnsupported);
    shortHeader_ = widthMinus1_ <= 0xFFFF && heightMinus1_ <= 0xFFFF;
    for (uint32_t i = 0; tilingFlag_ && i < tileColumns_; i++)
        shortHeader_ = shortHeader_ && columns[i] <= 255;
    for (uint32_t i = 0; tilingFlag_ && i < tileRows_; i++)
        shortHeader_ = shortHeader_ && rows[i] <= 255;
    if (indexTableFlag_) {
        uint64_t tiles = static_cast<uint64_t>(tileColumns_) * tileRows_;
        uint64_t count = frequencyMode_ ? tiles * (4 - static_cast<uint64_t>(bandsPresent_)) : tiles;
        if (count == 0 || count > 268435455)
            return fail(kJxrOutOfMemory);
        indexTable_ = static_cast<int64_t*>(std::calloc(count, sizeof(int64_t)));
        if (!indexTable_)
            return fail(kJxrOutOfMemory);
        ownsIndexTable_ = true;
        indexCount_ = static_cast<uint32_t>(count);
    }
    if (alphaFlag_) {
        alpha_ = JxrCodec::create();
        if (!alpha_)
            return fail(kJxrOutOfMemory);
        copyForAlpha(alpha_);
        alpha_->internalFormat_ = 0;
        alpha_->channels_ = 1;
        alpha_->channelMode_ = 0;
        alpha_->scaled_ = scaled_;
        alpha_->bandsPresent_ = bandsPresent_;
        alpha_->dcQp_[0] = dcQp_[0];
        alpha_->lpQp_[0][0] = lpQp_[0][0];
        alpha_->hpQp_[0][0] = hpQp_[0][0];
        alpha_->trimFlexBits_ = trimFlexBits_;
    }
    Encoder encoder(*this);
    int32_t r = encoder.prepare();
    if (!encoder.rowByRow) {
        if (!r)
            r = encoder.input();
        for (int c = 0; c < channels_ && !r; c++)
            r = encoder.analyse(*this, c, encoder.samples[c]);
        if (!r && alpha_)
            r = encoder.analyse(*alpha_, 0, encoder.samples[16]);
    }
    if (r)
        return fail(r);

    JxrBitWriter header;
    for (uint8_t b : kSignature)
        header.putByte(b);
    header.putBits(1, 4);
    header.putBit(hardTiling_);
    header.putBits(1, 3);
    header.putBit(tilingFlag_);
    header.putBit(frequencyMode_);
    header.putBits(0, 3);
    header.putBit(indexTableFlag_);
    header.putBits(static_cast<uint32_t>(overlapMode_), 2);
    header.putBit(shortHeader_);
    header.putBit(longWord_);
    header.putBit(windowing_);
    header.putBit(trimFlexFlag_);
    header.putBits(0, 3);
    header.putBit(alphaFlag_);
    header.putBits(static_cast<uint32_t>(colorFormat_), 4);
    header.putBits(static_cast<uint32_t>(bitDepth_), 4);
    int sizeBits = shortHeader_ ? 16 : 32;
    header.putBits(widthMinus1_, sizeBits);
    header.putBits(heightMinus1_, sizeBits);
    if (tilingFlag_) {
        header.putBits(tileColumns_ - 1, 12);
        header.putBits(tileRows_ - 1, 12);
        for (uint32_t i = 0; i + 1 < tileColumns_; i++)
            header.putBits(columns[i], shortHeader_ ? 8 : 16);
        for (uint32_t i = 0; i + 1 < tileRows_; i++)
            header.putBits(rows[i], shortHeader_ ? 8 : 16);
    }
    if (windowing_) {
        header.putBits(marginTop_, 6);
        header.putBits(marginLeft_, 6);
        header.putBits(marginBottom_, 6);
        header.putBits(marginRight_, 6);
    }
    writePlaneHeader(header, *this);
    if (alpha_)
        writePlaneHeader(header, *alpha_);

    header.flushByte();
    JxrMemoryStream& target = container->stream();
    // Everything before the tile data (which ends on a byte boundary); with
    // an index table it waits for the tiles' offsets.
    auto writeHeaders = [&]() -> int32_t {
        JxrBitWriter out;
        out.appendBytes(header);
        if (indexTableFlag_) {
            out.putByte(0);
            out.putByte(1);
            for (uint32_t i = 0; i < indexCount_; i++)
                out.putVariableLengthWord(static_cast<uint64_t>(indexTable_[i]));
        }
        out.putVariableLengthWord(4);
        out.putByte(static_cast<uint8_t>(profile_));
        out.putByte(static_cast<uint8_t>(level_));
        out.putBits(1, 16);
        out.flushByte();
        if (out.failed() || header.failed() ||
            target.write(out.stream().data(), out.stream().length()) != out.stream().length())
            return kJxrOutOfMemory;
        return 0;
    };
    TileWriter writer{*this, encoder};
    if (!indexTableFlag_) {
        // The tiles go straight into the container after the headers.
        if (int32_t result = writeHeaders())
            return fail(result);
        JxrBitWriter tileData(target);
        writer.encodeTiles(tileData);
        if (writer.error)
            return fail(writer.error);
        tileData.flushByte();
        return tileData.failed() ? fail(kJxrOutOfMemory) : 0;
    }
    JxrBitWriter tileData;
    writer.encodeTiles(tileData);
    if (writer.error)
        return fail(writer.error);
    tileData.flushByte();
    if (int32_t result = writeHeaders())
        return fail(result);
    if (tileData.failed() ||
        target.write(tileData.stream().data(), tileData.stream().length()) != tileData.stream().length())
        return fail(kJxrOutOfMemory);
    return 0;
}

} // namespace tuvo
