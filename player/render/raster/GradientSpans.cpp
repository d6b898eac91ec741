// The span procedures of gradient fills (linear, radial, focal radial) and
// shader fills. Gradient colours come from the 257-colour ramp: integer for
// anti-alias factors up to 4, float with ordered dither for 8 and 16.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/base/geom/FixedPoint.h"
#include "player/base/geom/VectorMath.h"
#include "player/render/raster/FillSpans.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/RasterLayerStack.h"

namespace tuvo {

namespace {

// The 8 x 8 ordered dither of the float path, in 1/64.
const uint8_t kBayer8[64] = {0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26,
                             12, 44, 4,  36, 14, 46, 6,  38, 60, 28, 52, 20, 62, 30, 54, 22,
                             3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27, 49, 17, 57, 25,
                             15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21};

// Brings a position in 1/256 of the gradient into the ramp. Reflect mirrors each odd period: 300
// has bit 0x100 set and low byte 44, so it becomes 211. The masks also work for negative
// positions, where repeat turns -1 into 255. Pad is the one case that can reach entry 256.
int32_t spreadIndex(int32_t r, uint8_t mode) {
    switch (gradientModeSpread(mode)) {
    case kSpreadReflect:
        return (r & 0x100) ? ((r & 0xff) ^ 0xff) : (r & 0xff);
    case kSpreadRepeat:
        return r & 0xff;
    default:
        return std::clamp(r, 0, 256);
    }
}

float spreadRatio(float t, uint8_t mode) {
    switch (gradientModeSpread(mode)) {
    case kSpreadReflect: {
        // The mirror image about 0 is the same, so the sign can go. 1.25 then lies in an odd
        // period and becomes 0.75.
        t = std::fabs(t);
        float f = std::floor(t);
        return std::fmod(f, 2.0f) == 0.0f ? t - f : f - t + 1.0f;
    }
    case kSpreadRepeat:
        return t - std::floor(t);
    default:
        return std::clamp(t, 0.0f, 1.0f);
    }
}

// The per-pixel step of the gradient mapping: (a, b) of the matrix scaled
// by the 256 units of a pixel.
void gradientStep(const SMATRIX& m, int32_t* sx, int32_t* sy) {
    // Must match the scale of gradientStart, where one pixel is 256 units; in 16.16 form, times
    // 256 is a shift right by 8. Only a and b matter, as the row is fixed within a run.
    if (m.isFloat()) {
        *sx = rintToInt32(m.af() * 256.0f);
        *sy = rintToInt32(m.bf() * 256.0f);
    } else {
        *sx = m.a >> 8;
        *sy = m.b >> 8;
    }
}

SPOINT gradientStart(const GradientFillData* d, int32_t x, int32_t row) {
    return d->matrix.transformPoint({wrapMul(x, 256), wrapMul(row, 256)});
}

// The index is not checked here; callers keep it within 0 .. 256.
SpanPixel rampPixel(const uint32_t* ramp, int32_t index) { return pixelOfLanes(lanesOfWord(ramp[index])); }

struct FocalForm {
    double fr, g;
};

FocalForm focalOf(const GradientFillData* d) {
    // The limit of 250/256 keeps fr below 1 in size, so the divisor of g cannot become zero.
    double fr = std::clamp<int32_t>(d->focal, -250, 250) / 256.0;
    return {fr, 1.0 / (1.0 - fr * fr)};
}

// Gives 0 at the focal point and 1 on the circle of radius 4194304 units, by solving for how far
// the point lies along the ray from the focus to the circle. With fr = 0.5 and the point at (1,
// 0), x is 0.5 and g is 4/3, so u is 1/3, the root is 2/3 and the ratio is 1. With fr = 0 it is
// the plain distance from the centre.
double focalRatio(const FocalForm& f, double px, double py) {
    double x = px * (1.0 / 4194304.0) - f.fr;
    double y = py * (1.0 / 4194304.0);
    double u = f.fr * x * f.g;
    double q = u * u + f.g * (x * x + y * y);
    return u + std::sqrt(q > 0 ? q : 0);
}

// The float ramp at ratio t (already spread) with a dither in 0 .. 1.
SpanPixel floatRampPixel(const float* ramp, float t, float dither) {
    // Staying just under 256 keeps e at 255 or less, so the upper neighbour q is at most entry
    // 256, the last one.
    float d = t >= 1.0f ? 255.99997f : t * 256.0f;
    if (d < 0)
        d = 0;
    float e = std::floor(d);
    float f = d - e;
    const float* p = ramp + 4 * static_cast<int32_t>(e);
    const float* q = p + 4;
    auto channel = [&](int k) {
        // The dither is added before the floor, so a value of 100.25 becomes 101 where the dither
        // is 0.75 or more and 100 elsewhere.
        float v = std::floor(std::fma(q[k] - p[k], f, dither + p[k]));
        return static_cast<uint32_t>(std::clamp(v, 0.0f, 255.0f));
    };
    // The ramp holds red, green, blue, alpha.
    return spanPixel(channel(2), channel(1), channel(0), channel(3));
}

// Maps -4194304 .. 4194304 to 0 .. 1, the same range that buildLinear maps to 0 .. 256.
float floatLinearRatio(int32_t px) { return static_cast<float>(px) * (1.0f / 8388608.0f) + 0.5f; }

// The gradient varies along x alone, so y and its step are not needed. The shift by 15 divides the
// width of 8388608 units into 256 parts: x = 0 gives entry 128 and x = 1048576 gives 160.
void buildLinear(const GradientFillData* d, SPOINT p, int32_t sx, int32_t count, SpanPixel* out) {
    int32_t x = p.x;
    for (int32_t i = 0; i < count; ++i) {
        int32_t r = gradientModeSpread(d->mode) == kSpreadPad && x < -4194304 ? 0 : (x >> 15) + 128;
        out[i] = rampPixel(d->ramp, spreadIndex(r, d->mode));
        x = wrapAdd(x, sx);
    }
}

void buildRadial(const GradientFillData* d, SPOINT p, int32_t sx, int32_t sy, int32_t count, SpanPixel* out) {
    // Only a starting guess: the two loops below correct it to the exact index, and later pixels
    // start from their neighbour's index, which is usually close.
    int32_t index = std::min(approxVectorLength(p) >> 14, 256);
    int32_t x = p.x, y = p.y;
    for (int32_t i = 0; i < count; ++i) {
        int64_t X = x >> 14, Y = y >> 14;
        // The cap at 65535 holds the index at 255, since 256 squared is 65536. For X = 30 and Y =
        // 40, q is 2500 and the index 50.
        int64_t q = std::min<int64_t>(X * X + Y * Y, 65535);
        // The largest index whose square does not pass q, searched from the
        // previous pixel's.
        while (index > 0 && static_cast<int64_t>(index) * index > q)
            --index;
        while (static_cast<int64_t>(index + 1) * (index + 1) <= q)
            ++index;
        out[i] = rampPixel(d->ramp, index);
        x = wrapAdd(x, sx);
        y = wrapAdd(y, sy);
    }
}

void buildFocal(const GradientFillData* d, SPOINT p, int32_t sx, int32_t sy, int32_t count, SpanPixel* out) {
    FocalForm f = focalOf(d);
    for (int32_t i = 0; i < count; ++i) {
        // Each position is computed from the start of the run in doubles, so it neither wraps nor
        // gathers rounding errors from pixel to pixel.
        double ratio = focalRatio(f, static_cast<double>(p.x) + static_cast<double>(sx) * i,
                                  static_cast<double>(p.y) + static_cast<double>(sy) * i);
        int32_t index = rintToInt32(ratio * 256.0);
        out[i] = rampPixel(d->ramp, spreadIndex(index, d->mode));
    }
}

void buildFloat(const GradientFillData* d, SPOINT p, int32_t sx, int32_t sy, int32_t column, int32_t row,
                int32_t count, SpanPixel* out) {
    // The pattern is tied to column and row, not to the start of the run, so it continues unbroken
    // across chunks and single pixels.
    const uint8_t* dither = kBayer8 + (row & 7) * 8;
    FocalForm f = focalOf(d);
    for (int32_t i = 0; i < count; ++i) {
        float t;
        // Every other selector takes the focal formula.
        if (d->selector == kGradientLinear)
            t = floatLinearRatio(wrapAdd(p.x, wrapMul(sx, i)));
        else
            t = static_cast<float>(focalRatio(f, static_cast<double>(p.x) + static_cast<double>(sx) * i,
                                              static_cast<double>(p.y) + static_cast<double>(sy) * i));
        t = spreadRatio(t, d->mode);
        out[i] = floatRampPixel(d->rampF, t, dither[(column + i) & 7] * (1.0f / 64.0f));
    }
}

}  // namespace

void buildGradientSpan(RasterFill* fill, int32_t x0, int32_t count, SpanPixel* out) {
    const GradientFillData* d = fill->gradientData();
    RasterContext* context = fill->owner;
    int32_t row = context->pixelRow;
    SPOINT p = gradientStart(d, x0, row);
    int32_t sx, sy;
    gradientStep(d->matrix, &sx, &sy);
    // Without a ramp the run takes the fill's current colour, which gradientPixelColor likewise
    // leaves in place.
    if (!d->ramp) {
        std::fill(out, out + count, fill->colour);
        return;
    }
    // The float path needs its own ramp; if that is absent, high anti-alias factors use the
    // integer ramp too.
    if (context->aaFactor > 7 && d->rampF) {
        buildFloat(d, p, sx, sy, x0, row, count, out);
        return;
    }
    switch (d->selector) {
    case kGradientRadial:
        buildRadial(d, p, sx, sy, count, out);
        break;
    case kGradientFocal:
        buildFocal(d, p, sx, sy, count, out);
        break;
    default:
        buildLinear(d, p, sx, count, out);
        break;
    }
}

void gradientDirectWrite(RasterFill* fill, int32_t x0, int32_t x1, AlphaWrite alpha) {
    RasterContext* c = fill->owner;
    if (!c || !c->rowPixels)
        return;
    SpanPixel buffer[kSpanChunk];
    // Runs are cut to the size of the stack buffer. Each chunk maps its own first pixel through
    // the matrix, so nothing carries over between chunks.
    for (int32_t from = x0; from < x1; from += kSpanChunk) {
        int32_t n = std::min(x1 - from, kSpanChunk);
        buildGradientSpan(fill, from, n, buffer);
        c->writeSpan(c, from, from + n, buffer, alpha);
    }
}

void gradientSpanSource(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span) {
    for (int32_t from = x0; from < x1; from += kSpanChunk) {
        int32_t n = std::min(x1 - from, kSpanChunk);
        SpanPixel* destination = span + (from - x0);
        // An opaque fill without layers replaces what lies below, so it can be built in place.
        // Otherwise the destination pixels are still needed and the fill goes into a buffer first.
        if (fill->blend == kFillOpaque && !fill->layers) {
            buildGradientSpan(fill, from, n, destination);
            continue;
        }
        SpanPixel own[kSpanChunk];
        buildGradientSpan(fill, from, n, own);
        laySpanOver(fill, own, destination, n);
    }
}

void gradientPixelColor(RasterFill* fill, int32_t x) {
    const GradientFillData* d = fill->gradientData();
    if (!d->ramp)
        return;
    SPOINT p = gradientStart(d, x, fill->owner->pixelRow);
    int32_t index;
    switch (d->selector) {
    case kGradientRadial:
        index = spreadIndex(approxVectorLength(p) >> 14, d->mode);
        break;
    case kGradientFocal:
        index = spreadIndex(rintToInt32(focalRatio(focalOf(d), p.x, p.y) * 256.0), d->mode);
        break;
    default: {
        int32_t r = gradientModeSpread(d->mode) == kSpreadPad && p.x < -4194304 ? 0 : (p.x >> 15) + 128;
        index = spreadIndex(r, d->mode);
        break;
    }
    }
    fill->colour = rampPixel(d->ramp, index);
}

void gradientPixelColorF(RasterFill* fill, int32_t x) {
    const GradientFillData* d = fill->gradientData();
    if (!d->rampF) {
        gradientPixelColor(fill, x);
        return;
    }
    int32_t row = fill->owner->pixelRow;
    SPOINT p = gradientStart(d, x, row);
    // A run of one pixel needs no step; passing x as the column gives it the same dither as in a
    // longer run.
    buildFloat(d, p, 0, 0, x, row, 1, &fill->colour);
}

// --- Shader fills. ---

namespace {

void buildShaderSpan(RasterFill* fill, int32_t x0, int32_t count, SpanPixel* out) {
    ShaderFillData* d = fill->shaderData();
    RasterContext* context = fill->owner;
    RasterShaderInstance* instance =
        d->shader ? d->shader->threadInstance(context ? context->threadIndex + 1 : 0) : nullptr;
    // Returns with out untouched, so callers must fill it with a defined colour beforehand.
    if (!instance || count <= 0)
        return;
    // Pixel positions become 16.16 values; the shift is done unsigned because the column can be
    // negative.
    SPOINT p = d->matrix.transformPoint({static_cast<int32_t>(static_cast<uint32_t>(x0) << 16),
                                         static_cast<int32_t>(static_cast<uint32_t>(context->pixelRow) << 16)});
    float px = static_cast<float>(wrapAdd(p.x, d->offsetX)) * (1.0f / 65536.0f);
    float py = static_cast<float>(wrapAdd(p.y, d->offsetY)) * (1.0f / 65536.0f);
    // The instance keeps its inputs as state, so they must be set before run is called.
    instance->stepX = static_cast<float>(d->a) * (1.0f / 65536.0f);
    instance->stepY = static_cast<float>(d->b) * (1.0f / 65536.0f);
    instance->output = out;
    instance->source = nullptr;
    instance->destination = nullptr;
    instance->constant[0] = 0.0f;
    instance->constant[1] = 1.0f;
    instance->centre[0] = -0.5f;
    instance->centre[1] = -0.5f;
    // Sets the coordinates of four neighbouring pixels, counted from the start of the run.
    auto setCoordinates = [&](int32_t first) {
        for (int32_t i = 0; i < 4; ++i) {
            instance->coordX[i] = std::fma(static_cast<float>(first + i), instance->stepX, px + 0.5f);
            instance->coordY[i] = std::fma(static_cast<float>(first + i), instance->stepY, py + 0.5f);
        }
    };
    // Whole groups of four go first and the rest in a second call. A count of 7 runs 4 pixels,
    // then 3 with coordinates from pixel 4 and output at out + 4; a count below 4 makes only the
    // second call.
    int32_t blocks = count & ~3;
    setCoordinates(0);
    if (blocks > 0)
        instance->run(blocks, 4);
    if (count > blocks) {
        setCoordinates(blocks);
        instance->output = out + blocks;
        instance->run(count - blocks, count - blocks);
    }
    applyColorTables(d->tables, out, count);
}

}  // namespace

void shaderDirectWrite(RasterFill*, int32_t, int32_t, AlphaWrite) {}

void shaderSpanSource(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span) {
    for (int32_t from = x0; from < x1; from += kSpanChunk) {
        int32_t n = std::min(x1 - from, kSpanChunk);
        SpanPixel own[kSpanChunk];
        // Leaves transparent black in the buffer when the shader has no instance for this thread.
        std::memset(own, 0, sizeof(SpanPixel) * static_cast<size_t>(n));
        buildShaderSpan(fill, from, n, own);
        laySpanOver(fill, own, span + (from - x0), n);
    }
}

void shaderPixelColor(RasterFill* fill, int32_t x) {
    SpanPixel p = spanPixel(0, 0, 0, 0);
    buildShaderSpan(fill, x, 1, &p);
    // Without an instance the colour becomes transparent black; the fill's previous colour is not
    // kept.
    fill->colour = p;
}

}  // namespace tuvo
