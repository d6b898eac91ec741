/*
 * Turns BGR pictures into a Sorenson Spark bitstream, macroblock by macroblock.
 * sorensonEncodeFrame converts the source into the handle's padded YUV planes, and
 * sparkEncodePicture then sets up rate control, writes the header and codes the macroblocks in
 * raster order through a PictureCoder. Each macroblock is also rebuilt from its quantized levels
 * into planes[currentIndex], because the next picture has to be predicted from what a decoder will
 * have, not from the source. The other buffer of the pair is the reference, and the two swap after
 * a picture that later ones may refer to. Rate control is told of each macroblock, row and picture
 * as it ends.
 */
#include "player/codecs/spark/SparkEncoder.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "player/codecs/spark/SparkBlock.h"

namespace tuvo {

namespace {

// Also frees a half-built context, whose later buffers are still null. It gives back a reference
// on the encode tables, so it may run only once acquireSparkEncodeTables has succeeded. The
// bordered planes go through std::free, the per-macroblock arrays through delete[].
void freeContext(SparkEncoder* e)
{
    if (!e) {
        return;
    }
    destroyBitStream(e->stream);
    for (auto& buffer : e->allocations) {
        for (uint8_t* p : buffer) {
            std::free(p);
        }
    }
    delete[] e->refreshCounters;
    delete[] e->vectors;
    delete[] e->types;
    releaseSparkEncodeTables();
    delete e;
}

// Codes one intra block of the source into the reconstruction; answers
// `bit` when it carries coefficients, else 0. levels: raster order.
int codeIntraBlock(const uint8_t* source, int sourceStride, uint8_t* recon, int stride, int qp, int16_t* levels,
                   int& intraDc, int bit)
{
    int16_t samples[64];
    for (int r = 0; r < 8; r++) {
        for (int i = 0; i < 8; i++) {
            samples[r * 8 + i] = source[r * sourceStride + i];
        }
    }
    int32_t c[64];
    forwardDct(samples, c);
    // The DC is rounded to the nearest multiple of 8: 1027 gives 128 and 1028 gives 129. The clamp
    // keeps 0 and 255 out, since 0 is no valid DC code and 255 is the code that stands for 128 in
    // the stream.
    intraDc = std::clamp((c[0] + 4) >> 3, 1, 254);
    // Each quantizer has 4096 entries and the pointer lands on the one for coefficient 0, with
    // negative coefficients before it. The clamp to -2048..2047 below therefore keeps the lookup
    // inside this quantizer's entries.
    const int16_t* quant = quantTable() + qp * 4096;
    bool any = false;
    levels[0] = 0;
    for (int i = 1; i < 64; i++) {
        levels[i] = quant[std::clamp(c[i], -2048, 2047)];
        any |= levels[i] != 0;
    }
    // With no AC level left the block is flat, so the inverse transform is skipped. Answering 0
    // leaves the block's pattern bit clear; its DC is still sent.
    if (!any) {
        fillBlockDc(recon, stride, intraDc);
        return 0;
    }
    const int16_t* dequant = clipTable() + qp * 2048;
    int32_t d[64];
    // The DC is rebuilt from the clamped, rounded value that goes into the stream, not from c[0];
    // otherwise the reconstruction would drift from the decoder's picture.
    d[0] = intraDc * 8;
    for (int i = 1; i < 64; i++) {
        d[i] = dequant[levels[i]];
    }
    inverseDctToPixels(d, recon, stride);
    return bit;
}

// Codes one inter block against the prediction already in the
// reconstruction; answers `bit` when it carries coefficients.
int codeInterBlock(const uint8_t* source, int sourceStride, uint8_t* recon, int stride, int qp, int16_t* levels,
                   int bit)
{
    // recon is input as well as output: it must hold the prediction on entry, and ends up holding
    // prediction plus dequantized residual. Unlike in an intra block, the DC is quantized like the
    // other coefficients, so levels[0] counts towards the result.
    int16_t residual[64];
    for (int r = 0; r < 8; r++) {
        for (int i = 0; i < 8; i++) {
            residual[r * 8 + i] = static_cast<int16_t>(source[r * sourceStride + i] - recon[r * stride + i]);
        }
    }
    int32_t c[64];
    forwardDct(residual, c);
    const int16_t* quant = quantTable() + qp * 4096;
    bool any = false;
    for (int i = 0; i < 64; i++) {
        levels[i] = quant[std::clamp(c[i], -2048, 2047)];
        any |= levels[i] != 0;
    }
    // Nothing is sent for this block, so the decoder shows the bare prediction, which is what
    // recon already holds.
    if (!any) {
        return 0;
    }
    const int16_t* dequant = clipTable() + qp * 2048;
    int32_t d[64];
    for (int i = 0; i < 64; i++) {
        d[i] = dequant[levels[i]];
    }
    int16_t out[64];
    inverseDctToSamples(d, out);
    for (int r = 0; r < 8; r++) {
        for (int i = 0; i < 8; i++) {
            int v = recon[r * stride + i] + out[r * 8 + i];
            recon[r * stride + i] = static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v);
        }
    }
    return bit;
}

// first is 1 for intra blocks, whose DC is written separately, and 0 for inter blocks. Called just
// for blocks whose pattern bit is set, so at least one level from first on is nonzero.
void writeBlockEvents(SparkBitStream* s, const int16_t* levels, int first)
{
    CoefficientEvent events[64];
    int n = runLengthCoefficients(first, levels, events);
    for (int i = 0; i < n; i++) {
        writeTransformCoefficient(events[i], s);
    }
}

// A change of quantizer has a code for steps of 1 or 2 in either direction. A step of 0 is an
// error here, because a macroblock without a change must use a type that carries no step.
SparkResult writeDquant(SparkBitStream* s, int step)
{
    int code;
    switch (step) {
    case -1:
        code = 0;
        break;
    case -2:
        code = 1;
        break;
    case 1:
        code = 2;
        break;
    case 2:
        code = 3;
        break;
    default:
        return kSparkBadDquant;
    }
    writeBits(s, static_cast<uint32_t>(code), 2);
    return kSparkOk;
}

// Differences are sent modulo 64 half pixels, which keeps them in the range of the code table.
// Vector 20 with prediction -20 differs by 40 and is sent as -24; the decoder gets -44 and wraps
// it back to 20.
SparkResult writeVectorDifference(SparkBitStream* s, int vector, int prediction)
{
    int d = vector - prediction;
    if (d >= 32) {
        d -= 64;
    } else if (d < -32) {
        d += 64;
    }
    // A single wrap covers differences from -96 to 95. One of 100 would still be 36 here and is
    // refused rather than looked up outside the table.
    if (d < -32 || d > 31) {
        return kSparkBadVector;
    }
    writeVlc(d, sparkEncodeTables()[kSparkMvd], s);
    return kSparkOk;
}

// The working state of one picture: recon is the buffer being written, reference the picture
// predicted from. The two must be different buffers, as prediction reads the reference while recon
// is overwritten.
struct PictureCoder {
    SparkEncoder& e;
    const uint8_t* const* source;
    uint8_t* const* recon;
    const uint8_t* const* reference;

