// Embedded-font text on the GPU path is drawn from its glyphs' outline
// meshes under the field's matrix, over the field's picture of background
// and border: upright, scaled, turned, mirrored and skewed fields of a
// DefineFont3 font show on the GPU display as the software render pass
// draws them.
//
// The tolerance: the test device samples each pixel once (no
// multisampling) where the software path measures exact coverage, so a
// glyph's edge pixel is inked or not on the GPU where software shows it
// partly covered. Pixels software covers at least 3/4 must be inked on the
// GPU, and pixels it covers at most 1/4 must not be, but for under 2% of
// the text's pixels when the field's picture lies on the device's grid and
// under 12% when software resamples its picture (turned, skewed and
// unevenly scaled fields, whose picture softens every edge); the ink in
// total agrees within 3%, and pixels whose software neighbourhood is
// uniform agree within 6 a channel. A glyph one pixel off breaks the
// first rule several times over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "player/display/DisplayNode.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/render/gpu/tests/StageCompareSupport.h"
#include "player/text/EmbeddedFont.h"
#include "player/text/FontGlyphShapes.h"
#include "player/text/TextFieldContent.h"
#include "player/text/tests/ShellCommand.h"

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

// The ink of a pixel of text in the test's colour on white: 0 (white) to
// 1 (the text's colour), from the red channel (0xFF against 0x18).
double inkOf(uint32_t pixel) { return std::clamp((255.0 - double(pixel >> 16 & 0xFF)) / (255.0 - 0x18), 0.0, 1.0); }

void expectSameText(const std::vector<uint32_t>& software, const std::vector<uint32_t>& gpu, double share) {
    ASSERT_EQ(software.size(), gpu.size());
    constexpr int32_t w = 160, h = 120;  // the stage compared
    ASSERT_EQ(software.size(), size_t(w) * size_t(h));
    int text = 0, wrong = 0, interiorWrong = 0;
    double inkSoftware = 0, inkGpu = 0;
    for (int32_t y = 1; y + 1 < h; ++y)
        for (int32_t x = 1; x + 1 < w; ++x) {
            uint32_t want = software[size_t(y) * w + size_t(x)], got = gpu[size_t(y) * w + size_t(x)];
            bool uniform = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    uniform = uniform && software[size_t(y + dy) * w + size_t(x + dx)] == want;
            if (uniform && channelDifference(want, got) > 6)
                ++interiorWrong;
            double a = inkOf(want), b = inkOf(got);
            inkSoftware += a;
            inkGpu += b;
            if (a > 0.05 || b > 0.05)
                ++text;
            if ((a >= 0.75 && b <= 0.25) || (a <= 0.25 && b >= 0.75))
                ++wrong;
        }
    EXPECT_EQ(interiorWrong, 0);
    EXPECT_GT(text, 500);
    EXPECT_LT(wrong, text * share) << wrong << " of " << text;
    EXPECT_NEAR(inkGpu, inkSoftware, inkSoftware * 0.03);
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
        expectSameText(software, gpu, c.share);
    }
}

}  // namespace
}  // namespace tuvo
