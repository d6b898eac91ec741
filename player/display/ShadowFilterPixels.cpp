// The shadow family over a picture: drop shadow, glow, bevel and the two
// gradient filters share one kernel. An 8-bit mask of the picture's alpha
// (inverted for inner shadows and glows) is blurred, sampled at the
// shadow's offset to 1/256 pixel (a bevel samples it on both sides and
// takes the difference), turned into colour (one colour, a highlight and a
// shadow colour, or a 256-step gradient ramp) scaled by the strength, and
// combined with the picture by the inner, knockout, composite and full
// flags. The whole picture is the object: the reach around it is
// transparent, so "outside the object" needs no case of its own.
#include <algorithm>
#include <cmath>
#include <vector>

#include "player/base/FilterRecord.h"
#include "player/display/FilterKernels.h"
#include "player/image/PixelConversions.h"
#include "player/render/raster/GradientRamp.h"

namespace tuvo {

namespace {

struct ShadowParams {
    uint32_t color = 0;        // straight ARGB; a bevel's highlight
    uint32_t secondColor = 0;  // a bevel's shadow
    double blurX = 0, blurY = 0;
    int32_t quality = 0;
    int32_t strength = 0;  // 8.8
    double angle = 0;      // radians
    double distance = 0;
    bool inner = false, knockout = false, composite = true, bevel = false, full = false;
    bool gradient = false;
    GradientRecord stops{};
};

uint32_t argbOf(double color, double alpha) { return filterAlphaByte(alpha) << 24 | (filterColorWord(color) & 0xFFFFFF); }

ShadowParams paramsOf(const FilterRecord& r) {
    ShadowParams p;
    const double* v = r.values;
    double strength = 0, angleDegrees = 0;
    // Bevel types by index: 0 inner, 1 outer, 2 full.
    auto setType = [&](double type) {
        int32_t t = std::isnan(type) ? 0 : int32_t(std::clamp(type, 0.0, 2.0));
        p.inner = t == 0;
        p.full = t == 2;
    };
    switch (r.kind) {
    case FilterKind::DropShadow:
        p.distance = v[0], angleDegrees = v[1];
        p.color = argbOf(v[2], v[3]);
        p.blurX = v[4], p.blurY = v[5], strength = v[6], p.quality = qualityOf(v[7]);
        p.inner = v[8] != 0, p.knockout = v[9] != 0, p.composite = v[10] == 0;
        break;
    case FilterKind::Glow:
        p.color = argbOf(v[0], v[1]);
        p.blurX = v[2], p.blurY = v[3], strength = v[4], p.quality = qualityOf(v[5]);
        p.inner = v[6] != 0, p.knockout = v[7] != 0;
        break;
    case FilterKind::Bevel:
        p.bevel = true;
        p.distance = v[0], angleDegrees = v[1];
        p.color = argbOf(v[2], v[3]);
        p.secondColor = argbOf(v[4], v[5]);
        p.blurX = v[6], p.blurY = v[7], strength = v[8], p.quality = qualityOf(v[9]);
        setType(v[10]);
        p.knockout = v[11] != 0;
        break;
    default: {
        p.gradient = true;
        p.bevel = r.kind == FilterKind::GradientBevel;
        p.distance = v[0], angleDegrees = v[1];
        const std::vector<double>& colors = r.lists[0];
        const std::vector<double>& alphas = r.lists[1];
        const std::vector<double>& ratios = r.lists[2];
        size_t n = std::min({colors.size(), ratios.size(), size_t(GradientRecord::kMaxStops)});
        p.stops.count = uint8_t(n);
        for (size_t i = 0; i < n; ++i) {
            // Stop alphas round to the nearest byte; a stop without an
            // alpha is opaque.
            double a = i < alphas.size() ? alphas[i] : 1.0;
            uint32_t alphaByte = std::isnan(a) ? 0 : uint32_t(std::clamp(a * 255 + 0.5, 0.0, 255.0));
            p.stops.colors[i] = alphaByte << 24 | (filterColorWord(colors[i]) & 0xFFFFFF);
            p.stops.ratios[i] = uint8_t(std::isnan(ratios[i]) ? 0 : std::clamp(ratios[i], 0.0, 255.0));
        }
        p.blurX = v[5], p.blurY = v[6], strength = v[7], p.quality = qualityOf(v[8]);
        setType(v[9]);
        p.knockout = v[10] != 0;
        break;
    }
    }
    p.strength = std::isnan(strength) ? 0 : int32_t(std::clamp(std::trunc(strength * 256), 0.0, 65280.0));
    p.angle = degreesToRadians(angleDegrees);
    if (std::isnan(p.distance))
        p.distance = 0;
    p.distance = std::clamp(p.distance, -1e6, 1e6);
    return p;
}

// The geometry of the effect in pixels: blur margins, the whole-pixel
// offset and its fraction in 1/256 pixel.
struct ShadowGeometry {
    double blurX = 1, blurY = 1;  // effective widths
    int64_t bx = 0, by = 0;
    int64_t dx = 0, dy = 0;
    int64_t fx = 0, fy = 0;
};

ShadowGeometry geometryOf(const ShadowParams& p) {
    ShadowGeometry g;
    g.blurX = effectiveBlur(p.blurX);
    g.blurY = effectiveBlur(p.blurY);
    double spread = qualitySpread(p.quality);
    g.bx = int64_t(std::nearbyint(std::min((g.blurX * spread + 1) * 0.5, 1e6)));
    g.by = int64_t(std::nearbyint(std::min((g.blurY * spread + 1) * 0.5, 1e6)));
    // The offset as the angle and distance give it, to 1/256 pixel; angle
    // 0 points right and y points down.
    double phi = p.angle + 1.57079632;
    double u = p.distance * std::sin(phi), v = p.distance * std::cos(phi);
    double length = std::sqrt(u * u + v * v), psi = std::atan2(u, v);
    int64_t X = int64_t(std::nearbyint(256 * length * std::sin(psi) + 65536));
    int64_t Y = int64_t(std::nearbyint(-256 * length * std::cos(psi) + 65536));
    g.dx = X / 256 - 256;
    g.dy = Y / 256 - 256;
    g.fx = X % 256;
    g.fy = Y % 256;
    return g;
}

}  // namespace

FilterReach shadowFilterReach(const FilterRecord& filter) {
    ShadowParams p = paramsOf(filter);
    FilterReach r;
    if (p.inner)
        return r;
    ShadowGeometry g = geometryOf(p);
    auto held = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, 1 << 20)); };
    if (p.bevel) {
        r.left = r.right = held(g.bx + std::abs(g.dx));
        r.top = r.bottom = held(g.by + std::abs(g.dy));
    } else {
        r.left = held(g.bx - g.dx);
        r.right = held(g.bx + g.dx);
        r.top = held(g.by - g.dy);
        r.bottom = held(g.by + g.dy);
    }
    return r;
}

