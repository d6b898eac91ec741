// Hinted TrueType outlines against FreeType's v40 interpreter (its default:
// gray-scale hinting that moves points along y only).

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "player/fontengine/GlyphScaler.h"
#include "player/fontengine/tests/FontTestSupport.h"

namespace tuvo {
namespace {

using namespace fonttest;

struct Points {
    std::vector<double> x, y;
};

// The on-curve and off-curve points of our outline, in the order they were
// emitted (implied midpoints included), to compare with FreeType's.
Points freeTypePoints(FT_Face face) {
    Points p;
    const FT_Outline& o = face->glyph->outline;
    for (int i = 0; i < o.n_points; i++) {
        p.x.push_back(o.points[i].x / 64.0);
        p.y.push_back(o.points[i].y / 64.0);
    }
    return p;
}

struct HintFixture {
    OpenedFont font;
    GlyphScaler* scaler = nullptr;
    GlyphPoints* points = nullptr;
    GlyphOutline outline = {};
    explicit HintFixture(const char* path) : font(readWholeFile(path)) {
        if (font.font)
            scaler = GlyphScaler::create(defaultEngineAllocator(), &font.err, font.font, defaultEngineAllocator(),
                                         kRenderGray, kScaleHint);
    }
    ~HintFixture() {
        std::free(outline.words);
        GlyphScaler::destroy(scaler);
    }
};

// Hinted points of a glyph (before the quadratic output), in pixels: the
// scaler keeps the last glyph's points.
Points enginePoints(HintFixture& f, uint32_t g, int ppem) {
    GlyphScaler::getOutline(f.scaler, &f.font.err, g, {ppem << 16, 0, 0, ppem << 16, 0, 0}, &f.outline);
    Points p;
    GlyphPoints& gp = f.scaler->points;
    for (uint64_t i = 0; i < gp.x.count; i++) {
        p.x.push_back(gp.x.items<int32_t>()[i] / 65536.0);
        p.y.push_back(gp.y.items<int32_t>()[i] / 65536.0);
    }
    return p;
}

TEST(TrueTypeHinting, PointsWithinToleranceOfFreeTypeV40) {
    for (const char* path : {kDejaVuSans, kLiberationSans}) {
        SCOPED_TRACE(path);
        HintFixture f(path);
        ASSERT_NE(f.scaler, nullptr);
        ASSERT_NE(f.scaler->hinter, nullptr);
        FreeTypeFace ft(f.font.bytes);
        for (int ppem : {9, 12, 16, 24, 48}) {
            FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
            int glyphs = 0, exact = 0;
            double worstY = 0;
            for (FT_Long g = 1; g < ft.face->num_glyphs; g += 5) {
                ASSERT_EQ(FT_Load_Glyph(ft.face, FT_UInt(g), FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP), 0);
                Points want = freeTypePoints(ft.face);
                Points got = enginePoints(f, uint32_t(g), ppem);
                ASSERT_EQ(f.font.err, 0);
                if (got.x.size() != want.x.size()) {
                    ADD_FAILURE() << "glyph " << g << " point count";
                    continue;
                }
                double dx = 0, dy = 0;
                for (size_t i = 0; i < got.x.size(); i++) {
                    dx = std::max(dx, std::fabs(got.x[i] - want.x[i]));
                    dy = std::max(dy, std::fabs(got.y[i] - want.y[i]));
                }
                glyphs++;
                if (dy <= 1 / 64.0 && dx <= 1 / 64.0) exact++;
                worstY = std::max(worstY, dy);
                EXPECT_LE(dx, 2 / 64.0) << "glyph " << g << " at " << ppem;
                EXPECT_LE(dy, 1 + 1 / 64.0) << "glyph " << g << " at " << ppem;
            }
            // Most glyphs come out exactly as FreeType's.
            EXPECT_GE(exact * 10, glyphs * 9) << ppem << " px: " << exact << " of " << glyphs << ", worst y " << worstY;
        }
    }
}

}  // namespace
}  // namespace tuvo
