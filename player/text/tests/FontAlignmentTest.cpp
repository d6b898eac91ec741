// Alignment values measured from real outlines (DejaVu Sans through the
// font engine) against the same font's glyph boxes read by fontTools: the
// cap height is the top of 'Z', the x-height the top of 'z', the reference
// stems the left sides of 'L' and 'l'; glyphs take them or measure their
// own by their class, and a font without its reference glyphs falls back
// to zeros.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>
#include <string>

#include "player/fontengine/EngineBase.h"
#include "player/fontengine/FontContext.h"
#include "player/text/EngineGlyphOutlines.h"
#include "player/text/FontAlignment.h"
#include "player/text/GlyphOutlineHolder.h"
#include "player/text/GlyphPlacement.h"
#include "player/text/tests/ShellCommand.h"

namespace tuvo {
namespace {

constexpr char kDejaVuPath[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// fontTools' glyph box of each character, scaled to 1024 units per em.
struct OracleBox {
    double xmin, ymin, xmax, ymax;
};
std::map<char, OracleBox> oracleBoxes(const std::string& characters) {
    std::string script =
        "/usr/bin/python3 -c \"import sys\nfrom fontTools.ttLib import TTFont\nf=TTFont(sys.argv[1])\n"
        "u=f['head'].unitsPerEm\ng=f['glyf']\nm=f.getBestCmap()\nfor c in sys.argv[2]:\n"
        " b=g[m[ord(c)]]\n print(c, b.xMin*1024/u, b.yMin*1024/u, b.xMax*1024/u, b.yMax*1024/u)\" '" +
        std::string(kDejaVuPath) + "' '" + characters + "'";
    std::istringstream in(testing::commandOutput(script));
    std::map<char, OracleBox> out;
    char c;
    OracleBox b{};
    while (in >> c >> b.xmin >> b.ymin >> b.xmax >> b.ymax)
        out[c] = b;
    return out;
}

class FontAlignmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        int32_t err = 0;
        context_ = FontContext::create(defaultEngineAllocator(), &err);
        ASSERT_NE(context_, nullptr);
        std::u16string name = u"DejaVu Sans";
        FontRequest request{reinterpret_cast<const uint16_t*>(name.data()), int32_t(name.size()), 0, 0};
        face_ = FontContext::openFont(&err, context_, request);
        ASSERT_NE(face_, nullptr);
    }
    void TearDown() override {
        outlines_.reset();
        if (context_)
            FontContext::destroy(context_);
    }
    GlyphOutlineFetch fetch() {
        return [this](uint32_t code) { return outlines_->outlineOf(face_, code); };
    }

    FontContext* context_ = nullptr;
    FontFile* face_ = nullptr;
    std::unique_ptr<EngineGlyphOutlines> outlines_ = std::make_unique<EngineGlyphOutlines>();
};

// The analysis grid resolves a 220th of the normalized square (1.4 times
// the glyph's larger side): a few units of 1024.
constexpr double kTolerance = 12;

TEST_F(FontAlignmentTest, FontWideValuesMatchTheReferenceGlyphs) {
    std::map<char, OracleBox> boxes = oracleBoxes("ZzLl");
    ASSERT_EQ(boxes.size(), 4u);
    std::unique_ptr<FontAlignment> al = analyzeFont(fetch());
    ASSERT_TRUE(al);
    EXPECT_EQ(al->values[kLatinBase], 0);
    EXPECT_NEAR(al->values[kCapHeight], boxes['Z'].ymax, kTolerance);
    EXPECT_NEAR(al->values[kXHeight], boxes['z'].ymax, kTolerance);
    EXPECT_NEAR(al->values[kCapitalStem], boxes['L'].xmin, kTolerance);
    EXPECT_NEAR(al->values[kLowercaseStem], boxes['l'].xmin, kTolerance);
}

TEST_F(FontAlignmentTest, GlyphsMeasureAsTheirClassAsks) {
    std::map<char, OracleBox> boxes = oracleBoxes("EnZz");
    std::unique_ptr<FontAlignment> al = analyzeFont(fetch());
    ASSERT_TRUE(al);
    auto zonesOf = [&](char c) {
        std::unique_ptr<CsmGlyphOutline> g = outlines_->outlineOf(face_, uint32_t(c));
        EXPECT_TRUE(g);
        analyzeGlyph(al.get(), *g);
        EXPECT_EQ(g->alignmentFlags, 3) << c;
        // left, base, width, height in units of 1024.
        std::array<double, 4> v{};
        for (int k = 0; k < 4; ++k)
            v[size_t(k)] = decodeAlignmentValue(g->alignment[k]) * 1024;
        return v;
    };
    // 'E' (one stem, the font's cap height): its own left side.
    auto e = zonesOf('E');
    EXPECT_NEAR(e[0], boxes['E'].xmin, kTolerance);
    EXPECT_EQ(e[1], 0);
    EXPECT_EQ(e[2], 0);
    EXPECT_NEAR(e[3], boxes['Z'].ymax, kTolerance);
    // 'n' (two stems, the x-height): from its left stem to the left side of
    // its right stem.
    auto n = zonesOf('n');
    EXPECT_NEAR(n[0], boxes['n'].xmin, kTolerance);
    EXPECT_GT(n[2], 0.4 * (boxes['n'].xmax - boxes['n'].xmin));
    EXPECT_LT(n[2], boxes['n'].xmax - boxes['n'].xmin);
    EXPECT_NEAR(n[3], boxes['z'].ymax, kTolerance);
}

TEST_F(FontAlignmentTest, AFontIsMeasuredByItsReferenceGlyphsAlone) {
    // The other glyphs wait for their first use; each reference glyph is
    // built once (the pass keeps what it built: 'Z' gives both a base line
    // and the cap height).
    std::multiset<uint32_t> asked;
    analyzeFont([&](uint32_t code) {
        asked.insert(code);
        return outlines_->outlineOf(face_, code);
    });
    EXPECT_EQ(asked, (std::multiset<uint32_t>{'Z', 'z', 'L', 'l', 0x637, 0x5D1, 0xE1A, 0x915, 0x5D3, 0xE1E}));
    EXPECT_EQ(passOutlineTable, nullptr);
}

TEST_F(FontAlignmentTest, MissingReferencesAndGlyphsFallBack) {
    // A font without 'Z', 'z', 'L' and 'l'.
    GlyphOutlineFetch withoutReferences = [this](uint32_t code) -> std::unique_ptr<CsmGlyphOutline> {
        if (code == 'Z' || code == 'z' || code == 'L' || code == 'l')
            return nullptr;
        return outlines_->outlineOf(face_, code);
    };
    std::unique_ptr<FontAlignment> al = analyzeFont(withoutReferences);
    ASSERT_TRUE(al);
    EXPECT_EQ(al->values[kCapHeight], 0);
    EXPECT_EQ(al->values[kCapitalStem], 0);
    // Class E ('A') takes the font's zero height and its zero stem.
    std::unique_ptr<CsmGlyphOutline> a = outlines_->outlineOf(face_, 'A');
    ASSERT_TRUE(a);
    analyzeGlyph(al.get(), *a);
    EXPECT_EQ(a->alignmentFlags, 3);
    EXPECT_EQ(decodeAlignmentValue(a->alignment[0]), 0);
    EXPECT_EQ(decodeAlignmentValue(a->alignment[3]), 0);
    // Without an analysis nothing is fitted.
    analyzeGlyph(nullptr, *a);
    EXPECT_EQ(a->alignmentFlags, 0);
}

}  // namespace
}  // namespace tuvo
