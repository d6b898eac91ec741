// Bitmap fills read their source one run at a time. A fetcher takes a start
// position in the bitmap (16.16 texels), steps per target pixel and a count,
// and produces pixels in the target's format (for the direct writer, which
// copies them straight into the target row) or span pixels (for
// compositing). One fetcher per source format and output; RasterFill::build
// picks one per fill. Nearest fetchers take the texel under the position,
// bilinear fetchers blend four texels and hand a high-quality run that
// shrinks the bitmap to the area sampler.
//
// Fetchers neither clamp nor wrap: the bitmap run procedures keep every
// position inside the bitmap.
#pragma once

#include <cstdint>

#include "player/render/raster/RasterFill.h"

namespace tuvo {

// What a run reads: made per run from the calling fill (the painting
// thread's clone) and its kind data, so threads share nothing they write.
struct BitmapFetchState {
    const RasterFill* fill;
    const BitmapFillData* data;
    RasterBitmap* bitmap;      // the level being read
    const uint8_t* pixels;
    int32_t rowBytes;
    int32_t width, height;
    int32_t format;
    const uint32_t* palette;
    int32_t a, b, c, d;        // steps per target pixel (a, b) and per row (c, d)
    uint8_t opaque;            // the fill's blend byte is 0
    uint8_t highQuality;
    uint8_t clamp;

    // Reads the bitmap's guarded fields (a mismatch stops the process).
    static BitmapFetchState of(const RasterFill* fill, const BitmapFillData* data, RasterBitmap* bitmap);
};

// By source format (entries for formats 0-2 and missing ones null or
// clearSpan).
extern const BitmapFetchProc bitmapPixelProcs16[7];
extern const BitmapFetchProc bitmapPixelProcs32[7];
extern const BitmapFetchProc* const bitmapPixelProcsByTarget[3];
extern const BitmapFetchProc bitmapBilinearProcs32[7];
extern const BitmapFetchProc bitmapSpanProcs[7];
extern const BitmapFetchProc bitmapSmoothSpanProcs[7];

void clearSpan(const BitmapFetchState& state, int32_t* x, int32_t* y, int32_t count, void* out);
void fetch8888ToSpan(const BitmapFetchState& state, int32_t* x, int32_t* y, int32_t count, void* out);
void smooth8888ToSpan(const BitmapFetchState& state, int32_t* x, int32_t* y, int32_t count, void* out);
void fetchBilinearWrap8888(const BitmapFetchState& state, int32_t* x, int32_t* y, int32_t count, void* out);

// A perspective run's position: (u, v, w) and their steps per target pixel.
// Clamp mode: u/w and v/w are 16.16 texels, clamped to 0 .. scaleX and
// 0 .. scaleY. Repeat mode: their low 16 bits are fractions of the bitmap's
// width and height, scaled by scaleX and scaleY (the bitmap's size).
struct PerspectiveSampler {
    float u, v, w;
    float du, dv, dw;
    int32_t scaleX, scaleY;
    int32_t width, height;
    // Clamp mode: words from a position's texel to the texel the same
    // column takes a few target rows further on, which the eight-lane
    // sampler asks the cache for ahead (0: none).
    int32_t ahead = 0;
};
enum class SampleFilter : uint8_t { Nearest, Bilinear };
enum class SampleWrap : uint8_t { Clamp, Repeat };

// 32-bit and 5-5-5 sources (the latter nearest only); u, v, w are written
// back. A run stops early where a read would pass the end of the pixels.
void sampleBitmapPerspective(PerspectiveSampler& state, const uint8_t* pixels, int32_t rowBytes, int32_t count,
                             SpanPixel* out, SampleFilter filter, SampleWrap wrap, const uint8_t* end);
void sampleBitmapPerspective555(PerspectiveSampler& state, const uint8_t* pixels, int32_t rowBytes, int32_t count,
                                SpanPixel* out, SampleFilter filter, SampleWrap wrap, const uint8_t* end);

// Whether every texel a run can read lies inside the pixels: rows of at
// least a row of 32-bit texels that end where the pixels end.
bool perspectiveReadsInside(const PerspectiveSampler& state, const uint8_t* pixels, int32_t rowBytes,
                            const uint8_t* end);
// The words of the nearest texels of a 32-bit source whose reads lie inside
// (perspectiveReadsInside), with the forced bits set; u, v, w are written
// back.
void sampleNearestTexelWords(PerspectiveSampler& state, const uint8_t* pixels, int32_t rowBytes, int32_t count,
                             uint32_t* words, SampleWrap wrap, uint32_t forced = 0);
// The word of the nearest texel of the state's position, of a source whose
// reads lie inside; the state is left as it is.
uint32_t nearestTexelWord(const PerspectiveSampler& state, const uint8_t* pixels, int32_t rowBytes, SampleWrap wrap);

// Whether a clamped run's bilinear blends can be read as words: a 32-bit
// source of at least two texels each way whose reads lie inside
// (perspectiveReadsInside), with rows a 16-bit multiply can index.
bool bilinearWordsApply(const PerspectiveSampler& state, const uint8_t* pixels, int32_t rowBytes, const uint8_t* end);
// The words of the bilinear blends of a clamped run's positions (the
// blends of premultiplied texels are premultiplied words), with the forced
// bits set; u, v, w are written back. Only where bilinearWordsApply.
void sampleBilinearTexelWords(PerspectiveSampler& state, const uint8_t* pixels, int32_t rowBytes, int32_t count,
                              uint32_t* words, uint32_t forced = 0);
// The bilinear word of the state's position, as the run above finds it;
// the state is left as it is.
uint32_t bilinearTexelWord(const PerspectiveSampler& state, const uint8_t* pixels, int32_t rowBytes);

// Whether the perspective samplers may use the processor's AVX2
// instructions where it has them (the texels are the same either way);
// tests turn them off to check the portable path. Answers the previous
// setting.
bool useWideSampling(bool use);

// The area-averaging sampler of shrunk high-quality bitmaps: nothing is
// written unless a target pixel covers more than one texel.
void sampleBitmapArea(const BitmapFetchState& state, int32_t* x, int32_t* y, int32_t count, SpanPixel* out);

}  // namespace tuvo