    uint8_t* lumaAt(int x, int y) const { return recon[0] + static_cast<ptrdiff_t>(y) * e.geometry.lumaStride + x; }
    uint8_t* chromaAt(int c, int x, int y) const
    {
        return recon[c] + static_cast<ptrdiff_t>(y) * e.geometry.chromaStride + x;
    }

    // All six blocks are quantized and rebuilt before anything is written, because the coded block
    // pattern precedes the block data in the stream.
    SparkResult encodeIntraMacroblock(int mbx, int mby, int type, int qp, int step, SparkPictureKind picture)
    {
        SparkBitStream* s = e.stream;
        int pw = e.sizes.paddedWidth;
        int x = 16 * mbx, y = 16 * mby;
        int16_t levels[6][64];
        int dcs[6];
        int pattern = 0;
        for (int b = 0; b < 4; b++) {
            int bx = x + 8 * (b & 1), by = y + 8 * (b >> 1);
            // The pattern holds luma blocks 0 to 3 in bits 5 to 2 and the two chroma blocks in
            // bits 1 and 0. With luma block 0 and the first chroma block coded it is 34, which
            // splits into cbpy 8 and cbpc 2. The source planes have no border, so their stride is
            // the padded width, unlike that of the reconstruction.
            pattern |= codeIntraBlock(source[0] + by * pw + bx, pw, lumaAt(bx, by), e.geometry.lumaStride, qp,
                                      levels[b], dcs[b], 1 << (5 - b));
        }
        for (int c = 0; c < 2; c++) {
            pattern |= codeIntraBlock(source[1 + c] + (y / 2) * (pw / 2) + x / 2, pw / 2, chromaAt(1 + c, x / 2, y / 2),
                                      e.geometry.chromaStride, qp, levels[4 + c], dcs[4 + c], 1 << (1 - c));
        }
        int cbpc = pattern & 3, cbpy = pattern >> 2;
        const VlcEncodeTable* tables = sparkEncodeTables();
        // Inter pictures start each macroblock with a bit telling whether it is skipped, and
        // number the intra types among the inter ones. Key pictures have neither that bit nor
        // inter types, so their table holds just two groups of four.
        if (picture == SparkPictureKind::Inter) {
            writeBits(s, 0, 1);
            writeVlc(type * 4 + cbpc, tables[kSparkMcbpcInter], s);
        } else {
            writeVlc((type == kTypeIntraQ ? 4 : 0) + cbpc, tables[kSparkMcbpcIntra], s);
        }
        writeVlc(cbpy, tables[kSparkCbpy], s);
        if (type == kTypeIntraQ) {
            if (SparkResult r = writeDquant(s, step)) {
                return r;
            }
        }
        for (int b = 0; b < 6; b++) {
            // Each block sends its DC in 8 bits, coded or not. The value 128 goes out as 255,
            // since the bit pattern of 128 is not allowed in the stream.
            writeBits(s, static_cast<uint32_t>(dcs[b] == 128 ? 255 : dcs[b]), 8);
            bool coded = b < 4 ? (cbpy >> (3 - b)) & 1 : (cbpc >> (5 - b)) & 1;
            if (coded) {
                writeBlockEvents(s, levels[b], 1);
            }
        }
        // Intra macroblocks count as motionless. Their entry in vectorTable needs no write, as the
        // table is zeroed for each picture.
        MacroblockVectors& v = e.vectors[mby * e.sizes.columns + mbx];
        v = MacroblockVectors{};
        return kSparkOk;
    }

