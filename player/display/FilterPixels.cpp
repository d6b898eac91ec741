/*
 * Runs the software filters over premultiplied 32-bit pictures and works out how far each filter
 * reaches. A picture goes through applyFilters and filterPicture to a filter object, while
 * runFilterKernel is the direct switch from a record's kind to its kernel. Blur and colour matrix
 * are done here, and the other kernels are called. Blurs work on rows and write them transposed,
 * so two calls cover both axes and restore the orientation. For partial updates, filterDependency
 * must first accept the list, and its result then tells refilterArea how large a window to filter
 * again.
 */
#include "player/display/FilterPixels.h"
#include "player/display/FilterKernels.h"
#include "player/display/BitmapFilter.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

#include "player/image/PixelConversions.h"

namespace tuvo {

double qualitySpread(int32_t q) {
    static const float kSpread[11] = {0.0f, 1.0f, 2.1f, 2.7f, 3.1f, 3.5f, 3.8f, 4.0f, 4.2f, 4.4f, 4.6f};
    if (q <= 0)
        return 0;
    if (q <= 10)
        return kSpread[q];
    // Whole-number halving above the table: 11 gives 5 and 15, the highest value qualityOf
    // returns, gives 7.
    return double(q / 2);
}

// At the application scale of 1.
double effectiveBlur(double blur) {
    double b = (blur - 1) + 1;
    // The NaN test comes first because std::max would hand a NaN in its first argument straight
    // back.
    return std::isnan(b) ? 1 : std::max(b, 1.0);
}

// The fraction is dropped, so 2.9 means two passes. NaN is caught before the clamp, which would
// let it through to the integer conversion.
int32_t qualityOf(double v) { return std::isnan(v) ? 0 : int32_t(std::clamp(v, 0.0, 15.0)); }

namespace {

// The pixels a blur adds on one side: half the spread width, rounded. Blur 4 at quality 1 gives 4
// * 1 + 1 = 5, so 2 pixels; at quality 3 it gives 11.8, rounded to 12, so 6. Quality 0 leaves 1 >>
// 1 = 0. The clamp bounds the value before it becomes an integer.
int32_t blurMargin(double blur, int32_t quality) {
    double v = std::nearbyint(effectiveBlur(blur) * qualitySpread(quality) + 1);
    return int32_t(std::clamp(v, 0.0, 1e6)) >> 1;
}

// The weights of one box: 2c + 1 whole pixels weighing a, the two partial
// edge pixels d, all of it g; R the 24-bit reciprocal of g.
struct BoxBlurParams {
    int32_t a = 1, c = 0, d = 0, g = 1;
    uint32_t reciprocal = 0;

