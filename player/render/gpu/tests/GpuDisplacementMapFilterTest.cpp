// The displacement-map filter on llvmpipe against the filter computed here
// from its definition: the map pixel under each image pixel (relative to
// the map point) moves the lookup by (channel - 128) x scale / 256 pixels
// on each axis; lookups past the image wrap, stop at the edge, keep the
// pixel or take the colour, by mode.
#include <algorithm>
#include <cmath>
#include <vector>

#include "player/render/gpu/GpuDisplacementMapFilter.h"
#include "player/render/gpu/tests/FilterTestSupport.h"

namespace tuvo {
namespace {

constexpr int32_t kSide = 16;
constexpr int32_t kMapWidth = 12, kMapHeight = 10;
constexpr int32_t kMapX = 2, kMapY = 3;  // the map point
constexpr int32_t kPlaceX = 20, kPlaceY = 16;
constexpr float kMapScale = 8;

// Premultiplied R, G, B, A bytes: smooth ramps, half of it translucent.
std::vector<uint8_t> rampImage() {
    std::vector<uint8_t> rgba(kSide * kSide * 4);
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x) {
            uint8_t* p = &rgba[(y * kSide + x) * 4];
            uint8_t a = y < 8 ? 255 : 160;
            p[0] = static_cast<uint8_t>(x * 16 * a / 255);
            p[1] = static_cast<uint8_t>(y * 16 * a / 255);
            p[2] = static_cast<uint8_t>((x + y) * 8 * a / 255);
            p[3] = a;
        }
    return rgba;
}

// The map, opaque: red, green and blue each cycle through 0, 64, 128,
// 192 and 255 in their own pattern.
uint8_t mapChannel(int32_t x, int32_t y, int k) {
    static const uint8_t levels[5] = {0, 64, 128, 192, 255};
    switch (k) {
        case 0: return levels[(x + y) % 5];
        case 1: return levels[(2 * x + 3 * y + 1) % 5];
        case 2: return levels[(x * y + 2) % 5];
        default: return 255;
    }
}

std::vector<uint8_t> mapBytes(bool blueFirst) {
    std::vector<uint8_t> out(kMapWidth * kMapHeight * 4);
    for (int32_t y = 0; y < kMapHeight; ++y)
        for (int32_t x = 0; x < kMapWidth; ++x)
            for (int k = 0; k < 4; ++k)
                out[(y * kMapWidth + x) * 4 + k] = mapChannel(x, y, blueFirst && k < 3 ? 2 - k : k);
    return out;
}

int channelIndex(int32_t code) {
    switch (code) {
        case kChannelRed: return 0;
        case kChannelGreen: return 1;
        case kChannelBlue: return 2;
        case kChannelAlpha: return 3;
        default: return -1;
    }
}

// Premultiplied bytes of the result: a (kSide + 2 grow) square whose
// top-left corner lies at (-grow, -grow) of the image.
std::vector<double> cpuDisplace(const DisplacementParameters& p, int32_t grow) {
    std::vector<uint8_t> src = rampImage();
    int32_t n = kSide + 2 * grow;
    std::vector<double> out(n * n * 4);
    int cx = channelIndex(p.componentX), cy = channelIndex(p.componentY);
    double a = (p.color >> 24) / 255.0;
    const double color[4] = {(p.color >> 16 & 0xff) * a, (p.color >> 8 & 0xff) * a, (p.color & 0xff) * a, a * 255};
    for (int32_t oy = 0; oy < n; ++oy)
        for (int32_t ox = 0; ox < n; ++ox) {
            int32_t x = ox - grow, y = oy - grow;
            int32_t mx = x - p.mapPointX, my = y - p.mapPointY;
            double dx = 0, dy = 0;
            if (mx >= 0 && my >= 0 && mx < kMapWidth && my < kMapHeight) {
                if (cx >= 0)
                    dx = (mapChannel(mx, my, cx) - 128) * p.scaleX / 256.0;
                if (cy >= 0)
                    dy = (mapChannel(mx, my, cy) - 128) * p.scaleY / 256.0;
            }
            int32_t sx = static_cast<int32_t>(std::lround(x + dx)), sy = static_cast<int32_t>(std::lround(y + dy));
            bool outside = sx < 0 || sy < 0 || sx >= kSide || sy >= kSide;
            double* o = &out[(oy * n + ox) * 4];
            if (outside) {
                switch (p.mode) {
                    case DisplacementMode::Wrap:
                        sx = (sx % kSide + kSide) % kSide, sy = (sy % kSide + kSide) % kSide;
                        break;
                    case DisplacementMode::Clamp:
                        sx = std::clamp(sx, 0, kSide - 1), sy = std::clamp(sy, 0, kSide - 1);
                        break;
                    case DisplacementMode::Ignore:
                        sx = x, sy = y;
                        break;
                    case DisplacementMode::Color:
                        std::copy(color, color + 4, o);
                        continue;
                }
            }
            if (sx < 0 || sy < 0 || sx >= kSide || sy >= kSide)
                continue;  // the grown frame, undisplaced: transparent
            for (int k = 0; k < 4; ++k)
                o[k] = src[(sy * kSide + sx) * 4 + k];
        }
    return out;
}

class GpuDisplacementMapFilterTest : public FilterTest {
protected:
    void SetUp() override {
        FilterTest::SetUp();
        if (!renderer)
            return;
        map.reset(renderer->createTexture(this));
        ASSERT_TRUE(map->allocate(renderer, kMapWidth, kMapHeight, kTexelRgba));
        std::vector<uint8_t> bytes = mapBytes(false);
        ASSERT_TRUE(map->upload(renderer, 0, 0, kMapWidth, kMapHeight, bytes.data(), kMapWidth * 4, kTexelRgba, nullptr));
    }
    void TearDown() override {
        if (map)
            map->release(renderer, GlNameRelease::Delete);
        map.reset();
        FilterTest::TearDown();
    }