    // Writes the prediction straight into the reconstruction, where codeInterBlock expects it.
    // Luma reads the four block vectors whatever the type, while chroma of a one-vector macroblock
    // reads v.x and v.y, so for those types the mode decision must leave all four blocks equal to
    // (v.x, v.y).
    void predict(int mbx, int mby, int type)
    {
        const MacroblockVectors& v = e.vectors[mby * e.sizes.columns + mbx];
        int x = 16 * mbx, y = 16 * mby;
        for (int b = 0; b < 4; b++) {
            int bx = x + 8 * (b & 1), by = y + 8 * (b >> 1);
            predictBlock(reference[0], e.geometry.lumaStride, bx, by, v.block[b][0], v.block[b][1], lumaAt(bx, by),
                         e.geometry.lumaStride);
        }
        int cx, cy;
        if (type == kTypeInter4) {
            cx = chromaVectorFour(v.block[0][0] + v.block[1][0] + v.block[2][0] + v.block[3][0]);
            cy = chromaVectorFour(v.block[0][1] + v.block[1][1] + v.block[2][1] + v.block[3][1]);
        } else {
            cx = chromaVectorOne(v.x);
            cy = chromaVectorOne(v.y);
        }
        for (int c = 1; c < 3; c++) {
            predictBlock(reference[c], e.geometry.chromaStride, x / 2, y / 2, cx, cy, chromaAt(c, x / 2, y / 2),
                         e.geometry.chromaStride);
        }
    }

