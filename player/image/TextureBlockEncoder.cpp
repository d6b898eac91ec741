/*
 * Compresses an image into S3TC blocks, on several threads where a pool has idle workers.
 * encodeTextureBlocks checks its arguments, picks the block function, makes a padded copy if the
 * pixels can't be read in place, and cuts the block rows into stripes. Each stripe is a
 * TextureBlockTask run by runTextureBlockTask, on a worker or on the calling thread. Stripes share
 * the input read-only and write separate ranges of one output, so they need no lock. The tasks
 * point into buffers local to the call, so every worker must be waited for before it returns.
 */
#include "player/image/TextureBlockEncoder.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "player/base/BackgroundThreadPool.h"

namespace tuvo {

namespace {

using BlockFunction = void (*)(const uint32_t*, ptrdiff_t, uint8_t*);

// One stripe of block rows for one thread.
struct TextureBlockTask {
    // Counted in blocks, not pixels: each row here covers four pixel rows.
    int32_t blockRows = 0;
    int32_t blocksPerRow = 0;
    int32_t wordsPerBlock = 1;  // 8-byte words
    uint8_t* out = nullptr;
    const uint8_t* in = nullptr;
    // Bytes between pixel rows, negative for an image stored bottom-up.
    ptrdiff_t stride = 0;
    BlockFunction block = nullptr;
};

// Blocks are written one after another without gaps, so out must already point at the stripe's
// first block. The step of 16 bytes in the input is four 32-bit pixels.
void runTextureBlockTask(void* data) {
    auto* t = static_cast<TextureBlockTask*>(data);
    uint8_t* out = t->out;
    for (int32_t row = 0; row < t->blockRows; ++row) {
        const uint8_t* in = t->in + ptrdiff_t(row) * 4 * t->stride;
        for (int32_t b = 0; b < t->blocksPerRow; ++b) {
            t->block(reinterpret_cast<const uint32_t*>(in + ptrdiff_t(b) * 16), t->stride, out);
            out += 8 * t->wordsPerBlock;
        }
    }
}

// The task handler is process-wide: it is set once, by the first call that uses several stripes,
// before that call posts any work.
std::once_flag gHandlerOnce;

int32_t channel(uint32_t pixel, int c) { return int32_t((pixel >> (16 - 8 * c)) & 0xFF); }

// k counts the block's pixels row by row from 0 to 15. The stride is in bytes, hence the step
// through a byte pointer.
const uint32_t* pixelAt(const uint32_t* first, ptrdiff_t stride, int k) {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(first) + ptrdiff_t(k / 4) * stride) +
           k % 4;
}

void putU16(uint8_t* out, uint32_t v) {
    out[0] = uint8_t(v);
    out[1] = uint8_t(v >> 8);
}

}  // namespace

