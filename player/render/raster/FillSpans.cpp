/*
 * Produces the pixels of a run of columns, x1 exclusive, for solid, erasing, text, bitmap and
 * perspective bitmap fills. A run is written to the owner's target row, sampled into a span or
 * composed over one, while the single-pixel functions leave their result in the fill's colour,
 * where the coverage resolve picks it up. Spans are indexed from the run's start, so column x0 is
 * element 0. Bitmap fills map the run's first pixel to a texel position using the owner's
 * pixelRow, which must be current, and step from there. The general composite functions sample
 * into a cleared span of their own and lay it over the destination, while the fast ones lay 32-bit
 * texels directly when the position and format allow it, and otherwise fall back.
 */
#include "player/render/raster/FillSpans.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/base/geom/FixedPoint.h"
#include "player/render/gl/PixelSurface.h"
#include "player/render/raster/BitmapFetchers.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/RasterLayerStack.h"

namespace tuvo {

// The coverage resolve calls directWrite without testing it for null, so a fill that has nothing
// to write needs a function of this signature.
void noOpDirectWrite(RasterFill*, int32_t, int32_t, AlphaWrite) {}
void noOpSpanSource(RasterFill*, int32_t, int32_t, SpanPixel*) {}

// Blend values below 2 mean plain composition over the destination; higher ones are handed to
// blendIntoLayer, which gets the fill as well.
void laySpanOver(RasterFill* fill, SpanPixel* own, SpanPixel* destination, int32_t count) {
    if (fill->blend < 2)
        compositeSpanOver(own, destination, count);
    else
        blendIntoLayer(fill, own, destination, count, SourceRun::Span);
}

// --- Solid and erase. ---

void solidCompositeRun(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span) {
    int32_t n = x1 - x0;
    if (n <= 0)
        return;
    if (fill->blend < 2) {
        uint64_t c = lanesOf(fill->colour);
        // An opaque colour hides whatever the span held, so it is copied without reading the span.
        if (alphaOfLanes(c) == 255) {
            std::fill(span, span + n, fill->colour);
            return;
        }
        for (int32_t i = 0; i < n; ++i)
            span[i] = pixelOfLanes(overLanes(c, lanesOf(span[i])));
        return;
    }
    SpanPixel c = fill->colour;
    // The source is a single pixel that serves for all n destination pixels, as
    // SourceRun::OnePixel tells the blend; the local copy keeps the fill's colour out of its
    // reach.
    blendIntoLayer(fill, &c, span, n, SourceRun::OnePixel);
}

void erasePixel(RasterFill* fill, int32_t x) {
    if (fill->kind != kFillErase)
        return;
    RasterContext* context = fill->owner;
    if (!context || !context->rowPixels)
        return;
    // The whole pixel becomes zero, its alpha included, so erased means transparent and not black.
    if (context->pixelFormat == kRaster555)
        reinterpret_cast<uint16_t*>(context->rowPixels)[context->columnOffset + x] = 0;
    else
        reinterpret_cast<uint32_t*>(context->rowPixels)[context->columnOffset + x] = 0;
}

// The alpha mode is ignored, because an erased pixel has zero alpha in either mode.
void eraseRun(RasterFill* fill, int32_t x0, int32_t x1, AlphaWrite) {
    RasterContext* context = fill->owner;
    if (!context || !context->rowPixels || x1 <= x0)
        return;
    if (context->pixelFormat == kRaster555) {
        uint16_t* row = reinterpret_cast<uint16_t*>(context->rowPixels) + context->columnOffset;
        std::fill(row + x0, row + x1, uint16_t(0));
    } else {
        uint32_t* row = reinterpret_cast<uint32_t*>(context->rowPixels) + context->columnOffset;
        std::fill(row + x0, row + x1, 0u);
    }
}

// The span is overwritten, not composed over: what lower fills left in it disappears.
void eraseCompositeRun(RasterFill*, int32_t x0, int32_t x1, SpanPixel* span) {
    if (x1 > x0)
        std::memset(span, 0, sizeof(SpanPixel) * static_cast<size_t>(x1 - x0));
}

void eraseColour(RasterFill* fill, int32_t) { fill->colour = spanPixel(0, 0, 0, 0); }

// --- Text: the glyph source composites its coverage. ---

void textCompositeRunA(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span) {
    if (fill->glyphs())
        fill->glyphs()->composite(fill, x0, x1, span);
}

// The coverage goes over whatever the colour field holds at the call, so the caller first stores
// the colour that lies below, as composedColour does for subpixel glyphs.
void textPixelA(RasterFill* fill, int32_t x) {
    if (fill->glyphs())
        fill->glyphs()->composite(fill, x, x + 1, &fill->colour);
}

void textCompositeRunB(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span) {
    if (!fill->glyphs() || x1 <= x0)
        return;
    if (fill->blend < 2) {
        fill->glyphs()->composite(fill, x0, x1, span);
        return;
    }
    // A blend needs the glyphs' colour apart from the destination, so they are composed over a
    // cleared span first. That span holds kSpanChunk pixels and the run is not split here, so a
    // caller must not pass a longer one.
    SpanPixel own[kSpanChunk];
    int32_t n = x1 - x0;
    std::memset(own, 0, sizeof(SpanPixel) * static_cast<size_t>(n));
    fill->glyphs()->composite(fill, x0, x1, own);
    blendIntoLayer(fill, own, span, n, SourceRun::Span);
}

void textPixelB(RasterFill* fill, int32_t x) {
    // Starting from transparent black yields the glyphs' own colour, which the caller can then
    // compose itself; textPixelA instead builds on the colour already there.
    fill->colour = spanPixel(0, 0, 0, 0);
    if (fill->glyphs())
        fill->glyphs()->composite(fill, x, x + 1, &fill->colour);
}

// --- Bitmaps. ---

namespace {

// The start of a run at (x0, row): the texel mapping of the mip level in
// use, plus the sampling offsets from SWF 8 on.
void startPosition(const BitmapFillData* d, int32_t x0, int32_t row, int32_t* x, int32_t* y) {
    // Pixel coordinates become 16.16 fixed point. The shift is done unsigned so that negative
    // columns and rows keep their bit pattern without an undefined signed shift.
    SPOINT p{static_cast<int32_t>(static_cast<uint32_t>(x0) << 16), static_cast<int32_t>(static_cast<uint32_t>(row) << 16)};
    SPOINT q = (d->sampleOverrideX || d->sampleOverrideY)
                   ? d->sampleMatrix.transformPointAt(d->sampleOverrideX, d->sampleOverrideY, p)
                   : d->sampleMatrix.transformPoint(p);
    // The offsets are in texel space, so they are added after the matrix; wrapAdd lets a far
    // position overflow in a defined way.
    if (d->buildFlags & kBuildHalfPixel) {
        q.x = wrapAdd(q.x, d->offsetX);
        q.y = wrapAdd(q.y, d->offsetY);
    }
    *x = q.x;
    *y = q.y;
}

// Whether a clamped run may read the texels of a position without
// clamping.
bool safePosition(const BitmapFillData* d, int32_t x, int32_t y, int32_t width, int32_t height) {
    // Bilinear sampling also reads the right and lower neighbours, so the last column and row are
    // not safe for it: in a bitmap 10 texels wide, columns up to 8 are. With the half-pixel
    // offsets the first column and row are excluded too, as x > 0xFFFF demands column 1 or later.
    bool bilinear = d->buildFlags & kBuildBilinear;
    if (d->buildFlags & kBuildHalfPixel) {
        if (bilinear)
            return x > 0xFFFF && y > 0xFFFF && (x >> 16) < width - 1 && (y >> 16) < height - 1;
        return x >= 0 && y >= 0 && (x >> 16) < width && (y >> 16) < height;
    }
    int32_t f = bilinear ? 1 : 0;
    return x >= 0 && y >= 0 && (x >> 16) < width - f && (y >> 16) < height - f;
}

// One pixel of a clamped bitmap at a position outside the safe area.
SpanPixel edgePixel(const BitmapFillData* d, RasterBitmap* level, int32_t x, int32_t y) {
    if (d->buildFlags & kBuildBilinear)
        return level->sampleBilinearClamped(x, y);
    return level->readPixelClamped(x >> 16, y >> 16);
}

int32_t wrapPeriod(int32_t v, int32_t period) {
    if (period <= 0)
        return 0;
    // The remainder takes the sign of v in C++: for period 10, -3 gives -3 and is moved to 7.
    int32_t r = v % period;
    return r < 0 ? r + period : r;
}

// How many pixels of a repeating run stay inside one period on an axis, and
// the position brought into the period.
int32_t periodChunk(int32_t* v, int32_t step, int32_t period, int32_t count) {
    // Rising positions must stay below the period. With period 655359, v = 500000 and step 65536,
    // k is 3: 500000, 565536 and 631072 lie inside, the next would not. The 64-bit arithmetic
    // keeps count * step from overflowing.
    if (step > 0) {
        if (*v >= period)
            *v = wrapPeriod(*v, period);
        if (step > 0x20000 || static_cast<int64_t>(*v) + static_cast<int64_t>(count) * step >= period) {
            int64_t k = (static_cast<int64_t>(period) - 1 - *v + step) / step;
            count = static_cast<int32_t>(std::min<int64_t>(count, std::max<int64_t>(k, 1)));
        }
    } else if (step < 0) {
        // Falling positions are kept from 1 to the period, with 0 moved to the period itself, so
        // that k counts the positions above 0. From v = 150000 with step -65536, k is 3: 150000,
        // 84464 and 18928.
        if (*v < 1) {
            *v = wrapPeriod(*v, period);
            if (*v < 1)
                *v += period;
        }
        int64_t s = -static_cast<int64_t>(step);
        int64_t k = (static_cast<int64_t>(*v) + s - 1) / s;
        count = static_cast<int32_t>(std::min<int64_t>(count, std::max<int64_t>(k, 1)));
    }
    // At least one pixel is returned, or the caller's loop would stop advancing.
    return std::max(count, 1);
}

// What a bitmap run does with the pixels it produced.
enum class RunOutput : uint8_t { Span, Target };

// What one run needs while it is split into pieces. The bitmap, its level and the span are
// borrowed from the fill and the caller; nothing here frees them.
struct BitmapRun {
    RasterFill* fill;
    BitmapFillData* d;
    RasterContext* context;
    RasterBitmap* level;
    BitmapFetchState state;
    AlphaWrite alpha;
    RunOutput output;
    SpanPixel* span;  // RunOutput::Span: the run's span (column x0 at index 0)
    int32_t x0;
};

// Pixels [from, from + n) of the run, fetched from the position into the
// output.
void fetchInto(BitmapRun& r, int32_t from, int32_t n, int32_t* x, int32_t* y) {
    // In both outputs the fetch functions move x and y on by the pixels fetched, which runBitmap
    // relies on when it asks for the next piece.
    if (r.output == RunOutput::Span) {
        SpanPixel* out = r.span + (from - r.x0);
        r.d->fetch(r.state, x, y, n, out);
        applyColorTables(r.d->tables, out, n);
        return;
    }
    RasterContext* c = r.context;
    // A direct fetcher writes the target's own pixel format. Colour tables, writeSpan and the
    // run's alpha mode play no part on this path.
    if (r.d->direct) {
        int32_t bytes = pixelFormatBytes(c->pixelFormat);
        uint8_t* target = c->rowPixels + static_cast<intptr_t>(c->columnOffset + from) * bytes;
        // A piece that would touch memory outside the pixel buffer is skipped whole, not
        // shortened.
        if (target < c->pixels || target + static_cast<intptr_t>(n) * bytes > c->pixelEnd)
            return;
        r.d->direct(r.state, x, y, n, target);
        return;
    }
    SpanPixel buffer[kSpanChunk];
    for (int32_t done = 0; done < n; done += kSpanChunk) {
        int32_t k = std::min(n - done, kSpanChunk);
        r.d->fetch(r.state, x, y, k, buffer);
        applyColorTables(r.d->tables, buffer, k);
        c->writeSpan(c, from + done, from + done + k, buffer, r.alpha);
    }
}

void storeEdgePixel(BitmapRun& r, int32_t column, SpanPixel p) {
    applyColorTables(r.d->tables, &p, 1);
    if (r.output == RunOutput::Span)
        r.span[column - r.x0] = p;
    else
        r.context->writeSpan(r.context, column, column + 1, &p, r.alpha);
}

void runBitmap(BitmapRun& r, int32_t x0, int32_t x1) {
    BitmapFillData* d = r.d;
    RasterBitmap* level = r.level;
    int32_t width = r.state.width, height = r.state.height;
    if (width < 1 || height < 1 || x1 <= x0)
        return;
    int32_t x, y;
    startPosition(d, x0, r.context->pixelRow, &x, &y);
    int32_t a = d->a, b = d->b;
    // A clamped run is split in three: unsafe pixels at the left, unsafe pixels at the right, and
    // a middle that is fetched without clamping. For 10 texels, nearest sampling, step one texel
    // and a start at column -2, a run of 20 pixels splits into 2, 10 and 8.
    if (d->flags & kBitmapClamp) {
        BitmapLockGuard guard(level);
        int32_t left = x0, right = x1;
        while (left < right && !safePosition(d, x, y, width, height)) {
            guard.hold();
            storeEdgePixel(r, left, edgePixel(d, level, x, y));
            ++left;
            x = wrapAdd(x, a);
            y = wrapAdd(y, b);
        }
        while (left < right) {
            // The last pixel's position is computed from the left one, k steps on, so x and y
            // still belong to the left end when the middle starts.
            int32_t k = right - 1 - left;
            int32_t ex = wrapAdd(x, wrapMul(k, a)), ey = wrapAdd(y, wrapMul(k, b));
            // Positions move along a straight line and the safe area is a rectangle, so with both
            // ends safe the pixels between them are safe too.
            if (safePosition(d, ex, ey, width, height))
                break;
            guard.hold();
            storeEdgePixel(r, right - 1, edgePixel(d, level, ex, ey));
            --right;
        }
        // The lock covers the clamped edge reads and is given up before the middle is fetched.
        guard.release();
        // Output to the target goes in pieces of kSpanChunk unless the source is a video bitmap; a
        // span is filled in one piece.
        int32_t chunk = r.output == RunOutput::Target && level->format() != kBitmapVideo ? kSpanChunk : right - left;
        for (int32_t from = left; from < right;) {
            int32_t n = std::min(right - from, std::max(chunk, 1));
            fetchInto(r, from, n, &x, &y);
            from += n;
        }
        return;
    }
    // The limit of 32766 texels keeps the product within 32 bits. The 1 taken off matters for
    // falling steps, where periodChunk may set the position to the period itself: for width 10
    // that is 655359, still in texel column 9.
    int32_t periodX = std::min(width, 32766) * 65536 - 1;
    int32_t periodY = std::min(height, 32766) * 65536 - 1;
    x = wrapPeriod(x, periodX);
    y = wrapPeriod(y, periodY);
    int32_t chunkLimit = r.output == RunOutput::Target && level->format() != kBitmapVideo ? kSpanChunk : x1 - x0;
    for (int32_t from = x0; from < x1;) {
        int32_t n = std::min(x1 - from, chunkLimit);
        // The second call receives the count already cut by the first, so the piece ends where the
        // first of the two axes leaves its period. Both calls also bring back a position that the
        // previous fetch left outside.
        n = periodChunk(&x, a, periodX, n);
        n = periodChunk(&y, b, periodY, n);
        // periodChunk leaves a position with step 0 untouched, so it is wrapped here.
        if (a == 0)
            x = wrapPeriod(x, periodX);
        if (b == 0)
            y = wrapPeriod(y, periodY);
        fetchInto(r, from, n, &x, &y);
        from += n;
    }
}

// Texel words laid over span pixels: a transparent texel leaves the pixel,
// an opaque one replaces it, the rest go over it (overLanes). Where the target has vectors, four texels at a time: a
// group of four transparent ones is skipped, four opaque ones are stored.
void layTexelsOver(const uint8_t* texel, SpanPixel* span, int32_t n) {
    // The index is shared by the two loops: of 11 texels the vector loop takes 8 and the scalar
    // loop the last 3. Without SSE2 the scalar loop does them all.
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i alphaBits = _mm_set1_epi32(static_cast<int32_t>(0xff000000u));
    // Two texels over two span pixels: a transparent one leaves the pixel,
    // whatever its colour lanes hold.
    auto lay = [&](__m128i src, SpanPixel* at) {
        __m128i dst = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        // The alpha of each texel is copied into its four lanes, so that it can serve as a factor
        // and as a mask for all of them.
        __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(src, 0xff), 0xff);
        __m128i over = overLanesOfTwo(src, dst, alpha);
        // A texel can have zero alpha but nonzero colour lanes, which would change the pixel if
        // composed; the mask puts the old pixel back there.
        __m128i clear = _mm_cmpeq_epi16(alpha, zero);
        over = _mm_or_si128(_mm_and_si128(clear, dst), _mm_andnot_si128(clear, over));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(at), over);
    };
    for (; i + 4 <= n; i += 4) {
        __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(texel + 4 * i));
        __m128i alphas = _mm_and_si128(words, alphaBits);
        // The mask has one bit per byte, so 0xffff means that all four alphas matched.
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, zero)) == 0xffff)
            continue;
        // Widening the bytes with zeros gives 16-bit lanes in the layout of SpanPixel, two pixels
        // per register, so opaque texels can be stored as they are.
        __m128i lo = _mm_unpacklo_epi8(words, zero), hi = _mm_unpackhi_epi8(words, zero);
        if (_mm_movemask_epi8(_mm_cmpeq_epi32(alphas, alphaBits)) == 0xffff) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(span + i), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(span + i + 2), hi);
            continue;
        }
        lay(lo, span + i);
        lay(hi, span + i + 2);
    }