    // Sets the weights for width w on a row of this length, or answers false when the row needs no
    // blur; the fields then keep their defaults and the callers copy the row instead. Width 4 on a
    // long row gives a = 16, c = 1, d = 8, g = 16 * 3 + 2 * 8 = 64 and reciprocal 262145.
    bool compute(int32_t length, double w) {
        // The box is held to half the row, so rows of one or two pixels are not blurred.
        double m = std::min({w, 254.0, length / 2.0});
        // Written as a negated test so that a NaN width, which std::min returns here because it
        // stands first, also counts as no blur.
        if (!(m > 1))
            return false;
        int32_t shift = 0;
        // Narrow boxes get a larger whole-pixel weight, so that the partial edge weight d keeps
        // some precision. For m = 4 the loop stops at i = 2, giving shift 4 and a = 16; from 128
        // on, a stays 1. This keeps g under 128 for the narrow boxes.
        if (m < 128) {
            for (int32_t i = 0; i <= 6; ++i)
                if (m < double(1 << (i + 1))) {
                    shift = 6 - i;
                    break;
                }
        }
        a = 1 << shift;
        c = int32_t(std::floor(m / 2 - 0.5));
        // The part of a pixel left beyond the c whole ones, in units of 1 / a and cut toward zero:
        // for m = 4 it is 16 * 1.5 - 16 = 8.
        d = int32_t(std::fma(double(a), m / 2 - 0.5, -double(a) * c));
        g = a * (2 * c + 1) + 2 * d;
        // The added 1 makes up for the truncated division. With g = 96, a flat row of 255 would
        // otherwise come out as 254; with it, flat rows keep their value and no result exceeds
        // 255.
        reciprocal = uint32_t((1u << 24) / uint32_t(g)) + 1;
        return true;
    }
};

// One pass over a row of `Lanes` channels per pixel; the row's ends repeat
// outward.
template <int Lanes>
void blurRow(const uint16_t* in, uint16_t* out, int32_t length, const BoxBlurParams& p) {
    // Positions outside the row read its first or last pixel.
    auto at = [&](int32_t i, int32_t lane) { return uint32_t(in[std::clamp(i, 0, length - 1) * Lanes + lane]); };
    for (int32_t lane = 0; lane < Lanes; ++lane) {
        // `whole` is a running sum of the 2c + 1 full pixels around i, so the cost per pixel does
        // not grow with the box width. It starts centred on pixel 0.
        uint32_t whole = 0;
        for (int32_t k = -p.c; k <= p.c; ++k)
            whole += at(k, lane);
        for (int32_t i = 0; i < length; ++i) {
            // The two partial pixels lie just outside the full ones, at i - c - 1 and i + c + 1.
            uint32_t sum = uint32_t(p.a) * whole + uint32_t(p.d) * (at(i - p.c - 1, lane) + at(i + p.c + 1, lane));
            out[i * Lanes + lane] = uint16_t((uint64_t(sum) * p.reciprocal) >> 24);
            // Moves the window one pixel on: i + c + 1 enters and i - c leaves. The leaving pixel
            // may lie behind i, so `in` and `out` must be different buffers.
            whole += at(i + p.c + 1, lane);
            whole -= at(i - p.c, lane);
        }
    }
}

// The passes of one row held in `one` (its result left in the returned
// buffer, one of the two).
template <int Lanes>
uint16_t* blurPasses(uint16_t* one, uint16_t* two, int32_t length, int32_t passes, const BoxBlurParams& p) {
    // The buffers swap roles after each pass, so the result is in `one` after an even number of
    // passes and in `two` after an odd number. The caller must use the returned pointer, and must
    // fill `one` again for the next row.
    uint16_t* in = one;
    uint16_t* out = two;
    for (int32_t pass = 0; pass < passes; ++pass) {
        blurRow<Lanes>(in, out, length, p);
        // A window without alpha leaves nothing.
        if (Lanes == 4)
            for (int32_t i = 0; i < length; ++i)
                if (out[i * 4 + 3] == 0)
                    out[i * 4] = out[i * 4 + 1] = out[i * 4 + 2] = 0;
        std::swap(in, out);
    }
    return in;
}

// Splits a premultiplied pixel into straight channels, the form in which the colour matrix applies
// its weights.
void unpremultiply(uint32_t v, int32_t& a, int32_t& r, int32_t& g, int32_t& b) {
    uint32_t straight = unpremultiplyPixel(v);
    a = int32_t(straight >> 24);
    r = int32_t(straight >> 16 & 0xff);
    g = int32_t(straight >> 8 & 0xff);
    b = int32_t(straight & 0xff);
}

uint32_t premultiplied(int32_t a, int32_t r, int32_t g, int32_t b) {
    return premultiplyPixel(0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b), uint32_t(a));
}

// values[0] and values[1] are the blur widths, values[2] the quality. Having nothing to blur still
// counts as a filter that ran, so the answer is true.
bool runBlur(const FilterRecord& f, uint32_t* pixels, int32_t width, int32_t height) {
    int32_t quality = qualityOf(f.values[2]);
    double bx = effectiveBlur(f.values[0]), by = effectiveBlur(f.values[1]);
    if (quality == 0 || (bx <= 1.00001 && by <= 1.00001) || width <= 0 || height <= 0)
        return true;
    // Each row of this buffer is a column of the picture, hence the stride of `height`. The second
    // call blurs those rows and turns them back into `pixels`, which the first call has finished
    // reading.
    std::vector<uint32_t> columns(size_t(width) * size_t(height));
    boxBlurRows(pixels, width, columns.data(), height, width, height, quality, bx);
    boxBlurRows(columns.data(), height, pixels, width, height, width, quality, by);
    return true;
}

// The matrix's classification and its 11-bit integer copy.
struct ColorMatrix {
    // Four rows of five numbers, for red, green, blue and alpha: the weights of r, g, b and a,
    // then an offset on the 0..255 scale.
    float m[20] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    bool alphaOnly = false;
    bool fixedReady = false;
    int32_t fixed[20] = {};

