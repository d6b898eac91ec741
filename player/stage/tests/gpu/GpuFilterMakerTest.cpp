// Filter records (a display object's filters as script or a movie gives
// them: colours and alphas apart, angles in degrees, strengths as numbers)
// made into GPU filters draw as the filters made from the same values by
// hand.
#include <cmath>
#include <memory>
#include <vector>

#include "player/base/FilterRecord.h"
#include "player/image/BitmapDataCore.h"
#include "player/render/gpu/GpuConvolutionFilter.h"
#include "player/render/gpu/GpuDisplacementMapFilter.h"
#include "player/render/gpu/GpuFilterMaker.h"
#include "player/render/gpu/GpuShadowFilter.h"
#include "player/render/gpu/tests/FilterTestSupport.h"

namespace tuvo {
namespace {

constexpr int32_t kRecordImage = 18;

std::vector<uint8_t> blockImage() {
    std::vector<uint8_t> rgba(kRecordImage * kRecordImage * 4, 0);
    for (int32_t y = 4; y < 13; ++y)
        for (int32_t x = 5; x < 12; ++x) {
            uint8_t* p = &rgba[(y * kRecordImage + x) * 4];
            p[0] = 200, p[1] = 90, p[2] = 30, p[3] = 255;
        }
    return rgba;
}

FilterRecord record(FilterKind kind, std::vector<double> values, std::vector<std::vector<double>> lists = {}) {
    FilterRecord r;
    r.kind = kind;
    for (size_t i = 0; i < values.size(); ++i)
        r.values[i] = values[i];
    for (size_t i = 0; i < lists.size(); ++i)
        r.lists[i] = lists[i];
    return r;
}

class GpuFilterMakerTest : public FilterTest {
protected:
    std::vector<uint8_t> drawn(GpuFilter& filter) { return runFilter(filter, blockImage(), kRecordImage, 20, 14); }
};

TEST_F(GpuFilterMakerTest, RecordsDrawAsTheFiltersOfTheirValues) {
    constexpr double kPi = 3.14159265358979323846;
    struct Case {
        const char* name;
        FilterRecord record;
        std::unique_ptr<GpuFilter> byHand;
    };
    std::vector<Case> cases;
    {
        // distance, angle, color, alpha, blurX, blurY, strength, quality,
        // inner, knockout, hideObject
        ShadowParameters p;
        p.distance = 5, p.angle = 60 * kPi / 180, p.color = 0x80ff2000u, p.blurX = 6, p.blurY = 4;
        p.strength = 384, p.quality = 1, p.knockout = true;
        cases.push_back({"drop shadow", record(FilterKind::DropShadow, {5, 60, 0xff2000, 0.5, 6, 4, 1.5, 1, 0, 1, 0}),
                         std::make_unique<GpuShadowFilter>(renderer, p)});
    }
    {
        // color, alpha, blurX, blurY, strength, quality, inner, knockout
        ShadowParameters p;
        p.kind = ShadowKind::Glow, p.distance = 0, p.color = 0xff00c0ffu, p.blurX = p.blurY = 8, p.quality = 2;
        p.inner = true;
        cases.push_back({"inner glow", record(FilterKind::Glow, {0x00c0ff, 1, 8, 8, 1, 2, 1, 0}),
                         std::make_unique<GpuShadowFilter>(renderer, p)});
    }
    {
        // distance, angle, highlight colour and alpha, shadow colour and
        // alpha, blurX, blurY, strength, quality, type (outer), knockout
        ShadowParameters p;
        p.kind = ShadowKind::Bevel, p.distance = 3, p.angle = 135 * kPi / 180;
        p.color = 0xffffff00u, p.secondColor = 0x33000080u, p.blurX = p.blurY = 4, p.quality = 1;
        cases.push_back({"outer bevel",
                         record(FilterKind::Bevel, {3, 135, 0xffff00, 1, 0x000080, 0.2, 4, 4, 1, 1, 1, 0}),
                         std::make_unique<GpuShadowFilter>(renderer, p)});
    }
    {
        // distance, angle, (colors, alphas, ratios), blurX, blurY,
        // strength, quality, type (full), knockout
        ShadowParameters p;
        p.kind = ShadowKind::GradientGlow, p.distance = 2, p.angle = 0;
        p.colors = {0x00ff0000u, 0xffff0000u}, p.ratios = {0, 255};
        p.blurX = p.blurY = 6, p.quality = 1, p.fullBevel = true;
        cases.push_back({"full gradient glow",
                         record(FilterKind::GradientGlow, {2, 0, 0, 0, 0, 6, 6, 1, 1, 2, 0},
                                {{0xff0000, 0xff0000}, {0, 1}, {0, 255}}),
                         std::make_unique<GpuShadowFilter>(renderer, p)});
    }
    {
        // blurX, blurY, quality
        cases.push_back({"blur", record(FilterKind::Blur, {5, 3, 2}),
                         std::make_unique<GpuBlurFilter>(renderer, 5, 3, 2)});
    }
    {
        const float m[20] = {0.5f, 0.5f, 0, 0, 10, 0, 1, 0, 0, 0, 0, 0, 1, 0, -20, 0, 0, 0, 0.8f, 0};
        std::vector<double> list(m, m + 20);
        cases.push_back({"colour matrix", record(FilterKind::ColorMatrix, {}, {list}),
                         std::make_unique<GpuColorMatrixFilter>(renderer, m)});
    }
    {
        // matrixX, matrixY, (matrix), divisor, bias, preserveAlpha, clamp,
        // color, alpha
        ConvolutionParameters p;
        p.matrixX = 3, p.matrixY = 1, p.matrix = {1, 2, 1}, p.divisor = 4, p.bias = 8;
        p.preserveAlpha = false, p.clamp = false, p.color = 0x80102030u;
        cases.push_back({"convolution",
                         record(FilterKind::Convolution, {3, 1, 0, 4, 8, 0, 0, 0x102030, 0.5}, {{1, 2, 1}}),
                         std::make_unique<GpuConvolutionFilter>(renderer, p)});
    }
    GpuFilterMaker maker(renderer);
    for (Case& c : cases) {
        std::unique_ptr<GpuFilter> made = maker.make(c.record);
        ASSERT_NE(made, nullptr) << c.name;
        std::vector<uint8_t> want = drawn(*c.byHand);
        std::vector<uint8_t> got = drawn(*made);
        EXPECT_TRUE(got == want) << c.name;
        EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](uint8_t v) { return v != 0; })) << c.name;
    }
    // The shader filter and a short colour matrix have no GPU form.
    EXPECT_EQ(maker.make(record(FilterKind::Shader, {})), nullptr);
    EXPECT_EQ(maker.make(record(FilterKind::ColorMatrix, {}, {{1, 0, 0}})), nullptr);
}