#endif
    for (; i < n; ++i) {
        uint32_t p;
        // The copy reads the word without requiring the texel pointer to be aligned.
        std::memcpy(&p, texel + 4 * i, 4);
        uint32_t a = p >> 24;
        if (a == 0)
            continue;
        uint64_t s = lanesOfWord(p);
        span[i] = pixelOfLanes(a == 255 ? s : overLanes(s, lanesOf(span[i])));
    }
}

BitmapRun bitmapRunOf(RasterFill* fill, RunOutput output, SpanPixel* span, int32_t x0, AlphaWrite alpha) {
    BitmapFillData* d = fill->bitmapData();
    // The bitmap itself is read unless a separate sampling level has been chosen.
    RasterBitmap* level = d->sampling ? d->sampling : d->bitmap;
    return BitmapRun{fill, d, fill->owner, level, BitmapFetchState::of(fill, d, level), alpha, output, span, x0};
}

}  // namespace

void bitmapPaintRun(RasterFill* fill, int32_t x0, int32_t x1, AlphaWrite alpha) {
    if (!fill->owner || !fill->owner->rowPixels)
        return;
    BitmapRun r = bitmapRunOf(fill, RunOutput::Target, nullptr, x0, alpha);
    runBitmap(r, x0, x1);
}

void bitmapSampleRun(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span) {
    BitmapRun r = bitmapRunOf(fill, RunOutput::Span, span, x0, AlphaWrite::Keep);
    runBitmap(r, x0, x1);
}