    // Answers a result code; `skipped` tells whether only COD was written.
    SparkResult encodeInterMacroblock(int mbx, int mby, int type, int qp, int step, bool& skipped)
    {
        SparkBitStream* s = e.stream;
        int pw = e.sizes.paddedWidth;
        int x = 16 * mbx, y = 16 * mby;
        MacroblockVectors& v = e.vectors[mby * e.sizes.columns + mbx];
        // Must come before the blocks are coded, which take their residual against it.
        predict(mbx, mby, type);
        int16_t levels[6][64];
        int pattern = 0;
        for (int b = 0; b < 4; b++) {
            int bx = x + 8 * (b & 1), by = y + 8 * (b >> 1);
            pattern |= codeInterBlock(source[0] + by * pw + bx, pw, lumaAt(bx, by), e.geometry.lumaStride, qp,
                                      levels[b], 1 << (5 - b));
        }
        for (int c = 0; c < 2; c++) {
            pattern |= codeInterBlock(source[1 + c] + (y / 2) * (pw / 2) + x / 2, pw / 2,
                                      chromaAt(1 + c, x / 2, y / 2), e.geometry.chromaStride, qp, levels[4 + c],
                                      1 << (1 - c));
        }
        skipped = false;
        // A skipped macroblock costs one bit. The reconstruction already equals the reference
        // here, just as the decoder will copy it. A four-vector macroblock is written out even if
        // all its vectors are zero. Any quantizer step is lost with the skip, which the caller has
        // to undo.
        if (type != kTypeInter4 && pattern == 0 && v.x == 0 && v.y == 0) {
            skipped = true;
            writeBits(s, 1, 1);
            return kSparkOk;
        }
        int cbpc = pattern & 3, cbpy = pattern >> 2;
        const VlcEncodeTable* tables = sparkEncodeTables();
        writeBits(s, 0, 1);
        writeVlc(type * 4 + cbpc, tables[kSparkMcbpcInter], s);
        // Inter macroblocks send the luma pattern inverted, intra ones as it is: with luma block 0
        // alone coded, cbpy is 8 and 7 is written.
        writeVlc(~cbpy & 15, tables[kSparkCbpy], s);
        if (type == kTypeInterQ) {
            if (SparkResult r = writeDquant(s, step)) {
                return r;
            }
        }
        // Vector predictions use the block vectors of this picture, with
        // intra and skipped macroblocks at zero.
        std::vector<int32_t>& table = vectorTable;
        // Copies a macroblock's block vectors into the layout predictMotionVector reads: eight
        // values, x and y for each block. Skipped macroblocks return before this point and so keep
        // the zeros the picture started with.
        auto fill = [&](int index) {
            const MacroblockVectors& m = e.vectors[index];
            for (int b = 0; b < 4; b++) {
                table[index * 8 + 2 * b] = m.block[b][0];
                table[index * 8 + 2 * b + 1] = m.block[b][1];
            }
        };
        // The current macroblock goes in before its vectors are predicted, because the later
        // blocks of a four-vector macroblock take candidates from its earlier ones. Left and above
        // neighbours are in place already, thanks to raster order.
        fill(mby * e.sizes.columns + mbx);
        int columns = e.sizes.columns;
        if (type == kTypeInter4) {
            for (int k = 1; k <= 4; k++) {
                int px, py;
                predictMotionVector(table.data(), columns, mbx, mby, k, px, py);
                if (SparkResult r = writeVectorDifference(s, v.block[k - 1][0], px)) {
                    return r;
                }
                if (SparkResult r = writeVectorDifference(s, v.block[k - 1][1], py)) {
                    return r;
                }
            }
        } else {
            int px, py;
            predictMotionVector(table.data(), columns, mbx, mby, 0, px, py);
            if (SparkResult r = writeVectorDifference(s, v.x, px)) {
                return r;
            }
            if (SparkResult r = writeVectorDifference(s, v.y, py)) {
                return r;
            }
        }
        for (int b = 0; b < 6; b++) {
            bool coded = (pattern >> (5 - b)) & 1;
            if (coded) {
                writeBlockEvents(s, levels[b], 0);
            }
        }
        return kSparkOk;
    }

