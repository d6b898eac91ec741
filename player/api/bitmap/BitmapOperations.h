// The pixel work of the BitmapData members that change pixels: the
// two-bitmap copy-rectangle clip, copies with and without an alpha source, colour
// transforms, fills, channel copies, merges, palette maps, thresholds,
// noise, scrolling, flood fills, colour bounds and comparison. Rectangles
// are pixels {xmin, xmax, ymin, ymax}; every function clips to the bitmaps
// itself and works on stored (premultiplied) pixels.
#pragma once

#include <cstdint>

#include "player/base/geom/SRECT.h"
#include "player/image/PixelCopy.h"

namespace tuvo {

class BitmapDataCore;
struct SCXFORM;
class BackgroundThreadPool;

// A pixel rectangle clipped to a bitmap of width x height; empty (setEmpty)
// when nothing remains.
SRECT clipToBitmap(const SRECT& rect, int32_t width, int32_t height);

// How copyPixels treats the destination: Replace writes the source (times
// the alpha source), Merge composites it over what is there.
enum class CopyAlpha : uint8_t { Replace, Merge };

// Copies (or composites) the source area into dest at the point; alpha, when
// given, multiplies each source pixel by its own alpha at the matching
// position from (alphaX, alphaY) (0 outside it). Source and destination may
// be one bitmap. Returns the changed destination rectangle (empty when none).
SRECT copyPixels(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect, int32_t pointX,
                 int32_t pointY, const BitmapDataCore* alpha, int32_t alphaX, int32_t alphaY, CopyAlpha mode);
// The same, its rows shared with the pool's idle threads when it copies
// more than kCopyBandMinPixels pixels (null: the calling thread alone);
// bandsRun, when given, says how many bands ran. The first form uses the
// process's pool.
constexpr int64_t kCopyBandMinPixels = 65536;
constexpr int32_t kMaxCopyBandWorkers = 15;
SRECT copyPixels(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect, int32_t pointX,
                 int32_t pointY, const BitmapDataCore* alpha, int32_t alphaX, int32_t alphaY, CopyAlpha mode,
                 BackgroundThreadPool* pool, int32_t* bandsRun = nullptr);

// Each channel c of the straight colour becomes clamp((c * multiplier >> 8) +
// offset) (opaque bitmaps keep alpha 255); the rectangle is clipped.
void applyColorTransform(BitmapDataCore& core, const SRECT& rect, const SCXFORM& transform);

// Stores the stored-form colour over the clipped rectangle.
void fillSurfaceRect(BitmapDataCore& core, const SRECT& rect, uint32_t stored);

// Channel codes: red 1, green 2, blue 4, alpha 8. Another source code reads
// 0, another destination code changes no channel; the area is rewritten in
// every case.
void copyChannel(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect, int32_t pointX,
                 int32_t pointY, uint32_t sourceChannel, uint32_t destChannel);
// dest = (source * m + dest * (256 - m)) >> 8 per straight channel, in
// 32-bit arithmetic keeping the low byte: m is used as given, so values
// above 256 overshoot and wrap.
void mergeBitmaps(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect, int32_t pointX,
                  int32_t pointY, const uint32_t multipliers[4]);
// tables: red, green, blue, alpha (null: the channel passes unchanged); the
// result pixel is the sum of the four entries of the source's straight
// channels.
void paletteMapTo(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect, int32_t pointX,
                int32_t pointY, const int32_t* const tables[4]);

// Comparisons of threshold, by code: 0 "<", 1 ">", 2 "==", 3 "!=", 4 "<=",
// 5 ">=".
enum ThresholdOperation : int32_t { kBelow = 0, kAbove, kEqual, kNotEqual, kAtMost, kAtLeast };
enum class CopySource : uint8_t { No, Yes };
uint32_t threshold(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect, int32_t pointX,
                   int32_t pointY, int32_t operation, uint32_t thresholdValue, uint32_t storedColor, uint32_t mask,
                   CopySource copySource);

// The minimal-standard generator of noise (16807 modulo 2^31 - 1), started
// from the seed read as unsigned and held to 1 .. 2^31 - 2.
class LehmerRandom {
public:
    explicit LehmerRandom(int32_t seed);
    uint32_t next();

private:
    int32_t state_;
};
enum class Grey : uint8_t { No, Yes };
void noise(BitmapDataCore& core, int32_t seed, uint32_t low, uint32_t high, uint32_t channels, Grey grey);

// Moves the pixels by (dx, dy); uncovered pixels keep what they held.
void scrollSurfacePixels(BitmapDataCore& core, int32_t dx, int32_t dy);
// Four-connected fill of the region of (x, y)'s stored colour; the changed
// rectangle (empty when nothing changed).
SRECT floodFill(BitmapDataCore& core, int32_t x, int32_t y, uint32_t storedColor);
// The bounds of the pixels whose stored value & mask equals (or, for
// FindColor::No, differs from) storedColor & mask; empty when none.
enum class FindColor : uint8_t { No, Yes };
SRECT colorBounds(const BitmapDataCore& core, uint32_t mask, uint32_t storedColor, FindColor find);

// The difference image of two bitmaps of one size (compare): per pixel that
// differs, the difference of the colour channels (alpha 255) or, for equal
// colours, of the alphas (colour white); a new transparent bitmap the
// caller owns, or null when the bitmaps are equal. failed is set (and null
// answered) when the image cannot be made.
BitmapDataCore* differenceOf(const BitmapDataCore& a, const BitmapDataCore& b, bool* failed);

}  // namespace tuvo