void bitmapCompositeRun(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span) {
    for (int32_t from = x0; from < x1; from += kSpanChunk) {
        int32_t n = std::min(x1 - from, kSpanChunk);
        SpanPixel own[kSpanChunk];
        // An empty bitmap makes the run return without writing, so the span must start out
        // transparent or stale stack contents would be composed.
        std::memset(own, 0, sizeof(SpanPixel) * static_cast<size_t>(n));
        bitmapSampleRun(fill, from, from + n, own);
        laySpanOver(fill, own, span + (from - x0), n);
    }
}

void bitmapFastCompositeRun(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span) {
    BitmapFillData* d = fill->bitmapData();
    RasterBitmap* level = d->sampling ? d->sampling : d->bitmap;
    if (fill->blend == kFillTranslucent) {
        int32_t x, y;
        startPosition(d, x0, fill->owner->pixelRow, &x, &y);
        int32_t width = level->width(), height = level->height();
        // The whole run must lie inside one texel row, since consecutive texels are read without
        // further tests: with width 100 and 30 pixels the start column may be at most 70. This
        // reading fits fills that advance one 32-bit texel per pixel; runs outside the bounds take
        // the general path, which clamps or repeats.
        if (x >= 0 && y >= 0 && (y >> 16) < height && (x >> 16) <= width + x0 - x1) {
            const uint8_t* row = level->pixels() + static_cast<intptr_t>(level->rowBytes()) * (y >> 16);
            const uint8_t* texel = row + 4 * static_cast<intptr_t>(x >> 16);
            layTexelsOver(texel, span, x1 - x0);
            return;
        }
    }
    bitmapCompositeRun(fill, x0, x1, span);
}