    // Eight values per macroblock, sized and zeroed by sparkEncodePicture for each picture. It is
    // kept apart from e.vectors, which already holds the chosen vectors of macroblocks not yet
    // coded.
    std::vector<int32_t> vectorTable;
};

}  // namespace

// *out stays null unless everything succeeded; after a failure nothing is left for the caller to
// free.
SparkResult createSorensonEncoder(SparkEncoder** out, int width, int height)
{
    *out = nullptr;
    if (width <= 0 || height <= 0 || width > kSparkMaxDimension || height > kSparkMaxDimension) {
        return kSparkCreateFailed;
    }
    SparkEncoder* e = new (std::nothrow) SparkEncoder;
    if (!e) {
        return kSparkCreateFailed;
    }
    // Taken before any buffer exists, so a failure here needs a plain delete. freeContext would
    // give back a table reference that was not obtained.
    if (acquireSparkEncodeTables() < 0) {
        delete e;
        return kSparkCreateFailed;
    }
    e->separateKeyQuantizer = 1;
    SparkPictureSizes& z = e->sizes;
    z.width = width;
    z.height = height;
    // Sizes round up to whole macroblocks: a width of 330 becomes 336, which is 21 columns, while
    // 320 stays as it is. The header still carries the unpadded size.
    z.paddedWidth = (width + 15) & ~15;
    z.paddedHeight = (height + 15) & ~15;
    z.columns = z.paddedWidth / 16;
    z.rows = z.paddedHeight / 16;
    z.count = z.columns * z.rows;
    e->stream = createBitStream();
    SparkReferenceGeometry& g = e->geometry;
    g.lumaStride = z.paddedWidth + 2 * kSparkEncoderLumaBorder;
    g.lumaRows = z.paddedHeight + 2 * kSparkEncoderLumaBorder;
    g.chromaStride = z.paddedWidth / 2 + 2 * kSparkEncoderChromaBorder;
    g.chromaRows = z.paddedHeight / 2 + 2 * kSparkEncoderChromaBorder;
    // A 16x16 candidate may hang over the edge by up to 8 pixels: at maxX it covers paddedWidth -
    // 8 to paddedWidth + 7. The 32-pixel luma border leaves room for that and for half-pixel
    // neighbours; raising these bounds means checking the borders too.
    g.minX = -8;
    g.maxX = z.paddedWidth - 8;
    g.minY = -8;
    g.maxY = z.paddedHeight - 8;
    bool ok = e->stream != nullptr;
    // Two full sets of planes, one to write and one to predict from, both grey at first. The loop
    // stops at the first failed allocation, and the check below then frees whatever was obtained.
    for (int b = 0; b < 2 && ok; b++) {
        ok = allocateBorderedPlane(e->allocations[b][0], e->planes[b][0], g.lumaStride, g.lumaRows,
                                   kSparkEncoderLumaBorder, 128) &&
             allocateBorderedPlane(e->allocations[b][1], e->planes[b][1], g.chromaStride, g.chromaRows,
                                   kSparkEncoderChromaBorder, 128) &&
             allocateBorderedPlane(e->allocations[b][2], e->planes[b][2], g.chromaStride, g.chromaRows,
                                   kSparkEncoderChromaBorder, 128);
    }
    e->refreshCounters = new (std::nothrow) int32_t[z.count]();
    e->vectors = new (std::nothrow) MacroblockVectors[z.count]();
    e->types = new (std::nothrow) int16_t[z.count]();
    if (!ok || !e->refreshCounters || !e->vectors || !e->types) {
        freeContext(e);
        return kSparkCreateFailed;
    }
    e->randomState = 0;
    *out = e;
    return kSparkOk;
}

