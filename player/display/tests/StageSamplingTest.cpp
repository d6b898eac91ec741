// How the stage's quality samples bitmaps on the software stage: a scaled
// Bitmap with smoothing on is bilinear at the supersampled qualities (cairo's
// bilinear filter, which is pixman's, at the same sample positions) and
// nearest at "low" or with smoothing off; at "best" a shrunk bitmap is
// area-sampled; the LINEAR qualities average in linear light; and a cached
// picture samples as the paint it is drawn into.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/display/BitmapNode.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PaintTarget.h"
#include "player/display/StageQuality.h"
#include "player/display/tests/CairoPictures.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/image/BitmapDataCore.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/render/raster/RasterContext.h"

namespace tuvo {
namespace stage_sampling {
namespace {

using test::MoviePlayer;

constexpr int32_t kWidth = 80, kHeight = 60;

int32_t twips(double px) { return static_cast<int32_t>(std::lround(px * 20)); }

// The player's quality by its name, taken into the stage's sampling.
void setQuality(MoviePlayer& p, const char* name) {
    p.enter([&] { ASSERT_TRUE(setStageQualityByName(p.player->displayList(), name)); });
}

// A Bitmap node on the stage showing `core` under a scale and a place (in
// pixels), with its smoothing setting.
class BitmapOnStage {
public:
    BitmapOnStage(MoviePlayer& p, BitmapDataCore* core, DisplayNode* parent, double scale, double x, double y,
                  bool smoothing)
        : p_(p) {
        p.enter([&] {
            node = test::addNode(p, parent ? parent : p.stage());
            source_ = new BitmapDataRef(core, node);
            source_->flag = smoothing;
            wrapper_ = makeBitmapWrapper(nullptr, source_);
            node->setDefinition(wrapper_);
            int32_t s = static_cast<int32_t>(std::lround(scale * 65536));
            node->matrix = SMATRIX{s, 0, 0, s, twips(x), twips(y), kMatrixFixed};
            node->markDirty(DisplayNode::kDirty);
        });
    }
    ~BitmapOnStage() {
        p_.enter([&] {
            node->setDefinition(nullptr);
            node->freeRenderCache();
            destroyBitmapWrapper(wrapper_);
        });
    }
    BitmapOnStage(const BitmapOnStage&) = delete;
    BitmapOnStage& operator=(const BitmapOnStage&) = delete;

    DisplayNode* node = nullptr;

private:
    MoviePlayer& p_;
    BitmapDataRef* source_ = nullptr;
    CharacterDef* wrapper_ = nullptr;
};

// An opaque 6 x 5 bitmap whose neighbouring pixels differ strongly in
// every channel.
BitmapDataCore* patchBitmap() {
    auto* core = new BitmapDataCore();
    EXPECT_TRUE(core->construct(6, 5, false, 0));
    for (int32_t y = 0; y < 5; ++y)
        for (int32_t x = 0; x < 6; ++x)
            core->setPixel32(x, y, 0xff000000u | uint32_t(x * 45 + 10) << 16 | uint32_t(y * 55 + 15) << 8 |
                                       uint32_t((x + y) % 2 ? 0xe0 : 0x20));
    return core;
}

cairo_surface_t* cairoImageOf(BitmapDataCore* core) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, core->width(), core->height());
    cairo_surface_flush(image);
    for (int32_t y = 0; y < core->height(); ++y)
        std::memcpy(cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image), core->row(y),
                    static_cast<size_t>(core->width()) * 4);
    cairo_surface_mark_dirty(image);
    return image;
}

// cairo's picture of the bitmap under the scale at (x, y) over white with
// `filter`. The stage samples a fill once a pixel, at its centre, however
// finely its edges are supersampled: so does cairo.
std::vector<uint32_t> cairoBitmapPicture(BitmapDataCore* core, double scale, double x, double y,
                                         cairo_filter_t filter) {
    return test::cairoPicture(kWidth, kHeight, 0xffffffffu, [&](cairo_t* cr) {
        cairo_surface_t* image = cairoImageOf(core);
        cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
        cairo_surface_destroy(image);
        cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
        cairo_pattern_set_filter(pattern, filter);
        cairo_matrix_t m;
        cairo_matrix_init(&m, scale, 0, 0, scale, x, y);
        cairo_matrix_invert(&m);
        cairo_pattern_set_matrix(pattern, &m);
        cairo_rectangle(cr, x, y, core->width() * scale, core->height() * scale);
        cairo_set_source(cr, pattern);
        cairo_fill(cr);
        cairo_pattern_destroy(pattern);
    });
}