    DisplacementParameters parameters(GpuTextureSource* source, int32_t componentX, int32_t componentY,
                                      DisplacementMode mode) {
        DisplacementParameters p;
        p.map = source;
        p.mapWidth = kMapWidth;
        p.mapHeight = kMapHeight;
        p.mapPointX = kMapX;
        p.mapPointY = kMapY;
        p.componentX = componentX;
        p.componentY = componentY;
        p.scaleX = p.scaleY = kMapScale;
        p.mode = mode;
        p.color = 0xc0ff8000u;
        p.maxDeviationX = p.maxDeviationY = 128;
        return p;
    }

    // The worst channel difference from the reference over the grown
    // square, and nothing drawn just outside it.
    void expectMatches(const std::vector<uint8_t>& got, const DisplacementParameters& p, int32_t grow,
                       const char* name, int tolerance = 3) {
        std::vector<double> want = cpuDisplace(p, grow);
        int32_t n = kSide + 2 * grow;
        int worst = 0;
        for (int32_t y = 0; y < n; ++y)
            for (int32_t x = 0; x < n; ++x)
                for (int k = 0; k < 4; ++k) {
                    int g = got[((y + kPlaceY - grow) * kWidth + x + kPlaceX - grow) * 4 + k];
                    int dd = static_cast<int>(std::lround(std::fabs(want[(y * n + x) * 4 + k] - g)));
                    worst = std::max(worst, dd);
                }
        EXPECT_LE(worst, tolerance) << name;
        EXPECT_EQ(pixelAt(got, kWidth, kPlaceX - grow - 1, kPlaceY), 0u) << name;
    }

