// Drop shadow, glow, bevel and the gradient filters on llvmpipe against the
// same filters computed here on the CPU from their definitions: the
// object's alpha blurred (a box as wide as the blur, or a Gaussian), moved
// by the distance along the angle, scaled by the strength, coloured (a
// flat colour, a highlight and a shadow colour on the two sides of a
// bevel, or a gradient indexed by the shadow's value) and laid behind,
// over or instead of the object.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "player/render/gpu/GpuShadowFilter.h"
#include "player/render/gpu/tests/FilterTestSupport.h"

namespace tuvo {
namespace {

constexpr int32_t kSize = 20;
constexpr int32_t kAtX = 20, kAtY = 12;  // where the image lands on the frame
constexpr int32_t kFrameWidth = 64, kFrameHeight = 48;  // the test display's size

// Premultiplied R, G, B, A bytes: an opaque orange block and a translucent
// blue one in a transparent field.
std::vector<uint8_t> shadowImage() {
    std::vector<uint8_t> rgba(kSize * kSize * 4, 0);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            uint8_t* p = &rgba[(y * kSize + x) * 4];
            if (x >= 5 && x < 13 && y >= 6 && y < 15) {
                p[0] = 255, p[1] = 140, p[2] = 20, p[3] = 255;
            } else if (x >= 13 && x < 17 && y >= 3 && y < 9) {
                p[0] = 10, p[1] = 40, p[2] = 128, p[3] = 128;
            }
        }
    return rgba;
}

struct Rgba {
    double c[4] = {0, 0, 0, 0};  // premultiplied, 0..1
};

Rgba premultiplied(uint32_t argb) {
    Rgba out;
    double a = (argb >> 24) / 255.0;
    out.c[0] = (argb >> 16 & 0xff) / 255.0 * a;
    out.c[1] = (argb >> 8 & 0xff) / 255.0 * a;
    out.c[2] = (argb & 0xff) / 255.0 * a;
    out.c[3] = a;
    return out;
}

Rgba scaled(const Rgba& v, double s) {
    Rgba out;
    for (int k = 0; k < 4; ++k)
        out.c[k] = v.c[k] * s;
    return out;
}

// The gradient at u (0..1 across ratios 0..255), straight channels
// interpolated between the stops, then premultiplied.
Rgba gradientAt(const ShadowParameters& p, double u) {
    double ratio = std::clamp(u, 0.0, 1.0) * 255;
    size_t n = p.colors.size();
    auto channel = [](uint32_t c, int k) { return ((c >> (k == 3 ? 24 : 16 - 8 * k)) & 0xff) / 255.0; };
    double straight[4];
    if (ratio <= p.ratios[0] || n == 1) {
        for (int k = 0; k < 4; ++k)
            straight[k] = channel(p.colors[0], k);
    } else if (ratio >= p.ratios[n - 1]) {
        for (int k = 0; k < 4; ++k)
            straight[k] = channel(p.colors[n - 1], k);
    } else {
        size_t i = 1;
        while (p.ratios[i] < ratio)
            ++i;
        double t = (ratio - p.ratios[i - 1]) / (p.ratios[i] - p.ratios[i - 1]);
        for (int k = 0; k < 4; ++k)
            straight[k] = channel(p.colors[i - 1], k) * (1 - t) + channel(p.colors[i], k) * t;
    }
    Rgba out;
    for (int k = 0; k < 3; ++k)
        out.c[k] = straight[k] * straight[3];
    out.c[3] = straight[3];
    return out;
}

// The blur of one axis: a box as wide as the blur amount (half-weight end
// taps when the width is even) at quality 1; at quality 2 a Gaussian of a
// third of the blur radius (width x 2.1 / 2), reaching 4 pixels.
std::vector<double> blurKernel(double width, int32_t quality) {
    std::vector<double> k;
    if (quality == 1) {
        int32_t half = static_cast<int32_t>(std::ceil(width / 2));
        for (int32_t i = -half; i <= half; ++i)
            k.push_back(std::abs(i) * 2 <= width - 1 ? 1.0 : (width / 2 - (std::abs(i) - 0.5)));
    } else {
        double sigma = width * 2.1 / 2 / 3;
        for (int32_t i = -4; i <= 4; ++i)
            k.push_back(std::exp(-(i * i) / (2 * sigma * sigma)));
    }
    double total = 0;
    for (double v : k)
        total += v;
    for (double& v : k)
        v /= total;
    return k;
}

// The filtered frame computed on the CPU: premultiplied channels of the
// kWidth x kHeight frame with the image at (kAtX, kAtY).
std::vector<Rgba> cpuShadow(const ShadowParameters& p) {
    const int32_t W = kFrameWidth, H = kFrameHeight;
    std::vector<uint8_t> image = shadowImage();
    std::vector<Rgba> source(W * H);
    std::vector<double> alpha(W * H, 0.0);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < kSize; ++x) {
            Rgba& s = source[(y + kAtY) * W + x + kAtX];
            for (int k = 0; k < 4; ++k)
                s.c[k] = image[(y * kSize + x) * 4 + k] / 255.0;
            alpha[(y + kAtY) * W + x + kAtX] = s.c[3];
        }
    std::vector<double> kx = blurKernel(p.blurX, p.quality), ky = blurKernel(p.blurY, p.quality);
    int32_t hx = static_cast<int32_t>(kx.size() / 2), hy = static_cast<int32_t>(ky.size() / 2);
    std::vector<double> across(W * H, 0.0), blurred(W * H, 0.0);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            for (int32_t t = -hx; t <= hx; ++t)
                if (x + t >= 0 && x + t < W)
                    across[y * W + x] += kx[t + hx] * alpha[y * W + x + t];
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x)
            for (int32_t t = -hy; t <= hy; ++t)
                if (y + t >= 0 && y + t < H)
                    blurred[y * W + x] += ky[t + hy] * across[(y + t) * W + x];
    int32_t dx = static_cast<int32_t>(std::lround(std::cos(p.angle) * p.distance));
    int32_t dy = static_cast<int32_t>(std::lround(std::sin(p.angle) * p.distance));
    auto blurAt = [&](int32_t x, int32_t y) {
        return x < 0 || y < 0 || x >= W || y >= H ? 0.0 : blurred[y * W + x];
    };
    double strength = p.strength / 256.0;
    bool bevel = p.kind == ShadowKind::Bevel || p.kind == ShadowKind::GradientBevel;
    bool gradient = p.kind == ShadowKind::GradientGlow || p.kind == ShadowKind::GradientBevel;
    std::vector<Rgba> out(W * H);
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            const Rgba& s = source[y * W + x];
            Rgba shadow;
            if (bevel) {
                // Lit where the object lies further along the light's way.
                double v = strength * (blurAt(x + dx, y + dy) - blurAt(x - dx, y - dy));
                if (gradient)
                    shadow = gradientAt(p, 0.5 + 0.5 * v);
                else
                    shadow = v > 0 ? scaled(premultiplied(p.color), std::min(1.0, v))
                                   : scaled(premultiplied(p.secondColor), std::min(1.0, -v));
            } else {
                double b = blurAt(x - dx, y - dy);
                if (p.inner)
                    b = 1 - b;  // the shadow of the outside falls inwards
                double v = std::min(1.0, b * strength);
                shadow = gradient ? gradientAt(p, v) : scaled(premultiplied(p.color), v);
            }
            Rgba& o = out[y * W + x];
            double sa = s.c[3];
            bool over = (bevel || gradient) && p.fullBevel;
            for (int k = 0; k < 4; ++k) {
                double behind = s.c[k] + shadow.c[k] * (1 - sa);
                if (p.knockout)
                    o.c[k] = p.inner ? shadow.c[k] * sa : over ? shadow.c[k] : shadow.c[k] * (1 - sa);
                else if (p.inner)
                    o.c[k] = !p.compositeSource ? shadow.c[k] * sa
                             : k == 3          ? sa
                                               : s.c[k] * (1 - shadow.c[3]) + shadow.c[k] * sa;
                else if (over)
                    o.c[k] = s.c[k] * (1 - shadow.c[3]) + shadow.c[k];
                else
                    o.c[k] = p.compositeSource || bevel || gradient ? behind : shadow.c[k];
            }
        }
    return out;
}

