// The bitmap filter classes: a picture filtered in bands on background
// threads is byte for byte the picture filtered on one thread (whose
// kernels the filter kernel tests check against numpy), for every kind and
// for pictures around the band threshold; and the classes' identities,
// equality, clones, bounds, script objects and GPU state links.
#include "player/display/BitmapFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include "player/base/BackgroundThreadPool.h"
#include "player/display/tests/FilterCases.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/ShaderKernel.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {
namespace {

using test::record;

// A map whose red and blue run across and down, translucent on one side.
BitmapDataCore* displacementMap() {
    auto* map = new BitmapDataCore();
    if (!map->construct(40, 70, true, 0))
        return map;
    for (int32_t y = 0; y < 70; ++y)
        for (int32_t x = 0; x < 40; ++x)
            map->setPixel32(x, y, (x < 30 ? 0xFFu : 0xC0u) << 24 | uint32_t(40 + x * 5) << 16 | 0x8000u |
                                      uint32_t(230 - y * 3));
    return map;
}

// A displacement case gets its map in the test: a bitmap held by the test
// parameters would outlive the bitmap memory at exit.
struct BandCase {
    std::string name;
    FilterRecord filter;
    bool needsMap = false;
};

std::vector<BandCase> bandCases() {
    std::vector<BandCase> cases;
    // Every single-filter case of the shared table.
    for (const test::FilterCase& c : test::filterCases())
        if (c.filters.size() == 1)
            cases.push_back({c.name, c.filters[0]});
    // map point, components x and y, scales, mode, colour, alpha
    for (int mode : {0, 1, 2, 3}) {
        FilterRecord f = record(FilterKind::DisplacementMap, {0, 12, 1, 4, 14, -9.5, double(mode), 0xFF8000, 0.5});
        f.pointY = 9;
        cases.push_back({"DisplacementMode" + std::to_string(mode), f, true});
    }
    FilterRecord shader;
    shader.kind = FilterKind::Shader;
    shader.shader = test::shiftedSwapKernel(-3, 2);
    cases.push_back({"Shader", shader});
    return cases;
}

class FilterBands : public ::testing::TestWithParam<BandCase> {};

// The picture filtered in place on one thread, and from it into a second
// picture in bands: the same pixels, every row written.
TEST_P(FilterBands, EqualTheOneThreadResult) {
    FilterRecord record = GetParam().filter;
    if (GetParam().needsMap) {
        BitmapDataCore* map = displacementMap();
        record.setMap(map);
        map->release();
    }
    ASSERT_TRUE(filterRunsOnPictures(record));
    std::mt19937 random(11);
    // The tall picture gives even the widest blur's windows room for
    // several bands.
    for (auto [w, h, cut] : {std::tuple{120, 90, false}, std::tuple{61, 301, true}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        std::vector<uint32_t> source(size_t(w) * size_t(h), 0);
        test::paintBoxes(source, w, h, 8, 8, w - 8, h - 8, random);
        std::unique_ptr<BitmapFilter> filter = makeBitmapFilter(record);
        const SRECT all{0, w, 0, h};

        std::vector<uint32_t> alone = source;
        FilterSurface aloneSurface{alone.data(), w, h, PictureAlpha::Transparent};
        int32_t bands = 0;
        ASSERT_TRUE(filter->apply(&aloneSurface, all, &aloneSurface, all, all, FilterScale{}, nullptr, &bands));
        EXPECT_EQ(bands, 1);

        SpinLock claims;
        BackgroundThreadPool pool(&claims, false);
        ASSERT_GE(pool.workerCount(), 2) << "the test needs worker threads";
        FilterSurface in{source.data(), w, h, PictureAlpha::Transparent};
        std::vector<uint32_t> banded(source.size(), 0xDEADBEEFu);
        FilterSurface out{banded.data(), w, h, PictureAlpha::Transparent};
        ASSERT_TRUE(filter->apply(&in, all, &out, all, all, FilterScale{}, &pool, &bands));
        if (cut) {
            EXPECT_GT(bands, 1);
        }
        EXPECT_LE(bands, kMaxFilterBandWorkers + 1);
        EXPECT_EQ(test::differingPixels(alone, banded, w), "");
        ASSERT_NE(alone, source) << "the filter must show";

        // In place, in bands.
        std::vector<uint32_t> inPlace = source;
        FilterSurface both{inPlace.data(), w, h, PictureAlpha::Transparent};
        ASSERT_TRUE(filter->apply(&both, all, &both, all, all, FilterScale{}, &pool, &bands));
        if (cut) {
            EXPECT_GT(bands, 1);
        }
        EXPECT_EQ(inPlace, alone);
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, FilterBands, ::testing::ValuesIn(bandCases()),
                         [](const ::testing::TestParamInfo<BandCase>& info) { return info.param.name; });

// A destination of 4000 pixels stays on the calling thread; 4001 (and
// more) is cut into bands whose union is the whole rectangle.
TEST(FilterBands, OnlyPicturesAboveTheThresholdAreCut) {
    SpinLock claims;
    BackgroundThreadPool pool(&claims, false);
    FilterRecord matrix = record(FilterKind::ColorMatrix, {}, {{0.5, 0.5, 0, 0, 10, 0, 1, 0, 0, 0, 0.2, 0, 0.8, 0,
                                                                 -5, 0, 0, 0, 0.9, 0}});
    std::unique_ptr<BitmapFilter> filter = makeBitmapFilter(matrix);
    struct Size {
        int32_t w, h;
        bool cut;
    } sizes[] = {{40, 100, false}, {4000, 1, false}, {1, 4001, true}, {3, 1334, true}};
    for (const Size& s : sizes) {
        SCOPED_TRACE(testing::Message() << s.w << " x " << s.h);
        std::vector<uint32_t> source(size_t(s.w) * size_t(s.h));
        for (size_t i = 0; i < source.size(); ++i)
            source[i] = 0xFF000000u | uint32_t(i * 2654435761u) >> 8;
        std::vector<uint32_t> alone = source;
        FilterSurface a{alone.data(), s.w, s.h, PictureAlpha::Opaque};
        const SRECT all{0, s.w, 0, s.h};
        ASSERT_TRUE(filter->apply(&a, all, &a, all, all, FilterScale{}, nullptr));
        std::vector<uint32_t> banded(source.size(), 0x12345678u);
        FilterSurface in{source.data(), s.w, s.h, PictureAlpha::Opaque}, out{banded.data(), s.w, s.h,
                                                                             PictureAlpha::Opaque};
        int32_t bands = 0;
        ASSERT_TRUE(filter->apply(&in, all, &out, all, all, FilterScale{}, &pool, &bands));
        EXPECT_EQ(bands > 1, s.cut) << bands;
        EXPECT_EQ(banded, alone);
    }
}

// The destination is cut to its surface and the source trimmed alike; a
// filter with no definition (a shader without a kernel) draws nothing and
// says so.
TEST(FilterBands, TheDestinationIsCutToItsSurface) {
    FilterRecord matrix = record(FilterKind::ColorMatrix, {}, {{0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0}});
    std::unique_ptr<BitmapFilter> filter = makeBitmapFilter(matrix);
    std::vector<uint32_t> src(10 * 10), dst(6 * 6, 0);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = 0xFF000000u | uint32_t(i) << 16;  // red = index
    FilterSurface s{src.data(), 10, 10, PictureAlpha::Opaque}, d{dst.data(), 6, 6, PictureAlpha::Opaque};
    // Destination [2, 10) x [3, 11) meets the 6 x 6 surface in [2, 6) x [3, 6).
    ASSERT_TRUE(filter->apply(&s, SRECT{1, 9, 0, 8}, &d, SRECT{2, 10, 3, 11}, SRECT{1, 9, 0, 8}, FilterScale{}, nullptr));
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 6; ++x) {
            uint32_t expected = x >= 2 && y >= 3 ? 0xFF000000u | uint32_t((y - 3) * 10 + (x - 2) + 1) : 0u;
            EXPECT_EQ(dst[size_t(y * 6 + x)], expected) << x << ", " << y;
        }
    FilterRecord empty;
    empty.kind = FilterKind::Shader;
    std::vector<uint32_t> before = dst;
    EXPECT_FALSE(makeBitmapFilter(empty)->apply(&d, SRECT{0, 6, 0, 6}, &d, SRECT{0, 6, 0, 6}, SRECT{0, 6, 0, 6},
                                                FilterScale{}, nullptr));
    EXPECT_EQ(dst, before);
    EXPECT_FALSE(filter->apply(nullptr, SRECT{0, 6, 0, 6}, &d, SRECT{0, 6, 0, 6}, SRECT{0, 6, 0, 6}, FilterScale{}));
}

TEST(BitmapFilter, ClassesCarryTheirIdentities) {
    struct Row {
        FilterKind kind;
        int32_t legacy;
        uint8_t swf;
        const char* name;
    } rows[] = {
        {FilterKind::DropShadow, 28, 0, "zarvel.filters.DropShadowFilter"},
        {FilterKind::Blur, 29, 1, "zarvel.filters.BlurFilter"},
        {FilterKind::Glow, 30, 2, "zarvel.filters.GlowFilter"},
        {FilterKind::Bevel, 31, 3, "zarvel.filters.BevelFilter"},
        {FilterKind::GradientGlow, 32, 4, "zarvel.filters.GradientGlowFilter"},
        {FilterKind::GradientBevel, 33, 7, "zarvel.filters.GradientBevelFilter"},
        {FilterKind::Convolution, 34, 5, "zarvel.filters.ConvolutionFilter"},
        {FilterKind::ColorMatrix, 35, 6, "zarvel.filters.ColorMatrixFilter"},
        {FilterKind::DisplacementMap, 36, 8, "zarvel.filters.DisplacementMapFilter"},
        {FilterKind::Shader, 0, 10, "zarvel.filters.ShaderFilter"},
    };
    for (const Row& r : rows) {
        FilterRecord f;
        f.kind = r.kind;
        std::unique_ptr<BitmapFilter> filter = makeBitmapFilter(f);
        EXPECT_EQ(filter->legacyKind(), r.legacy) << r.name;
        EXPECT_EQ(filter->swfFilterId(), r.swf) << r.name;
        EXPECT_EQ(filter->clone()->swfFilterId(), r.swf) << r.name;
    }
}

TEST(BitmapFilter, EqualityNeedsTheSameIdAndValues) {
    FilterRecord shadow = record(FilterKind::DropShadow, {4, 45, 0, 1, 4, 4, 1, 1, 0, 0, 0});
    FilterRecord glow = shadow;
    glow.kind = FilterKind::Glow;
    auto a = makeBitmapFilter(shadow), b = makeBitmapFilter(glow);
    EXPECT_FALSE(a->equals(*b));
    EXPECT_TRUE(a->equals(*a->clone()));
    FilterRecord other = shadow;
    other.values[4] = 5;
    EXPECT_FALSE(a->equals(*makeBitmapFilter(other)));
    FilterRecord nan = shadow;
    nan.values[0] = std::numeric_limits<double>::quiet_NaN();
    auto n = makeBitmapFilter(nan);
    EXPECT_FALSE(n->equals(*n));
    // A shader filter's clone leaves its kernel behind.
    FilterRecord shader;
    shader.kind = FilterKind::Shader;
    shader.shader = test::shiftedSwapKernel(-3, 2);
    shader.values[1] = 5;
    auto s = makeBitmapFilter(shader);
    auto copy = s->clone();
    EXPECT_EQ(copy->parameters().shader, nullptr);
    EXPECT_EQ(copy->parameters().values[1], 5);
    EXPECT_FALSE(s->equals(*copy));
}

TEST(BitmapFilter, BoundsGrowByTheReachAndRefuseOverflow) {
    FilterRecord blur = record(FilterKind::Blur, {9, 5, 1});
    auto filter = makeBitmapFilter(blur);
    FilterReach reach = filterReach(blur);
    ASSERT_GT(reach.left, 0);
    SRECT out;
    ASSERT_TRUE(filter->bounds(SRECT{0, 50, 0, 40}, SRECT{10, 50, 5, 40}, out, 1, FilterScale{}));
    EXPECT_EQ(out, (SRECT{10 - reach.left, 50 + reach.right, 5 - reach.top, 40 + reach.bottom}));
    ASSERT_TRUE(filter->bounds(SRECT{0, 50, 0, 40}, SRECT{10, 50, 5, 40}, out, 20, FilterScale{}));
    EXPECT_EQ(out.xmin, 10 - 20 * reach.left);
    // At twice the scale the blur reaches further.
    ASSERT_TRUE(filter->bounds(SRECT{0, 50, 0, 40}, SRECT{10, 50, 5, 40}, out, 1, FilterScale{2, 2}));
    EXPECT_LT(out.xmin, 10 - reach.left);
    EXPECT_FALSE(filter->bounds(SRECT{}, SRECT{0, INT32_MAX - 1, 0, 10}, out, 1, FilterScale{}));
    // A shader filter without a kernel still grows by its extension.
    FilterRecord shader = record(FilterKind::Shader, {0, 3, 4, 5, 6});
    ASSERT_TRUE(makeBitmapFilter(shader)->bounds(SRECT{}, SRECT{0, 10, 0, 10}, out, 1, FilterScale{}));
    EXPECT_EQ(out, (SRECT{-3, 14, -5, 16}));
}

}  // namespace
}  // namespace tuvo
