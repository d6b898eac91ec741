// Glyph meshes of embedded fonts: a font's glyph is meshed once, at the
// meshes' own em whatever the font's, and a glyph without outline has no
// mesh.
//
// Embedded-font text on the GPU path is drawn from its glyphs' outline
// meshes under the field's matrix, over the field's picture of background
// and border: upright, scaled, turned, mirrored and skewed fields of a
// DefineFont3 font show on the GPU display as the software render pass
// draws them.
//
// The tolerance is that of text drawn from outlines on the test device
// (TextInkCompare.h): under 2% of the text's pixels may disagree when the
// field's picture lies on the device's grid, under 12% when software
// resamples its picture (turned, skewed and unevenly scaled fields, whose
// picture softens every edge). A glyph one pixel off breaks that several
// times over.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "player/display/DisplayNode.h"
#include "player/movie/swf/SwfTags.h"
#include "player/movie/swf/SwfWriter.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/render/gpu/VectorMesh.h"
#include "player/stage/tests/gpu/StageCompareSupport.h"
#include "player/text/EmbeddedFont.h"
#include "player/text/FontGlyphShapes.h"
#include "player/text/TextFieldContent.h"
#include "player/text/tests/ShellCommand.h"
#include "player/text/tests/TextInkCompare.h"
#include "player/text/tests/TwoGlyphFont.h"
#include "tools/moviec/ShapeEncoder.h"

namespace tuvo {
namespace {

using test::MoviePlayer;
using FontGlyphShapesOnTheGpu = StageCompareTest;

std::string fieldMovie(const std::string& fontFile, const std::string& placement) {
    return "movie version=10 width=160 height=120\n"
           "font Sans file=\"" + fontFile + "\" name=\"Embedded Sans\" chars=\"Outlines drawn 0123456789\"\n"
           "edittext Field rect=0,0,120,62 font=Sans size=16 color=#182878 border multiline wordwrap "
           "text=\"Outlines drawn 0123456789\" outlines readonly\n"
           "frame\n"
           "  background #f4f0e0\n"
           "  place Field depth=1 " + placement + "\n";
}

TextFieldContent* onlyField(MoviePlayer& p) {
    TextFieldContent* found = nullptr;
    auto walk = [&](auto& self, DisplayNode* node) -> void {
        for (DisplayNode* c = node->firstChild; c; c = c->nextSibling) {
            if (c->content)
                found = static_cast<TextFieldContent*>(c->content);
            self(self, c);
        }
    };
    p.enter([&] { walk(walk, p.player->displayList()->root); });
    return found;
}

using testing::TwoGlyphFont;

TEST(FontGlyphShapes, AGlyphOfA1024UnitFontIsMeshedAtTheMeshesEmOnceAndAnEmptyGlyphHasNone) {
    TwoGlyphFont f;
    ASSERT_TRUE(f.font);
    ASSERT_EQ(f.font->emSquare(), 1024);
    int32_t space = f.font->glyphOf(32), square = f.font->glyphOf(65);
    ASSERT_EQ(space, 0);
    ASSERT_EQ(square, 1);
    EXPECT_EQ(FontGlyphShapes::shapeOf(*f.font, space), nullptr);
    VectorMesh* mesh = FontGlyphShapes::shapeOf(*f.font, square);
    ASSERT_TRUE(mesh);
    // 512 font units are 10240 mesh units (20480 to the em), y down.
    int32_t xmin = INT32_MAX, xmax = INT32_MIN, ymin = INT32_MAX, ymax = INT32_MIN;
    for (const MeshEdge& e : mesh->edges())
        for (auto [x, y] : {std::pair{e.x0, e.y0}, std::pair{e.x1, e.y1}}) {
            xmin = std::min(xmin, x), xmax = std::max(xmax, x);
            ymin = std::min(ymin, y), ymax = std::max(ymax, y);
        }
    EXPECT_EQ(mesh->edges().size(), 4u);
    EXPECT_EQ(xmin, 0);
    EXPECT_EQ(xmax, 10240);
    EXPECT_EQ(ymin, -10240);
    EXPECT_EQ(ymax, 0);
    // Built once: both answers are kept, and asked again they are the same.
    EXPECT_EQ(f.font->glyphShapes().count(), 2u);
    EXPECT_EQ(FontGlyphShapes::shapeOf(*f.font, square), mesh);
    EXPECT_EQ(FontGlyphShapes::shapeOf(*f.font, space), nullptr);
    EXPECT_EQ(f.font->glyphShapes().count(), 2u);
    // A glyph index past the font has no outline, and no shape.
    EXPECT_EQ(FontGlyphShapes::shapeOf(*f.font, 7), nullptr);
}

TEST_F(FontGlyphShapesOnTheGpu, FieldsUnderAnyMatrixDrawTheirGlyphsFromOutlineMeshes) {
    std::string sans = testing::fontFileOf("DejaVu Sans");
    ASSERT_FALSE(sans.empty());
    struct Case {
        const char* name;
        std::string placement;
        double share;  // of text pixels that may disagree
    } cases[] = {
        {"upright", "x=20 y=30", 0.02},
        {"mirrored", "matrix=-1,0,0,1,140,40", 0.02},
        {"unevenly scaled", "x=10 y=4 sx=1.25 sy=1.75", 0.12},
        {"turned", "x=40 y=10 rotate=25", 0.12},
        {"skewed", "x=30 y=30 skew=20", 0.12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MoviePlayer p;
        p.load(test::compileDescription(fieldMovie(sans, c.placement)));
        std::vector<uint32_t> software = softwarePicture(p);
        TextFieldContent* field = onlyField(p);
        ASSERT_TRUE(field);
        EmbeddedFont* font = field->embeddedFonts().find("Embedded Sans", 0);
        ASSERT_TRUE(font);
        EXPECT_EQ(font->glyphShapes().count(), 0u);
        std::vector<uint32_t> gpu = gpuPicture(p);
        // The glyphs came from meshes, one per distinct glyph of the text
        // (the space's stands empty).
        EXPECT_EQ(font->glyphShapes().count(), 23u);
        testing::expectSameText(software, gpu, kStageWidth, kStageHeight, 0xFF, 0x18, c.share);
    }
}

}  // namespace
}  // namespace tuvo