class GpuShadowFilterTest : public FilterTest {};

// Tolerances in 8-bit levels: the blurred alpha is stored as bytes after
// each blur pass, about a level off each time; the strength scales that,
// a bevel takes the difference of two such values, and a gradient's slope
// (up to two levels of colour per level of shadow here) scales it again.
struct ShadowCase {
    const char* name;
    ShadowParameters p;
    int tolerance;
};

ShadowParameters dropShadow() {
    ShadowParameters p;
    p.color = 0xffc01030u;
    return p;
}

std::vector<ShadowCase> shadowCases() {
    std::vector<ShadowCase> cases;
    constexpr double kPi = 3.14159265358979;
    cases.push_back({"drop shadow", dropShadow(), 6});
    ShadowParameters knocked = dropShadow();
    knocked.knockout = true;
    knocked.strength = 512;
    knocked.color = 0x80203040u;
    cases.push_back({"knocked-out drop shadow of strength 2", knocked, 8});
    ShadowParameters hidden = dropShadow();
    hidden.compositeSource = false;
    hidden.angle = kPi;
    hidden.distance = 3;
    hidden.blurX = 6;
    cases.push_back({"drop shadow of a hidden object, to the left", hidden, 6});
    ShadowParameters inner = dropShadow();
    inner.inner = true;
    inner.quality = 2;
    inner.blurX = inner.blurY = 3;
    cases.push_back({"inner Gaussian shadow", inner, 6});
    ShadowParameters glow;
    glow.kind = ShadowKind::Glow;
    glow.color = 0xff20e040u;
    glow.distance = 0;
    glow.blurX = 6;
    glow.blurY = 4;
    cases.push_back({"glow", glow, 6});
    ShadowParameters innerGlow = glow;
    innerGlow.inner = true;
    innerGlow.knockout = true;
    cases.push_back({"knocked-out inner glow", innerGlow, 6});
    ShadowParameters bevel;
    bevel.kind = ShadowKind::Bevel;
    bevel.color = 0xffffffffu;
    bevel.secondColor = 0xff000000u;
    bevel.inner = true;
    cases.push_back({"inner bevel", bevel, 8});
    ShadowParameters outerBevel = bevel;
    outerBevel.inner = false;
    outerBevel.color = 0xc0ffff80u;
    outerBevel.secondColor = 0xff102060u;
    outerBevel.angle = 2.2;
    cases.push_back({"outer bevel", outerBevel, 8});
    ShadowParameters fullBevel = outerBevel;
    fullBevel.fullBevel = true;
    cases.push_back({"full bevel", fullBevel, 8});
    ShadowParameters gradientGlow;
    gradientGlow.kind = ShadowKind::GradientGlow;
    gradientGlow.distance = 2;
    // Stops that agree whether straight or premultiplied colour is
    // interpolated: the colour stays while alpha rises, then alpha stays.
    gradientGlow.colors = {0x00ff2000u, 0xffff2000u, 0xffffff00u};
    gradientGlow.ratios = {0, 128, 255};
    gradientGlow.strength = 384;
    cases.push_back({"gradient glow", gradientGlow, 12});
    ShadowParameters gradientBevel;
    gradientBevel.kind = ShadowKind::GradientBevel;
    gradientBevel.inner = true;
    gradientBevel.colors = {0xff0000ffu, 0x000000ffu, 0x00ffffffu, 0xffffffffu};
    gradientBevel.ratios = {0, 128, 128, 255};
    cases.push_back({"inner gradient bevel", gradientBevel, 12});
    return cases;
}