    explicit ColorMatrix(const std::vector<double>& values) {
        // Values missing from a short list become 0, not the identity defaults.
        for (size_t i = 0; i < 20; ++i)
            m[i] = i < values.size() ? float(values[i]) : 0.0f;
        static const float kIdentity[15] = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0};
        bool identityRows = std::equal(kIdentity, kIdentity + 15, m);
        // Colours unchanged and alpha only scaled by 0..1: premultiplied pixels can then be scaled
        // directly, without dividing by alpha. The integer copy is not made, so alphaOnly must be
        // tested before fixedReady.
        if (identityRows && m[15] == 0 && m[16] == 0 && m[17] == 0 && m[19] == 0 && m[18] >= 0 && m[18] <= 1) {
            alphaOnly = true;
            return;
        }
        // Bounds each row's largest and smallest sums, so that the integer arithmetic stays within
        // 32 bits. Weights that sum to 16 give 32768, above 32000, and one such row leaves the
        // whole matrix to the floating-point path.
        for (int32_t row = 0; row < 4; ++row) {
            float negative = 0, positive = 0;
            for (int32_t k = 0; k < 4; ++k) {
                float w = m[row * 5 + k];
                if (w < 0)
                    negative = std::fma(2048.0f, w, negative);
                else
                    positive = std::fma(2048.0f, w, positive);
            }
            float offset = m[row * 5 + 4];
            if (positive + 4 * std::max(offset, 0.0f) > 32000 || negative + 4 * std::min(offset, 0.0f) < -32000)
                return;
        }
        // 2048 stands for 1, so a weight of 0.3 becomes 614 and an offset of 10 becomes 20480.
        for (int32_t i = 0; i < 20; ++i)
            fixed[i] = int32_t(std::nearbyint(double(m[i]) * 2048));
        fixedReady = true;
    }
};

