/*
 * Converts runs of pixels between span buffers and target rows, either 16-bit 5-5-5 or 32-bit
 * words, and builds the lookup tables of the rasterizer. The writers, readers and solid fills are
 * picked by target format through three parallel arrays. Each finds its row from the context's
 * rowPixels plus columnOffset, and those that store pixels also compare against pixelEnd. The
 * reciprocal tables and the thread count are zero until initRasterTables has run, while the dither
 * and packing tables are constants.
 */
#include "player/render/raster/RasterTables.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/linux/port/ProcessorCount.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"

namespace tuvo {

uint32_t unpremultiplyTable[256];
uint32_t reciprocal24Table[513];
float reciprocalFloatTable[513];

namespace {

std::once_flag gTablesOnce;
int32_t gPaintThreadCount = 0;

// n pixel words of one value; four to a store where the vector unit has
// them (the compiler leaves this loop scalar at the build's level).
void fillWords(uint32_t* dst, int32_t n, uint32_t word) {
    int32_t i = 0;
#if defined(__SSE2__)
    __m128i four = _mm_set1_epi32(static_cast<int32_t>(word));
    for (; i + 4 <= n; i += 4)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), four);
#endif
    for (; i < n; ++i)
        dst[i] = word;
}

// n span pixels as pixel words: the low byte of each lane (wordOfLanes),
// with `forced` or'd in.
void wordsOfSpan(uint32_t* dst, const SpanPixel* span, int32_t n, uint32_t forced) {
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i lowBytes = _mm_set1_epi16(0xff);
    const __m128i orWith = _mm_set1_epi32(static_cast<int32_t>(forced));
    for (; i + 4 <= n; i += 4) {
        // Each register holds two pixels of four 16-bit lanes. The mask must come before the pack,
        // which saturates: a lane of 0x0134 would become 0xff, while masked it gives 0x34, as the
        // scalar loop's low byte does.
        __m128i a = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(span + i)), lowBytes);
        __m128i b = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(span + i + 2)), lowBytes);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), _mm_or_si128(_mm_packus_epi16(a, b), orWith));
    }
#endif
    for (; i < n; ++i)
        dst[i] = wordOfLanes(lanesOf(span[i])) | forced;
}

}  // namespace

// Each threshold from 0 to 7 occurs twice, so the three bits dropped by >> 3 turn into a share of
// brighter cells. A channel of 100 is 12 * 8 + 4 and reaches level 13 where the threshold is at
// least 4, in 8 of the 16 cells.
const uint8_t kOrderedDither4x4[16] = {7, 0, 5, 1, 2, 6, 4, 3, 4, 3, 7, 2, 0, 6, 1, 5};

#define TUVO_555_TABLE(shift)                                                                                   \
    {0 << shift,  1 << shift,  2 << shift,  3 << shift,  4 << shift,  5 << shift,  6 << shift,  7 << shift,  \
     8 << shift,  9 << shift,  10 << shift, 11 << shift, 12 << shift, 13 << shift, 14 << shift, 15 << shift, \
     16 << shift, 17 << shift, 18 << shift, 19 << shift, 20 << shift, 21 << shift, 22 << shift, 23 << shift, \
     24 << shift, 25 << shift, 26 << shift, 27 << shift, 28 << shift, 29 << shift, 30 << shift, 31 << shift, \
     31 << shift}
const uint16_t kRed555[33] = TUVO_555_TABLE(10);
const uint16_t kGreen555[33] = TUVO_555_TABLE(5);
const uint8_t kBlue555[33] = TUVO_555_TABLE(0);
#undef TUVO_555_TABLE

// Formats 1 and 2 share their procedures. What sets them apart arrives at run time: the AlphaWrite
// argument for writers and fills, the context's pixelFormat in readSpan8888.
const SpanWriteProc spanWriteProcs[3] = {writeSpan555, writeSpan8888, writeSpan8888};
const SpanReadProc spanReadProcs[3] = {readSpan555, readSpan8888, readSpan8888};
const FillDirectWrite spanSolidProcs[3] = {fillRun555, fillRun8888, fillRun8888};

void initRasterTables() {
    // Threads that arrive during the first call wait here until the tables are complete, so no
    // caller returns to half-filled ones.
    std::call_once(gTablesOnce, [] {
        gPaintThreadCount = std::min<int32_t>(processorCount(), 15);
        // With alpha 128 the entry is 510, and a premultiplied 64 gives 64 * 510 >> 8 = 127. Entry
        // 0 is set apart to avoid a division by zero.
        unpremultiplyTable[0] = 0;
        for (uint32_t i = 1; i < 256; ++i)
            unpremultiplyTable[i] = 65280 / i;
        reciprocal24Table[0] = 0;
        for (uint32_t i = 1; i < 513; ++i)
            reciprocal24Table[i] = 16777216 / i;
        reciprocalFloatTable[0] = 0.0f;
        for (int i = 1; i < 513; ++i)
            reciprocalFloatTable[i] = 1.0f / static_cast<float>(i);
    });
}

int32_t paintThreadCount() {
    // Makes the count valid even if nothing has initialized the tables yet.
    initRasterTables();
    return gPaintThreadCount;
}

// Channels must not exceed 255: with the largest threshold, 7, that gives index 32, the last entry
// of the packing tables.
void makeDitherPattern555(uint32_t red, uint32_t green, uint32_t blue, uint16_t out[4][8]) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            uint32_t d = kOrderedDither4x4[r * 4 + c];
            uint16_t p = static_cast<uint16_t>(kRed555[(red + d) >> 3] | kGreen555[(green + d) >> 3] |
                                               kBlue555[(blue + d) >> 3]);
            out[r][c] = p;
            out[r][c + 4] = p;
        }
    }
}

