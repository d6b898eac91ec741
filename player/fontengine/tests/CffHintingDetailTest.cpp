// CFF hinting details against FreeType's CFF hinter, which hints the same
// way: stems settled by counter masks, and zones aligned to the family's
// zones.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <sstream>

#include "player/fontengine/GlyphScaler.h"
#include "player/fontengine/tests/FontTestSupport.h"

namespace tuvo {
namespace {

using namespace fonttest;

struct Comparison {
    int glyphs = 0, exact = 0;
};

Comparison compareHinted(const std::vector<uint8_t>& bytes, const std::vector<int>& glyphs, int ppem) {
    Comparison result;
    OpenedFont font(bytes);
    EXPECT_NE(font.font, nullptr);
    if (!font.font) return result;
    int32_t err = 0;
    GlyphScaler* s = GlyphScaler::create(defaultEngineAllocator(), &err, font.font, defaultEngineAllocator(),
                                         kRenderGray, kScaleHint);
    FreeTypeFace ft(bytes);
    FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
    GlyphOutline outline = {};
    for (int g : glyphs) {
        GlyphScaler::getOutline(s, &err, uint32_t(g), {ppem << 16, 0, 0, ppem << 16, 0, 0}, &outline);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(FT_Load_Glyph(ft.face, FT_UInt(g), FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP), 0);
        result.glyphs++;
        if (worstDistance(onCurvePoints(outline), onCurvePoints(ft.face->glyph->outline)) <= 1 / 64.0) result.exact++;
    }
    std::free(outline.words);
    GlyphScaler::destroy(s);
    return result;
}

std::vector<int> parseNumbers(const std::vector<uint8_t>& text) {
    std::vector<int> numbers;
    std::istringstream in(std::string(text.begin(), text.end()));
    for (int n; in >> n;) numbers.push_back(n);
    return numbers;
}

TEST(CffHintingDetail, CounterMaskGlyphsMatchFreeType) {
    // fontTools lists the glyphs whose charstrings hold a counter mask.
    std::vector<int> glyphs = parseNumbers(makeFontWithFontTools(std::string(R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(")") + kFreeSans + R"(")
cs = f['CFF '].cff.topDictIndex[0].CharStrings
order = f.getGlyphOrder()
out = []
for name in order:
    c = cs[name]
    c.decompile()
    if 'cntrmask' in c.program:
        out.append(str(order.index(name)))
open(sys.argv[1], 'w').write(' '.join(out))
)"));
    ASSERT_GT(glyphs.size(), 100u);
    std::vector<uint8_t> bytes = readWholeFile(kFreeSans);
    for (int ppem : {9, 13}) {
        Comparison c = compareHinted(bytes, glyphs, ppem);
        EXPECT_EQ(c.exact, c.glyphs) << ppem << " px";
    }
}

// A glyph with two close stems: the counter mask settles them together
// (each leaves the other room), the hint masks then use one at a time. Had
// the counter mask been skipped, each stem would round on its own, which
// FreeType's output for this glyph shows to differ at most sizes.
TEST(CffHintingDetail, CounterMaskSettlesStemsTogether) {
    std::vector<uint8_t> bytes = makeOneGlyphCffFont(R"(
def box(dy, w, h):
    return [0, dy, 'rmoveto', w, 0, 'rlineto', 0, h, 'rlineto', -w, 0, 'rlineto']
)",
                                                     R"([500, 100, 50, 13, 50, 'hstemhm', 'cntrmask', bytes([0xC0]),
    'hintmask', bytes([0x40]), 50, 0, 'rmoveto'] + box(163, 400, 50) + [
    'hintmask', bytes([0x80])] + box(-63, 400, 50) + ['endchar'])",
                                                     "{'BlueValues': [-10, 0, 700, 710]}");
    ASSERT_FALSE(bytes.empty());
    for (int ppem = 5; ppem < 60; ppem++) {
        Comparison c = compareHinted(bytes, {1}, ppem);
        EXPECT_EQ(c.exact, 1) << ppem << " px";
    }
}

// FreeSans with family zones a few units off its own: at sizes where the
// family's edge is within a pixel, the flat edges move to it (FreeType's
// hinter does the same), which moves the baseline and x-height of many
// glyphs. The family font must match FreeType as well as the plain one.
TEST(CffHintingDetail, ZonesAlignToTheFamilyZones) {
    std::vector<uint8_t> family = makeFontWithFontTools(std::string(R"(
import sys
from fontTools.ttLib import TTFont
f = TTFont(")") + kFreeSans + R"(")
p = f['CFF '].cff.topDictIndex[0].Private
p.rawDict['FamilyBlues'] = p.FamilyBlues = [-24, 8, 530, 540, 712, 720, 735, 741]
p.rawDict['FamilyOtherBlues'] = p.FamilyOtherBlues = [-250, -210]
f.save(sys.argv[1])
)");
    ASSERT_FALSE(family.empty());
    std::vector<uint8_t> plain = readWholeFile(kFreeSans);
    std::vector<int> glyphs;
    for (int g = 1; g < 6272; g += 5) glyphs.push_back(g);
    for (int ppem : {10, 13, 20}) {
        Comparison a = compareHinted(plain, glyphs, ppem), b = compareHinted(family, glyphs, ppem);
        EXPECT_GE(b.exact + 2, a.exact) << ppem << " px";
        EXPECT_GE(b.exact * 100, b.glyphs * 95) << ppem << " px";
    }
}

}  // namespace
}  // namespace tuvo