TEST_F(GpuShadowFilterTest, ShadowsGlowsAndBevelsMatchTheirDefinitions) {
    std::vector<uint8_t> image = shadowImage();
    for (const ShadowCase& c : shadowCases()) {
        GpuShadowFilter filter(renderer, c.p);
        std::vector<uint8_t> got = runFilter(filter, image, kSize, kAtX, kAtY);
        std::vector<Rgba> want = cpuShadow(c.p);
        int worst = 0, worstX = 0, worstY = 0;
        double drawn = 0;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                for (int k = 0; k < 4; ++k) {
                    double w = std::clamp(want[y * kWidth + x].c[k], 0.0, 1.0) * 255;
                    int d = static_cast<int>(std::lround(std::fabs(w - got[(y * kWidth + x) * 4 + k])));
                    drawn += w;
                    if (d > worst)
                        worst = d, worstX = x, worstY = y;
                }
        EXPECT_LE(worst, c.tolerance) << c.name << " at " << worstX << "," << worstY;
        EXPECT_GT(drawn, 0) << c.name;
    }
}

TEST_F(GpuShadowFilterTest, OffsetsAndPadsFollowTheAngle) {
    // Distance 4 at 45 degrees moves the shadow by floor(2.83 + 0.5) = 3
    // on each axis; with a radius of 2 the outer shadow reaches 5 pixels
    // right and down and none left and up, a bevel 5 on every side.
    ShadowParameters p;
    GpuShadowFilter shadow(renderer, p);
    std::vector<uint8_t> image = shadowImage();
    runFilter(shadow, image, kSize, kAtX, kAtY);
    EXPECT_EQ(shadow.offsetX(), 3);
    EXPECT_EQ(shadow.offsetY(), 3);
    const float outer[4] = {0, 0, 5, 5};
    EXPECT_TRUE(std::equal(outer, outer + 4, shadow.pads()));
    p.kind = ShadowKind::Bevel;
    GpuShadowFilter bevel(renderer, p);
    runFilter(bevel, image, kSize, kAtX, kAtY);
    const float both[4] = {5, 5, 5, 5};
    EXPECT_TRUE(std::equal(both, both + 4, bevel.pads()));
}