void writeSpan555(RasterContext* context, int32_t x0, int32_t x1, const SpanPixel* span, AlphaWrite) {
    uint16_t* row = reinterpret_cast<uint16_t*>(context->rowPixels) + context->columnOffset;
    const uint8_t* end = context->pixelEnd;
    if (!context->ditherEnabled) {
        for (int32_t x = x0; x < x1; ++x) {
            uint16_t* dst = row + x;
            // Tested per pixel, so a run that crosses the end of the pixel memory keeps its
            // leading part.
            if (reinterpret_cast<const uint8_t*>(dst) >= end)
                return;
            const SpanPixel& p = span[x - x0];
            *dst = pack555(p.red, p.green, p.blue);
        }
        return;
    }
    // The target row picks one of the four threshold rows; the column picks the threshold inside
    // it.
    const uint8_t* dither = kOrderedDither4x4 + (context->pixelRow & 3) * 4;
    for (int32_t x = x0; x < x1; ++x) {
        uint16_t* dst = row + x;
        if (reinterpret_cast<const uint8_t*>(dst) >= end)
            return;
        const SpanPixel& p = span[x - x0];
        uint32_t d = dither[x & 3];
        *dst = static_cast<uint16_t>(kRed555[(p.red + d) >> 3] | kGreen555[(p.green + d) >> 3] |
                                     kBlue555[(p.blue + d) >> 3]);
    }
}

void writeSpan8888(RasterContext* context, int32_t x0, int32_t x1, const SpanPixel* span, AlphaWrite alpha) {
    uint32_t* row = reinterpret_cast<uint32_t*>(context->rowPixels) + context->columnOffset;
    const uint8_t* end = context->pixelEnd;
    int32_t n = x1 - x0;
    if (n <= 0)
        return;
    uint32_t* dst = row + x0;
    // Stop at the end of the pixel memory.
    if (reinterpret_cast<const uint8_t*>(dst + n) > end) {
        // Counts the whole pixels that still fit: a run of 10 with 24 bytes left is shortened to
        // 6. A start at or past the end leaves no room and writes nothing.
        intptr_t room = (end - reinterpret_cast<const uint8_t*>(dst)) / 4;
        if (room <= 0)
            return;
        n = static_cast<int32_t>(room);
    }
    // Or'ing in the top byte overrides whatever alpha the span carries; Keep or's in zero and so
    // leaves it.
    uint32_t forced = alpha == AlphaWrite::Opaque ? 0xff000000u : 0u;
    wordsOfSpan(dst, span, n, forced);
}

void readSpan555(RasterContext* context, int32_t x0, int32_t x1, SpanPixel* out) {
    const uint16_t* row = reinterpret_cast<const uint16_t*>(context->rowPixels) + context->columnOffset;
    for (int32_t x = x0; x < x1; ++x) {
        uint32_t p = row[x];
        // The format stores no alpha, so pixels read back as fully opaque.
        out[x - x0] = spanPixel(kExpand5To8[p & 31], kExpand5To8[(p >> 5) & 31], kExpand5To8[(p >> 10) & 31], 255);
    }
}

void readSpan8888(RasterContext* context, int32_t x0, int32_t x1, SpanPixel* out) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(context->rowPixels) + context->columnOffset;
    if (x1 > x0)
        spanOfWords(row + x0, out, x1 - x0, context->hasLayersOrText && context->pixelFormat != kRaster32Alpha);
}

void fillRun555(RasterFill* fill, int32_t x0, int32_t x1, AlphaWrite) {
    RasterContext* context = fill->owner;
    if (!context->rowPixels || x1 <= x0)
        return;
    uint16_t* dst = reinterpret_cast<uint16_t*>(context->rowPixels) + context->columnOffset + x0;
    const uint8_t* end = context->pixelEnd;
    if (reinterpret_cast<const uint8_t*>(dst) >= end)
        return;
    const uint16_t* pattern = reinterpret_cast<const uint16_t*>(fill->solidData()) + (context->pixelRow & 3) * 8;
    // The pattern's phase follows the absolute column, not the start of the run, so neighbouring
    // runs of one row continue the same dither without a seam.
    int32_t column = (context->columnOffset + x0) & 3;
    int32_t n = x1 - x0;
    intptr_t room = (end - reinterpret_cast<const uint8_t*>(dst)) / 2;
    if (n > room)
        n = static_cast<int32_t>(room);
    for (int32_t i = 0; i < n; ++i)
        dst[i] = pattern[(column + i) & 3];
}

void fillRun8888(RasterFill* fill, int32_t x0, int32_t x1, AlphaWrite alpha) {
    RasterContext* context = fill->owner;
    if (!context->rowPixels || x1 <= x0)
        return;
    uint32_t* dst = reinterpret_cast<uint32_t*>(context->rowPixels) + context->columnOffset + x0;
    const uint8_t* end = context->pixelEnd;
    int32_t n = x1 - x0;
    // A run is written whole or not at all: one that would pass the end by a single pixel is
    // dropped, where writeSpan8888 would shorten it.
    if (reinterpret_cast<const uint8_t*>(dst) >= end || reinterpret_cast<const uint8_t*>(dst + n) > end)
        return;
    uint32_t word = fill->solidWord;
    if (alpha == AlphaWrite::Opaque)
        word |= 0xff000000u;
    fillWords(dst, n, word);
}

}  // namespace tuvo