TEST_F(GpuFilterMakerTest, ADisplacementRecordUploadsItsMap) {
    // A 6 x 5 opaque map: red 255 (four pixels right) in its left half, 0
    // (four left) in its right half, green 128 (nowhere) throughout. The
    // colour mode reaches 128 x 8 / 256 = 4 pixels.
    auto* map = new BitmapDataCore();
    ASSERT_TRUE(map->construct(6, 5, false, 0xff008000u));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 3; ++x)
            map->setPixel32(x, y, 0xffff8000u);
    // mapBitmap, mapPoint (x; y apart), componentX, componentY, scaleX,
    // scaleY, mode (color), color, alpha
    FilterRecord r = record(FilterKind::DisplacementMap, {0, 4, 1, 2, 8, 8, 3, 0x0000ff, 1});
    r.pointY = 6;
    r.setMap(map);
    map->release();
    GpuFilterMaker maker(renderer);
    std::unique_ptr<GpuFilter> made = maker.make(r);
    ASSERT_NE(made, nullptr);
    std::vector<uint8_t> got = drawn(*made);
    EXPECT_EQ(static_cast<GpuDisplacementMapFilter*>(made.get())->growX(), 4);

    std::unique_ptr<GpuTexture> texture(renderer->createTexture(this));
    std::vector<uint8_t> rgba(6 * 5 * 4);
    for (int32_t i = 0; i < 30; ++i) {
        rgba[i * 4] = (i % 6) < 3 ? 255 : 0;
        rgba[i * 4 + 1] = 128, rgba[i * 4 + 2] = 0, rgba[i * 4 + 3] = 255;
    }
    ASSERT_TRUE(texture->allocate(renderer, 6, 5, kTexelRgba));
    ASSERT_TRUE(texture->upload(renderer, 0, 0, 6, 5, rgba.data(), 24, kTexelRgba, nullptr));
    GpuTextureView view(texture.get(), 0);
    DisplacementParameters p;
    p.map = &view, p.mapWidth = 6, p.mapHeight = 5, p.mapHasAlpha = false;
    p.mapPointX = 4, p.mapPointY = 6, p.componentX = kChannelRed, p.componentY = kChannelGreen;
    p.scaleX = p.scaleY = 8, p.mode = DisplacementMode::Color, p.color = 0xff0000ffu;
    p.maxDeviationX = 128, p.maxDeviationY = 0;
    GpuDisplacementMapFilter byHand(renderer, p);
    EXPECT_TRUE(got == drawn(byHand));
    texture->release(renderer, GlNameRelease::Delete);
}

TEST_F(GpuFilterMakerTest, OutOfRangeValuesAreHeldWithinTheirLimits) {
    // A blur of 1000 and quality 40 draw as 255 and 15; a NaN strength as 0
    // (nothing but the object).
    GpuFilterMaker maker(renderer);
    std::unique_ptr<GpuFilter> wide = maker.make(record(FilterKind::Blur, {1000, 1000, 40}));
    GpuBlurFilter limit(renderer, 255, 255, 15);
    EXPECT_TRUE(drawn(*wide) == drawn(limit));
    std::unique_ptr<GpuFilter> none =
        maker.make(record(FilterKind::DropShadow, {4, 45, 0, 1, 4, 4, std::nan(""), 1, 0, 0, 0}));
    ShadowParameters p;
    p.strength = 0;
    GpuShadowFilter zero(renderer, p);
    EXPECT_TRUE(drawn(*none) == drawn(zero));
}

}  // namespace
}  // namespace tuvo