TEST_F(GpuShadowFilterTest, AnEmptyImageDrawsNothing) {
    ShadowParameters p;
    GpuShadowFilter filter(renderer, p);
    ASSERT_TRUE(beginWholeFrame(0));
    const int32_t input[4] = {0, 0, 0, 10};
    float position[4] = {5, 5, 5, 15};
    TextureImage* none = nullptr;
    EXPECT_TRUE(filter.apply(none, GpuFilter::Final::IntoDestination, input, position, nullptr, 1, 1));
    renderer->endFrame();
    std::vector<uint8_t> got = readDrawable(*display);
    EXPECT_TRUE(std::all_of(got.begin(), got.end(), [](uint8_t v) { return v == 0; }));
    EXPECT_EQ(position[0], 5);
}

TEST_F(GpuShadowFilterTest, EveryVariantCompilesAndDraws) {
    // Each kind with every switch that changes its programs, blurs wide
    // enough to halve the image first.
    const ShadowKind kinds[] = {ShadowKind::DropShadow, ShadowKind::Glow, ShadowKind::Bevel, ShadowKind::GradientGlow,
                                ShadowKind::GradientBevel};
    std::vector<uint8_t> image = shadowImage();
    for (ShadowKind kind : kinds)
        for (int bits = 0; bits < 16; ++bits) {
            ShadowParameters p;
            p.kind = kind;
            p.inner = bits & 1;
            p.knockout = bits & 2;
            p.compositeSource = !(bits & 4);
            p.fullBevel = bits & 8;
            if (p.fullBevel && (kind == ShadowKind::DropShadow || kind == ShadowKind::Glow))
                continue;
            p.blurX = 12;
            p.quality = 3;
            p.colors = {0xffff0000u, 0xff0000ffu};
            p.ratios = {0, 255};
            GpuShadowFilter filter(renderer, p);
            std::vector<uint8_t> got = runFilter(filter, image, kSize, kAtX, kAtY);
            EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](uint8_t v) { return v != 0; }))
                << static_cast<int>(kind) << " variant " << bits;
        }
}

}  // namespace
}  // namespace tuvo