bool runColorMatrix(const FilterRecord& f, uint32_t* pixels, int32_t width, int32_t height, PictureAlpha alpha) {
    ColorMatrix cm(f.lists[0]);
    bool transparent = alpha == PictureAlpha::Transparent;
    auto clampByte = [](double v) { return int32_t(std::clamp(std::nearbyint(v), 0.0, 255.0)); };
    int32_t zr = clampByte(cm.m[4]), zg = clampByte(cm.m[9]), zb = clampByte(cm.m[14]), za = clampByte(cm.m[19]);
    // The result for a pixel word of 0, made once from the offsets alone, rounded and clamped. A
    // nonzero alpha offset can therefore fill empty areas.
    uint32_t zero = transparent ? premultiplied(za, zr, zg, zb) : 0xFF000000u | uint32_t(zr) << 16 | uint32_t(zg) << 8 | uint32_t(zb);
    size_t count = size_t(width) * size_t(height);
    if (cm.alphaOnly) {
        // The scale is in 256ths, so 1 becomes 256 and changes nothing, while 0.5 becomes 128 and
        // takes 255 to 127. All four channels shrink alike, which keeps the pixel premultiplied.
        uint32_t s = uint32_t(int32_t(cm.m[18] * 256));
        for (size_t i = 0; i < count; ++i) {
            uint32_t v = pixels[i];
            uint32_t out = 0;
            for (int shift = 0; shift < 32; shift += 8)
                out |= (((v >> shift & 0xff) * s) >> 8) << shift;
            // In an opaque picture the colours are still scaled, but alpha goes back to 255.
            pixels[i] = transparent ? out : (out | 0xFF000000u);
        }
        return true;
    }
    for (size_t i = 0; i < count; ++i) {
        uint32_t v = pixels[i];
        if (v == 0) {
            pixels[i] = zero;
            continue;
        }
        int32_t a, r, g, b;
        if (transparent)
            unpremultiply(v, a, r, g, b);
        else
            a = 255, r = int32_t(v >> 16 & 0xff), g = int32_t(v >> 8 & 0xff), b = int32_t(v & 0xff);
        int32_t out[4];
        bool alphaBelow = false;
        for (int32_t row = 0; row < 4; ++row) {
            if (cm.fixedReady) {
                const int32_t* w = cm.fixed + row * 5;
                int32_t s = r * w[0] + g * w[1] + b * w[2] + a * w[3] + w[4];
                // 522240 is 255 * 2048, the first sum that saturates. Below it the shift drops the
                // fraction: 201 at weight 0.5 is 201 * 1024 >> 11 = 100.
                out[row] = s < 0 ? 0 : s < 522240 ? (s >> 11) : 255;
                if (row == 3)
                    alphaBelow = s < 522240;
            } else {
                // The same sum without the range limit; here the result is rounded to nearest
                // rather than cut.
                const float* w = cm.m + row * 5;
                double s = std::fma(double(a), w[3], std::fma(double(b), w[2], std::fma(double(r), w[0], double(g) * w[1])));
                out[row] = clampByte(s + w[4]);
                if (row == 3)
                    alphaBelow = out[3] < 255;
            }
        }
        // At full alpha the straight colours are already the premultiplied ones and are packed
        // directly. Opaque pictures take this branch too, so their computed alpha is ignored.
        if (alphaBelow && transparent)
            pixels[i] = premultiplied(out[3], out[0], out[1], out[2]);
        else
            pixels[i] = 0xFF000000u | uint32_t(out[0]) << 16 | uint32_t(out[1]) << 8 | uint32_t(out[2]);
    }
    return true;
}

}  // namespace

// Pixel k of row r is written to k * destinationStride + r: with a stride of 100, pixel 5 of row 2
// lands at 502. Strides count pixels, and source and destination must not overlap, since rows
// still to be read would be overwritten.
void boxBlurRows(const uint32_t* source, int32_t sourceStride, uint32_t* destination, int32_t destinationStride,
                 int32_t length, int32_t rows, int32_t passes, double w) {
    if (passes <= 0 || length <= 0)
        return;
    BoxBlurParams p;
    bool blur = p.compute(length, w);
    std::vector<uint16_t> one(size_t(length) * 4), two(size_t(length) * 4);
    for (int32_t r = 0; r < rows; ++r) {
        const uint32_t* row = source + size_t(r) * size_t(sourceStride);
        // Too narrow a width still has to transpose, because the caller's second call expects
        // turned rows.
        if (!blur) {
            for (int32_t k = 0; k < length; ++k)
                destination[size_t(k) * size_t(destinationStride) + size_t(r)] = row[k];
            continue;
        }
        for (int32_t k = 0; k < length; ++k) {
            uint32_t v = row[k];
            // Lanes run blue, green, red, alpha; blurPasses relies on alpha being lane 3.
            one[k * 4] = uint16_t(v & 0xff);
            one[k * 4 + 1] = uint16_t(v >> 8 & 0xff);
            one[k * 4 + 2] = uint16_t(v >> 16 & 0xff);
            one[k * 4 + 3] = uint16_t(v >> 24);
        }
        const uint16_t* in = blurPasses<4>(one.data(), two.data(), length, passes, p);
        for (int32_t k = 0; k < length; ++k)
            destination[size_t(k) * size_t(destinationStride) + size_t(r)] =
                uint32_t(in[k * 4]) | uint32_t(in[k * 4 + 1]) << 8 | uint32_t(in[k * 4 + 2]) << 16 |
                uint32_t(in[k * 4 + 3]) << 24;
    }
}