// Null comes back only when the handle itself cannot be allocated. When the encoder or a source
// plane could not be made the handle is still returned, so a non-null result does not prove that
// encoding will work; sorensonEncodeFrame checks these parts on each call.
VideoCodecHandle* createSorensonEncoderHandle(int width, int height)
{
    VideoCodecHandle* h = new (std::nothrow) VideoCodecHandle;
    if (!h) {
        return nullptr;
    }
    h->width = width;
    h->height = height;
    SparkEncoder* e = nullptr;
    if (createSorensonEncoder(&e, width, height) == 0) {
        h->codec = e;
        // Both padded sides are multiples of 16, so a quarter of the luma size is exactly one
        // chroma plane at half width and half height. Widening to size_t first keeps the product
        // from overflowing int.
        size_t lumaSize = static_cast<size_t>(e->sizes.paddedWidth) * e->sizes.paddedHeight;
        h->sourcePlanes[0] = new (std::nothrow) uint8_t[lumaSize];
        h->sourcePlanes[1] = new (std::nothrow) uint8_t[lumaSize / 4];
        h->sourcePlanes[2] = new (std::nothrow) uint8_t[lumaSize / 4];
    }
    h->converter = createYuvConverter(0, 0);
    return h;
}

// Accepts null, and a handle whose encoder was not created, since freeContext ignores a null
// context.
SparkResult destroySorensonEncoder(VideoCodecHandle* h)
{
    if (!h) {
        return kSparkOk;
    }
    destroyYuvConverter(h->converter);
    freeContext(static_cast<SparkEncoder*>(h->codec));
    for (uint8_t*& p : h->sourcePlanes) {
        delete[] p;
        p = nullptr;
    }
    delete h;
    return kSparkOk;
}

SparkResult sorensonSetEncoderOptions(VideoCodecHandle* h, const SparkEncoderOptions& o)
{
    // The caller's record must state this exact size, which is that of the structure with 8-byte
    // intptr_t. It is checked before the handle, so a wrong record is reported even without an
    // encoder.
    if (o.recordSize != 48) {
        return kSparkUnknownOption;
    }
    SparkEncoder* e = h ? static_cast<SparkEncoder*>(h->codec) : nullptr;
    if (!e) {
        return kSparkNoContext;
    }
    e->disposableRun = o.disposableRun;
    e->dropPictures = o.dropPictures;
    e->dropQuality = o.dropQuality;
    e->noMotionSearch = o.noMotionSearch;
    e->sizes.deblocking = o.deblockFlag;
    e->separateKeyQuantizer = o.separateKeyQuantizer;
    // Maps a drop quality of 0..100 onto a quantizer ceiling of 31..1: 0 gives 30 + 1 = 31, 50
    // gives 15 + 1 = 16, and 100 gives 0 + 1 = 1. A higher quality thus allows less coarse
    // quantizing.
    if (o.dropPictures) {
        rateControlSetMaxQuantizer(e->rateControl, (3050 - 30 * o.dropQuality) / 100 + 1);
    }
    return kSparkOk;
}

// The caller fills in recordSize beforehand; it is tested here and not written.
SparkResult sorensonGetEncoderOptions(VideoCodecHandle* h, SparkEncoderOptions& o)
{
    if (o.recordSize != 48) {
        return kSparkUnknownOption;
    }
    SparkEncoder* e = h ? static_cast<SparkEncoder*>(h->codec) : nullptr;
    if (!e) {
        return kSparkNoContext;
    }
    o.disposableRun = e->disposableRun;
    o.dropPictures = e->dropPictures;
    o.dropQuality = e->dropQuality;
    o.noMotionSearch = e->noMotionSearch;
    o.deblockFlag = e->sizes.deblocking;
    o.separateKeyQuantizer = e->separateKeyQuantizer;
    return kSparkOk;
}

