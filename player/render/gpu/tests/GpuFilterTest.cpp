// GPU filters on llvmpipe against the same filters computed here on the
// CPU: the colour matrix on unpremultiplied channels, and the separable
// box and Gaussian blurs with the kernels the filter defines.
#include <algorithm>
#include <cmath>
#include <vector>

#include "player/render/gpu/GpuConvolutionFilter.h"
#include "player/render/gpu/GpuFilter.h"
#include "player/render/gpu/tests/FilterTestSupport.h"

namespace tuvo {
namespace {

constexpr int32_t kImage = 16;

// Premultiplied R, G, B, A bytes of a test image: a bright square in a
// translucent field.
std::vector<uint8_t> testImage() {
    std::vector<uint8_t> rgba(kImage * kImage * 4);
    for (int32_t y = 0; y < kImage; ++y)
        for (int32_t x = 0; x < kImage; ++x) {
            uint8_t* p = &rgba[(y * kImage + x) * 4];
            bool inside = x >= 4 && x < 10 && y >= 5 && y < 12;
            uint8_t a = inside ? 255 : 128;
            p[0] = inside ? 240 : static_cast<uint8_t>(x * 8 * a / 255);
            p[1] = inside ? 200 : static_cast<uint8_t>(y * 8 * a / 255);
            p[2] = inside ? 40 : 60;
            p[3] = a;
        }
    return rgba;
}

class GpuFilterTest : public FilterTest {
protected:
    std::vector<uint8_t> run(GpuFilter& filter, float x, float y) { return runFilter(filter, testImage(), kImage, x, y); }
};

TEST_F(GpuFilterTest, ColorMatricesMatchTheFormula) {
    // The matrix works on straight channels; each result is held within
    // 0..255 before it is premultiplied again.
    const float cases[][20] = {
        // Swap red and blue, halve green, raise red by 64, keep alpha.
        {0, 0, 1, 0, 64, 0, 0.5f, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0},
        // Red tripled past white over translucent pixels, alpha doubled.
        {3, 0, 0, 0, 40, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 2, 0},
        // Green pushed below zero, alpha lowered by 100.
        {1, 0, 0, 0, 0, 0, 1, 0, 0, -200, 0, 0, 1, 0, 0, 0, 0, 0, 1, -100},
    };
    std::vector<uint8_t> image = testImage();
    for (const auto& m : cases) {
        GpuColorMatrixFilter filter(renderer, m);
        std::vector<uint8_t> got = run(filter, 10, 20);
        int worst = 0;
        for (int32_t y = 0; y < kImage; ++y)
            for (int32_t x = 0; x < kImage; ++x) {
                const uint8_t* p = &image[(y * kImage + x) * 4];
                double a = p[3] / 255.0;
                double c[4] = {p[0] / 255.0 / a, p[1] / 255.0 / a, p[2] / 255.0 / a, a};
                double out[4];
                for (int r = 0; r < 4; ++r) {
                    double v = m[5 * r + 4] / 256.0;
                    for (int k = 0; k < 4; ++k)
                        v += m[5 * r + k] * c[k];
                    out[r] = std::clamp(v, 0.0, 1.0);
                }
                const uint8_t* g = &got[((y + 20) * kWidth + x + 10) * 4];
                for (int k = 0; k < 4; ++k) {
                    double want = (k < 3 ? out[k] * out[3] : out[3]) * 255;
                    worst = std::max(worst, static_cast<int>(std::lround(std::fabs(want - g[k]))));
                }
            }
        EXPECT_LE(worst, 2) << "red gain " << m[0];
        // Outside the image nothing was drawn.
        EXPECT_EQ(pixelAt(got, kWidth, 5, 5), 0u);
    }
}

// The separable blur of the test image with the filter's own taps, zero
// outside, as premultiplied bytes of a (kImage + 2g) square.
std::vector<double> cpuBlur(const std::vector<float>& taps, int32_t grow) {
    std::vector<uint8_t> image = testImage();
    int32_t n = kImage + 2 * grow, half = static_cast<int32_t>(taps.size() / 2);
    auto at = [&](int32_t x, int32_t y, int k) -> double {
        x -= grow, y -= grow;
        if (x < 0 || y < 0 || x >= kImage || y >= kImage)
            return 0;
        return image[(y * kImage + x) * 4 + k];
    };
    std::vector<double> across(n * n * 4), out(n * n * 4);
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            for (int k = 0; k < 4; ++k) {
                double v = 0;
                for (int32_t t = -half; t <= half; ++t)
                    v += taps[t + half] * at(x + t, y, k);
                across[(y * n + x) * 4 + k] = v;
            }
    for (int32_t y = 0; y < n; ++y)
        for (int32_t x = 0; x < n; ++x)
            for (int k = 0; k < 4; ++k) {
                double v = 0;
                for (int32_t t = -half; t <= half; ++t)
                    if (y + t >= 0 && y + t < n)
                        v += taps[t + half] * across[((y + t) * n + x) * 4 + k];
                out[(y * n + x) * 4 + k] = v;
            }
    return out;
}

TEST_F(GpuFilterTest, BlursMatchSeparableKernels) {
    struct Case {
        double blur;
        int32_t quality;
        std::vector<float> taps;  // the whole kernel, centre in the middle
        int32_t grow;
    };
    // Quality 1, blur 4: radius (4 - 1 + 1) x 1.0 / 2 = 2, three taps of
    // box weights (1, 1, 0.5) / 4 reaching 2 pixels each way.
    // Quality 2, blur 3: radius 3 x 2.1 / 2 = 3.15, five taps of a Gaussian
    // of sigma 1.05 reaching 4 pixels each way.
    double sigma = 3.15 / 3;
    std::vector<float> gauss(9);
    double total = 0;
    for (int i = -4; i <= 4; ++i)
        total += gauss[i + 4] = static_cast<float>(std::exp(-(i * i) / (2 * sigma * sigma)));
    for (float& g : gauss)
        g = static_cast<float>(g / total);
    const Case cases[] = {
        {4, 1, {0.125f, 0.25f, 0.25f, 0.25f, 0.125f}, 2},
        {3, 2, gauss, 4},
    };
    for (const Case& c : cases) {
        GpuBlurFilter filter(renderer, c.blur, c.blur, c.quality);
        std::vector<uint8_t> got = run(filter, 20, 10);
        std::vector<double> want = cpuBlur(c.taps, c.grow);
        int32_t n = kImage + 2 * c.grow;
        int worst = 0;
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
                for (int k = 0; k < 4; ++k) {
                    int g = got[((y + 10 - c.grow) * kWidth + x + 20 - c.grow) * 4 + k];
                    worst = std::max(worst, static_cast<int>(std::lround(std::fabs(want[(y * n + x) * 4 + k] - g))));
                }
        EXPECT_LE(worst, 3) << "quality " << c.quality;
        // Nothing beyond the grown rectangle.
        EXPECT_EQ(pixelAt(got, kWidth, 20 - c.grow - 1, 20), 0u);
    }
}

TEST_F(GpuFilterTest, TheBlursPlainPassesShareOneProgram) {
    // Quality 0 makes the plain sampling program (and whatever drawing the
    // frame needs). A blur wide enough to be halved then adds two: its taps,
    // the same for both axes, and the plain program keyed with the flags of
    // the halving pass that clears the border. Its first, other halving and
    // final passes sample with the plain program already made.
    GpuBlurFilter copy(renderer, 4, 4, 0);
    run(copy, 20, 10);
    uint32_t made = renderer->programCount();
    GpuBlurFilter wide(renderer, 24, 24, 1);
    run(wide, 20, 10);
    EXPECT_EQ(renderer->programCount(), made + 2);
    run(wide, 20, 10);
    EXPECT_EQ(renderer->programCount(), made + 2);
}

// The convolution of the test image computed here: straight colour, the
// kernel's rows down the image, edges clamped or padded with the colour,
// then premultiplied; bytes R, G, B, A of the image's size.
std::vector<double> cpuConvolution(const ConvolutionParameters& p) {
    std::vector<uint8_t> image = testImage();
    int32_t hx = (p.matrixX - 1 + 1) / 2, hy = (p.matrixY - 1 + 1) / 2;
    auto straight = [&](int32_t x, int32_t y, int k) -> double {
        if (x < 0 || y < 0 || x >= kImage || y >= kImage) {
            if (!p.clamp) {
                const int shifts[4] = {16, 8, 0, 24};
                return (p.color >> shifts[k] & 0xff) / 255.0;
            }
            x = std::clamp(x, 0, kImage - 1), y = std::clamp(y, 0, kImage - 1);
        }
        const uint8_t* px = &image[(y * kImage + x) * 4];
        double a = px[3] / 255.0;
        return k == 3 ? a : (a == 0 ? 0 : px[k] / 255.0 / a);
    };
    double divisor = p.divisor == 0 ? 1 : p.divisor;
    std::vector<double> out(kImage * kImage * 4);
    for (int32_t y = 0; y < kImage; ++y)
        for (int32_t x = 0; x < kImage; ++x) {
            double v[4];
            for (int k = 0; k < 4; ++k) {
                double sum = 0;
                for (int32_t r = 0; r < p.matrixY; ++r)
                    for (int32_t c = 0; c < p.matrixX; ++c)
                        sum += p.matrix[r * p.matrixX + c] / divisor * straight(x + c - hx, y + r - hy, k);
                v[k] = std::clamp(sum + p.bias / 255.0, 0.0, 1.0);
            }
            if (p.preserveAlpha)
                v[3] = straight(x, y, 3);
            for (int k = 0; k < 4; ++k)
                out[(y * kImage + x) * 4 + k] = 255 * (k < 3 ? v[k] * v[3] : v[3]);
        }
    return out;
}

TEST_F(GpuFilterTest, ConvolutionsMatchTheKernelComputedHere) {
    ConvolutionParameters lopsided;  // the pixel above, the one itself, the one below right
    lopsided.matrixX = lopsided.matrixY = 3;
    lopsided.matrix = {0, 1, 0, 0, 1, 0, 0, 0, 1};
    lopsided.divisor = 3;
    lopsided.bias = 20;
    lopsided.preserveAlpha = false;
    lopsided.clamp = true;
    ConvolutionParameters padded;  // a box blur over a red border, alpha kept
    padded.matrixX = padded.matrixY = 3;
    padded.matrix = {1, 1, 1, 1, 1, 1, 1, 1, 1};
    padded.divisor = 9;
    padded.preserveAlpha = true;
    padded.clamp = false;
    padded.color = 0xc0ff0000u;
    ConvolutionParameters wide;  // 1 x 3, no divisor: raw weights
    wide.matrixX = 3;
    wide.matrixY = 1;
    wide.matrix = {0.5f, 0, 0.5f};
    wide.divisor = 0;
    wide.clamp = false;
    wide.preserveAlpha = false;
    for (const ConvolutionParameters* c : {&lopsided, &padded, &wide}) {
        GpuConvolutionFilter filter(renderer, *c);
        std::vector<uint8_t> got = run(filter, 10, 20);
        std::vector<double> want = cpuConvolution(*c);
        int worst = 0;
        for (int32_t y = 0; y < kImage; ++y)
            for (int32_t x = 0; x < kImage; ++x)
                for (int k = 0; k < 4; ++k) {
                    int g = got[((y + 20) * kWidth + x + 10) * 4 + k];
                    worst = std::max(worst, static_cast<int>(std::lround(std::fabs(want[(y * kImage + x) * 4 + k] - g))));
                }
        EXPECT_LE(worst, 3) << c->matrixX << "x" << c->matrixY << (c->clamp ? " clamped" : " padded");
        EXPECT_EQ(pixelAt(got, kWidth, 9, 20), 0u);  // nothing beside the image
    }
}

TEST_F(GpuFilterTest, AKernelPastThirtyFiveEntriesLeavesTheImage) {
    ConvolutionParameters big;
    big.matrixX = big.matrixY = 6;
    big.matrix.assign(36, 1.0f);
    big.divisor = 36;
    GpuConvolutionFilter filter(renderer, big);
    std::vector<uint8_t> got = run(filter, 10, 20);
    std::vector<uint8_t> image = testImage();
    int worst = 0;
    for (int32_t y = 0; y < kImage; ++y)
        for (int32_t x = 0; x < kImage; ++x)
            for (int k = 0; k < 4; ++k)
                worst = std::max(worst, std::abs(got[((y + 20) * kWidth + x + 10) * 4 + k] - image[(y * kImage + x) * 4 + k]));
    EXPECT_LE(worst, 2);
}

TEST(GpuBlurKernel, BoxWeightsPairIntoBilinearTaps) {
    float weights[5] = {}, distances[4] = {};
    GpuBlurFilter::kernel(3, 2.0f, 1.0f, 1, weights, distances);
    EXPECT_FLOAT_EQ(weights[0], 0.25f);
    EXPECT_FLOAT_EQ(weights[1], 0.375f);
    EXPECT_NEAR(distances[0], 1.3333f, 1e-4);
}

}  // namespace
}  // namespace tuvo