// The one-lane form of boxBlurRows, with the same weights and edge rule. Values are widened to 16
// bits for the shared passes and fit a byte again afterwards, as a box average does not exceed its
// largest input.
void boxBlurMaskRows(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
                     int32_t length, int32_t rows, int32_t passes, double w) {
    if (passes <= 0 || length <= 0)
        return;
    BoxBlurParams p;
    bool blur = p.compute(length, w);
    std::vector<uint16_t> one(static_cast<size_t>(length)), two(static_cast<size_t>(length));
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* row = source + size_t(r) * size_t(sourceStride);
        if (!blur) {
            for (int32_t k = 0; k < length; ++k)
                destination[size_t(k) * size_t(destinationStride) + size_t(r)] = row[k];
            continue;
        }
        for (int32_t k = 0; k < length; ++k)
            one[size_t(k)] = row[k];
        const uint16_t* in = blurPasses<1>(one.data(), two.data(), length, passes, p);
        for (int32_t k = 0; k < length; ++k)
            destination[size_t(k) * size_t(destinationStride) + size_t(r)] = uint8_t(in[k]);
    }
}

// The one case that cannot run is a shader filter without its shader.
bool filterRunsOnPictures(const FilterRecord& filter) { return filter.kind != FilterKind::Shader || filter.shader; }

namespace {

// A shader filter reaches as far as its extension says (values 1 to 4:
// left, right, top, bottom), whether or not it has a program. Negative
// sides grow nothing; the cap keeps the sums of a list within 32 bits and
// is beyond any bitmap's side.
FilterReach shaderReach(const FilterRecord& f) {
    auto side = [](double v) {
        constexpr double kMaxSide = double(1 << 24);
        // NaN fails the comparison and gives 0; fractions are dropped, so 3.9 grows the side by 3.
        return v > 0 ? int32_t(std::min(v, kMaxSide)) : 0;
    };
    FilterReach r;
    r.left = side(f.values[1]);
    r.right = side(f.values[2]);
    r.top = side(f.values[3]);
    r.bottom = side(f.values[4]);
    return r;
}

}  // namespace

FilterReach filterReach(const FilterRecord& f) {
    const double* v = f.values;
    switch (f.kind) {
    case FilterKind::Blur: {
        FilterReach r;
        int32_t q = qualityOf(v[2]);
        // The blur is symmetric, so each axis has one margin for both sides. Width 4 at quality 1
        // gives 2 left and 2 right.
        r.left = r.right = blurMargin(v[0], q);
        r.top = r.bottom = blurMargin(v[1], q);
        return r;
    }
    case FilterKind::DropShadow:
    case FilterKind::Glow:
    case FilterKind::Bevel:
    case FilterKind::GradientGlow:
    case FilterKind::GradientBevel:
        return shadowFilterReach(f);
    case FilterKind::Convolution:
        return convolutionReach(f);
    case FilterKind::DisplacementMap:
        return displacementReach(f);
    case FilterKind::Shader:
        return shaderReach(f);
    default:
        // Kinds without a case, the colour matrix among them, change pixels in place and need no
        // room.
        return FilterReach{};
    }
}

// Sides add up because each filter works on the already grown result of the one before it.
FilterReach filterReach(const FilterList& filters) {
    FilterReach total;
    for (const FilterRecord& f : filters) {
        FilterReach r = filterReach(f);
        total.left += r.left;
        total.right += r.right;
        total.top += r.top;
        total.bottom += r.bottom;
    }
    return total;
}

bool filterPicture(const FilterRecord& filter, uint32_t* pixels, int32_t width, int32_t height, PictureAlpha alpha) {
    // With no pixels to work on, the answer still tells whether the filter could run.
    if (!pixels || width <= 0 || height <= 0)
        return filterRunsOnPictures(filter);
    FilterSurface picture{pixels, width, height, alpha};
    // The sides are given as left, right, top, bottom. The same surface is passed as source and
    // destination, so the result replaces the picture.
    const SRECT all{0, width, 0, height};
    return makeBitmapFilter(filter)->apply(&picture, all, &picture, all, all, FilterScale{});
}