void bitmapPixel(RasterFill* fill, int32_t column) {
    BitmapFillData* d = fill->bitmapData();
    RasterBitmap* level = d->sampling ? d->sampling : d->bitmap;
    int32_t width = level->width(), height = level->height();
    if (width < 1 || height < 1) {
        // A bitmap without pixels contributes nothing, so the colour left from an earlier pixel
        // must not remain.
        fill->colour = spanPixel(0, 0, 0, 0);
        return;
    }
    int32_t x, y;
    startPosition(d, column, fill->owner->pixelRow, &x, &y);
    SpanPixel p;
    if (d->flags & kBitmapClamp) {
        if (safePosition(d, x, y, width, height)) {
            BitmapFetchState s = BitmapFetchState::of(fill, d, level);
            d->fetch(s, &x, &y, 1, &p);
        } else {
            // Clamped edge reads are made under the level's edge lock, as in a run.
            std::lock_guard<std::mutex> guard(level->edgeLock());
            p = edgePixel(d, level, x, y);
        }
    } else {
        // The full period does here, without the 1 taken off in runBitmap: a single position is
        // not stepped, and wrapPeriod returns a value below the period.
        x = wrapPeriod(x, std::min(width, 32766) * 65536);
        y = wrapPeriod(y, std::min(height, 32766) * 65536);
        BitmapFetchState s = BitmapFetchState::of(fill, d, level);
        d->fetch(s, &x, &y, 1, &p);
    }
    applyColorTables(d->tables, &p, 1);
    fill->colour = p;
}

