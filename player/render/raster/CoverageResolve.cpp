// The coverage resolve: anti-aliasing is supersampling by the factor f, every
// pixel f x f sub-samples. The scans of a pixel row's f sub-rows record per
// coverage run which fills are visible in each sub-row; the resolve turns the
// runs into pixels. Interior pixels of a run get the average colour of its
// sub-rows, the partial pixels at run ends accumulate colour weighted by the
// sub-columns covered. Factors 8 and 16 can average in linear light.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "player/render/raster/CoverageResolve.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterLayerStack.h"
#include "player/render/raster/RasterPools.h"
#include "player/render/raster/RasterScan.h"

namespace tuvo {

namespace {

// The table is filled by the first call of srgbToLinear; call_once makes threads that arrive
// meanwhile wait until it is complete.
std::once_flag gLinearOnce;
// srgbDecode[a][c] = round(decode(c / a) * a): premultiplied sRGB channel c
// of alpha a in linear light.
uint8_t gSrgbDecode[256][256];

// Both curves take and give values from 0 to 1 without premultiplication, so callers divide by the
// alpha before and multiply by it after.
float decodeSrgb(float v) { return v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f); }
float encodeSrgb(float v) { return v <= 0.003130805f ? 12.92f * v : 1.055f * std::pow(v, 1.0f / 2.4f) - 0.055f; }

void buildDecodeTable() {
    // Alpha starts at 1 because it is the divisor; row 0 stays zero, and srgbToLinear returns
    // before it would read it.
    for (int a = 1; a < 256; ++a)
        for (int c = 0; c < 256; ++c) {
            // A channel above its alpha counts as full intensity, which keeps the entry at most a.
            // With a = 128 and c = 64, v is 0.5, decoded about 0.214, and the entry is 27.
            float v = std::min(static_cast<float>(c) / static_cast<float>(a), 1.0f);
            gSrgbDecode[a][c] = static_cast<uint8_t>(std::lrint(decodeSrgb(v) * static_cast<float>(a)));
        }
}

// A fill's colour at one pixel, cached in the fill under the key.
SpanPixel colourOf(RasterFill* fill, int32_t x, int32_t key) {
    // A solid fill's colour does not depend on the pixel and needs no key. Other fills keep one
    // pixel's colour: the sub-rows of a pixel share its key, so pixelColor runs once for them.
    if (fill->kind != kFillSolid && fill->cacheKey != key) {
        fill->pixelColor(fill, x);
        fill->cacheKey = key;
    }
    return fill->colour;
}

}  // namespace

SpanPixel composedColour(RasterContext* context, RasterFill* const* fills, int32_t n, int32_t x, int32_t key,
                         bool needsBackground) {
    // The count must be at least 1, as the last entry is read before anything is tested.
    RasterFill* bottom = fills[n - 1];
    uint64_t c;
    int32_t next;
    if (needsBackground) {
        SpanPixel p = spanPixel(0, 0, 0, 0);
        // An erasing bottom hides the target, so composing starts from transparent black without
        // reading it. In this branch the bottom itself is still to be laid, hence next = n - 1; in
        // the other its colour is already the start, hence n - 2.
        if (bottom->kind != kFillErase)
            context->readSpan(context, x, x + 1, &p);
        c = lanesOf(p);
        next = n - 1;
    } else {
        c = lanesOf(colourOf(bottom, x, key));
        next = n - 2;
    }
    while (next >= 0) {
        RasterFill* fill = fills[next];
        if (fill->kind == kFillGlyphsSubpixel) {
            // The glyph fill composes its coverage over the colour so far.
            fill->colour = pixelOfLanes(c);
            // The colour field is input and output here: it carries what lies below into the glyph
            // fill and brings the result back. No key is consulted, since the result depends on
            // the fills below as well as on the position.
            fill->pixelColor(fill, x);
            c = lanesOf(fill->colour);
            --next;
        } else if (fill->layers) {
            SpanPixel p = pixelOfLanes(c);
            // next + 1 is the count of fills still to compose, and the result is taken as the
            // count left afterwards. It has to be smaller than the one passed, or the loop would
            // not move on.
            next = composeLayersForPixel(fills, next + 1, x, key, &p, -1) - 1;
            c = lanesOf(p);
        } else {
            c = overLanes(lanesOf(colourOf(fill, x, key)), c);
            --next;
        }
    }
    return pixelOfLanes(c);
}