bool runFilterKernel(const FilterRecord& filter, uint32_t* pixels, int32_t width, int32_t height, PictureAlpha alpha) {
    switch (filter.kind) {
    case FilterKind::Blur:
        return runBlur(filter, pixels, width, height);
    case FilterKind::ColorMatrix:
        return runColorMatrix(filter, pixels, width, height, alpha);
    case FilterKind::DropShadow:
    case FilterKind::Glow:
    case FilterKind::Bevel:
    case FilterKind::GradientGlow:
    case FilterKind::GradientBevel:
        return runShadowFilter(filter, pixels, width, height, alpha);
    case FilterKind::Convolution:
        return runConvolution(filter, pixels, width, height, alpha);
    case FilterKind::DisplacementMap:
        return runDisplacementMap(filter, pixels, width, height, alpha);
    case FilterKind::Shader:
        // Its kernel samples beyond the picture: ShaderBitmapFilter gives
        // it a bordered copy.
        return false;
    }
    return false;
}

namespace {

constexpr double kDegreesPerRadian = 180 / 3.14159265358979323846;

// Only the part above 1 is scaled, since width 1 means no blur: 5 at scale 2 becomes 9, and 1
// stays 1.
double blurAtScale(double blur, double s) { return blur > 1 ? (blur - 1) * s + 1 : blur; }

// Distance in v[0], angle in degrees in v[1].
void offsetAtScale(double* v, double sx, double sy) {
    // An even scale keeps the direction, so the distance alone changes.
    if (sx == sy) {
        v[0] *= sx;
        return;
    }
    if (!std::isfinite(v[0]) || !std::isfinite(v[1]))
        return;
    // An uneven scale also turns the offset. Distance 10 at 45 degrees with scales 2 and 1 becomes
    // (14.14, 7.07), which is distance 15.81 at about 26.6 degrees. A negative distance comes out
    // positive with its direction carried by the angle.
    double angle = std::fmod(v[1], 360.0) / kDegreesPerRadian;
    double x = std::cos(angle) * v[0] * sx, y = std::sin(angle) * v[0] * sy;
    v[0] = std::hypot(x, y);
    v[1] = v[0] > 0 ? std::atan2(y, x) * kDegreesPerRadian : 0;
}

// `blurX` is the index of the horizontal width in the record's values; the vertical one must
// follow it directly.
void blursAtScale(double* v, int blurX, double sx, double sy) {
    v[blurX] = blurAtScale(v[blurX], sx);
    v[blurX + 1] = blurAtScale(v[blurX + 1], sy);
}

}  // namespace

// Works on a copy and leaves the caller's records alone. The index passed to blursAtScale is where
// each kind keeps its blur pair; kinds without a case are returned unscaled.
FilterList filtersAtScale(const FilterList& filters, double sx, double sy) {
    FilterList out = filters;
    if (sx == 1 && sy == 1)
        return out;
    for (FilterRecord& f : out) {
        double* v = f.values;
        switch (f.kind) {
        case FilterKind::Blur:
            blursAtScale(v, 0, sx, sy);
            break;
        case FilterKind::Glow:
            blursAtScale(v, 2, sx, sy);
            break;
        case FilterKind::DropShadow:
            offsetAtScale(v, sx, sy);
            blursAtScale(v, 4, sx, sy);
            break;
        case FilterKind::Bevel:
            offsetAtScale(v, sx, sy);
            blursAtScale(v, 6, sx, sy);
            break;
        case FilterKind::GradientGlow:
        case FilterKind::GradientBevel:
            offsetAtScale(v, sx, sy);
            blursAtScale(v, 5, sx, sy);
            break;
        case FilterKind::DisplacementMap:
            // The map lies at its point scaled (whole parameter units
            // first), drawn at the scale, and moves pixels by as much more.
            v[1] = std::trunc(v[1]) * sx;
            // Truncating before scaling matters: 10.7 at scale 1.5 becomes 15, not 16.05.
            f.pointY = std::trunc(f.pointY) * sy;
            v[4] *= sx;
            v[5] *= sy;
            f.mapScaleX *= sx;
            f.mapScaleY *= sy;
            break;
        default:
            break;
        }
    }
    return out;
}