ShadowDependency shadowDependency(const FilterRecord& filter) {
    ShadowParams p = paramsOf(filter);
    ShadowGeometry g = geometryOf(p);
    ShadowDependency d;
    d.blurX = g.blurX;
    d.blurY = g.blurY;
    d.passes = p.quality;
    // A sample lies the offset and one cell away; a bevel samples both
    // sides.
    auto held = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, 0, 1 << 20)); };
    d.offsetX = held((p.bevel ? 2 : 1) * (std::abs(g.dx) + 1));
    d.offsetY = held((p.bevel ? 2 : 1) * (std::abs(g.dy) + 1));
    return d;
}

bool runShadowFilter(const FilterRecord& filter, uint32_t* pixels, int32_t width, int32_t height,
                     PictureAlpha alpha) {
    // The effect needs a picture with alpha.
    if (alpha != PictureAlpha::Transparent)
        return false;
    ShadowParams p = paramsOf(filter);
    ShadowGeometry g = geometryOf(p);
    std::vector<uint32_t> source(pixels, pixels + size_t(width) * size_t(height));

    // The mask's rectangle in picture pixels, with the blur's margins and
    // two pixels more each side (and extra rows when the vertical blur is
    // wider than the mask is high).
    int64_t mx0 = p.bevel ? -std::abs(g.dx) : -g.dx, my0 = p.bevel ? -std::abs(g.dy) : -g.dy;
    int64_t mw = int64_t(width) + (p.bevel ? 2 * std::abs(g.dx) : 0);
    int64_t mh = int64_t(height) + (p.bevel ? 2 * std::abs(g.dy) : 0);
    int64_t W = mw + 2 * g.bx + 3, H = mh + 2 * g.by + 3;
    int64_t extra = g.blurY > double(H / 2) ? int64_t(std::nearbyint(g.blurY - double(H / 2))) : 0;
    H += 2 * extra;
    if (W <= 0 || H <= 0 || W * H > (int64_t(1) << 28))
        return false;
    // Mask cell (0, 0) lies over picture pixel (ox, oy).
    int64_t ox = mx0 - g.bx - 2, oy = my0 - g.by - 2 - extra;

    bool inverted = p.inner && !p.bevel;
    // The picture's alpha where the mask lies over it (a long offset
    // leaves part of the picture's transparent margin outside).
    std::vector<uint8_t> mask(size_t(W * H), inverted ? 255 : 0);
    int64_t fromX = std::max<int64_t>(ox, 0), toX = std::min<int64_t>(ox + W, width);
    int64_t fromY = std::max<int64_t>(oy, 0), toY = std::min<int64_t>(oy + H, height);
    for (int64_t y = fromY; y < toY; ++y) {
        uint8_t* row = mask.data() + size_t((y - oy) * W - ox);
        const uint32_t* from = source.data() + size_t(y) * size_t(width);
        for (int64_t x = fromX; x < toX; ++x) {
            uint8_t a = uint8_t(from[x] >> 24);
            row[x] = inverted ? uint8_t(255 - a) : a;
        }
    }
    if (g.blurX > 1.00001 || g.blurY > 1.00001) {
        std::vector<uint8_t> across(mask.size());
        boxBlurMaskRows(mask.data(), int32_t(W), across.data(), int32_t(H), int32_t(W), int32_t(H), p.quality, g.blurX);
        boxBlurMaskRows(across.data(), int32_t(H), mask.data(), int32_t(W), int32_t(H), int32_t(W), p.quality, g.blurY);
    }

    // Bilinear weights of the offset's fraction.
    int64_t w1 = (256 - g.fx) * g.fy / 256, w2 = g.fx * (256 - g.fy) / 256, w3 = (256 - g.fx) * (256 - g.fy) / 256;
    int64_t w0 = 256 - w1 - w2 - w3;
    // The mask at picture position (x, y); whether all four cells of a
    // sample at (x, y) and (x + 1, y + 1) lie in the mask.
    auto cell = [&](int64_t x, int64_t y) { return int64_t(mask[size_t((y - oy) * W + (x - ox))]); };
    auto quadInside = [&](int64_t x, int64_t y) { return x >= ox && y >= oy && x + 1 < ox + W && y + 1 < oy + H; };

    uint32_t p1 = premultiplyPixel(p.color | 0xFF000000u, p.color >> 24);
    uint32_t p2 = premultiplyPixel(p.secondColor | 0xFF000000u, p.secondColor >> 24);
    uint32_t ramp[kGradientRampEntries] = {};
    if (p.gradient && p.stops.count > 0)
        buildGradientRamp(p.stops, reinterpret_cast<uint8_t*>(ramp), kInterpolateRgb);

    bool copyFirst = (p.inner || p.full) && p.composite && !p.knockout;
    int64_t lastT = INT64_MIN;
    uint32_t colour = 0;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            int64_t t;
            // The sample at the position minus the offset.
            int64_t ax = x - g.dx - 1, ay = y - g.dy - 1;
            int64_t minus = 0;
            if (quadInside(ax, ay))
                minus = (w0 * cell(ax, ay) + w1 * cell(ax + 1, ay) + w2 * cell(ax, ay + 1) + w3 * cell(ax + 1, ay + 1)) >> 8;
            else if (!p.bevel)
                minus = inverted ? 255 : 0;
            if (p.bevel) {
                int64_t bx = x + g.dx, by = y + g.dy;
                int64_t plus = 0;
                if (quadInside(bx, by))
                    plus = (w3 * cell(bx, by) + w2 * cell(bx + 1, by) + w1 * cell(bx, by + 1) + w0 * cell(bx + 1, by + 1)) >> 8;
                t = plus - minus;
            } else {
                t = minus;
            }
            if (t != lastT) {
                lastT = t;
                if (p.gradient) {
                    int64_t i = (t * p.strength) >> 8;
                    if (p.bevel)
                        i = (i + 256) / 2;
                    colour = p.stops.count ? ramp[std::clamp<int64_t>(i, 0, 255)] : 0;
                } else if (t >= 0) {
                    colour = premultiplyPixel(p1, uint32_t(std::min<int64_t>(255, (t * p.strength) >> 8)));
                } else {
                    colour = premultiplyPixel(p2, uint32_t(std::min<int64_t>(255, (-t * p.strength) >> 8)));
                }
            }
            size_t at = size_t(y) * size_t(width) + size_t(x);
            uint32_t s = source[at];
            uint32_t sa = s >> 24;
            uint32_t d = copyFirst ? s : 0;
            if (!p.inner) {
                if (p.knockout)
                    d = p.full ? colour : premultiplyPixel(colour, 255 - sa);
                else
                    d = p.full ? overPixel(colour, d) : colour;
            } else if (!p.composite || p.knockout) {
                d = premultiplyPixel(colour, sa);
            } else if ((d >> 24) == 255) {
                d = overPixel(colour, d);
            } else {
                uint32_t u = unpremultiplyPixel(d) | 0xFF000000u;
                d = premultiplyPixel(overPixel(colour, u), d >> 24);
            }
            // The object itself over its outer shadow.
            if (!p.knockout && !p.inner && !p.full && p.composite)
                d = overPixel(s, d);
            pixels[at] = d;
        }
    }
    return true;
}

}  // namespace tuvo