    std::unique_ptr<GpuTexture> map;
};

TEST_F(GpuDisplacementMapFilterTest, EachModeMatchesTheDefinition) {
    GpuTextureView source(map.get(), 0);
    struct Case {
        const char* name;
        int32_t componentX, componentY;
        DisplacementMode mode;
        int32_t grow;
    };
    const Case cases[] = {
        {"wrap", kChannelRed, kChannelGreen, DisplacementMode::Wrap, 0},
        {"clamp", kChannelGreen, kChannelBlue, DisplacementMode::Clamp, 0},
        {"ignore", kChannelBlue, kChannelAlpha, DisplacementMode::Ignore, 0},
        // 8 x 128 / 256: the colour mode grows 4 pixels each way.
        {"color", kChannelRed, kChannelGreen, DisplacementMode::Color, 4},
        {"across only", kChannelRed, 0, DisplacementMode::Clamp, 0},
        // Alpha across and red down: two programs of their own.
        {"alpha across", kChannelAlpha, 0, DisplacementMode::Clamp, 0},
        {"red down", 0, kChannelRed, DisplacementMode::Clamp, 0},
    };
    std::vector<uint8_t> pixels = rampImage();
    for (const Case& c : cases) {
        DisplacementParameters p = parameters(&source, c.componentX, c.componentY, c.mode);
        GpuDisplacementMapFilter filter(renderer, p);
        std::vector<uint8_t> got = runFilter(filter, pixels, kSide, kPlaceX, kPlaceY);
        EXPECT_EQ(filter.growX(), static_cast<float>(c.grow)) << c.name;
        expectMatches(got, p, c.grow, c.name);
    }
}

TEST_F(GpuDisplacementMapFilterTest, AMapWithRedAndBlueExchangedReadsTheRightChannel) {
    // The same map stored blue first: where the renderer keeps such texels
    // as they are, the source says red and blue are exchanged.
    std::unique_ptr<GpuTexture> swapped(renderer->createTexture(this));
    ASSERT_TRUE(swapped->allocate(renderer, kMapWidth, kMapHeight, kTexelBgraPremultiplied));
    std::vector<uint8_t> bytes = mapBytes(true);
    ASSERT_TRUE(swapped->upload(renderer, 0, 0, kMapWidth, kMapHeight, bytes.data(), kMapWidth * 4,
                                kTexelBgraPremultiplied, nullptr));
    uint32_t flags = renderer->formatNeedsSwizzle(kTexelBgraPremultiplied) ? kSourceRedBlueSwapped : 0u;
    GpuTextureView source(swapped.get(), flags);
    DisplacementParameters p = parameters(&source, kChannelRed, kChannelBlue, DisplacementMode::Wrap);
    GpuDisplacementMapFilter filter(renderer, p);
    std::vector<uint8_t> got = runFilter(filter, rampImage(), kSide, kPlaceX, kPlaceY);
    expectMatches(got, p, 0, "exchanged map");
    swapped->release(renderer, GlNameRelease::Delete);
}

TEST_F(GpuDisplacementMapFilterTest, UnknownChannelsLeaveTheImage) {
    GpuTextureView source(map.get(), 0);
    DisplacementParameters p = parameters(&source, 3, 0, DisplacementMode::Color);
    GpuDisplacementMapFilter filter(renderer, p);
    std::vector<uint8_t> pixels = rampImage();
    std::vector<uint8_t> got = runFilter(filter, pixels, kSide, kPlaceX, kPlaceY);
    EXPECT_TRUE(filter.inactive());
    int worst = 0;
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            for (int k = 0; k < 4; ++k)
                worst = std::max(worst, std::abs(got[((y + kPlaceY) * kWidth + x + kPlaceX) * 4 + k] -
                                                 pixels[(y * kSide + x) * 4 + k]));
    EXPECT_LE(worst, 1);
}

TEST_F(GpuDisplacementMapFilterTest, WrapsWithinAnImageThatDoesNotStartTheTexture) {
    // The image inside a larger texture whose frame is opaque white: the
    // wrapped lookups stay within the image.
    constexpr int32_t kFrame = 3, kOuter = kSide + 2 * kFrame;
    std::vector<uint8_t> inner = rampImage(), outer(kOuter * kOuter * 4, 255);
    for (int32_t y = 0; y < kSide; ++y)
        std::copy(&inner[y * kSide * 4], &inner[(y + 1) * kSide * 4], &outer[((y + kFrame) * kOuter + kFrame) * 4]);
    GpuTextureView source(map.get(), 0);
    for (DisplacementMode mode : {DisplacementMode::Wrap, DisplacementMode::Clamp}) {
        DisplacementParameters p = parameters(&source, kChannelRed, kChannelGreen, mode);
        GpuDisplacementMapFilter filter(renderer, p);
        const int32_t input[4] = {kFrame, kFrame + kSide, kFrame, kFrame + kSide};
        std::vector<uint8_t> got = runFilter(filter, outer, kOuter, kPlaceX, kPlaceY, input);
        // A lookup wrapped onto the image's first column may take a sliver
        // (a few levels) of the white frame beside it; one that left the
        // image would take all of it.
        expectMatches(got, p, 0, mode == DisplacementMode::Wrap ? "wrap" : "clamp", 6);
    }
}

}  // namespace
}  // namespace tuvo