// --- Perspective bitmaps. ---

namespace {

// The sampler at pixel x0 of the fill's row: the mapping's rows evaluated
// at the pixel (in double precision, where the float products are exact),
// stepped by their x coefficients.
PerspectiveSampler perspectiveStart(const PerspectiveFillData* d, const RasterBitmap* bm, int32_t x0, int32_t row) {
    double px = static_cast<double>(static_cast<float>(x0) + static_cast<float>(d->offsetX));
    double py = static_cast<double>(static_cast<float>(row) + static_cast<float>(d->offsetY));
    // The three rows give u, v and w at the pixel; dividing u and v by w, as setPrefetchAhead
    // does, gives the texel position. Evaluating them anew at a later pixel avoids the rounding
    // that repeated stepping gathers.
    auto at = [&](const float* m) { return static_cast<float>(double(m[0]) * px + (double(m[1]) * py + double(m[2]))); };
    PerspectiveSampler st;
    st.u = at(d->m[0]);
    st.v = at(d->m[1]);
    st.w = at(d->m[2]);
    st.du = d->m[0][0];
    st.dv = d->m[1][0];
    st.dw = d->m[2][0];
    st.scaleX = d->boundX;
    st.scaleY = d->boundY;
    st.width = bm->width();
    st.height = bm->height();
    return st;
}

// Target rows between a run's texels and those it has the cache fetch
// ahead: far enough for the fetch to arrive before the rows below ask.
constexpr double kRowsAhead = 4;

// A clamped run's prefetch distance (PerspectiveSampler::ahead): the
// texel offset of kRowsAhead target rows at the run's start, from the
// mapping's y terms, in words; none for a position behind the eye or an
// offset beyond 64 texels either way (no cache line would be near).
void setPrefetchAhead(PerspectiveSampler& st, const PerspectiveFillData* d, const RasterBitmap* bm) {
    st.ahead = 0;
    // The negated comparison also rejects a w that is not a number. The distance is counted in
    // 32-bit words, so rows must be a multiple of 4 bytes long.
    if (!(d->flags & kBitmapClamp) || !(st.w > 0) || bm->rowBytes() % 4 != 0)
        return;
    double w = st.w, qu = st.u / w, qv = st.v / w;
    // These are the derivatives of u / w and v / w by the target row, (m01 - q * m21) / w with q
    // the quotient, times the rows ahead. Division by 65536 turns 16.16 positions into texels.
    double dc = kRowsAhead * (double(d->m[0][1]) - qu * d->m[2][1]) / w / 65536.0;
    double dr = kRowsAhead * (double(d->m[1][1]) - qv * d->m[2][1]) / w / 65536.0;
    if (!(std::fabs(dc) <= 64) || !(std::fabs(dr) <= 64))
        return;
    // Rows count as rowBytes / 4 words: 2 rows and 3 columns ahead in a bitmap of 400 bytes per
    // row give 2 * 100 + 3 = 203.
    st.ahead = static_cast<int32_t>(std::lround(dr)) * (bm->rowBytes() / 4) + static_cast<int32_t>(std::lround(dc));
}

// How a perspective run's texels are read as words (the pixels' own
// format, premultiplied) where they can be: the nearest texels of a 32-bit
// source whose reads lie inside, or the bilinear blends of a clamped one.
enum class WordSampling : uint8_t { None, Nearest, Bilinear };

WordSampling wordSamplingOf(const PerspectiveFillData* d, const RasterBitmap* bm, const PerspectiveSampler& st) {
    // Colour tables work on span lanes, so their presence rules out plain words. Bitmaps one texel
    // high have a path of their own in perspectiveRun.
    if (bm->format() != kBitmap8888 || bm->height() <= 1 || d->tables)
        return WordSampling::None;
    const uint8_t* pixels = bm->pixels();
    const uint8_t* end = pixels + static_cast<intptr_t>(bm->rowBytes()) * bm->height();
    if (!(d->buildFlags & kBuildBilinear))
        return perspectiveReadsInside(st, pixels, bm->rowBytes(), end) ? WordSampling::Nearest : WordSampling::None;
    if (!(d->flags & kBitmapClamp))
        return WordSampling::None;
    return bilinearWordsApply(st, pixels, bm->rowBytes(), end) ? WordSampling::Bilinear : WordSampling::None;
}

void sampleTexelWords(WordSampling how, PerspectiveSampler& st, const RasterBitmap* bm, int32_t n, uint32_t* words,
                      SampleWrap wrap, uint32_t forced) {
    // The wrap mode is not passed on for bilinear words, because wordSamplingOf grants them to
    // clamped fills alone.
    if (how == WordSampling::Bilinear)
        sampleBilinearTexelWords(st, bm->pixels(), bm->rowBytes(), n, words, forced);
    else
        sampleNearestTexelWords(st, bm->pixels(), bm->rowBytes(), n, words, wrap, forced);
}

void perspectiveRun(RasterFill* fill, int32_t x0, int32_t count, SpanPixel* out) {
    PerspectiveFillData* d = fill->perspectiveData();
    RasterBitmap* bm = d->bitmap;
    int32_t row = fill->owner->pixelRow;
    if (bm->height() == 1) {
        BitmapFetchState s = BitmapFetchState::of(fill, nullptr, bm);
        // Perspective does not apply to this case: the step is one texel per pixel, the row is 0,
        // and the target column itself is the start.
        s.a = 0x10000;
        int32_t x = static_cast<int32_t>(static_cast<uint32_t>(x0) << 16), y = 0;
        // A one-texel-high bitmap is read along its row.
        x = wrapPeriod(x, bm->width() * 65536);
        for (int32_t done = 0; done < count;) {
            // Pixels left until the end of the row, rounded up: at column 3 of 10 that is 7, for
            // columns 3 to 9. At least 1 keeps the loop moving.
            int32_t n = std::min(count - done, std::max(1, (bm->width() * 65536 - x + 0xffff) >> 16));
            d->fetch(s, &x, &y, n, out + done);
            x = wrapPeriod(x, bm->width() * 65536);
            done += n;
        }
        applyColorTables(d->tables, out, count);
        return;
    }
    PerspectiveSampler st = perspectiveStart(d, bm, x0, row);
    setPrefetchAhead(st, d, bm);
    SampleWrap wrap = (d->flags & kBitmapClamp) ? SampleWrap::Clamp : SampleWrap::Repeat;
    SampleFilter filter = (d->buildFlags & kBuildBilinear) ? SampleFilter::Bilinear : SampleFilter::Nearest;
    const uint8_t* pixels = bm->pixels();
    int32_t rowBytes = bm->rowBytes();
    const uint8_t* end = pixels + static_cast<intptr_t>(rowBytes) * bm->height();
    if (filter == SampleFilter::Bilinear && wordSamplingOf(d, bm, st) == WordSampling::Bilinear) {
        // The sampler is not restarted between pieces; it carries its position from one to the
        // next. No colour tables are applied afterwards, since wordSamplingOf refuses this path
        // when there are any.
        for (int32_t done = 0; done < count; done += kSpanChunk) {
            int32_t n = std::min(count - done, kSpanChunk);
            uint32_t words[kSpanChunk];
            sampleBilinearTexelWords(st, pixels, rowBytes, n, words);
            spanOfWords(words, out + done, n, false);
        }
        return;
    }
    // For any other format nothing is sampled and the output keeps what the caller put there,
    // which is why callers in this file clear it first.
    if (bm->format() == kBitmap8888)
        sampleBitmapPerspective(st, pixels, rowBytes, count, out, filter, wrap, end);
    else if (bm->format() == kBitmap555)
        sampleBitmapPerspective555(st, pixels, rowBytes, count, out, filter, wrap, end);
    applyColorTables(d->tables, out, count);
}

}  // namespace

