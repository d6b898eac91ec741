#include "player/codecs/spark/SparkDecoder.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "player/codecs/spark/SparkBlock.h"

namespace tuvo {

namespace {

const int kDquantSteps[4] = {-1, -2, 1, 2};

int median3(int a, int b, int c)
{
    return a + b + c - std::max({a, b, c}) - std::min({a, b, c});
}

// Reads one motion vector component difference and adds it to the
// prediction, wrapping into -32..31.
int readVectorComponent(SparkBitStream* s, int prediction)
{
    int d = 0;
    if (!readVlc(sparkTrees()[kSparkMvd], s, d)) {
        return 0;
    }
    int v = prediction + d;
    if (v >= 32) {
        v -= 64;
    } else if (v < -32) {
        v += 64;
    }
    return v;
}

struct PictureContext {
    SparkDecoder* d;
    SparkPictureHeader header;
    uint8_t* const* current;
    uint8_t* const* reference;
    // The number of the reference picture the current buffer holds (-1:
    // none): its macroblocks coded no later are the reference's already.
    int32_t currentHolds = -1;
};

void decodeIntraMacroblock(PictureContext& p, int mbx, int mby, int cbpy, int cbpc, int qp)
{
    SparkDecoder* d = p.d;
    int x = mbx * 16, y = mby * 16;
    for (int b = 0; b < 4; b++) {
        uint8_t* at = p.current[0] + static_cast<ptrdiff_t>(y + 8 * (b >> 1)) * d->lumaStride + x + 8 * (b & 1);
        decodeIntraBlock((cbpy >> (3 - b)) & 1, d->stream, p.header.version, qp, at, d->lumaStride);
    }
    ptrdiff_t chroma = static_cast<ptrdiff_t>(y / 2) * d->chromaStride + x / 2;
    decodeIntraBlock((cbpc >> 1) & 1, d->stream, p.header.version, qp, p.current[1] + chroma, d->chromaStride);
    decodeIntraBlock(cbpc & 1, d->stream, p.header.version, qp, p.current[2] + chroma, d->chromaStride);
}

void decodeIntraPicture(PictureContext& p)
{
    SparkDecoder* d = p.d;
    SparkBitStream* s = d->stream;
    const VlcTree* trees = sparkTrees();
    int columns = d->paddedWidth / 16, rows = d->paddedHeight / 16;
    int qp = p.header.quantizer;
    for (int mby = 0; mby < rows; mby++) {
        for (int mbx = 0; mbx < columns; mbx++) {
            int mcbpc = kMcbpcIntraStuffing;
            while (mcbpc == kMcbpcIntraStuffing) {
                if (!readVlc(trees[kSparkMcbpcIntra], s, mcbpc)) {
                    return;
                }
            }
            int cbpy = 0;
            if (!readVlc(trees[kSparkCbpy], s, cbpy)) {
                return;
            }
            if (mcbpc >= 4) {
                qp += kDquantSteps[readBits(s, 2)];
            }
            qp = std::clamp(qp, 1, 31);
            decodeIntraMacroblock(p, mbx, mby, cbpy, mcbpc & 3, qp);
            d->quantizers[mby * columns + mbx] = qp;
            if (s->error == kSparkBadData) {
                return;
            }
        }
    }
}

void decodeMotionVectors(SparkDecoder* d, int mbx, int mby, int type)
{
    int columns = d->paddedWidth / 16;
    int32_t* v = d->vectors + (mby * columns + mbx) * 8;
    if (type == kTypeInter4) {
        for (int k = 1; k <= 4; k++) {
            int px, py;
            predictMotionVector(d->vectors, columns, mbx, mby, k, px, py);
            v[2 * (k - 1)] = readVectorComponent(d->stream, px);
            v[2 * (k - 1) + 1] = readVectorComponent(d->stream, py);
        }
        return;
    }
    int px, py;
    predictMotionVector(d->vectors, columns, mbx, mby, 0, px, py);
    int vx = readVectorComponent(d->stream, px);
    int vy = readVectorComponent(d->stream, py);
    for (int b = 0; b < 4; b++) {
        v[2 * b] = vx;
        v[2 * b + 1] = vy;
    }
}

void predictMacroblock(PictureContext& p, int mbx, int mby, int type, int lumaCoded, int cbpc)
{
    SparkDecoder* d = p.d;
    int columns = d->paddedWidth / 16;
    const int32_t* v = d->vectors + (mby * columns + mbx) * 8;
    int x = mbx * 16, y = mby * 16;
    for (int b = 0; b < 4; b++) {
        int bx = x + 8 * (b & 1), by = y + 8 * (b >> 1);
        uint8_t* out = p.current[0] + static_cast<ptrdiff_t>(by) * d->lumaStride + bx;
        if ((lumaCoded >> (3 - b)) & 1) {
            const int16_t* residual = d->residual + 128 * (b >> 1) + 8 * (b & 1);
            predictBlockAddResidual(p.reference[0], d->lumaStride, bx, by, v[2 * b], v[2 * b + 1], out, residual,
                                    16, d->lumaStride);
        } else {
            predictBlock(p.reference[0], d->lumaStride, bx, by, v[2 * b], v[2 * b + 1], out, d->lumaStride);
        }
    }
    int cx, cy;
    if (type == kTypeInter4) {
        cx = chromaVectorFour(v[0] + v[2] + v[4] + v[6]);
        cy = chromaVectorFour(v[1] + v[3] + v[5] + v[7]);
    } else {
        cx = chromaVectorOne(v[0]);
        cy = chromaVectorOne(v[1]);
    }
    for (int c = 0; c < 2; c++) {
        uint8_t* out = p.current[1 + c] + static_cast<ptrdiff_t>(y / 2) * d->chromaStride + x / 2;
        bool coded = (cbpc >> (1 - c)) & 1;
        if (coded) {
            predictBlockAddResidual(p.reference[1 + c], d->chromaStride, x / 2, y / 2, cx, cy, out,
                                    d->residual + 256 + 64 * c, 8, d->chromaStride);
        } else {
            predictBlock(p.reference[1 + c], d->chromaStride, x / 2, y / 2, cx, cy, out, d->chromaStride);
        }
    }
}

// Neighbouring skipped macroblocks of a row, copied from the reference
// together: a row of pixels a line, rather than sixteen bytes of each of
// sixteen lines a macroblock, so the writes into the picture run on. No
// macroblock reads the picture's own pixels, so the copy may wait until
// the run ends (a coded macroblock, one the buffer holds already, the
// row's end, or the picture's end, however it ends).
struct SkippedRun {
    explicit SkippedRun(PictureContext& picture) : p(picture) {}
    ~SkippedRun() { flush(); }
    SkippedRun(const SkippedRun&) = delete;
    SkippedRun& operator=(const SkippedRun&) = delete;