SpanPixel topColour(RasterFill* fill, int32_t x, int32_t key) {
    SpanPixel p = colourOf(fill, x, key);
    // The alpha is set on the copy, so the fill's cached colour keeps its own.
    if (fill->kind != kFillSolid && fill->kind != kFillErase)
        p.alpha = 255;
    return p;
}

SpanPixel srgbToLinear(SpanPixel p) {
    std::call_once(gLinearOnce, buildDecodeTable);
    uint32_t a = p.alpha & 0xff;
    if (a == 0)
        return p;
    p.blue = gSrgbDecode[a][p.blue & 0xff];
    p.green = gSrgbDecode[a][p.green & 0xff];
    p.red = gSrgbDecode[a][p.red & 0xff];
    return p;
}

SpanPixel linearToSrgb(const uint32_t sum[4], int32_t shift) {
    uint32_t alpha = (sum[3] >> shift) & 0xff;
    // A zero alpha would be a divisor below, so the channels are then plain averages.
    if (alpha == 0)
        return spanPixel((sum[0] >> shift) & 0xff, (sum[1] >> shift) & 0xff, (sum[2] >> shift) & 0xff, 0);
    // One factor does both divisions, by the number of samples and by the alpha. With shift 3, a
    // channel sum of 1020 and an alpha sum of 2040, alpha is 255, v is 0.5, encoded about 0.735,
    // and the channel becomes 188.
    float scale = 1.0f / (static_cast<float>(1u << shift) * static_cast<float>(alpha));
    auto channel = [&](uint32_t s) {
        // The shift dropped the fraction of the alpha, so v can pass 1 slightly: sums of 1027 for
        // both at shift 3 give alpha 128 and v = 1027 / 1024.
        float v = std::min(static_cast<float>(s) * scale, 1.0f);
        return static_cast<uint32_t>(std::lrint(encodeSrgb(v) * static_cast<float>(alpha)));
    };
    return spanPixel(channel(sum[0]), channel(sum[1]), channel(sum[2]), alpha);
}

void pixelsToLanes(SpanPixel* lanes, const uint32_t* pixels, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        lanes[i] = pixelOfLanes(lanesOfWord(pixels[i]));
}

void lanesToPixels(uint32_t* pixels, const SpanPixel* lanes, int32_t count) {
    for (int32_t i = 0; i < count; ++i)
        pixels[i] = wordOfLanes(lanesOf(lanes[i]));
}

void writeSpanOverTarget(RasterContext* context, int32_t x0, int32_t x1, SpanPixel* span) {
    if (context->composeOverTarget) {
        // The pieces are as long as this stack buffer. The target's pixels are read into it,
        // covered by the span and written back; span index 0 is column x0.
        SpanPixel target[kSpanChunk];
        for (int32_t from = x0; from < x1; from += kSpanChunk) {
            int32_t n = std::min(x1 - from, kSpanChunk);
            context->readSpan(context, from, from + n, target);
            compositeSpanOver(span + (from - x0), target, n);
            context->writeSpan(context, from, from + n, target, AlphaWrite::Keep);
        }
        return;
    }
    context->writeSpan(context, x0, x1, span, AlphaWrite::Keep);
}

void RasterContext::writePixel(int32_t x, SpanPixel colour) {
    if (!rowPixels)
        return;
    if ((colour.alpha & 0xff) != 255 && composeOverTarget) {
        SpanPixel target;
        readSpan(this, x, x + 1, &target);
        target = pixelOfLanes(overLanes(lanesOf(colour), lanesOf(target)));
        writeSpan(this, x, x + 1, &target, AlphaWrite::Keep);
        return;
    }
    if (pixelFormat == kRaster555) {
        // Each channel keeps its upper five bits: red 200, green 100, blue 50 become 25, 12 and 6,
        // packed as 0x6586.
        uint16_t p = static_cast<uint16_t>(((colour.red & 0xff) >> 3) << 10 | ((colour.green & 0xff) >> 3) << 5 |
                                           ((colour.blue & 0xff) >> 3));
        // A pixel that would end past pixelEnd is dropped whole, here and in the 32-bit case.
        uint8_t* dst = rowPixels + static_cast<intptr_t>(x + columnOffset) * 2;
        if (dst + 2 <= pixelEnd)
            std::memcpy(dst, &p, 2);
        return;
    }
    uint8_t* dst = rowPixels + static_cast<intptr_t>(x + columnOffset) * 4;
    if (dst + 4 > pixelEnd)
        return;
    dst[0] = static_cast<uint8_t>(colour.blue);
    dst[1] = static_cast<uint8_t>(colour.green);
    dst[2] = static_cast<uint8_t>(colour.red);
    dst[3] = static_cast<uint8_t>(colour.alpha);
}