void perspectiveSampleRun(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span) {
    if (x1 > x0)
        perspectiveRun(fill, x0, x1 - x0, span);
}

void perspectiveCompositeRun(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span) {
    for (int32_t from = x0; from < x1; from += kSpanChunk) {
        int32_t n = std::min(x1 - from, kSpanChunk);
        SpanPixel own[kSpanChunk];
        // Cleared for the same reason as in bitmapCompositeRun: perspectiveRun may leave pixels
        // unwritten.
        std::memset(own, 0, sizeof(SpanPixel) * static_cast<size_t>(n));
        perspectiveRun(fill, from, n, own);
        laySpanOver(fill, own, span + (from - x0), n);
    }
}

void perspectiveFastCompositeRun(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span) {
    PerspectiveFillData* d = fill->perspectiveData();
    RasterBitmap* bm = d->bitmap;
    if (fill->blend != kFillTranslucent || bm->height() == 1) {
        perspectiveCompositeRun(fill, x0, x1, span);
        return;
    }
    // The texels' words laid straight over the span: no span of their own
    // to clear, fill and lay over.
    PerspectiveSampler st = perspectiveStart(d, bm, x0, fill->owner->pixelRow);
    // The sampling mode is settled once, at the run's start, and holds for all of its pieces.
    WordSampling how = wordSamplingOf(d, bm, st);
    if (how == WordSampling::None) {
        perspectiveCompositeRun(fill, x0, x1, span);
        return;
    }
    setPrefetchAhead(st, d, bm);
    SampleWrap wrap = (d->flags & kBitmapClamp) ? SampleWrap::Clamp : SampleWrap::Repeat;
    for (int32_t from = x0; from < x1; from += kSpanChunk) {
        int32_t n = std::min(x1 - from, kSpanChunk);
        uint32_t words[kSpanChunk];
        // The last argument forces no bits, so the texels keep their alpha, which layTexelsOver
        // needs to tell transparent, partial and opaque ones apart.
        sampleTexelWords(how, st, bm, n, words, wrap, 0);
        layTexelsOver(reinterpret_cast<const uint8_t*>(words), span + (from - x0), n);
    }
}