namespace {

// Codes one picture into buffer. On an error the temporal reference is put back and the buffers
// are not swapped, so the next picture is still predicted from the last good reference.
SparkResult sparkEncodePicture(SparkEncoder& e, const uint8_t* const source[3], int key, int bytesPerPicture, int quality,
                       uint8_t* buffer, int* lengthInOut, int framesPerSecond, int* motionOut, int* typeOut)
{
    SparkBitStream* s = e.stream;
    int capacity = std::max(*lengthInOut, 0);
    bitStreamAttach(s, buffer, capacity, 0, 0);
    if (capacity * 8 < 24) {
        s->capacity = 0;
    }
    RateControl& rc = e.rateControl;
    // The budget is passed on in bits, with a negative one counting as 0. This comes before the
    // drop test so that the decision sees the current settings.
    rateControlConfigure(rc, static_cast<uint32_t>(std::max(bytesPerPicture, 0)) * 8, e.sizes.count, quality,
                         static_cast<int>(e.separateKeyQuantizer));
    // A dropped picture answers kSparkOk with length 0, and typeOut and motionOut are not written,
    // so callers have to look at the length first. The temporal reference has not advanced yet at
    // this point.
    if (e.dropPictures && rateControlShouldDrop(rc)) {
        *lengthInOut = 0;
        return kSparkOk;
    }
    int previousReference = e.sizes.temporalReference;
    // Counts modulo 256, as the header field has 8 bits. It starts at -1, so the first picture
    // gets 0, and 255 is followed by 0.
    e.sizes.temporalReference = (e.sizes.temporalReference + 1) & 255;
    SparkPictureHeader header;
    header.temporalReference = e.sizes.temporalReference;
    header.width = e.sizes.width;
    header.height = e.sizes.height;
    header.deblocking = e.sizes.deblocking ? 1 : 0;
    PictureCoder coder{e, source, e.planes[e.currentIndex], e.planes[e.currentIndex ^ 1], {}};
    coder.vectorTable.assign(static_cast<size_t>(e.sizes.count) * 8, 0);
    int type;
    bool disposable = false;
    if (key) {
        e.disposableCount = 0;
        // The first picture has no earlier one to be measured against; *motionOut then keeps the
        // caller's value.
        if (motionOut && e.pictureCount > 0) {
            *motionOut = measureKeyPictureMotion(e, source, framesPerSecond);
        }
        // Must precede the header, which carries the starting quantizer set up here.
        rateControlStartPicture(rc, s, SparkPictureKind::Key);
        header.pictureType = 0;
        header.quantizer = rc.quantizer;
        writePictureHeader(header, s);
        for (int mby = 0; mby < e.sizes.rows; mby++) {
            for (int mbx = 0; mbx < e.sizes.columns; mbx++) {
                int t = kTypeIntra;
                rateControlPickQuantizer(rc, t);
                if (SparkResult r =
                        coder.encodeIntraMacroblock(mbx, mby, t, rc.quantizer, rc.step, SparkPictureKind::Key)) {
                    e.sizes.temporalReference = previousReference;
                    return r;
                }
                rateControlCountMacroblock(rc);
            }
            rateControlEndRow(rc);
        }
        alignBitsToByte(s);
        rateControlEndPicture(rc);
        // The whole picture has just been intra coded, so the refresh cycle starts over.
        seedIntraRefreshCounters(e);
        type = 0;
    } else {
        // Up to disposableRun disposable pictures come between two reference ones: a run of 1
        // alternates disposable and reference after a key picture, 2 gives two disposable and then
        // a reference, and 0 makes every inter picture a reference.
        if (e.disposableCount < e.disposableRun) {
            disposable = true;
            e.disposableCount++;
        } else {
            e.disposableCount = 0;
        }
        if (!e.noMotionSearch) {
            const SparkReferenceGeometry& g = e.geometry;
            // Reconstruction writes just the picture area, so the borders of the reference are out
            // of date until its edge pixels are spread into them. This has to happen before the
            // search compares candidates that overlap the edge.
            extendPlaneBorders(e.planes[e.currentIndex ^ 1][0], g.lumaStride, e.sizes.paddedWidth, e.sizes.paddedHeight,
                               kSparkEncoderLumaBorder);
            for (int c = 1; c < 3; c++) {
                extendPlaneBorders(e.planes[e.currentIndex ^ 1][c], g.chromaStride, e.sizes.paddedWidth / 2,
                                   e.sizes.paddedHeight / 2, kSparkEncoderChromaBorder);
            }
        }
        // Settles the types and vectors of the whole picture first; the loop below reads them from
        // e.types and e.vectors.
        chooseMacroblockModes(e, source, framesPerSecond, motionOut);
        rateControlStartPicture(rc, s, SparkPictureKind::Inter);
        header.pictureType = disposable ? 2 : 1;
        header.quantizer = rc.quantizer;
        writePictureHeader(header, s);
        int intraCount = 0;
        for (int mby = 0; mby < e.sizes.rows; mby++) {
            for (int mbx = 0; mbx < e.sizes.columns; mbx++) {
                int index = mby * e.sizes.columns + mbx;
                int t = e.types[index];
                rateControlPickQuantizer(rc, t);
                SparkResult result = kSparkOk;
                if (t == kTypeInter || t == kTypeInterQ || t == kTypeInter4) {
                    bool skipped = false;
                    result = coder.encodeInterMacroblock(mbx, mby, t, rc.quantizer, rc.step, skipped);
                    // The stream holds no quantizer step for a skipped macroblock, so the decoder
                    // keeps its old quantizer. Rate control must go back to it as well, or the
                    // following macroblocks would be rebuilt with different quantizers on the two
                    // sides.
                    if (skipped) {
                        rateControlUndoChange(rc);
                        e.vectors[index] = MacroblockVectors{};
                    }
                } else if (t == kTypeIntra || t == kTypeIntraQ) {
                    result = coder.encodeIntraMacroblock(mbx, mby, t, rc.quantizer, rc.step, SparkPictureKind::Inter);
                    intraCount++;
                } else {
                    result = kSparkBadMacroblock;
                }
                if (result != 0) {
                    e.sizes.temporalReference = previousReference;
                    return result;
                }
                rateControlCountMacroblock(rc);
            }
            rateControlEndRow(rc);
        }
        alignBitsToByte(s);
        rateControlEndPicture(rc);
        // When over 30 percent of the macroblocks were intra coded, the picture counts as a
        // refresh. With 99 macroblocks, 30 intra ones are enough (300 > 297) and 29 are not.
        if (intraCount * 10 > e.sizes.count * 3) {
            seedIntraRefreshCounters(e);
        }
        type = disposable ? 2 : 1;
    }
    // The bit writers' results are not looked at along the way; a stream error, such as a full
    // buffer, is collected here once, before the buffers swap.
    if (SparkResult error = takeBitStreamError(s)) {
        e.sizes.temporalReference = previousReference;
        return error;
    }
    if (typeOut) {
        *typeOut = type;
    }
    e.pictureCount++;
    // After a disposable picture the index stays, so the next picture overwrites this
    // reconstruction and is predicted from the same reference as before.
    if (!disposable) {
        e.currentIndex ^= 1;
    }
    *lengthInOut = (s->limit + 7) / 8;
    return kSparkOk;
}

}  // namespace