struct Difference {
    int worst = 0;
    std::string where;
};

// The largest channel difference over the pixels wholly inside the
// rectangle [x0, x1) x [y0, y1).
Difference differenceInside(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& expected, int32_t x0,
                            int32_t y0, int32_t x1, int32_t y1) {
    Difference d;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            uint32_t o = ours[size_t(y) * kWidth + x], e = expected[size_t(y) * kWidth + x];
            for (int shift = 0; shift < 32; shift += 8) {
                int v = std::abs(int(o >> shift & 0xff) - int(e >> shift & 0xff));
                if (v > d.worst) {
                    d.worst = v;
                    char text[96];
                    std::snprintf(text, sizeof text, "(%d, %d): ours %08x, expected %08x", x, y, o, e);
                    d.where = text;
                }
            }
        }
    return d;
}

int32_t factorOf(const char* quality) {
    std::string q = quality;
    return q == "low" ? 1 : q == "medium" ? 2 : q == "16x16" ? 16 : 4;
}

// The scaled patch, 7.2 pixels a texel from (10, 12) (no texel edge on a
// pixel centre): bilinear where smoothing applies, else nearest, each
// against cairo's filter of that kind. Each case's other filter lies far
// off (so the case tells the two apart).
TEST(StageSampling, AScaledBitmapIsSmoothedWhereTheQualityAndItsSettingAllowIt) {
    constexpr double kScale = 7.2, kX = 10, kY = 12;
    struct Case {
        const char* quality;
        bool smoothing;
        bool bilinear;
    } cases[] = {
        {"high", true, true},   {"medium", true, true}, {"best", true, true},
        {"high", false, false}, {"low", true, false},   {"low", false, false},
    };
    BitmapDataCore* core = patchBitmap();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.quality) + (c.smoothing ? " smoothed" : " not smoothed"));
        MoviePlayer p;
        p.load(test::compileDescription("movie version=10 width=80 height=60\nframe\nframe\n"));
        BitmapOnStage bitmap(p, core, nullptr, kScale, kX, kY, c.smoothing);
        setQuality(p, c.quality);
        const int32_t factor = factorOf(c.quality);
        std::vector<uint32_t> ours = test::paintStagePixels(p, kWidth, kHeight, factor);
        std::vector<uint32_t> bilinear = cairoBitmapPicture(core, kScale, kX, kY, CAIRO_FILTER_BILINEAR);
        std::vector<uint32_t> nearest = cairoBitmapPicture(core, kScale, kX, kY, CAIRO_FILTER_NEAREST);
        // The pixels wholly inside the bitmap (43.2 by 36 pixels), away
        // from its edges.
        const int32_t x0 = 11, y0 = 13, x1 = 52, y1 = 47;
        Difference toBilinear = differenceInside(ours, bilinear, x0, y0, x1, y1);
        Difference toNearest = differenceInside(ours, nearest, x0, y0, x1, y1);
        if (c.bilinear) {
            EXPECT_LE(toBilinear.worst, 3) << toBilinear.where;
            EXPECT_GE(toNearest.worst, 20) << toNearest.where;
        } else {
            EXPECT_LE(toNearest.worst, 3) << toNearest.where;
            EXPECT_GE(toBilinear.worst, 20) << toBilinear.where;
        }
    }
    core->release();
}