// Works in four steps: find the widest channel, split the pixels at its middle, take one endpoint
// from each half, then give each pixel the nearest of four positions on the line between them.
// Alpha is ignored.
void encodeColorBlock(const uint32_t* first, ptrdiff_t stride, uint8_t out[8]) {
    uint32_t px[16];
    for (int k = 0; k < 16; ++k)
        px[k] = *pixelAt(first, stride, k);
    // Channels 0 red, 1 green, 2 blue.
    int32_t lo[3] = {255, 255, 255}, hi[3] = {0, 0, 0};
    for (uint32_t p : px)
        for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], channel(p, c));
            hi[c] = std::max(hi[c], channel(p, c));
        }
    // Only a strictly wider range displaces the current choice, so ties go to blue first, then
    // green.
    int principal = 2;
    if (hi[1] - lo[1] > hi[principal] - lo[principal])
        principal = 1;
    if (hi[0] - lo[0] > hi[principal] - lo[principal])
        principal = 0;
    int32_t h = hi[principal] - lo[principal];
    int32_t e0[3], e1[3];
    // With a range above 2 the middle is at least lo and below hi, so both halves hold a pixel and
    // the divisions by their counts are never by zero. A range of 10 to 13 splits at 11.
    if (h > 2) {
        int32_t mid = (hi[principal] + lo[principal]) >> 1;
        int32_t lowMin[3] = {255, 255, 255}, highMax[3] = {0, 0, 0};
        int32_t lowSum[3] = {}, highSum[3] = {}, lowCount = 0, highCount = 0;
        for (uint32_t p : px) {
            bool high = channel(p, principal) > mid;
            for (int c = 0; c < 3; ++c) {
                int32_t v = channel(p, c);
                if (high) {
                    highMax[c] = std::max(highMax[c], v);
                    highSum[c] += v;
                } else {
                    lowMin[c] = std::min(lowMin[c], v);
                    lowSum[c] += v;
                }
            }
            (high ? highCount : lowCount) += 1;
        }
        for (int c = 0; c < 3; ++c) {
            // A narrow range takes the outer extremes of the two halves; a wide one takes their
            // averages, so a single outlying pixel can't drag an endpoint far.
            if (h < 65) {
                e0[c] = lowMin[c];
                e1[c] = highMax[c];
            } else {
                e0[c] = lowSum[c] / lowCount;
                e1[c] = highSum[c] / highCount;
            }
        }
    } else {
        for (int c = 0; c < 3; ++c) {
            e0[c] = hi[c];
            e1[c] = lo[c];
        }
    }
    auto rgb565 = [](const int32_t e[3]) { return uint32_t(e[0] >> 3) << 11 | uint32_t(e[1] >> 2) << 5 | uint32_t(e[2] >> 3); };
    uint32_t c0 = rgb565(e0), c1 = rgb565(e1);
    std::memset(out, 0, 8);
    // Both endpoints round to the same 565 colour, so all indices stay 0 and the second endpoint
    // is never looked up.
    if (c0 == c1) {
        putU16(out, c0);
        return;
    }
    int32_t d[3] = {e1[0] - e0[0], e1[1] - e0[1], e1[2] - e0[2]};
    int32_t v = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    uint32_t indices = 0;
    if (v > 0) {
        // Three steps divided by the squared length, scaled by 2^27. It is negative because dot is
        // measured from the pixel back to e0. For e0 = (0, 0, 0), e1 = (90, 0, 0) and a red of 60,
        // dot is -5400 and k is -49710, which rounds to position 2.
        int32_t k = -(3 * (1 << 27)) / v;
        // Positions run from e0 to e1, but the format numbers the endpoints 0 and 1 and the steps
        // between them 2 and 3.
        static constexpr uint32_t kIndexOf[4] = {0, 2, 3, 1};
        for (int i = 0; i < 16; ++i) {
            int32_t dot = 0;
            for (int c = 0; c < 3; ++c)
                dot += d[c] * (e0[c] - channel(px[i], c));
            // 32-bit arithmetic, as the positions are defined.
            int32_t p = int32_t(uint32_t(dot) * uint32_t(k) + (1u << 26)) >> 27;
            // Averaged endpoints leave some pixels beyond the ends of the line; these take the
            // nearer endpoint.
            p = std::clamp(p, 0, 3);
            indices |= kIndexOf[p] << (2 * i);
        }
    }
    // The larger value is stored first because a DXT1 decoder reads that order as four colours;
    // the other order would turn index 3 into black.
    if (c1 < c0) {
        putU16(out, c0);
        putU16(out + 2, c1);
    } else {
        putU16(out, c1);
        putU16(out + 2, c0);
        // Endpoints exchanged: 0 <-> 1 and 2 <-> 3.
        indices ^= 0x55555555u;
    }
    for (int b = 0; b < 4; ++b)
        out[4 + b] = uint8_t(indices >> (8 * b));
}

// The alpha half keeps the block's exact extremes as endpoints, the higher one first, which
// selects the mode with six steps between them.
void encodeAlphaColorBlock(const uint32_t* first, ptrdiff_t stride, uint8_t out[16]) {
    int32_t lo = 255, hi = 0;
    for (int k = 0; k < 16; ++k) {
        int32_t a = int32_t(*pixelAt(first, stride, k) >> 24);
        lo = std::min(lo, a);
        hi = std::max(hi, a);
    }
    std::memset(out, 0, 8);
    out[0] = uint8_t(hi);
    out[1] = uint8_t(lo);
    // With a single alpha value the zeroed indices already select the first endpoint, and the
    // division by the range is avoided.
    if (hi != lo) {
        // Indexed by position from lowest to highest: lo is endpoint 1, hi is endpoint 0, and the
        // steps between count down from 7 to 2.
        static constexpr uint64_t kIndexOf[8] = {1, 7, 6, 5, 4, 3, 2, 0};
        // Sevenths of the range in 20-bit fixed point. For alpha 0 to 255 the step is 28784, and
        // an alpha of 128 rounds to position 4. The step is rounded down, so no position passes 7.
        int32_t step = (7 << 20) / (hi - lo);
        uint64_t bits = 0;
        for (int k = 0; k < 16; ++k) {
            int32_t a = int32_t(*pixelAt(first, stride, k) >> 24);
            int32_t p = ((a - lo) * step + (1 << 19)) >> 20;
            bits |= kIndexOf[p] << (3 * k);
        }
        for (int b = 0; b < 6; ++b)
            out[2 + b] = uint8_t(bits >> (8 * b));
    }
    encodeColorBlock(first, stride, out + 8);
}