// Runs the list in order, each filter on the previous one's result. A filter that answers false
// does not stop the rest.
void applyFilters(const FilterList& filters, uint32_t* pixels, int32_t width, int32_t height) {
    for (const FilterRecord& f : filters)
        filterPicture(f, pixels, width, height, PictureAlpha::Transparent);
}

namespace {

// The whole-pixel radius one box pass of width `w` reads on each side, and
// the passes: a pass reads c + 1 pixels each side (BoxBlurParams), c never
// more than w / 2.
int32_t blurDependency(double w, int32_t passes) {
    if (passes <= 0 || !(w > 1.00001))
        return 0;
    double m = std::min(w, 254.0);
    // An upper bound, rounded up: width 4 with 3 passes gives 3 * (2 + 1) = 9 pixels, while the
    // passes read 2 each.
    return passes * (int32_t(std::ceil(m / 2)) + 1);
}

// The least side over which a blur of width `w` is not cut (BoxBlurParams
// takes at most half the side; the shadow kernel adds rows below that).
int32_t blurMinimumSide(double w) { return w > 1.00001 ? 2 * int32_t(std::ceil(std::min(w, 254.0))) + 2 : 0; }

// Adds one filter to the running totals. Distances add, since a filter reads pixels that earlier
// ones computed from their own neighbours; minimum sides take the largest, since every blur runs
// in the same window.
bool addDependency(const FilterRecord& f, FilterDependency& d) {
    const double* v = f.values;
    switch (f.kind) {
    case FilterKind::ColorMatrix:
        return true;
    case FilterKind::Blur: {
        int32_t q = qualityOf(v[2]);
        double bx = effectiveBlur(v[0]), by = effectiveBlur(v[1]);
        d.x += blurDependency(bx, q);
        d.y += blurDependency(by, q);
        // Width 4 asks for a side of 10, whose half, 5, stays above the blur width, so compute
        // does not shorten the box as it would in a smaller window.
        d.minWidth = std::max(d.minWidth, blurMinimumSide(bx));
        d.minHeight = std::max(d.minHeight, blurMinimumSide(by));
        return true;
    }
    case FilterKind::DropShadow:
    case FilterKind::Glow:
    case FilterKind::Bevel:
    case FilterKind::GradientGlow:
    case FilterKind::GradientBevel: {
        // The mask's blur, then samples at the offset (a bevel's on both
        // sides) between two cells.
        ShadowDependency s = shadowDependency(f);
        d.x += blurDependency(s.blurX, s.passes) + s.offsetX + 2;
        d.y += blurDependency(s.blurY, s.passes) + s.offsetY + 2;
        d.minWidth = std::max(d.minWidth, blurMinimumSide(s.blurX));
        d.minHeight = std::max(d.minHeight, blurMinimumSide(s.blurY));
        return true;
    }
    case FilterKind::Convolution: {
        // The window around each pixel, and the object edge that lies the
        // reach inside the picture.
        FilterReach r = convolutionReach(f);
        d.x += 2 * r.left + 1;
        d.y += 2 * r.top + 1;
        return true;
    }
    case FilterKind::DisplacementMap:
    case FilterKind::Shader:
        // What these read depends on a map or a program, so no distance is given and the list
        // cannot be refiltered in part.
        return false;
    }
    return false;
}

}  // namespace

bool filterDependency(const FilterList& filters, FilterDependency& out) {
    FilterDependency d;
    for (const FilterRecord& f : filters) {
        if (!addDependency(f, d))
            return false;
        // Beyond any picture's side; keeps the sums within 32 bits.
        constexpr int32_t kCap = 1 << 20;
        d.x = std::min(d.x, kCap);
        d.y = std::min(d.y, kCap);
    }
    // Written on success alone; after a false answer the caller's value is unchanged. An empty
    // list succeeds with the default dependency.
    out = d;
    return true;
}

