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

using PointList = std::vector<std::pair<double, double>>;

PointList onCurvePoints(const GlyphOutline& outline) {
    PointList points;
    for (int32_t i = 0; i < outline.wordCount;) {
        int kind = outline.words[i++];
        int n = kind == 4 ? 3 : (kind == 3 ? 2 : 1);
        points.push_back({outline.words[i + 2 * n - 2] / 65536.0, outline.words[i + 2 * n - 1] / 65536.0});
        i += 2 * n;
    }
    return points;
}

PointList onCurvePoints(const FT_Outline& o) {
    PointList points;
    for (int i = 0; i < o.n_points; i++)
        if (FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON) points.push_back({o.points[i].x / 64.0, o.points[i].y / 64.0});
    return points;
}

// The largest distance from one of FreeType's on-curve points to the
// nearest of ours (ours also hold the closing points).
double worstDistance(const PointList& ours, const PointList& theirs) {
    double worst = 0;
    for (auto [x, y] : theirs) {
        double best = 1e9;
        for (auto [u, v] : ours) best = std::min(best, std::max(std::fabs(u - x), std::fabs(v - y)));
        worst = std::max(worst, best);
    }
    return worst;
}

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
const char* const kCounterMaskFont = R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.psCharStrings import T2CharString
def box(dy, w, h):
    return [0, dy, 'rmoveto', w, 0, 'rlineto', 0, h, 'rlineto', -w, 0, 'rlineto']
prog = [500, 100, 50, 13, 50, 'hstemhm', 'cntrmask', bytes([0xC0])]
prog += ['hintmask', bytes([0x40]), 50, 0, 'rmoveto'] + box(163, 400, 50)
prog += ['hintmask', bytes([0x80])] + box(-63, 400, 50) + ['endchar']
fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(['.notdef', 'A'])
fb.setupCharacterMap({65: 'A'})
cs = {'.notdef': T2CharString(program=[500, 'endchar']), 'A': T2CharString(program=prog)}
fb.setupCFF('Test', {'FullName': 'Test'}, cs, {'BlueValues': [-10, 0, 700, 710]})
fb.setupHorizontalMetrics({'.notdef': (500, 0), 'A': (500, 50)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Test', 'styleName': 'Regular'})
fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.save(sys.argv[1])
)";

TEST(CffHintingDetail, CounterMaskSettlesStemsTogether) {
    std::vector<uint8_t> bytes = makeFontWithFontTools(kCounterMaskFont);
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