    void add(int mbx, int mby)
    {
        if (count == 0) {
            first = mbx;
            row = mby;
        }
        ++count;
    }
    void flush()
    {
        if (count == 0) {
            return;
        }
        SparkDecoder* d = p.d;
        int x = first * 16, y = row * 16;
        copyRect(p.reference[0], p.current[0], d->lumaStride, x, y, 16 * count, 16);
        for (int c = 1; c < 3; c++) {
            copyRect(p.reference[c], p.current[c], d->chromaStride, x / 2, y / 2, 8 * count, 8);
        }
        count = 0;
    }

private:
    static void copyRect(const uint8_t* from, uint8_t* to, int stride, int x, int y, int width, int lines)
    {
        ptrdiff_t at = static_cast<ptrdiff_t>(y) * stride + x;
        for (int r = 0; r < lines; r++, at += stride) {
            std::memcpy(to + at, from + at, static_cast<size_t>(width));
        }
    }

    PictureContext& p;
    int first = 0, row = 0, count = 0;
};

SparkResult decodeInterPicture(PictureContext& p)
{
    SparkDecoder* d = p.d;
    SparkBitStream* s = d->stream;
    const VlcTree* trees = sparkTrees();
    int columns = d->paddedWidth / 16, rows = d->paddedHeight / 16;
    int qp = p.header.quantizer;
    SkippedRun skippedRun(p);
    for (int mby = 0; mby < rows; mby++) {
        skippedRun.flush();
        for (int mbx = 0; mbx < columns; mbx++) {
            int index = mby * columns + mbx;
            int mcbpc = kMcbpcInterStuffing;
            bool skipped = false;
            while (mcbpc == kMcbpcInterStuffing) {
                if (readBits(s, 1)) {
                    skipped = true;
                    break;
                }
                if (!readVlc(trees[kSparkMcbpcInter], s, mcbpc)) {
                    return kSparkOk;
                }
            }
            if (s->error) {
                return kSparkOk;
            }
            if (skipped) {
                std::fill_n(d->vectors + index * 8, 8, 0);
                d->coded[index] = 0;
                d->macroblockTypes[index] = 0;
                if (d->lastChanged[index] <= p.currentHolds) {
                    skippedRun.flush();
                } else {
                    skippedRun.add(mbx, mby);
                }
                continue;
            }
            skippedRun.flush();
            int type = mcbpc / 4, cbpc = mcbpc % 4;
            d->macroblockTypes[index] = static_cast<int16_t>(type);
            int cbpy = 0;
            if (!readVlc(trees[kSparkCbpy], s, cbpy)) {
                return kSparkOk;
            }
            if (type == kTypeInterQ || type == kTypeIntraQ) {
                qp = std::clamp(qp + kDquantSteps[readBits(s, 2)], 1, 31);
            }
            if (qp < 1 || qp > 31) {
                return kSparkBadMacroblock;
            }
            if (type <= kTypeInter4) {
                decodeMotionVectors(d, mbx, mby, type);
                int lumaCoded = ~cbpy & 15;
                for (int b = 0; b < 4; b++) {
                    decodeInterBlock((lumaCoded >> (3 - b)) & 1, s, p.header.version, qp,
                                     d->residual + 128 * (b >> 1) + 8 * (b & 1), 16);
                }
                decodeInterBlock((cbpc >> 1) & 1, s, p.header.version, qp, d->residual + 256, 8);
                decodeInterBlock(cbpc & 1, s, p.header.version, qp, d->residual + 320, 8);
                predictMacroblock(p, mbx, mby, type, lumaCoded, cbpc);
            } else if (type == kTypeIntra || type == kTypeIntraQ) {
                std::fill_n(d->vectors + index * 8, 8, 0);
                decodeIntraMacroblock(p, mbx, mby, cbpy, cbpc, qp);
            } else {
                return kSparkBadMacroblock;
            }
            d->quantizers[index] = qp;
            if (s->error) {
                return kSparkOk;
            }
        }
    }
    return kSparkOk;
}

}  // namespace

void predictMotionVector(const int32_t* vectors, int columns, int mbx, int mby, int step, int& px, int& py)
{
    struct Candidate {
        int dx, dy, block;  // macroblock offset and block number
    };
    static const Candidate kTable[5][3] = {
        {{-1, 0, 1}, {0, -1, 2}, {1, -1, 2}},
        {{-1, 0, 1}, {0, -1, 2}, {1, -1, 2}},
        {{0, 0, 0}, {0, -1, 3}, {1, -1, 2}},
        {{-1, 0, 3}, {0, 0, 0}, {0, 0, 1}},
        {{0, 0, 2}, {0, 0, 0}, {0, 0, 1}},
    };
    int cx[3], cy[3];
    for (int i = 0; i < 3; i++) {
        const Candidate& c = kTable[step][i];
        int x = mbx + c.dx, y = mby + c.dy;
        if (x < 0 || y < 0 || x >= columns) {
            cx[i] = cy[i] = 0;
            continue;
        }
        const int32_t* v = vectors + (y * columns + x) * 8 + 2 * c.block;
        cx[i] = v[0];
        cy[i] = v[1];
    }
    if (mby == 0 && step <= 2) {
        px = cx[0];
        py = cy[0];
        return;
    }
    px = median3(cx[0], cx[1], cx[2]);
    py = median3(cy[0], cy[1], cy[2]);
}

bool allocateBorderedPlane(uint8_t*& allocation, uint8_t*& plane, int stride, int rows, int border, uint8_t fill)
{
    size_t size = static_cast<size_t>(stride) * static_cast<size_t>(rows);
    allocation = static_cast<uint8_t*>(std::aligned_alloc(32, (size + 31) & ~size_t(31)));
    if (!allocation) {
        return false;
    }
    std::memset(allocation, fill, size);
    plane = allocation + static_cast<size_t>(border) * stride + border;
    return true;
}

namespace {

void destroyPicture(SparkPicture* picture)
{
    for (uint8_t* plane : picture->allocations) {
        std::free(plane);
    }
    delete[] picture->changes;
    delete picture;
}

// One more picture buffer in the pool, its planes grey; false when memory
// is short.
SparkPicture* addPicture(SparkDecoder* d)
{
    SparkPicture* picture = new (std::nothrow) SparkPicture;
    if (!picture) {
        return nullptr;
    }
    int lumaRows = d->paddedHeight + 2 * kSparkBorder, chromaRows = d->paddedHeight / 2 + 2 * kSparkBorder;
    bool made = allocateBorderedPlane(picture->allocations[0], picture->planes[0], d->lumaStride, lumaRows,
                                      kSparkBorder, 127);
    for (int c = 1; c < 3 && made; c++) {
        made = allocateBorderedPlane(picture->allocations[c], picture->planes[c], d->chromaStride, chromaRows,
                                     kSparkBorder, 127);
    }
    picture->changes = made ? new (std::nothrow) int32_t[d->macroblockCount] : nullptr;
    made = made && picture->changes;
    if (made) {
        try {
            d->pictures.push_back(picture);
            return picture;
        } catch (const std::bad_alloc&) {
        }
    }
    destroyPicture(picture);
    return nullptr;
}

// A buffer to write a picture into: none of the ones named, and held by no
// one but the decoder (the acquire pairs with a holder's release, so its
// last reads of the planes are done); of those the one holding the latest
// picture of the kind asked for (filtered or not), whose unchanged
// macroblocks need no writing; a new one when every buffer is taken.
enum class PictureKind { Decoded, Filtered };

SparkPicture* writablePicture(SparkDecoder* d, const SparkPicture* a, const SparkPicture* b, PictureKind kind) {
    bool filtered = kind == PictureKind::Filtered;
    SparkPicture* best = nullptr;
    int32_t bestHolds = -2;
    for (SparkPicture* picture : d->pictures) {
        if (picture == a || picture == b || picture->references.load(std::memory_order_acquire) != 1) {
            continue;
        }
        int32_t holds = picture->filtered == filtered ? picture->holds : -1;
        if (holds > bestHolds) {
            best = picture;
            bestHolds = holds;
        }
    }
    return best ? best : addPicture(d);
}

// What the buffers hold is forgotten (a picture failed half-way: the
// buffer it went into is part written, and the quantizers of the
// macroblocks it coded changed), and so the next picture shown changes
// everywhere.
void forgetHeldPictures(SparkDecoder* d) {
    for (SparkPicture* picture : d->pictures) {
        picture->holds = -1;
    }
    d->lastFiltered = -1;
}

// The filter moves the two pixels on either side of an edge, from the two
// on either side: a changed macroblock changes what shows up to two pixels
// beyond it in each plane (the corners too: the edges across columns are
// filtered after those across rows), four luma pixels for the chroma's.
constexpr int32_t kFilterReachPixels = 4;

// Notes what the shown picture `number` changed from the one shown before
// it, into the decoder's map and the shown buffer's copy. A skipped
// macroblock shows the reference's pixels, filtered with the same
// quantizers as before, so it changes only where the picture shown before
// was a disposable one that coded it; everything changes with an intra
// picture, a change of filtering, or after a failed picture.
void noteShownChanges(SparkDecoder* d, SparkPicture* shown, int32_t number, int type, bool filtered) {
    int count = d->macroblockCount;
    bool everything = type == 0 || d->lastFiltered != (filtered ? 1 : 0);
    for (int i = 0; i < count; i++) {
        if (everything || d->coded[i] || d->notInReference[i]) {
            d->shownChanged[i] = number;
        }
    }
    if (type == 2) {
        std::memcpy(d->notInReference, d->coded, static_cast<size_t>(count));
    } else {
        std::memset(d->notInReference, 0, static_cast<size_t>(count));
    }
    d->lastFiltered = filtered ? 1 : 0;
    std::memcpy(shown->changes, d->shownChanged, static_cast<size_t>(count) * sizeof(int32_t));
    shown->source = d->serial;
    shown->number = number;
    shown->reach = filtered ? kFilterReachPixels : 0;
}

std::atomic<uint64_t> gDecoderSerials{0};

// Marks the macroblocks to filter again into a buffer holding the filtered
// picture `holds`: those with a neighbour (or themselves) coded since. The
// rows' marks spread sideways first (into `spread`), then up and down.
void markRefilter(SparkDecoder* d, int32_t holds) {
    int columns = d->paddedWidth / 16, rows = d->paddedHeight / 16;
    for (int mby = 0; mby < rows; mby++) {
        const int32_t* changed = d->lastChanged + mby * columns;
        uint8_t* spread = d->spread + mby * columns;
        bool left = false, here = changed[0] > holds;
        for (int mbx = 0; mbx < columns; mbx++) {
            bool right = mbx + 1 < columns && changed[mbx + 1] > holds;
            spread[mbx] = left || here || right ? 1 : 0;
            left = here;
            here = right;
        }
    }
    for (int mby = 0; mby < rows; mby++) {
        const uint8_t* spread = d->spread + mby * columns;
        const uint8_t* above = mby > 0 ? spread - columns : spread;
        const uint8_t* below = mby + 1 < rows ? spread + columns : spread;
        uint8_t* marks = d->refilter + mby * columns;
        for (int mbx = 0; mbx < columns; mbx++) {
            marks[mbx] = above[mbx] | spread[mbx] | below[mbx];
        }
    }
}

}  // namespace

SparkPicture* sparkHoldShownPicture(SparkDecoder* d)
{
    if (!d || !d->shown) {
        return nullptr;
    }
    d->shown->references.fetch_add(1, std::memory_order_relaxed);
    return d->shown;
}

void sparkReleasePicture(SparkPicture* picture)
{
    if (picture && picture->references.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        destroyPicture(picture);
    }
}

SparkResult sparkDecoderCreate(SparkDecoder** out, int width, int height)
{
    *out = nullptr;
    if (acquireSorensonTables() < 0) {
        return kSparkCreateFailed;
    }
    SparkDecoder* d = new (std::nothrow) SparkDecoder;
    if (!d) {
        releaseSorensonTables();
        return kSparkCreateFailed;
    }
    d->holdsTables = true;
    d->stream = createBitStream();
    d->width = width;
    d->height = height;
    if (!d->stream || width <= 0 || height <= 0 || width > kSparkMaxDimension || height > kSparkMaxDimension) {
        sparkDecoderDestroy(d);
        return kSparkCreateFailed;
    }
    d->paddedWidth = (width + 15) & ~15;
    d->paddedHeight = (height + 15) & ~15;
    int columns = d->paddedWidth / 16, rows = d->paddedHeight / 16;
    d->macroblockCount = columns * rows;
    d->lumaStride = d->paddedWidth + 2 * kSparkBorder;
    d->chromaStride = d->paddedWidth / 2 + 2 * kSparkBorder;
    for (int b = 0; b < 3; b++) {
        if (!addPicture(d)) {
            sparkDecoderDestroy(d);
            return kSparkCreateFailed;
        }
    }
    // Until the first intra picture, inter pictures predict from grey.
    d->reference = d->pictures[0];
    d->macroblockTypes = new (std::nothrow) int16_t[d->macroblockCount]();
    d->quantizers = new (std::nothrow) int32_t[d->macroblockCount]();
    d->vectors = new (std::nothrow) int32_t[static_cast<size_t>(d->macroblockCount) * 8]();
    d->lastChanged = new (std::nothrow) int32_t[d->macroblockCount]();
    d->coded = new (std::nothrow) uint8_t[d->macroblockCount]();
    d->refilter = new (std::nothrow) uint8_t[d->macroblockCount]();
    d->spread = new (std::nothrow) uint8_t[d->macroblockCount]();
    d->shownChanged = new (std::nothrow) int32_t[d->macroblockCount]();
    d->notInReference = new (std::nothrow) uint8_t[d->macroblockCount]();
    d->serial = ++gDecoderSerials;
    size_t scratch = (sparkDeblockScratchBytes(d->lumaStride, d->chromaStride) + 31) & ~size_t(31);
    d->filterScratch = static_cast<uint8_t*>(std::aligned_alloc(32, scratch));
    if (!d->macroblockTypes || !d->quantizers || !d->vectors || !d->lastChanged || !d->coded || !d->refilter ||
        !d->spread || !d->filterScratch || !d->shownChanged || !d->notInReference) {
        sparkDecoderDestroy(d);
        return kSparkCreateFailed;
    }
    *out = d;
    return kSparkOk;
}

void sparkDecoderDestroy(SparkDecoder* d)
{
    if (!d) {
        return;
    }
    destroyBitStream(d->stream);
    for (SparkPicture* picture : d->pictures) {
        sparkReleasePicture(picture);
    }
    delete[] d->macroblockTypes;
    delete[] d->quantizers;
    delete[] d->vectors;
    delete[] d->lastChanged;
    delete[] d->coded;
    delete[] d->refilter;
    delete[] d->spread;
    delete[] d->shownChanged;
    delete[] d->notInReference;
    std::free(d->filterScratch);
    bool holds = d->holdsTables;
    delete d;
    if (holds) {
        releaseSorensonTables();
    }
}

SparkResult sparkDecodePicture(SparkDecoder* d, const uint8_t* data, int length, uint8_t* pictureOut[3],
                       int32_t* lumaStrideOut, int32_t* chromaStrideOut)
{
    if (!d) {
        return kSparkNoContext;
    }
    if (!clipTable() || !d->holdsTables || !sparkTrees()) {
        return kSparkBadData;
    }
    if (!data || length < 0) {
        return kSparkBadData;
    }
    SparkBitStream* s = d->stream;
    bitStreamAttach(s, data, length, length * 8, 0);
    PictureContext p;
    p.d = d;
    int version = 0;
    if (!readPictureStartCode(s, version) || version > 1) {
        return kSparkBadData;
    }
    p.header.version = version;
    SparkResult result = readPictureHeader(s, p.header);
    if (result != 0) {
        return result;
    }
    if (SparkResult e = takeBitStreamError(s)) {
        return e;
    }
    if (p.header.width != d->width || p.header.height != d->height) {
        return kSparkSizeChanged;
    }
    int type = p.header.pictureType;
    if (type < 0 || type > 2) {
        // Type 3 is no Spark picture type: refused rather than shown.
        return kSparkBadData;
    }
    SparkPicture* target = writablePicture(d, d->reference, d->shown, PictureKind::Decoded);
    if (!target) {
        return kSparkCreateFailed;
    }
    p.current = target->planes;
    p.reference = d->reference->planes;
    p.currentHolds = target->filtered ? -1 : target->holds;
    target->holds = -1;
    target->filtered = false;
    std::memset(d->coded, 1, static_cast<size_t>(d->macroblockCount));
    if (type == 0) {
        decodeIntraPicture(p);
    } else {
        // Every macroblock writes its vectors (none for skipped and intra
        // ones) before a later one predicts from them.
        result = decodeInterPicture(p);
    }
    if (result == 0) {
        result = takeBitStreamError(s);
    }
    if (result != 0) {
        forgetHeldPictures(d);
        return result;
    }
    // Intra and inter pictures become the reference; a disposable one
    // never does. The reference is always the unfiltered picture, its
    // borders extended once here, before anyone else may read it, for the
    // vectors of later pictures that point outside it.
    int32_t number = ++d->pictureCount;
    if (type == 2) {
        // The quantizers of what it coded changed: no filtered picture
        // is like the next one outside its changes any more.
        for (SparkPicture* picture : d->pictures) {
            if (picture->filtered) {
                picture->holds = -1;
            }
        }
    } else {
        for (int i = 0; i < d->macroblockCount; i++) {
            if (d->coded[i]) {
                d->lastChanged[i] = number;
            }
        }
        target->holds = number;
        d->reference = target;
        extendPlaneBorders(target->planes[0], d->lumaStride, d->paddedWidth, d->paddedHeight, kSparkBorder);
        for (int c = 1; c < 3; c++) {
            extendPlaneBorders(target->planes[c], d->chromaStride, d->paddedWidth / 2, d->paddedHeight / 2,
                               kSparkBorder);
        }
    }
    SparkPicture* shown = target;
    bool deblock = d->deblockMode == 2 || (d->deblockMode == 0 && p.header.deblocking);
    if (deblock) {
        shown = writablePicture(d, d->reference, target, PictureKind::Filtered);
        if (!shown) {
            d->lastFiltered = -1;
            return kSparkCreateFailed;
        }
        // A buffer with an earlier filtered reference picture is filtered
        // again only around what was coded since.
        if (shown->filtered && shown->holds >= 0 && type != 2) {
            markRefilter(d, shown->holds);
            deblockMarkedMacroblocks(target->planes, shown->planes, d->lumaStride, d->chromaStride, d->paddedWidth,
                                     d->paddedHeight, d->quantizers, d->macroblockCount, d->refilter, d->filterScratch);
        } else {
            deblockPicture(target->planes, shown->planes, d->lumaStride, d->chromaStride, d->paddedWidth,
                           d->paddedHeight, d->quantizers, d->macroblockCount);
        }
        shown->filtered = true;
        shown->holds = type == 2 ? -1 : number;
    }
    noteShownChanges(d, shown, number, type, deblock);
    d->shown = shown;
    for (int c = 0; c < 3; c++) {
        pictureOut[c] = shown->planes[c];
    }
    *lumaStrideOut = d->lumaStride;
    *chromaStrideOut = d->chromaStride;
    return kSparkOk;
}

VideoCodecHandle* createSorensonDecoder(int width, int height)
{
    VideoCodecHandle* h = new (std::nothrow) VideoCodecHandle;
    if (!h) {
        return nullptr;
    }
    h->width = width;
    h->height = height;
    h->planes = new (std::nothrow) FramePlanes;
    SparkDecoder* d = nullptr;
    if (sparkDecoderCreate(&d, width, height) == 0) {
        h->codec = d;
    }
    h->converter = createYuvConverter(0, 0);
    return h;
}

SparkResult destroySorensonDecoder(VideoCodecHandle* h)
{
    if (!h) {
        return kSparkOk;
    }
    destroyYuvConverter(h->converter);
    sparkDecoderDestroy(static_cast<SparkDecoder*>(h->codec));
    delete h->planes;
    delete h;
    return kSparkOk;
}

void sorensonReleaseTables(VideoCodecHandle* h)
{
    SparkDecoder* d = h ? static_cast<SparkDecoder*>(h->codec) : nullptr;
    if (d && d->holdsTables) {
        d->holdsTables = false;
        releaseSorensonTables();
    }
}

SparkResult sorensonRetainTables(VideoCodecHandle* h)
{
    SparkDecoder* d = h ? static_cast<SparkDecoder*>(h->codec) : nullptr;
    if (!d) {
        return kSparkNoContext;
    }
    if (!d->holdsTables) {
        if (acquireSorensonTables() < 0) {
            return kSparkCreateFailed;
        }
        d->holdsTables = true;
    }
    return kSparkOk;
}

SparkResult sorensonParseFrameHeader(VideoCodecHandle* h, const uint8_t* data, int length, int* typeOut, int* widthOut,
                             int* heightOut)
{
    SparkDecoder* d = h ? static_cast<SparkDecoder*>(h->codec) : nullptr;
    if (!d) {
        return kSparkNoContext;
    }
    if (!data || length < 0) {
        return kSparkBadData;
    }
    bitStreamAttach(d->stream, data, length, length * 8, 0);
    int version = 0;
    if (!readPictureStartCode(d->stream, version) || version > 1) {
        return kSparkBadData;
    }
    SparkPictureHeader header;
    SparkResult result = readPictureHeader(d->stream, header);
    if (result == 0) {
        result = takeBitStreamError(d->stream);
    }
    if (result != 0) {
        return result;
    }
    *typeOut = header.pictureType;
    *widthOut = header.width;
    *heightOut = header.height;
    return kSparkOk;
}

SparkResult sorensonDecodeFrame(VideoCodecHandle* h, const uint8_t* data, int length, const PixelTarget* target)
{
    SparkDecoder* d = h ? static_cast<SparkDecoder*>(h->codec) : nullptr;
    if (!d) {
        return kSparkNoContext;
    }
    uint8_t* picture[3];
    int32_t lumaStride = 0, chromaStride = 0;
    SparkResult result = sparkDecodePicture(d, data, length, picture, &lumaStride, &chromaStride);
    if (result != 0) {
        return result;
    }
    if (h->planes) {
        h->planes->luma = picture[0];
        h->planes->cb = picture[1];
        h->planes->cr = picture[2];
        h->planes->alpha = nullptr;
    }
    h->lumaStride = lumaStride;
    h->chromaStride = chromaStride;
    if (target) {
        videoHandleConvertField(h, target, 0);
    }
    return kSparkOk;
}

SparkResult sorensonSetOption(VideoCodecHandle* h, const SparkOption& option)
{
    if (option.code != kSparkOptionDeblocking) {
        return kSparkUnknownOption;
    }
    SparkDecoder* d = h ? static_cast<SparkDecoder*>(h->codec) : nullptr;
    if (!d) {
        return kSparkNoContext;
    }
    d->deblockMode = option.value;
    return kSparkOk;
}

}  // namespace tuvo