namespace {

// The state of one resolveRuns call. The sum belongs to the pixel named by column and gathers the
// runs that touch it, until accumulate moves to another pixel or flush is called.
struct Resolver {
    RasterContext* context;
    int32_t s;          // log2 of the factor
    int32_t f;
    int32_t row;        // pixel row
    bool linear;        // average in linear light
    // The partial-pixel accumulator.
    LaneSum sum = LaneSum::zero();
    // This value marks an empty accumulator, so it must not be a column that a run can reach.
    int32_t column = -32000;

    // The colour of one sub-row of a run with translucent fills.
    SpanPixel subRowColour(CoverageRun* run, int32_t j, int32_t x, int32_t key) {
        return composedColour(context, run->subRow(j), run->fillCount[j], x, key, run->needsBackground);
    }

    SpanPixel toLinear(SpanPixel p, CoverageRun* run, int32_t j) {
        if (!linear)
            return p;
        // The bottom fill decides for a translucent stack, the top one for an opaque sub-row. The
        // way back in divide asks the context's flag instead, so both flags must agree for a
        // converted colour to return to sRGB.
        RasterFill* last = run->hasTranslucent ? run->subRow(j)[run->fillCount[j] - 1] : run->top(j);
        if (last->owner && last->owner->linearAveraging)
            return srgbToLinear(p);
        return p;
    }

    // The sum over the run's recorded sub-rows of the colour seen at column x.
    LaneSum runColour(CoverageRun* run, int32_t x) {
        // At factor 16 a channel reaches at most 16 * 255 = 4080 here, and 65280 once weighted by
        // 16 sub-columns. Sub-rows the run did not record add nothing, which lowers the resulting
        // alpha.
        int32_t key = pixelColourKey(row, x);
        LaneSum total = LaneSum::zero();
        if (!run->hasTranslucent) {
            auto opaqueColour = [&](RasterFill* fill) {
                return fill->kind == kFillSolid ? fill->colour : topColour(fill, x, key);
            };
            if (run->differs && !linear) {
                // The sub-rows of a run at a shape's edge mostly show one
                // fill above the crossing and another below it: each fill's
                // colour is taken once for the neighbouring sub-rows that
                // show it and weighted by their number, the same sum.
                const int32_t n = run->subRowCount;
                // Tops A, A, A, B add A with weight 3 and B with weight 1. Just neighbours are
                // joined, so A, B, A makes three additions.
                for (int32_t j = 0; j < n;) {
                    RasterFill* fill = run->top(j);
                    int32_t k = j + 1;
                    while (k < n && run->top(k) == fill)
                        ++k;
                    total.add(opaqueColour(fill), static_cast<uint32_t>(k - j));
                    j = k;
                }
                return total;
            }
            if (run->differs) {
                for (int32_t j = 0; j < run->subRowCount; ++j)
                    total.add(toLinear(opaqueColour(run->top(j)), run, j), 1);
            } else {
                // The recorded sub-rows all show the same fills, so the first stands for them; the
                // translucent case below does likewise.
                total.add(toLinear(opaqueColour(run->top(0)), run, 0), static_cast<uint32_t>(run->subRowCount));
            }
            return total;
        }
        if (!run->differs) {
            total.add(toLinear(subRowColour(run, 0, x, key), run, 0), static_cast<uint32_t>(run->subRowCount));
            return total;
        }
        for (int32_t j = run->subRowCount - 1; j >= 0; --j)
            total.add(toLinear(subRowColour(run, j, x, key), run, j), 1);
        return total;
    }

    // The shift is s for a sum over sub-rows alone and 2 * s for one also weighted by sub-columns:
    // at factor 4, 4 samples shift by 2 and 16 by 4.
    SpanPixel divide(const LaneSum& v, int32_t shift) const {
        if (linear && context->linearAveraging)
            return linearToSrgb(v.lane, shift);
        return v.shifted(shift);
    }

    void accumulate(int32_t pixel, const LaneSum& colour, uint32_t weight) {
        // Runs that meet inside a pixel add up: at factor 4, one ending at sub-column 2 and the
        // next starting there have weights 2 and 2, together the pixel's 16 samples.
        if (column != pixel)
            flush();
        column = pixel;
        sum.add(colour, weight);
    }

