// Bitmaps under a projection against a direct computation of every pixel:
// the projective mapping evaluated in double precision at the pixel, then
// the nearest texel or the bilinear blend of the four around it.
#include <cmath>
#include <random>
#include <string>

#include "player/render/raster/BitmapFetchers.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/tests/RasterTestSupport.h"

namespace tuvo {
namespace {

using namespace rastertest;

std::vector<uint32_t> checkerImage(int32_t w, int32_t h) {
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            px[static_cast<size_t>(y) * w + x] =
                0xff000000u | static_cast<uint32_t>(x * 19 % 256) << 16 | static_cast<uint32_t>(y * 23 % 256) << 8 |
                (((x + y) & 1) ? 200u : 30u);
    return px;
}

// A projection of target pixels onto texels: texel (U, V) = (row 0, row 1)
// over row 2, each row (x coefficient, y coefficient, constant).
struct Projection {
    double m[3][3];
    void at(double x, double y, double* u, double* v) const {
        double w = m[2][0] * x + m[2][1] * y + m[2][2];
        *u = (m[0][0] * x + m[0][1] * y + m[0][2]) / w;
        *v = (m[1][0] * x + m[1][1] * y + m[1][2]) / w;
    }
};

// The fill's mapping: 16.16 texels in clamp mode, 16-bit fractions of the
// bitmap's size when repeating.
void fillMapping(const Projection& p, bool repeat, int32_t iw, int32_t ih, float out[3][3]) {
    double su = repeat ? 65536.0 / iw : 65536.0, sv = repeat ? 65536.0 / ih : 65536.0;
    for (int k = 0; k < 3; ++k) {
        out[0][k] = static_cast<float>(p.m[0][k] * su);
        out[1][k] = static_cast<float>(p.m[1][k] * sv);
        out[2][k] = static_cast<float>(p.m[2][k]);
    }
}

uint32_t channel(uint32_t word, int shift) { return (word >> shift) & 0xff; }

// Texels of the checker image with every third one (by x + y) made
// transparent: premultiplied, so its colour is 0 as well.
std::vector<uint32_t> holedImage(int32_t w, int32_t h) {
    std::vector<uint32_t> px = checkerImage(w, h);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            if ((x + y) % 3 == 0)
                px[static_cast<size_t>(y) * w + x] = 0;
    return px;
}

// Opaque sources are sampled into the span; sources with transparent
// texels go over what lies below (a solid background here), where a
// transparent texel leaves the background.
TEST(PerspectiveSampler, NearestTexelsMatchTheDirectComputation) {
    const int32_t iw = 16, ih = 12, h = 72;
    const uint32_t background = 0xff3366ccu;
    // A plane leaning away: texels shrink toward the right and the bottom,
    // running past the bitmap so that clamping and wrapping show.
    const Projection p = {{{0.21, 0.03, -2.0}, {0.01, 0.19, -1.5}, {0.004, 0.003, 1.0}}};
    // Rows of whole blocks of eight and rows that end in a part of one.
    for (int32_t w : {96, 91})
    for (bool wide : {true, false})
    for (bool translucent : {false, true})
    for (bool repeat : {false, true}) {
        bool was = useWideSampling(wide);
        std::vector<uint32_t> image = translucent ? holedImage(iw, ih) : checkerImage(iw, ih);
        RasterBitmap bitmap(kBitmap8888, iw, ih, iw * 4, reinterpret_cast<uint8_t*>(image.data()));
        bitmap.hasTransparency = translucent;
        Scene scene(w, h, kRaster32Alpha, 4);
        if (translucent)
            scene.fillPath(rectanglePath(0, 0, w, h), scene.solid(background));
        float mapping[3][3];
        fillMapping(p, repeat, iw, ih, mapping);
        auto fill = std::make_unique<RasterFill>();
        fill->setPerspectiveBitmap(nullptr, &bitmap, mapping, repeat ? 0u : static_cast<uint32_t>(kBitmapClamp), RasterFill::Smoothing::Off);
        scene.fillPath(rectanglePath(0, 0, w, h), scene.adopt(std::move(fill)));
        scene.paint();
        int32_t compared = 0, holes = 0, wrong = 0;
        std::string first;
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                double u, v;
                p.at(x, y, &u, &v);
                if (repeat) {
                    u = u - std::floor(u / iw) * iw;
                    v = v - std::floor(v / ih) * ih;
                } else {
                    u = std::clamp(u, 0.0, iw - 1.0);
                    v = std::clamp(v, 0.0, ih - 1.0);
                }
                // Texel k is nearest on [k - 1/2, k + 1/2); positions on a
                // border may go either way in single precision.
                double fu = u + 0.5 - std::floor(u + 0.5), fv = v + 0.5 - std::floor(v + 0.5);
                if (fu < 0.004 || fu > 0.996 || fv < 0.004 || fv > 0.996)
                    continue;
                int32_t tu = static_cast<int32_t>(std::floor(u + 0.5)) % iw;
                int32_t tv = static_cast<int32_t>(std::floor(v + 0.5)) % ih;
                uint32_t texel = image[static_cast<size_t>(tv) * iw + tu];
                uint32_t expected = texel == 0 ? background : texel;
                holes += texel == 0;
                ++compared;
                if (scene.target.pixel32(x, y) != expected && wrong++ == 0)
                    first = std::to_string(x) + "," + std::to_string(y) + " texel " + std::to_string(u) + "," +
                            std::to_string(v);
            }
        useWideSampling(was);
        EXPECT_EQ(wrong, 0) << w << " wide, " << (wide ? "eight lanes, " : "") << (repeat ? "repeat" : "clamp")
                            << (translucent ? " translucent" : "") << ", first at " << first;
        EXPECT_GT(compared, w * h * 9 / 10);
        if (translucent) {
            EXPECT_GT(holes, compared / 5);
        }
    }
}

// The eight-lane sampler and the four-lane one give the same texel at every
// position: over many planes whose rows cross thousands of texel borders
// (a bitmap whose texels are numbered, so a word names its texel),
// including rows that start far outside the bitmap and planes nearly edge
// on, where the quotients are huge or indefinite. Any faster way of finding
// the eight lanes' quotients must keep this.
TEST(PerspectiveSampler, EightLanesFindTheTexelsTheDividesFind) {
    const int32_t iw = 512, ih = 384, n = 400;
    std::vector<uint32_t> image(static_cast<size_t>(iw) * ih);
    for (size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<uint32_t>(i);
    const uint8_t* pixels = reinterpret_cast<const uint8_t*>(image.data());
    std::mt19937 random(77);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int32_t differing = 0, compared = 0;
    std::string first;
    for (int32_t plane = 0; plane < 3000; ++plane) {
        PerspectiveSampler st;
        st.scaleX = (iw - 1) << 16, st.scaleY = (ih - 1) << 16, st.width = iw, st.height = ih;
        // w from about 0.05 to 2 along the row, or through 0 for one plane
        // in ten (the positions behind the eye give huge or indefinite
        // quotients).
        st.w = 1.0f + 0.95f * unit(random);
        st.dw = (plane % 10 == 0 ? 0.01f : 0.002f) * unit(random);
        float reach = plane % 4 == 0 ? 4.0f : 1.5f;
        st.u = (0.5f + 0.5f * reach * unit(random)) * iw * 65536.0f * st.w;
        st.v = (0.5f + 0.5f * reach * unit(random)) * ih * 65536.0f * st.w;
        st.du = 65536.0f * 4.0f * unit(random);
        st.dv = 65536.0f * 3.0f * unit(random);
        uint32_t wide[n], narrow[n];
        bool was = useWideSampling(true);
        PerspectiveSampler a = st, b = st;
        sampleNearestTexelWords(a, pixels, iw * 4, n, wide, SampleWrap::Clamp, 0);
        useWideSampling(false);
        sampleNearestTexelWords(b, pixels, iw * 4, n, narrow, SampleWrap::Clamp, 0);
        useWideSampling(was);
        for (int32_t k = 0; k < n; ++k) {
            ++compared;
            if (wide[k] != narrow[k] && differing++ == 0)
                first = "plane " + std::to_string(plane) + " position " + std::to_string(k) + ": texel " +
                        std::to_string(wide[k]) + " beside " + std::to_string(narrow[k]);
        }
    }
    EXPECT_EQ(differing, 0) << "of " << compared << ", first at " << first;
}

// The smooth scene of the bilinear tests: a 16 x 12 checker image under a
// projection that maps every pixel of a 64 x 48 target inside the bitmap,
// between texel centres, painted; the target's pixels, row by row.
constexpr int32_t kSmoothImageWidth = 16, kSmoothImageHeight = 12, kSmoothWidth = 64, kSmoothHeight = 48;
const Projection kSmoothProjection = {{{0.19, 0.02, 0.6}, {0.015, 0.17, 0.4}, {0.003, 0.002, 1.0}}};

std::vector<uint32_t> paintSmoothProjection(std::vector<uint32_t>& image) {
    const int32_t iw = kSmoothImageWidth, ih = kSmoothImageHeight, w = kSmoothWidth, h = kSmoothHeight;
    RasterBitmap bitmap(kBitmap8888, iw, ih, iw * 4, reinterpret_cast<uint8_t*>(image.data()));
    bitmap.hasTransparency = false;
    Scene scene(w, h, kRaster32Alpha, 4);
    scene.context->qualityFlags = kQualitySmoothBitmaps;
    float mapping[3][3];
    fillMapping(kSmoothProjection, false, iw, ih, mapping);
    auto fill = std::make_unique<RasterFill>();
    fill->setPerspectiveBitmap(nullptr, &bitmap, mapping, kBitmapClamp, RasterFill::Smoothing::On);
    scene.fillPath(rectanglePath(0, 0, w, h), scene.adopt(std::move(fill)));
    scene.paint();
    std::vector<uint32_t> out;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            out.push_back(scene.target.pixel32(x, y));
    return out;
}

TEST(PerspectiveSampler, BilinearBlendsMatchTheDirectComputation) {
    const int32_t iw = kSmoothImageWidth, ih = kSmoothImageHeight, w = kSmoothWidth, h = kSmoothHeight;
    std::vector<uint32_t> image = checkerImage(iw, ih);
    const Projection& p = kSmoothProjection;
    std::vector<uint32_t> painted = paintSmoothProjection(image);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double u, v;
            p.at(x, y, &u, &v);
            ASSERT_LT(u, iw - 1.0);
            ASSERT_LT(v, ih - 1.0);
            int32_t u0 = static_cast<int32_t>(u), v0 = static_cast<int32_t>(v);
            double fu = u - u0, fv = v - v0;
            auto texel = [&](int32_t tx, int32_t ty) { return image[static_cast<size_t>(ty) * iw + tx]; };
            uint32_t ours = painted[static_cast<size_t>(y) * w + x];
            for (int shift = 0; shift < 32; shift += 8) {
                double top = channel(texel(u0, v0), shift) * (1 - fu) + channel(texel(u0 + 1, v0), shift) * fu;
                double bottom =
                    channel(texel(u0, v0 + 1), shift) * (1 - fu) + channel(texel(u0 + 1, v0 + 1), shift) * fu;
                double expected = top * (1 - fv) + bottom * fv;
                // 8-bit weights and a truncated result.
                ASSERT_NEAR(static_cast<double>(channel(ours, shift)), expected, 2.5)
                    << "(" << x << "," << y << ") shift " << shift;
            }
        }
}

// The blend's own arithmetic: 8-bit weights from the position's fraction,
// each row (256 - fx) left + fx right, then (256 - fy) top + fy bottom,
// truncated by 16 bits; exact wherever the fractions are not within a
// hundredth of a weight step (single precision may round those either way).
TEST(PerspectiveSampler, BilinearBlendsUseEightBitWeightsExactly) {
    const int32_t iw = kSmoothImageWidth, ih = kSmoothImageHeight, w = kSmoothWidth, h = kSmoothHeight;
    std::vector<uint32_t> image = checkerImage(iw, ih);
    const Projection& p = kSmoothProjection;
    std::vector<uint32_t> painted = paintSmoothProjection(image);
    int32_t compared = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double u, v;
            p.at(x, y, &u, &v);
            double su = u * 256, sv = v * 256;
            double du = su - std::floor(su), dv = sv - std::floor(sv);
            if (du < 0.01 || du > 0.99 || dv < 0.01 || dv > 0.99)
                continue;
            int32_t u0 = static_cast<int32_t>(u), v0 = static_cast<int32_t>(v);
            uint32_t fx = static_cast<uint32_t>(std::floor(su)) & 255, fy = static_cast<uint32_t>(std::floor(sv)) & 255;
            auto texel = [&](int32_t tx, int32_t ty) { return image[static_cast<size_t>(ty) * iw + tx]; };
            uint32_t ours = painted[static_cast<size_t>(y) * w + x];
            ++compared;
            for (int shift = 0; shift < 32; shift += 8) {
                uint32_t top = (256 - fx) * channel(texel(u0, v0), shift) + fx * channel(texel(u0 + 1, v0), shift);
                uint32_t bottom =
                    (256 - fx) * channel(texel(u0, v0 + 1), shift) + fx * channel(texel(u0 + 1, v0 + 1), shift);
                ASSERT_EQ(channel(ours, shift), ((256 - fy) * top + fy * bottom) >> 16)
                    << "(" << x << "," << y << ") shift " << shift;
            }
        }
    EXPECT_GT(compared, w * h * 9 / 10);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// The bilinear words of clamped runs, eight lanes and portable, against the
// general bilinear sampler's span pixels (four texels clamped one by one):
// over planes whose rows run past every side of the bitmap (the last
// column and row, where the words take the texel beside at weight 256),
// nearly edge on, through the eye's plane, and over bitmaps of two texels
// each way; runs of whole blocks of eight and runs ending in a part of one.
TEST(PerspectiveSampler, BilinearWordsAreTheSamplersBlends) {
    std::mt19937 random(1977);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    int32_t differing = 0, compared = 0;
    std::string first;
    struct Size {
        int32_t width, height;
    };
    for (Size size : {Size{2, 2}, Size{3, 2}, Size{37, 23}, Size{512, 384}}) {
        const int32_t iw = size.width, ih = size.height;
        std::vector<uint32_t> image(static_cast<size_t>(iw) * ih);
        for (uint32_t& texel : image) {
            uint32_t a = random() & 0xff;
            // Premultiplied: no channel above alpha.
            texel = a << 24;
            for (int shift = 0; shift < 24; shift += 8)
                texel |= (static_cast<uint32_t>(random()) % (a + 1)) << shift;
        }
        const uint8_t* pixels = reinterpret_cast<const uint8_t*>(image.data());
        const uint8_t* end = pixels + image.size() * 4;
        for (int32_t plane = 0; plane < 600; ++plane) {
            // The general sampler starts each 64 positions from its moved
            // state (its own rounding): runs of one such block.
            const int32_t n = plane % 3 == 0 ? 59 : 64;
            PerspectiveSampler st;
            st.scaleX = (iw - 1) << 16, st.scaleY = (ih - 1) << 16, st.width = iw, st.height = ih;
            st.w = 1.0f + 0.95f * unit(random);
            st.dw = (plane % 10 == 0 ? 0.01f : 0.002f) * unit(random);
            float reach = plane % 4 == 0 ? 4.0f : 1.5f;
            st.u = (0.5f + 0.5f * reach * unit(random)) * iw * 65536.0f * st.w;
            st.v = (0.5f + 0.5f * reach * unit(random)) * ih * 65536.0f * st.w;
            st.du = 65536.0f * (iw > 8 ? 4.0f : 0.05f) * unit(random);
            st.dv = 65536.0f * (ih > 8 ? 3.0f : 0.05f) * unit(random);
            ASSERT_TRUE(bilinearWordsApply(st, pixels, iw * 4, end));
            std::vector<uint32_t> wide(n), portable(n);
            std::vector<SpanPixel> general(n);
            bool was = useWideSampling(true);
            PerspectiveSampler a = st, b = st, c = st;
            sampleBilinearTexelWords(a, pixels, iw * 4, n, wide.data(), 0);
            useWideSampling(false);
            sampleBilinearTexelWords(b, pixels, iw * 4, n, portable.data(), 0);
            useWideSampling(was);
            sampleBitmapPerspective(c, pixels, iw * 4, n, general.data(), SampleFilter::Bilinear, SampleWrap::Clamp,
                                    end);
            EXPECT_EQ(bilinearTexelWord(st, pixels, iw * 4), wordOfLanes(lanesOf(general[0])));
            for (int32_t k = 0; k < n; ++k) {
                uint32_t want = wordOfLanes(lanesOf(general[k]));
                ++compared;
                if ((wide[k] != want || portable[k] != want) && differing++ == 0)
                    first = std::to_string(iw) + "x" + std::to_string(ih) + " plane " + std::to_string(plane) +
                            " position " + std::to_string(k) + ": " + std::to_string(wide[k]) + ", " +
                            std::to_string(portable[k]) + " beside " + std::to_string(want);
            }
        }
    }
    EXPECT_EQ(differing, 0) << "of " << compared << ", first at " << first;
}

}  // namespace
}  // namespace tuvo