// Single-pixel stripes (red alternating by column, green by row) shown at
// 4/7 of their size, 1.75 bitmap pixels a stage pixel (no smaller copy of
// the bitmap serves at that size). Averaged over its footprint, wherever it
// starts, a stage pixel covers 0.75 to 1 of a bright stripe in 1.75: each
// channel lies within 255 x 3/7 and 255 x 4/7. At "best" every pixel does;
// at "high" bilinear samples fall between and on the stripes, far outside.
TEST(StageSampling, AtBestAShrunkBitmapIsAreaSampled) {
    constexpr int32_t kSide = 28, kShown = 16, kX = 20, kY = 16;
    auto* core = new BitmapDataCore();
    ASSERT_TRUE(core->construct(kSide, kSide, false, 0));
    for (int32_t y = 0; y < kSide; ++y)
        for (int32_t x = 0; x < kSide; ++x)
            core->setPixel32(x, y, 0xff000080u | uint32_t(x % 2 ? 0xff : 0) << 16 | uint32_t(y % 2 ? 0xff : 0) << 8);
    const double low = 255.0 * 3 / 7, high = 255.0 * 4 / 7;
    struct Case {
        const char* quality;
        bool areaSampled;
    } cases[] = {{"best", true}, {"16x16", true}, {"high", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        MoviePlayer p;
        p.load(test::compileDescription("movie version=10 width=80 height=60\nframe\nframe\n"));
        BitmapOnStage bitmap(p, core, nullptr, 4.0 / 7, kX, kY, true);
        setQuality(p, c.quality);
        std::vector<uint32_t> ours = test::paintStagePixels(p, kWidth, kHeight, factorOf(c.quality));
        // How far the interior pixels' red and green fall outside the
        // range of footprint averages.
        double worst = 0;
        std::string where;
        for (int32_t y = kY + 1; y < kY + kShown - 1; ++y)
            for (int32_t x = kX + 1; x < kX + kShown - 1; ++x) {
                uint32_t v = ours[size_t(y) * kWidth + x];
                for (int shift : {8, 16}) {
                    double ch = double(v >> shift & 0xff);
                    double off = std::max(low - ch, ch - high);
                    if (off > worst) {
                        worst = off;
                        where = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
                    }
                }
            }
        if (c.areaSampled)
            EXPECT_LE(worst, 3) << where;
        else
            EXPECT_GE(worst, 40) << where;
    }
    core->release();
}

// The stage's sampling for each quality: from SWF 8 smoothing with any
// supersampling and area sampling at the best qualities; before SWF 8
// smoothing only at the best qualities or for a movie of one frame, area
// sampling never; linear light at the LINEAR qualities.
TEST(StageSampling, TheQualityGivesTheStagesSamplingFlags) {
    constexpr int32_t S = kQualitySmoothBitmaps, H = kQualityHigh;
    struct Case {
        int32_t version;
        int32_t frames;
        const char* quality;
        int32_t flags;
        uint8_t linear;
    } cases[] = {
        {10, 2, "low", 0, 0},        {10, 2, "medium", S, 0},      {10, 2, "high", S, 0},
        {10, 2, "autohigh", S, 0},   {10, 2, "best", S | H, 0},    {10, 2, "8x8", S | H, 0},
        {10, 2, "16x16", S | H, 0},  {10, 2, "8x8linear", S | H, 1}, {10, 2, "16x16linear", S | H, 1},
        {10, 1, "high", S, 0},       {8, 2, "high", S, 0},         {7, 2, "high", 0, 0},
        {7, 2, "best", S, 0},        {7, 2, "16x16linear", S, 1},  {7, 1, "high", S, 0},
        {7, 1, "low", 0, 0},         {6, 1, "medium", S, 0},       {6, 2, "medium", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.version) + " " + std::to_string(c.frames) + " frames " + c.quality);
        MoviePlayer p;
        std::string movie = "movie version=" + std::to_string(c.version) + " width=80 height=60\n";
        for (int32_t i = 0; i < c.frames; ++i)
            movie += "frame\n";
        p.load(test::compileDescription(movie));
        // The version the player's rules follow, as when the root movie is
        // known.
        p.enter([&] { p.player->raz1()->setRootSwfVersion(c.version); });
        setQuality(p, c.quality);
        p.enter([&] {
            StageRasterQuality q = stageRasterQuality(p.player->displayList());
            EXPECT_EQ(q.flags, c.flags);
            EXPECT_EQ(q.linearAveraging, c.linear);
        });
    }
}