    void flush() {
        if (column != -32000) {
            // A pixel without any alpha is cleared if the context does not compose over the target
            // and the pixel lies in the clip; over a target it is left alone.
            if (sum.lane[3] != 0) {
                context->writePixel(column, divide(sum, 2 * s));
            } else if (!context->composeOverTarget && column >= context->pixelClip.xmin &&
                       column < context->pixelClip.xmax) {
                context->writePixel(column, spanPixel(0, 0, 0, 0));
            }
        }
        sum = LaneSum::zero();
        column = -32000;
    }

    void interior(CoverageRun* run, int32_t first, int32_t end, const LaneSum* solid) {
        // Differing or missing sub-rows need an average. Otherwise the pixels are fully covered by
        // one stack of fills, and the fills can paint the stretch themselves, as at the end of
        // this method.
        if (run->differs || run->subRowCount != f) {
            SpanPixel buffer[kSpanChunk];
            for (int32_t from = first; from < end; from += kSpanChunk) {
                int32_t n = std::min(end - from, kSpanChunk);
                if (!run->hasNonSolid) {
                    LaneSum c = solid ? *solid : runColour(run, from);
                    fillSpan(buffer, n, divide(c, s));
                } else {
                    for (int32_t i = 0; i < n; ++i)
                        buffer[i] = divide(runColour(run, from + i), s);
                }
                // Missing sub-rows or translucent fills can leave alpha below 255, so the target
                // must show through. A full run of opaque fills is written without reading the
                // target.
                if (run->subRowCount != f || run->hasTranslucent)
                    writeSpanOverTarget(context, from, from + n, buffer);
                else
                    context->writeSpan(context, from, from + n, buffer,
                                       context->composeOverTarget ? AlphaWrite::Opaque : AlphaWrite::Keep);
            }
            return;
        }
        if (run->hasTranslucent)
            context->compositeSpan(first, end, run->subRow(0), run->fillCount[0]);
        else
            run->top(0)->directWrite(run->top(0), first, end, AlphaWrite::Opaque);
    }
};

}  // namespace

void RasterContext::resolveRow() {
    beginPixelRow(currentRow >> aaShift());
    // The list is detached before it is resolved, so the context already holds an empty list for
    // the next row's runs.
    CoverageRun* runs = runList;
    runList = nullptr;
    runCursor = nullptr;
    resolveRuns(runs);
}

void RasterContext::resolveRuns(CoverageRun* runs) {
    Resolver r{this, aaShift(), aaFactor, 0, aaFactor > 7};
    int32_t m = aaFactor - 1;
    r.row = currentRow >> r.s;
    // Runs must come in order from left to right: a pixel returned to after its flush would be
    // written again from a partial sum.
    for (CoverageRun* run = runs; run; run = run->next) {
        if (run->subRowCount == 0)
            continue;
        // At factor 4 a run from 6 to 17 gives first 1, end 4, lead 2 and tail 1: pixel 1 gets
        // weight 2, pixels 2 and 3 are interior, pixel 4 gets weight 1, in total 11 sub-columns.
        // The mask m works because the factor is a power of two.
        int32_t first = run->xStart >> r.s, end = run->xEnd >> r.s;
        int32_t lead = run->xStart & m, tail = run->xEnd & m;
        if (first == end) {
            r.accumulate(end, r.runColour(run, end), static_cast<uint32_t>(tail - lead));
            continue;
        }
        LaneSum solid = LaneSum::zero();
        bool haveSolid = false;
        if (lead != 0) {
            LaneSum c = r.runColour(run, first);
            r.accumulate(first, c, static_cast<uint32_t>(aaFactor - lead));
            // Without non-solid fills the leading pixel's sum is reused for the interior and the
            // trailing pixel.
            if (!run->hasNonSolid) {
                solid = c;
                haveSolid = true;
            }
            ++first;
        }
        if (first < end)
            r.interior(run, first, end, haveSolid ? &solid : nullptr);
        if (tail != 0) {
            LaneSum c = haveSolid ? solid : r.runColour(run, end);
            r.accumulate(end, c, static_cast<uint32_t>(tail));
        }
    }
    // The last partial pixel is still in the accumulator when the runs end.
    r.flush();
}

}  // namespace tuvo
