/*
 * Reads runs of source texels (indexed, 5-5-5, 32-bit or video) and writes them as target pixels
 * or span pixels, stepping through the source in 16.16 fixed point. BitmapFetchState::of gathers
 * what a run needs, and a procedure chosen by source format from the tables at the end gets that
 * state, the run's position, a count and an output buffer. Stored formats go through the
 * nearest-texel walk or the four-texel blend; video goes through rows or single pixels asked of
 * its source. Runs that advance one column per pixel have shortcuts that copy a stretch of a row.
 * The only writable state kept between calls is the per-thread video scratch row, whose contents
 * matter only within one fetch.
 */
#include "player/render/raster/BitmapFetchers.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "player/base/geom/FixedPoint.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterTables.h"

namespace tuvo {

// Copies the bitmap's fields into plain members once per run, so the per-pixel loops need not call
// the accessors. The state holds borrowed pointers, so fill, data and bitmap must outlive it.
BitmapFetchState BitmapFetchState::of(const RasterFill* fill, const BitmapFillData* data, RasterBitmap* bitmap) {
    BitmapFetchState s;
    s.fill = fill;
    s.data = data;
    s.bitmap = bitmap;
    s.format = bitmap->format();
    s.width = bitmap->width();
    s.height = bitmap->height();
    s.rowBytes = bitmap->rowBytes();
    s.pixels = bitmap->pixels();
    s.palette = bitmap->palette();
    // Null kind data gives zero steps, so every pixel of such a run reads the texel at the start
    // position.
    s.a = data ? data->a : 0;
    s.b = data ? data->b : 0;
    s.c = data ? data->c : 0;
    s.d = data ? data->d : 0;
    s.opaque = fill->blend == kFillOpaque;
    s.highQuality = data && (data->buildFlags & kBuildHighQuality) ? 1 : 0;
    s.clamp = data && (data->flags & kBitmapClamp) ? 1 : 0;
    return s;
}

namespace {

// The row offset is multiplied in pointer width, so a large bitmap's offset does not overflow 32
// bits.
const uint8_t* rowOf(const BitmapFetchState& s, int32_t row) {
    return s.pixels + static_cast<intptr_t>(s.rowBytes) * row;
}

// Copied with memcpy because a byte pointer carries no promise of 16-bit alignment; read32 does
// the same for words.
uint16_t read16(const uint8_t* p) {
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

uint32_t read32(const uint8_t* p) {
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

// Spreads a 5-5-5 texel over four 16-bit lanes, the lowest five bits in the lowest lane, with 255
// as alpha in the top lane. Bit 15 of the texel is ignored, so these texels are opaque.
uint64_t expand555(uint32_t p) {
    return kExpand5To8[p & 31] | uint64_t(kExpand5To8[(p >> 5) & 31]) << 16 |
           uint64_t(kExpand5To8[(p >> 10) & 31]) << 32 | uint64_t(255) << 48;
}

// A texel of a stored format as lanes.
uint64_t texelLanes(const BitmapFetchState& s, int32_t column, int32_t row) {
    // Every format other than indexed and 5-5-5 is read as 32-bit words, so a video bitmap must
    // not come here; the smooth table gives its slot to clearSpan.
    const uint8_t* r = rowOf(s, row);
    switch (s.format) {
    case kBitmapIndexed8:
        return lanesOfWord(s.palette[r[column]]);
    case kBitmap555:
        return expand555(read16(r + 2 * column));
    default:
        return lanesOfWord(read32(r + 4 * column));
    }
}

// The nearest-texel walk: calls put(i, column, row) for each of count
// pixels and advances the position.
template <typename Put>
void walkNearest(const BitmapFetchState& s, int32_t* px, int32_t* py, int32_t count, Put put) {
    int32_t x = *px, y = *py;
    // A step in y can change the row at each pixel, so both coordinates are advanced one by one.
    // With b equal to 0 the row is fixed, and *py is left alone because it would not change.
    if (s.b != 0) {
        for (int32_t i = 0; i < count; ++i) {
            put(i, x >> 16, y >> 16);
            x = wrapAdd(x, s.a);
            y = wrapAdd(y, s.b);
        }
        *px = x;
        *py = y;
        return;
    }
    int32_t row = y >> 16;
    int32_t end = wrapAdd(x, wrapMul(count, s.a));
    // True when the run covers exactly count consecutive columns, even if the step is not exactly
    // 1.0. From x = 0x8000 with step 0x10010, ten pixels end at 0xA80A0, and 10 + 0 equals 10. At
    // 2048 pixels the excess adds up to one more column, the test fails, and each column is
    // computed from its own position.
    if (count + (x >> 16) == (end >> 16)) {
        int32_t c0 = x >> 16;
        for (int32_t i = 0; i < count; ++i)
            put(i, c0 + i, row);
    } else {
        for (int32_t i = 0; i < count; ++i)
            put(i, wrapAdd(x, wrapMul(i, s.a)) >> 16, row);
    }
    *px = end;
}

// Only for an output with the same pixel layout as the source, because the shortcut copies bytes
// without calling put. Anything put would do to a pixel, such as forcing alpha, has to be done
// separately by the caller.
template <typename Put>
void walkNearestSameFormat(const BitmapFetchState& s, int32_t* px, int32_t* py, int32_t count, void* out,
                           int32_t bytesPerPixel, Put put) {
    // A unit-step run of the same format is a byte copy.
    if (s.b == 0) {
        int32_t x = *px;
        int32_t end = wrapAdd(x, wrapMul(count, s.a));
        // The same test as in walkNearest. On this path x must still be advanced to end, or a
        // following piece of the row would start at the wrong texel.
        if (count + (x >> 16) == (end >> 16)) {
            std::memcpy(out, rowOf(s, *py >> 16) + static_cast<intptr_t>(x >> 16) * bytesPerPixel,
                        static_cast<size_t>(count) * bytesPerPixel);
            *px = end;
            return;
        }
    }
    walkNearest(s, px, py, count, put);
}

// The palette entry's alpha is dropped, since the 5-5-5 output takes only the three colour bytes.
void fetchIndexedTo555(const BitmapFetchState& s, int32_t* x, int32_t* y, int32_t count, void* out) {
    auto* o = static_cast<uint16_t*>(out);
    walkNearest(s, x, y, count, [&](int32_t i, int32_t c, int32_t r) {
        uint32_t p = s.palette[rowOf(s, r)[c]];
        o[i] = pack555((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
    });
}

void fetch555To555(const BitmapFetchState& s, int32_t* x, int32_t* y, int32_t count, void* out) {
    auto* o = static_cast<uint16_t*>(out);
    walkNearestSameFormat(s, x, y, count, out, 2,
                          [&](int32_t i, int32_t c, int32_t r) { o[i] = read16(rowOf(s, r) + 2 * c); });
}

void fetch8888To555(const BitmapFetchState& s, int32_t* x, int32_t* y, int32_t count, void* out) {
    auto* o = static_cast<uint16_t*>(out);
    walkNearest(s, x, y, count, [&](int32_t i, int32_t c, int32_t r) {
        uint32_t p = read32(rowOf(s, r) + 4 * c);
        o[i] = pack555((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff);
    });
}

void fetchIndexedTo8888(const BitmapFetchState& s, int32_t* x, int32_t* y, int32_t count, void* out) {
    auto* o = static_cast<uint32_t*>(out);
    // The palette's alpha is not used: opaque fills write 0xFF, translucent
    // ones 0 (they never reach the target through this procedure).
    uint32_t alpha = s.opaque ? 0xff000000u : 0u;
    walkNearest(s, x, y, count, [&](int32_t i, int32_t c, int32_t r) {
        o[i] = (s.palette[rowOf(s, r)[c]] & 0xffffff) | alpha;
    });
}

void fetch555To8888(const BitmapFetchState& s, int32_t* x, int32_t* y, int32_t count, void* out) {
    auto* o = static_cast<uint32_t*>(out);
    walkNearest(s, x, y, count, [&](int32_t i, int32_t c, int32_t r) {
        o[i] = wordOfLanes(expand555(read16(rowOf(s, r) + 2 * c)));
    });
}

// Texels copied with their alpha byte forced to 0xFF, in one pass (an
// opaque fill's source may hold anything there; a video picture or a
// stage-sized bitmap is millions of texels a second).
void copyOpaque8888(uint32_t* out, const uint8_t* from, int32_t count) {
    int32_t i = 0;
#if defined(__SSE2__)
    // Eight texels per round with unaligned loads and stores, as a run may start at any column.
    // The loop condition keeps both within count: for 19 texels it does two rounds, and the scalar
    // loop below finishes the last three.
    const __m128i alpha = _mm_set1_epi32(static_cast<int32_t>(0xff000000u));
    for (; i + 8 <= count; i += 8) {
        __m128i p0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i));
        __m128i p1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 4 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_or_si128(p0, alpha));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 4), _mm_or_si128(p1, alpha));
    }
#endif
    for (; i < count; ++i)
        out[i] = read32(from + 4 * i) | 0xff000000u;
}

void fetch8888To8888(const BitmapFetchState& s, int32_t* x, int32_t* y, int32_t count, void* out) {
    auto* o = static_cast<uint32_t*>(out);
    // Tried before the general walk so that an opaque unit-step run is copied and given its alpha
    // in one pass, rather than copied and then walked again by the loop at the end.
    if (s.opaque && s.b == 0) {
        int32_t from = *x;
        int32_t end = wrapAdd(from, wrapMul(count, s.a));
        if (count + (from >> 16) == (end >> 16)) {
            copyOpaque8888(o, rowOf(s, *y >> 16) + static_cast<intptr_t>(from >> 16) * 4, count);
            *x = end;
            return;
        }
    }
    walkNearestSameFormat(s, x, y, count, out, 4,
                          [&](int32_t i, int32_t c, int32_t r) { o[i] = read32(rowOf(s, r) + 4 * c); });
    if (s.opaque)
        for (int32_t i = 0; i < count; ++i)
            o[i] |= 0xff000000u;
}

void fetchIndexedToSpan(const BitmapFetchState& s, int32_t* x, int32_t* y, int32_t count, void* out) {
    auto* o = static_cast<SpanPixel*>(out);
    walkNearest(s, x, y, count, [&](int32_t i, int32_t c, int32_t r) {
        o[i] = pixelOfLanes(lanesOfWord(s.palette[rowOf(s, r)[c]]));
    });
}

void fetch555ToSpan(const BitmapFetchState& s, int32_t* x, int32_t* y, int32_t count, void* out) {
    auto* o = static_cast<SpanPixel*>(out);
    walkNearest(s, x, y, count, [&](int32_t i, int32_t c, int32_t r) {
        o[i] = pixelOfLanes(expand555(read16(rowOf(s, r) + 2 * c)));
    });
}

// --- Video frames: pixels come from the decoder. ---

thread_local std::vector<uint32_t> tVideoScratch;

// The covered source columns of row y into the scratch row.
uint32_t* videoColumns(const BitmapFetchState& s, int32_t x, int32_t count, int32_t a, int32_t row, int32_t* n) {
    // Counts columns from the first one touched to the run's end rounded up, in 64 bits so a long
    // run cannot overflow. From x = 0x8000 with step 0x8000, four pixels stand at 0.5, 1.0, 1.5
    // and 2.0; the end is 0x37FFF, giving three columns, 0 to 2.
    int64_t end = static_cast<int64_t>(x) + static_cast<int64_t>(count) * a + 0xFFFF;
    int32_t columns = static_cast<int32_t>((end >> 16) - (x >> 16));
    // A zero step from a whole position counts no columns, yet its one texel is still needed.
    if (columns < 1)
        columns = 1;
    // The row grows when needed and is not shrunk here, so later runs on the same thread reuse it.
    // The returned pointer holds only until the next video fetch on that thread, which may
    // overwrite or reallocate the row.
    if (tVideoScratch.size() < static_cast<size_t>(columns) + 1)
        tVideoScratch.resize(static_cast<size_t>(columns) + 1);
    s.bitmap->video->copyRow8888(x >> 16, row, columns, tVideoScratch.data());
    *n = columns;
    return tVideoScratch.data();
}

template <typename Put>
void walkVideo(const BitmapFetchState& s, int32_t* px, int32_t* py, int32_t count, Put put,
               uint32_t (*single)(RasterVideoSource*, int32_t, int32_t)) {
    RasterVideoSource* video = s.bitmap->video;
    int32_t x = *px, y = *py;
    // The scratch row covers one source row from x rightwards, so a run that changes rows or goes
    // backwards asks the source for each pixel instead.
    if (s.b != 0 || s.a < 0) {
        for (int32_t i = 0; i < count; ++i) {
            put(i, single(video, x >> 16, y >> 16));
            x = wrapAdd(x, s.a);
            y = wrapAdd(y, s.b);
        }
        *px = x;
        *py = y;
        return;
    }
    int32_t n = 0;
    const uint32_t* scratch = videoColumns(s, x, count, s.a, y >> 16, &n);
    for (int32_t i = 0; i < count; ++i) {
        // k is the column relative to the first one copied; clamping it to n - 1 keeps the read
        // within the columns filled for this run.
        int32_t k = (wrapAdd(x, wrapMul(i, s.a)) >> 16) - (x >> 16);
        put(i, scratch[k < n ? k : n - 1]);
    }
    *px = wrapAdd(x, wrapMul(count, s.a));
}

uint32_t videoPixel(RasterVideoSource* video, int32_t x, int32_t y) { return video->pixel8888(x, y); }

void fetchVideoTo555(const BitmapFetchState& s, int32_t* x, int32_t* y, int32_t count, void* out) {
    auto* o = static_cast<uint16_t*>(out);
    // A forward unit-step run lets the video source write 5-5-5 pixels straight into the output,
    // without the scratch row or a conversion here.
    if (s.b == 0 && s.a >= 0 && count + (*x >> 16) == (wrapAdd(*x, wrapMul(count, s.a)) >> 16)) {
        s.bitmap->video->copyRow555(*x >> 16, *y >> 16, count, o);
        *x = wrapAdd(*x, wrapMul(count, s.a));
        return;
    }
    walkVideo(
        s, x, y, count,
        [&](int32_t i, uint32_t p) { o[i] = pack555((p >> 16) & 0xff, (p >> 8) & 0xff, p & 0xff); }, videoPixel);
}

void fetchVideoToSpan(const BitmapFetchState& s, int32_t* x, int32_t* y, int32_t count, void* out) {
    auto* o = static_cast<SpanPixel*>(out);
    if (s.b == 0 && s.a >= 0 && count + (*x >> 16) == (wrapAdd(*x, wrapMul(count, s.a)) >> 16)) {
        if (tVideoScratch.size() < static_cast<size_t>(count))
            tVideoScratch.resize(static_cast<size_t>(count));
        // The source delivers 32-bit words while the output holds span pixels, so the row is
        // copied to scratch first and widened from there.
        s.bitmap->video->copyRow8888(*x >> 16, *y >> 16, count, tVideoScratch.data());
        for (int32_t i = 0; i < count; ++i)
            o[i] = pixelOfLanes(lanesOfWord(tVideoScratch[i]));
        *x = wrapAdd(*x, wrapMul(count, s.a));
        return;
    }
    walkVideo(s, x, y, count, [&](int32_t i, uint32_t p) { o[i] = pixelOfLanes(lanesOfWord(p)); }, videoPixel);
}

// Clearing each byte's low bit before the shift stops it from falling into the byte below; the
// last term restores the one lost when both bytes are odd. For bytes 3 and 5 that is 1 + 2 + 1 =
// 4.
uint32_t averageBytes(uint32_t p, uint32_t q) {
    // Per byte (p + q) >> 1.
    return ((p & 0xfefefefeu) >> 1) + ((q & 0xfefefefeu) >> 1) + (p & q & 0x01010101u);
}

// Unlike the other video fetchers, a forward run that is not unit-step is filtered: a strongly
// shrunk row is first averaged down, then each output pixel blends two neighbouring columns.
// Slanted and backward runs still take the nearest pixel.
void fetchVideoTo8888(const BitmapFetchState& s, int32_t* px, int32_t* py, int32_t count, void* out) {
    auto* o = static_cast<uint32_t*>(out);
    RasterVideoSource* video = s.bitmap->video;
    int32_t x = *px, y = *py;
    if (s.b != 0 || s.a < 0) {
        for (int32_t i = 0; i < count; ++i) {
            o[i] = video->pixel8888(x >> 16, y >> 16);
            x = wrapAdd(x, s.a);
            y = wrapAdd(y, s.b);
        }
        *px = x;
        *py = y;
        return;
    }
    int32_t end = wrapAdd(x, wrapMul(count, s.a));
    if (count + (x >> 16) == (end >> 16)) {
        video->copyRow8888(x >> 16, y >> 16, count, o);
        *px = end;
        return;
    }
    int32_t n = 0;
    uint32_t* scratch = videoColumns(s, x, count, s.a, y >> 16, &n);
    // Shrinking by two or more: halve the row by averaging neighbours, and
    // the step with it, until it is less than twice the output.
    int32_t step = s.a;
    // Only the fraction of x is kept, since scratch[0] already holds the column x lies in.
    int32_t origin = x & 0xffff;
    // With 450 columns for 100 pixels the row shrinks to 225 and then 112, where the loop stops
    // and the blend below takes over. With 400 it reaches exactly 100 and is copied out as it is.
    // An odd last column is dropped by the halving.
    while (n >= 2 * count && n >= 2) {
        int32_t half = n / 2;
        // Averaging in place works because entry k is written only after entries 2k and 2k + 1
        // have been read, and no later step reads an entry already written.
        for (int32_t k = 0; k < half; ++k)
            scratch[k] = averageBytes(scratch[2 * k], scratch[2 * k + 1]);
        n = half;
        step >>= 1;
        origin >>= 1;
        if (n == count) {
            std::memcpy(o, scratch, static_cast<size_t>(count) * 4);
            *px = end;
            return;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t pos = origin + i * step;
        int32_t k = pos >> 16;
        uint32_t f = static_cast<uint32_t>(pos) & 0xffff;
        uint32_t p = scratch[k < n ? k : n - 1];
        // The right-hand neighbour of the last column is that column itself, so the blend does not
        // read stale scratch entries past n.
        uint32_t q = scratch[k + 1 < n ? k + 1 : n - 1];
        uint32_t r = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            uint32_t pb = (p >> shift) & 0xff, qb = (q >> shift) & 0xff;
            // The weights add up to 65536, so the sum is at most 255 * 65536 and fits 32 bits.
            // With f = 0x4000, bytes 100 and 200 give 125.
            r |= ((((65536 - f) * pb + f * qb) >> 16) & 0xff) << shift;
        }
        o[i] = r;
    }
    *px = end;
}

// --- Bilinear fetchers. ---

// The four texels around a position, wrapping to column 0 and row 0 past
// the last column and row; each lane (sum of weight * lane) >> 8.
uint64_t bilinearLanes(const BitmapFetchState& s, int32_t x, int32_t y) {
    int32_t c = x >> 16, r = y >> 16;
    int32_t c1 = c + 1 >= s.width ? 0 : c + 1;
    int32_t r1 = r + 1 >= s.height ? 0 : r + 1;
    uint32_t fx = (static_cast<uint32_t>(x) >> 8) & 0xff;
    uint32_t fy = (static_cast<uint32_t>(y) >> 8) & 0xff;
    uint32_t tl = (256 - fx) * (256 - fy) >> 8;
    uint32_t tr = fx * (256 - fy) >> 8;
    uint32_t bl = (256 - fx) * fy >> 8;
    // The last weight takes what rounding left over, so the four always total 256 and a flat
    // colour stays unchanged. With fx = fy = 85 the first three are 114, 56 and 56, leaving 30
    // where the product alone would give 28.
    uint32_t br = 256 - tl - tr - bl;
    // All lanes are blended by one 64-bit multiply per texel. A lane reaches at most 255 * 256 =
    // 65280, so it cannot carry into the next; the mask then removes the bits the shift brings
    // down from the lane above.
    uint64_t sum = texelLanes(s, c, r) * tl + texelLanes(s, c1, r) * tr + texelLanes(s, c, r1) * bl +
                   texelLanes(s, c1, r1) * br;
    return (sum >> 8) & kLaneMask;
}

void smoothToSpan(const BitmapFetchState& s, int32_t* px, int32_t* py, int32_t count, void* out) {
    auto* o = static_cast<SpanPixel*>(out);
    // 0x10000 is a step of one texel, so any larger step, along the run or between rows, sends a
    // high-quality run to the area sampler. A step of exactly one texel stays bilinear.
    if (s.highQuality && (std::abs(s.a) > 0x10000 || std::abs(s.b) > 0x10000 || std::abs(s.c) > 0x10000 ||
                          std::abs(s.d) > 0x10000)) {
        sampleBitmapArea(s, px, py, count, o);
        return;
    }
    int32_t x = *px, y = *py;
    for (int32_t i = 0; i < count; ++i) {
        o[i] = pixelOfLanes(bilinearLanes(s, x, y));
        x = wrapAdd(x, s.a);
        y = wrapAdd(y, s.b);
    }
    *px = x;
    *py = y;
}

}  // namespace

// Fills the run with zero span pixels and leaves the position untouched. It also serves as the
// table entry for formats without a fetcher, so the span tables can be called without a null test.
void clearSpan(const BitmapFetchState&, int32_t*, int32_t*, int32_t count, void* out) {
    std::memset(out, 0, static_cast<size_t>(count) * sizeof(SpanPixel));
}

void fetch8888ToSpan(const BitmapFetchState& s, int32_t* x, int32_t* y, int32_t count, void* out) {
    auto* o = static_cast<SpanPixel*>(out);
    walkNearest(s, x, y, count, [&](int32_t i, int32_t c, int32_t r) {
        o[i] = pixelOfLanes(lanesOfWord(read32(rowOf(s, r) + 4 * c)));
    });
}

void smooth8888ToSpan(const BitmapFetchState& s, int32_t* x, int32_t* y, int32_t count, void* out) {
    smoothToSpan(s, x, y, count, out);
}

// Writes blended 32-bit words directly. It does not look at highQuality, so a shrunk bitmap is
// still blended from four texels here and not handed to the area sampler.
void fetchBilinearWrap8888(const BitmapFetchState& s, int32_t* px, int32_t* py, int32_t count, void* out) {
    auto* o = static_cast<uint32_t*>(out);
    // The position as one 64-bit value (x low, y high) stepped by the
    // packed step.
    uint64_t pos = static_cast<uint32_t>(*px) | static_cast<uint64_t>(static_cast<uint32_t>(*py)) << 32;
    // Each step goes through uint32_t before widening, because a negative a would otherwise
    // sign-extend over the half that holds b.
    uint64_t step = static_cast<uint32_t>(s.a) | static_cast<uint64_t>(static_cast<uint32_t>(s.b)) << 32;
    uint32_t forced = s.opaque ? 0xff000000u : 0u;
    for (int32_t i = 0; i < count; ++i) {
        int32_t x = static_cast<int32_t>(static_cast<uint32_t>(pos));
        int32_t y = static_cast<int32_t>(static_cast<uint32_t>(pos >> 32));
        o[i] = wordOfLanes(bilinearLanes(s, x, y)) | forced;
        // Each half steps on its own, as two 32-bit additions would.
        uint32_t lo = static_cast<uint32_t>(pos) + static_cast<uint32_t>(step);
        // Adding the halves separately keeps a carry out of x from moving y: x wrapping from
        // 0xFFFFFFFF to 0 leaves the row unchanged.
        uint32_t hi = static_cast<uint32_t>(pos >> 32) + static_cast<uint32_t>(step >> 32);
        pos = lo | static_cast<uint64_t>(hi) << 32;
    }
    *px = static_cast<int32_t>(static_cast<uint32_t>(pos));
    *py = static_cast<int32_t>(static_cast<uint32_t>(pos >> 32));
}

// Indexed by source format: 3 is indexed, 4 is 5-5-5, 5 is 32-bit and 6 is video. Slots 0 to 2 are
// null and must not be called.
const BitmapFetchProc bitmapPixelProcs16[7] = {nullptr,           nullptr,        nullptr,        fetchIndexedTo555,
                                               fetch555To555,     fetch8888To555, fetchVideoTo555};
const BitmapFetchProc bitmapPixelProcs32[7] = {nullptr,          nullptr,         nullptr,        fetchIndexedTo8888,
                                               fetch555To8888,   fetch8888To8888, fetchVideoTo8888};
// The first target kind writes 16-bit pixels; the other two share the 32-bit procedures.
const BitmapFetchProc* const bitmapPixelProcsByTarget[3] = {bitmapPixelProcs16, bitmapPixelProcs32,
                                                            bitmapPixelProcs32};
// Only 32-bit sources have a direct bilinear writer, so the entry has to be checked for null
// before use.
const BitmapFetchProc bitmapBilinearProcs32[7] = {nullptr, nullptr, nullptr, nullptr,
                                                  nullptr, fetchBilinearWrap8888, nullptr};
const BitmapFetchProc bitmapSpanProcs[7] = {clearSpan,      clearSpan,       clearSpan,       fetchIndexedToSpan,
                                            fetch555ToSpan, fetch8888ToSpan, fetchVideoToSpan};
// Video has no smooth span fetcher, and its slot yields cleared pixels.
const BitmapFetchProc bitmapSmoothSpanProcs[7] = {clearSpan,    clearSpan,        clearSpan, smoothToSpan,
                                                  smoothToSpan, smooth8888ToSpan, clearSpan};

}  // namespace tuvo