bool encodeTextureBlocks(const uint32_t* pixels, int32_t width, int32_t height, ptrdiff_t stride, int32_t format,
                         std::unique_ptr<uint8_t[]>* output, size_t* outputSize, BackgroundThreadPool* pool) {
    // Every false return comes before the outputs are touched, so they keep their earlier
    // contents.
    if (!pixels || width <= 0 || height <= 0 || !output || !outputSize)
        return false;
    if ((stride < 0 ? -stride : stride) < ptrdiff_t(4) * width)
        return false;
    int32_t words;
    BlockFunction block;
    switch (format) {
    case kTextureBlocksColor:
    case kTextureBlocksColor2:
        words = 1;
        block = encodeColorBlock;
        break;
    case kTextureBlocksAlphaColor:
        words = 2;
        block = encodeAlphaColorBlock;
        break;
    default:
        return false;
    }
    int32_t blocksWide = (width + 3) / 4, blocksHigh = (height + 3) / 4;
    size_t size = size_t(blocksWide) * size_t(blocksHigh) * size_t(8 * words);
    std::unique_ptr<uint8_t[]> out(new uint8_t[size]());
    // Whole blocks read in place; otherwise a padded copy whose added
    // columns and rows repeat the last ones.
    const uint8_t* in = reinterpret_cast<const uint8_t*>(pixels);
    ptrdiff_t inStride = stride;
    std::vector<uint32_t> padded;
    // Reading in place needs whole blocks and 16-byte alignment of both the first pixel and each
    // row.
    if (width % 4 != 0 || height % 4 != 0 || stride % 16 != 0 || reinterpret_cast<uintptr_t>(pixels) % 16 != 0) {
        int32_t w = blocksWide * 4, h = blocksHigh * 4;
        // The four extra words leave room to move base up to the boundary.
        padded.assign(size_t(w) * size_t(h) + 4, 0);
        // The copy's first pixel on a 16-byte boundary.
        uint32_t* base = padded.data();
        while (reinterpret_cast<uintptr_t>(base) % 16 != 0)
            ++base;
        // The copy is always top-down with a positive stride, even when the source rows run
        // backwards. A width of 5 becomes 8, its last pixel repeated three times.
        for (int32_t y = 0; y < h; ++y) {
            const uint32_t* from = reinterpret_cast<const uint32_t*>(in + ptrdiff_t(std::min(y, height - 1)) * stride);
            uint32_t* to = base + size_t(y) * size_t(w);
            std::memcpy(to, from, size_t(width) * 4);
            std::fill(to + width, to + w, from[width - 1]);
        }
        in = reinterpret_cast<const uint8_t*>(base);
        inStride = ptrdiff_t(w) * 4;
    }
    // Stripes: no more than twice the idle workers (the caller works too),
    // at most 15, none beyond the block rows or the blocks of a row.
    int32_t stripes = 1;
    if (pool && !pool->disabled()) {
        int32_t idle = pool->acquireIdle(BackgroundThreadPool::kMaxWorkers, nullptr, ClaimScope::All);
        stripes = std::min({blocksHigh, blocksWide, 2 * idle, 15});
        // Also covers no idle workers, where the minimum is 0 and perStripe would divide by zero.
        if (stripes < 2)
            stripes = 1;
    }
    // Sized once and never grown, since workers hold pointers to its elements.
    std::vector<TextureBlockTask> tasks(static_cast<size_t>(stripes));
    int32_t perStripe = blocksHigh / stripes;
    for (int32_t i = 0; i < stripes; ++i) {
        TextureBlockTask& t = tasks[size_t(i)];
        int32_t firstRow = i * perStripe;
        // The last stripe takes the remainder: 10 block rows in 4 stripes give 2, 2, 2 and 4.
        t.blockRows = i + 1 == stripes ? blocksHigh - firstRow : perStripe;
        t.blocksPerRow = blocksWide;
        t.wordsPerBlock = words;
        t.out = out.get() + size_t(firstRow) * size_t(blocksWide) * size_t(8 * words);
        t.in = in + ptrdiff_t(firstRow) * 4 * inStride;
        t.stride = inStride;
        t.block = block;
    }
    if (stripes > 1) {
        std::call_once(gHandlerOnce, [] { setBackgroundTaskHandler(kTaskTextureBlocks, runTextureBlockTask); });
        // The last unassigned stripes go to the workers claimed, the next
        // one to the calling thread, until none are left.
        int32_t left = stripes;
        // Each round asks for at most left - 1 workers, keeping one stripe for the calling thread,
        // so it advances even when none is free. With 8 stripes and 4 workers claimed, the workers
        // take 7 to 4 and the caller takes 3, leaving three for the next round.
        while (left > 0) {
            BackgroundThread* workers[BackgroundThreadPool::kMaxWorkers];
            int32_t claimed = pool->acquireIdle(std::min(left - 1, BackgroundThreadPool::kMaxWorkers), workers,
                                                ClaimScope::All);
            for (int32_t w = 0; w < claimed; ++w)
                workers[w]->post(kTaskTextureBlocks, &tasks[size_t(--left)]);
            runTextureBlockTask(&tasks[size_t(--left)]);
            for (int32_t w = 0; w < claimed; ++w)
                workers[w]->waitDone();
        }
    } else {
        runTextureBlockTask(&tasks[0]);
    }
    *output = std::move(out);
    *outputSize = size;
    return true;
}

}  // namespace tuvo