void perspectivePaintRun(RasterFill* fill, int32_t x0, int32_t x1, AlphaWrite alpha) {
    RasterContext* c = fill->owner;
    if (!c || !c->rowPixels)
        return;
    PerspectiveFillData* d = fill->perspectiveData();
    RasterBitmap* bm = d->bitmap;
    // A 16-bit target cannot take the words as they are and goes through writeSpan below.
    if (c->pixelFormat != kRaster555 && x1 > x0) {
        PerspectiveSampler st = perspectiveStart(d, bm, x0, c->pixelRow);
        WordSampling how = wordSamplingOf(d, bm, st);
        if (how != WordSampling::None) {
            // The texels' words are the pixels: sampled straight into the
            // target row (as far as its memory goes), in the chunks a span
            // takes, each from its own start.
            uint32_t* row = reinterpret_cast<uint32_t*>(c->rowPixels) + c->columnOffset;
            // Room is the number of whole pixels between the run's start and the end of the
            // buffer. The run is shortened to it, and a start already past the end gives a
            // negative room, hence an empty run.
            intptr_t room = (c->pixelEnd - reinterpret_cast<const uint8_t*>(row + x0)) / 4;
            x1 = static_cast<int32_t>(std::min<intptr_t>(x1, x0 + std::max<intptr_t>(room, 0)));
            SampleWrap wrap = (d->flags & kBitmapClamp) ? SampleWrap::Clamp : SampleWrap::Repeat;
            for (int32_t from = x0; from < x1; from += kSpanChunk) {
                int32_t n = std::min(x1 - from, kSpanChunk);
                // The first piece uses the sampler already computed for the mode test; later ones
                // are evaluated at their own first pixel, as in the span path below, where
                // perspectiveRun does it for each piece.
                if (from != x0)
                    st = perspectiveStart(d, bm, from, c->pixelRow);
                setPrefetchAhead(st, d, bm);
                // An opaque write sets the alpha byte of each word, which writeSpan would
                // otherwise be told to do through the alpha mode.
                sampleTexelWords(how, st, bm, n, row + from, wrap, alpha == AlphaWrite::Opaque ? 0xff000000u : 0u);
            }
            return;
        }
    }
    for (int32_t from = x0; from < x1; from += kSpanChunk) {
        int32_t n = std::min(x1 - from, kSpanChunk);
        SpanPixel own[kSpanChunk];
        std::memset(own, 0, sizeof(SpanPixel) * static_cast<size_t>(n));
        perspectiveRun(fill, from, n, own);
        c->writeSpan(c, from, from + n, own, alpha);
    }
}

void perspectivePixel(RasterFill* fill, int32_t x) {
    // The resolve asks for the pixels of every edge one at a time: the
    // texel word of a 32-bit source without colour tables straight from
    // the position, as a run's sampler finds it.
    PerspectiveFillData* d = fill->perspectiveData();
    RasterBitmap* bm = d->bitmap;
    PerspectiveSampler st = perspectiveStart(d, bm, x, fill->owner->pixelRow);
    WordSampling how = wordSamplingOf(d, bm, st);
    if (how != WordSampling::None) {
        SampleWrap wrap = (d->flags & kBitmapClamp) ? SampleWrap::Clamp : SampleWrap::Repeat;
        uint32_t word = how == WordSampling::Bilinear ? bilinearTexelWord(st, bm->pixels(), bm->rowBytes())
                                                      : nearestTexelWord(st, bm->pixels(), bm->rowBytes(), wrap);
        fill->colour = pixelOfLanes(lanesOfWord(word));
        return;
    }
    // Where words do not apply, a run of one pixel does the work; it starts transparent in case
    // nothing is sampled.
    SpanPixel p = spanPixel(0, 0, 0, 0);
    perspectiveRun(fill, x, 1, &p);
    fill->colour = p;
}

}  // namespace tuvo