// At the LINEAR qualities the stage averages sub-samples in linear light:
// a pixel half covered by white over black is the sRGB encoding of half the
// light (about 188), where the plain average is 128.
TEST(StageSampling, TheLinearQualitiesAverageTheStageInLinearLight) {
    auto encode = [](double v) { return v <= 0.003130805 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055; };
    struct Case {
        const char* quality;
        int32_t factor;
        double edge;
    } cases[] = {{"16x16", 16, 127.5}, {"16x16linear", 16, 255 * encode(0.5)}, {"8x8linear", 8, 255 * encode(0.5)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quality);
        MoviePlayer p;
        p.load(test::compileDescription("movie version=10 width=80 height=60\nframe\nframe\n"));
        p.enter([&] {
            DisplayNode* node = test::addNode(p, p.stage());
            test::drawBox(node, 0x000000, 0, 0, 40, 20);
            test::drawBox(node, 0xffffff, 0, 0, 10.5, 20);
        });
        setQuality(p, c.quality);
        std::vector<uint32_t> ours = test::paintStagePixels(p, kWidth, kHeight, c.factor);
        uint32_t edge = ours[size_t(5) * kWidth + 10];
        EXPECT_EQ(ours[size_t(5) * kWidth + 4], 0xffffffffu);
        EXPECT_EQ(ours[size_t(5) * kWidth + 12], 0xff000000u);
        for (int shift = 0; shift < 24; shift += 8)
            EXPECT_NEAR(double(edge >> shift & 0xff), c.edge, 1.5) << std::hex << edge;
    }
}

// A smoothed bitmap inside a cached node is painted into the picture with
// the sampling of the paint the picture is drawn into: the cached stage
// equals the uncached one, and a change of quality paints the picture
// again with the new flags.
TEST(StageSampling, ACachedPictureSamplesAsThePaintItIsDrawnInto) {
    BitmapDataCore* core = patchBitmap();
    auto paint = [&](bool cached, const char* quality, int32_t* pictureFlags) {
        MoviePlayer p;
        p.load(test::compileDescription("movie version=10 width=80 height=60\nframe\nframe\n"));
        DisplayNode* holder = nullptr;
        p.enter([&] {
            holder = test::addNode(p, p.stage());
            holder->cacheAsBitmap = cached ? 1 : 0;
        });
        BitmapOnStage bitmap(p, core, holder, 7.5, 10, 12, true);
        setQuality(p, quality);
        test::StageCanvas canvas(p, kWidth, kHeight, factorOf(quality));
        std::vector<uint32_t> out = canvas.paint();
        if (pictureFlags) {
            p.enter([&] {
                ASSERT_NE(holder->bitmapCache, nullptr);
                pictureFlags[0] = holder->bitmapCache->qualityFlags;
            });
            // The same stage at "best": everything is repainted, the
            // picture with the new flags.
            setQuality(p, "best");
            p.enter([&] { EXPECT_GT(p.player->displayList()->dirty.count, 0); });
            canvas.paint();
            p.enter([&] { pictureFlags[1] = holder->bitmapCache->qualityFlags; });
        }
        return out;
    };
    int32_t flags[2] = {-1, -1};
    std::vector<uint32_t> cached = paint(true, "high", flags);
    std::vector<uint32_t> direct = paint(false, "high", nullptr);
    EXPECT_EQ(flags[0], kQualitySmoothBitmaps);
    EXPECT_EQ(flags[1], kQualitySmoothBitmaps | kQualityHigh);
    Difference d = differenceInside(cached, direct, 0, 0, kWidth, kHeight);
    EXPECT_LE(d.worst, 2) << d.where;
    // At "low" neither smooths.
    int32_t lowFlags[2] = {-1, -1};
    std::vector<uint32_t> cachedLow = paint(true, "low", lowFlags);
    std::vector<uint32_t> directLow = paint(false, "low", nullptr);
    EXPECT_EQ(lowFlags[0], 0);
    d = differenceInside(cachedLow, directLow, 0, 0, kWidth, kHeight);
    EXPECT_LE(d.worst, 2) << d.where;
    core->release();
}

}  // namespace
}  // namespace stage_sampling
}  // namespace tuvo