void refilterArea(const FilterList& filters, const FilterDependency& dependency, const uint32_t* source,
                  uint32_t* filtered, int32_t width, int32_t height, int32_t x0, int32_t y0, int32_t x1, int32_t y1,
                  int32_t (&written)[4]) {
    // Stays all zero when nothing is refiltered; otherwise it holds x from, x to, y from, y to,
    // with the ends exclusive.
    written[0] = written[1] = written[2] = written[3] = 0;
    // The pixels the change reaches, and the window they are computed
    // from (one axis at a time: [from, to) within [0, side)).
    struct Span {
        int64_t outFrom, outTo, from, to;
    };
    // The reach is applied twice: once for the pixels the change affects, once for what those
    // pixels read. A change over [100, 110) with reach 9 in a side of 200 gives output [91, 119)
    // and window [82, 128).
    auto span = [](int64_t a, int64_t b, int64_t reach, int64_t least, int64_t side) {
        Span s;
        s.outFrom = std::max<int64_t>(a - reach, 0);
        s.outTo = std::min<int64_t>(b + reach, side);
        s.from = std::max<int64_t>(s.outFrom - reach, 0);
        s.to = std::min<int64_t>(s.outTo + reach, side);
        // Widened to the least side, toward the picture's far edge first.
        if (s.to - s.from < least) {
            s.to = std::min<int64_t>(s.from + least, side);
            // If the far edge stops the widening, the start moves back. With a side of 130 and a
            // least side of 60, the window above becomes [70, 130). A side shorter than the least
            // one is taken whole.
            s.from = std::max<int64_t>(s.to - least, 0);
        }
        return s;
    };
    if (x0 >= x1 || y0 >= y1 || width <= 0 || height <= 0)
        return;
    Span sx = span(x0, x1, dependency.x, dependency.minWidth, width);
    Span sy = span(y0, y1, dependency.y, dependency.minHeight, height);
    if (sx.outFrom >= sx.outTo || sy.outFrom >= sy.outTo)
        return;
    const int64_t w = sx.to - sx.from, h = sy.to - sy.from;
    std::vector<uint32_t> window(size_t(w * h));
    // The window is cut from the unfiltered source, because the whole list runs again. `width` is
    // the row stride of both pictures.
    for (int64_t y = 0; y < h; ++y)
        std::copy_n(source + (sy.from + y) * width + sx.from, w, window.begin() + y * w);
    applyFilters(filters, window.data(), int32_t(w), int32_t(h));
    // Only the output part is copied back. Pixels nearer the window's border were computed without
    // their real neighbours and would leave seams.
    for (int64_t y = sy.outFrom; y < sy.outTo; ++y)
        std::copy_n(window.begin() + (y - sy.from) * w + (sx.outFrom - sx.from), sx.outTo - sx.outFrom,
                    filtered + y * width + sx.outFrom);
    written[0] = int32_t(sx.outFrom);
    written[1] = int32_t(sx.outTo);
    written[2] = int32_t(sy.outFrom);
    written[3] = int32_t(sy.outTo);
}

// Compares every value slot and list exactly, whatever the kind uses. A NaN differs from itself,
// so a record holding one never equals even its own copy.
bool sameFilter(const FilterRecord& x, const FilterRecord& y) {
    if (swfFilterId(x) != swfFilterId(y) || x.pointY != y.pointY || x.map() != y.map() || x.shader != y.shader ||
        x.mapScaleX != y.mapScaleX || x.mapScaleY != y.mapScaleY)
        return false;
    for (int k = 0; k < FilterRecord::kMaxValues; ++k)
        if (x.values[k] != y.values[k])
            return false;
    for (int k = 0; k < FilterRecord::kMaxLists; ++k)
        if (x.lists[k] != y.lists[k])
            return false;
    return true;
}

// Order counts: the same filters in another sequence are a different list.
bool sameFilters(const FilterList& a, const FilterList& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameFilter(a[i], b[i]))
            return false;
    return true;
}

}  // namespace tuvo