// The pixel format is tested before anything is coded, so an unsupported source or a failed
// conversion leaves the encoder's state as it was.
SparkResult sorensonEncodeFrame(VideoCodecHandle* h, const PixelTarget& source, int key, int bytesPerPicture, int quality,
                        uint8_t* buffer, int* lengthInOut, int* motionOut, int framesPerSecond, int* typeOut)
{
    SparkEncoder* e = h ? static_cast<SparkEncoder*>(h->codec) : nullptr;
    if (!e || !h->sourcePlanes[0] || !h->sourcePlanes[1] || !h->sourcePlanes[2]) {
        return kSparkNoContext;
    }
    // These tables belong to the callers, who have to acquire them before encoding; the block
    // coders index them without a test of their own.
    if (!quantTable() || !clipTable()) {
        return kSparkBadData;
    }
    int result;
    if (source.format == PixelTarget::kFormat32) {
        result = convertBgra32ToYuv420(h->converter, source, e->sizes.paddedWidth, e->sizes.paddedHeight,
                                       h->sourcePlanes);
    } else if (source.format == PixelTarget::kFormat24) {
        result = convertBgr24ToYuv420(h->converter, source, e->sizes.paddedWidth, e->sizes.paddedHeight,
                                      h->sourcePlanes);
    } else {
        return kSparkBadSource;
    }
    if (result != 0) {
        return kSparkBadSource;
    }
    const uint8_t* planes[3] = {h->sourcePlanes[0], h->sourcePlanes[1], h->sourcePlanes[2]};
    return sparkEncodePicture(*e, planes, key, bytesPerPicture, quality, buffer, lengthInOut, framesPerSecond,
                              motionOut, typeOut);
}

}  // namespace tuvo
