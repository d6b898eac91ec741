// Static text read back as characters and the snapshot of a container's
// static texts, over moviec movies with a DefineFont3 font: extraction with
// row separators, the range rules of selection and reading, search, the
// tab-index order, a container that went away, hit tests against the
// advances cairo measures in the same font file, and the selection
// highlight painted under the glyphs as cairo draws it.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/StaticText.h"
#include "player/display/TextSnapshotCore.h"
#include "player/display/tests/CairoPictures.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

constexpr const char* kSansFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::string fontLine() { return std::string("font Sans file=") + kSansFile + " name=\"DejaVu Sans\"\n"; }

std::string narrow(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// The movie of the snapshot tests: a two-row text on the main timeline, a
// clip of two texts (4 and 6 characters), a clip whose first text comes
// later in the tab order, and an empty clip.
std::string snapshotMovie() {
    return "movie version=10 width=200 height=160\n" + fontLine() +
           "text Rows\n  run font=Sans size=20 x=0 y=20 \"Hello\"\n  run font=Sans size=20 x=0 y=50 \"World\"\nend\n"
           "text Four\n  run font=Sans size=20 x=0 y=20 \"abcd\"\nend\n"
           "text Six\n  run font=Sans size=20 x=0 y=20 \"efghij\"\nend\n"
           "shape Dot\n  fill f solid #000000\n  path fill=f \"M 0 0 H 4 V 4 H 0 Z\"\nend\n"
           "sprite Pair\n  frame\n    place Four depth=1\n    place Six depth=2 x=80\nend\n"
           "sprite Tabbed\n  frame\n    place Four depth=1\n    place Six depth=2 x=80\n    tabindex depth=1 index=5\nend\n"
           "sprite Plain\n  frame\n    place Dot depth=1\nend\n"
           "frame\n"
           "  place Rows depth=1 x=10 y=10\n"
           "  place Pair depth=2 name=pair y=80\n"
           "  place Tabbed depth=3 name=tabbed y=120\n"
           "  place Plain depth=4 name=plain\n";
}

DisplayNode* mainNode(MoviePlayer& p) { return p.root()->node; }

DisplayNode* childNamed(DisplayNode* parent, const char* name) { return parent->childNamed(name); }

TEST(StaticText, ExtractionPutsSeparatorsBetweenRows) {
    MoviePlayer p;
    p.load(test::compileDescription(snapshotMovie()));
    p.enter([&] {
        DisplayNode* rows = mainNode(p)->childAtDepth(1);
        ASSERT_NE(rows, nullptr);
        const std::u16string lf = u"\n";
        struct Case {
            uint32_t first, last;
            bool withSeparator;
            const char* text;
            bool separatorUsed;
        } cases[] = {
            {0, 9, true, "Hello\nWorld", true},
            {0, 9, false, "HelloWorld", false},
            {2, 6, true, "llo\nWo", true},
            // A range that ends with its row keeps the break after it.
            {0, 4, true, "Hello\n", true},
            {5, 9, true, "World", true},
            // Beyond the end: clamped; a last below the first reads the
            // first alone.
            {8, 100, true, "ld", true},
            {7, 3, false, "r", false},
        };
        for (const Case& c : cases) {
            std::u16string out;
            bool used = false;
            EXPECT_TRUE(StaticText::extractStaticText(rows, c.first, c.last, c.withSeparator ? &lf : nullptr, out, &used))
                << c.first << ".." << c.last;
            EXPECT_EQ(narrow(out), c.text) << c.first << ".." << c.last;
            EXPECT_EQ(used, c.separatorUsed) << c.first << ".." << c.last;
        }
        // Every glyph is visited once, with its index within its record.
        std::vector<int32_t> inRun;
        EXPECT_TRUE(StaticText::forEachGlyph(rows, nullptr, [&](const GlyphVisit& v) {
            inRun.push_back(v.indexInRun);
            EXPECT_EQ(v.charIndex, int32_t(inRun.size()) - 1);
            EXPECT_EQ(v.height, 400u);
            return true;
        }));
        EXPECT_EQ(inRun, (std::vector<int32_t>{0, 1, 2, 3, 4, 0, 1, 2, 3, 4}));
        // Not a static text: nothing.
        std::u16string none;
        EXPECT_FALSE(StaticText::extractStaticText(mainNode(p), 0, 1, nullptr, none));
    });
}

TEST(TextSnapshot, RangesSelectionAndSearchFollowTheTextsInOrder) {
    MoviePlayer p;
    p.load(test::compileDescription(snapshotMovie()));
    p.enter([&] {
        DisplayNode* root = p.stage();
        DisplayNode* pair = childNamed(mainNode(p), "pair");
        ASSERT_NE(pair, nullptr);
        auto s = TextSnapshotCore::create(root, TextSnapshotCore::PathKind::Names, pair);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(s->charCount(), 10);
        EXPECT_EQ(narrow(s->text()), "abcdefghij");
        EXPECT_EQ(narrow(s->getText(root, 0, 9, false)), "abcdefghij");
        EXPECT_EQ(narrow(s->getText(root, 5, 2, false)), "f");
        EXPECT_EQ(narrow(s->getText(root, -4, 1, false)), "ab");
        EXPECT_EQ(narrow(s->getText(root, 2, 7, true)), "cd\nefgh");

        // A selection across both texts selects 2..3 of the first and 0..3
        // of the second.
        s->setSelected(root, 2, 7, true);
        EXPECT_EQ(narrow(s->getSelectedText(root, false)), "cdefgh");
        EXPECT_EQ(narrow(s->getSelectedText(root, true)), "cd\nefgh");
        EXPECT_TRUE(s->getSelected(root, 0, 2));
        EXPECT_FALSE(s->getSelected(root, 0, 1));
        EXPECT_FALSE(s->getSelected(root, 8, 9));
        DisplayNode* four = pair->childAtDepth(1);
        DisplayNode* six = pair->childAtDepth(2);
        ASSERT_NE(four->extras().textSelection, nullptr);
        EXPECT_EQ(four->extras().textSelection->flags, (std::vector<uint8_t>{0, 0, 1, 1}));
        EXPECT_EQ(six->extras().textSelection->flags, (std::vector<uint8_t>{1, 1, 1, 1, 0, 0}));
        EXPECT_EQ(six->extras().textSelection->selectedCount, 4);
        // start 5, end 2: the character at 5 alone.
        s->setSelected(root, 0, 9, false);
        s->setSelected(root, 5, 2, true);
        EXPECT_EQ(narrow(s->getSelectedText(root, false)), "f");

        EXPECT_EQ(six->extras().textSelection->color, int32_t(0xFFFFFF00));
        s->setSelectColor(root, int32_t(0xFFFF0000));
        EXPECT_EQ(four->extras().textSelection->color, int32_t(0xFFFF0000));
        EXPECT_EQ(six->extras().textSelection->color, int32_t(0xFFFF0000));

        EXPECT_EQ(s->findText(0, u"FGH", false), 5);
        EXPECT_EQ(s->findText(0, u"FGH", true), -1);
        EXPECT_EQ(s->findText(6, u"fgh", true), -1);
        EXPECT_EQ(s->findText(0, u"", true), -1);
        EXPECT_EQ(s->findText(10, u"j", true), -1);
        EXPECT_EQ(s->findText(9, u"j", true), 9);
        EXPECT_EQ(s->findText(-1, u"a", true), -1);

        // A new snapshot clears what an earlier one selected.
        auto again = TextSnapshotCore::create(root, TextSnapshotCore::PathKind::Names, pair);
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(six->extras().textSelection, nullptr);

        // A container without static text.
        auto plain = TextSnapshotCore::create(root, TextSnapshotCore::PathKind::Names, childNamed(mainNode(p), "plain"));
        ASSERT_NE(plain, nullptr);
        EXPECT_EQ(plain->charCount(), 0);
        EXPECT_EQ(narrow(plain->getText(root, 0, 0, false)), "");
        // A text is no container.
        EXPECT_EQ(TextSnapshotCore::create(root, TextSnapshotCore::PathKind::Names, four), nullptr);
    });
}

TEST(TextSnapshot, TabIndexOrdersTheRangesButNotTheText) {
    MoviePlayer p;
    p.load(test::compileDescription(snapshotMovie()));
    p.enter([&] {
        DisplayNode* root = p.stage();
        DisplayNode* tabbed = childNamed(mainNode(p), "tabbed");
        ASSERT_NE(tabbed, nullptr);
        ASSERT_EQ(tabbed->childAtDepth(1)->tabIndex(), 5);
        auto s = TextSnapshotCore::create(root, TextSnapshotCore::PathKind::Names, tabbed);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(narrow(s->getText(root, 0, 9, false)), "abcdefghij");
        // The text without a tab index comes first in the ranges.
        s->setSelected(root, 0, 0, true);
        EXPECT_EQ(tabbed->childAtDepth(2)->extras().textSelection->flags[0], 1);
        EXPECT_EQ(tabbed->childAtDepth(1)->extras().textSelection, nullptr);
        EXPECT_EQ(narrow(s->getText(root, 0, 9, true)), "efghij\nabcd");
    });
}

TEST(TextSnapshot, AContainerThatWentAwayAnswersEmpty) {
    MoviePlayer p;
    p.load(test::compileDescription(snapshotMovie()));
    p.enter([&] {
        DisplayNode* root = p.stage();
        DisplayNode* pair = childNamed(mainNode(p), "pair");
        ASSERT_NE(pair, nullptr);
        auto s = TextSnapshotCore::create(root, TextSnapshotCore::PathKind::Names, pair);
        ASSERT_NE(s, nullptr);
        removeDisplayObject(p.player, pair, TreeEvents::Skip);
        EXPECT_EQ(narrow(s->getText(root, 0, 9, false)), "");
        EXPECT_EQ(narrow(s->getSelectedText(root, false)), "");
        EXPECT_FALSE(s->getSelected(root, 0, 9));
        EXPECT_EQ(s->hitTestTextNearPos(root, 1, 1, 1000), -1);
        s->setSelected(root, 0, 9, true);
        EXPECT_EQ(pair->childAtDepth(1)->extras().textSelection, nullptr);
        std::vector<GlyphRunInfo> runs;
        EXPECT_TRUE(s->getTextRunInfo(root, 0, 9, runs));
        EXPECT_TRUE(runs.empty());
    });
}

// cairo's advance of each character of `text` at `size` pixels in the
// font file's family, unhinted.
std::vector<double> cairoAdvances(const char* text, double size) {
    test::CairoFileFace sans(kSansFile);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8);
    cairo_t* cr = cairo_create(s);
    sans.select(cr);
    cairo_set_font_size(cr, size);
    std::vector<double> out;
    for (const char* c = text; *c; ++c) {
        char one[2] = {*c, 0};
        cairo_text_extents_t e;
        cairo_text_extents(cr, one, &e);
        out.push_back(e.x_advance);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

TEST(TextSnapshot, HitTestsFindTheCharacterCellUnderThePoint) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=200 height=100\n" + fontLine() +
                                    "text Word\n  run font=Sans size=40 x=0 y=40 \"Hog\"\nend\n"
                                    "sprite Box\n  frame\n    place Word depth=1 x=10 y=20\nend\n"
                                    "frame\n  place Box depth=1 name=box\n"));
    std::vector<double> adv = cairoAdvances("Hog", 40);
    ASSERT_EQ(adv.size(), 3u);
    p.enter([&] {
        DisplayNode* root = p.stage();
        DisplayNode* box = childNamed(mainNode(p), "box");
        ASSERT_NE(box, nullptr);
        auto s = TextSnapshotCore::create(root, TextSnapshotCore::PathKind::Names, box);
        ASSERT_NE(s, nullptr);
        double baseline = 20 + 40;
        double x = 10;
        for (int i = 0; i < 3; ++i) {
            // The middle of each character's cell, and points just inside
            // its two sides, a little above the baseline.
            EXPECT_EQ(s->hitTestTextNearPos(root, x + adv[size_t(i)] / 2, baseline - 10, 0), i) << i;
            EXPECT_EQ(s->hitTestTextNearPos(root, x + 0.5, baseline - 10, 0), i) << i;
            EXPECT_EQ(s->hitTestTextNearPos(root, x + adv[size_t(i)] - 0.5, baseline - 10, 0), i) << i;
            x += adv[size_t(i)];
        }
        // Beyond the text: no exact hit; the nearest character within the
        // distance.
        EXPECT_EQ(s->hitTestTextNearPos(root, x + 30, baseline - 10, 0), -1);
        EXPECT_EQ(s->hitTestTextNearPos(root, x + 30, baseline - 10, 20), -1);
        EXPECT_EQ(s->hitTestTextNearPos(root, x + 30, baseline - 10, 60), 2);
        EXPECT_EQ(s->hitTestTextNearPos(root, 10 - 25, baseline - 15, 100000), 0);

        // The run records describe each glyph in pixels.
        std::vector<GlyphRunInfo> runs;
        ASSERT_TRUE(s->getTextRunInfo(root, 1, 2, runs));
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].font, "DejaVu Sans");
        EXPECT_EQ(runs[0].indexInRun, 1);
        EXPECT_DOUBLE_EQ(runs[0].height, 40);
        // The linear part per 1024 units of the text height: fonts of
        // DefineFont3 have 20 times as many units to the em.
        EXPECT_NEAR(runs[0].a, 1.0 / 20, 1e-6);
        EXPECT_NEAR(runs[0].d, 1.0 / 20, 1e-6);
        EXPECT_NEAR(runs[0].b, 0, 1e-9);
        EXPECT_NEAR(runs[0].tx, 10 + adv[0], 0.1);
        EXPECT_DOUBLE_EQ(runs[0].ty, baseline);
        EXPECT_TRUE(runs[0].hasCorners);
        EXPECT_NEAR(runs[0].corners[1][0] - runs[0].corners[0][0], adv[1], 0.1);
    });
}

// The typographic ascent and descent of a font file (its OS/2 table) per
// em, read from the file's table directory.
bool typoMetrics(const char* path, double& ascent, double& descent) {
    std::FILE* f = std::fopen(path, "rb");
    if (!f)
        return false;
    std::vector<uint8_t> b;
    for (int c; (c = std::fgetc(f)) != EOF;)
        b.push_back(uint8_t(c));
    std::fclose(f);
    auto u16 = [&](size_t at) { return at + 2 <= b.size() ? uint32_t(b[at] << 8 | b[at + 1]) : 0u; };
    auto u32 = [&](size_t at) { return u16(at) << 16 | u16(at + 2); };
    size_t os2 = 0, head = 0;
    for (uint32_t i = 0, n = u16(4); i < n; ++i) {
        size_t entry = 12 + 16 * size_t(i);
        std::string tag(b.begin() + long(entry), b.begin() + long(entry + 4));
        if (tag == "OS/2")
            os2 = u32(entry + 8);
        if (tag == "head")
            head = u32(entry + 8);
    }
    if (!os2 || !head)
        return false;
    double unitsPerEm = u16(head + 18);
    ascent = int16_t(u16(os2 + 68)) / unitsPerEm;
    descent = -int16_t(u16(os2 + 70)) / unitsPerEm;
    return unitsPerEm > 0;
}

TEST(TextSnapshot, SelectedGlyphsArePaintedOverTheirHighlight) {
    constexpr int32_t kWidth = 160, kHeight = 80;
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=80\n" + fontLine() +
                                    "text Word\n  run font=Sans size=40 color=#2040c0 x=0 y=40 \"Hog\"\nend\n"
                                    "sprite Box\n  frame\n    place Word depth=1 x=10 y=10\nend\n"
                                    "frame\n  place Box depth=1 name=box\n"));
    p.enter([&] {
        DisplayNode* root = p.stage();
        auto s = TextSnapshotCore::create(root, TextSnapshotCore::PathKind::Names, childNamed(mainNode(p), "box"));
        ASSERT_NE(s, nullptr);
        s->setSelected(root, 1, 1, true);
        s->setSelectColor(root, int32_t(0xFF40E020));
    });
    std::vector<uint32_t> ours = test::paintStagePixels(p, kWidth, kHeight, 4);
    std::vector<double> adv = cairoAdvances("Hog", 40);
    double ascent = 0, descent = 0;
    ASSERT_TRUE(typoMetrics(kSansFile, ascent, descent));
    test::CairoFileFace sans(kSansFile);
    std::vector<uint32_t> expected = test::cairoPicture(kWidth, kHeight, 0xffffffffu, [&](cairo_t* cr) {
        sans.select(cr);
        cairo_set_font_size(cr, 40);
        // The highlight: the glyph's layout cell (its advance, the font's
        // typographic ascent and descent) grown by 32 units of the
        // 20480-unit em.
        double margin = 32.0 / 20480 * 40;
        double baseline = 10 + 40;
        cairo_rectangle(cr, 10 + adv[0] - margin, baseline - ascent * 40 - margin, adv[1] + 2 * margin,
                        (ascent + descent) * 40 + 2 * margin);
        cairo_set_source_rgb(cr, 0x40 / 255.0, 0xe0 / 255.0, 0x20 / 255.0);
        cairo_fill(cr);
        cairo_move_to(cr, 10, baseline);
        cairo_text_path(cr, "Hog");
        cairo_set_source_rgb(cr, 0x20 / 255.0, 0x40 / 255.0, 0xc0 / 255.0);
        cairo_fill(cr);
    });
    test::expectSamePicture(ours, expected, kWidth, kHeight, "highlight", 2, 40);
    // Clearing the selection repaints the text plain.
    p.enter([&] {
        DisplayNode* box = childNamed(mainNode(p), "box");
        auto s = TextSnapshotCore::create(p.stage(), TextSnapshotCore::PathKind::Names, box);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(box->childAtDepth(1)->extras().textSelection, nullptr);
    });
    std::vector<uint32_t> plain = test::paintStagePixels(p, kWidth, kHeight, 4);
    int greenish = 0;
    for (uint32_t v : plain)
        greenish += (v >> 8 & 0xff) > 0xc0 && (v >> 16 & 0xff) < 0x80;
    EXPECT_EQ(greenish, 0);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// Text records cut short at every length, and with bytes changed at
// random, are read without reading past them: every operation answers, and
// those that read the records fail or stop where the records end.
TEST(StaticText, DamagedRecordsAreReadWithinTheirLength) {
    MoviePlayer p;
    p.load(test::compileDescription(snapshotMovie()));
    p.enter([&] {
        DisplayNode* rows = mainNode(p)->childAtDepth(1);
        ASSERT_NE(rows, nullptr);
        CharacterDef* def = rows->def;
        const uint8_t* original = def->data;
        int32_t length = def->dataLength;
        std::vector<uint8_t> bytes(original, original + length);
        const std::u16string lf = u"\n";
        auto exercise = [&](const std::vector<uint8_t>& body, int32_t n) {
            // A copy of exactly n bytes: a read past them is a read past
            // the allocation.
            std::vector<uint8_t> exact(body.begin(), body.begin() + n);
            def->data = exact.data();
            def->dataLength = n;
            std::u16string out;
            StaticText::extractStaticText(rows, 0, 100, &lf, out);
            StaticText::forEachGlyph(rows, nullptr, [](const GlyphVisit&) { return true; });
            std::vector<GlyphRunInfo> runs;
            StaticText::getTextRunInfo(rows, 0, 100, runs);
            int32_t nearest = -1, best = INT32_MAX;
            StaticText::hitTestNearPos(rows, 100, 100, 0, &nearest, &best);
            SRECT b = StaticText::highlightBounds(rows, rows->matrix);
            (void)b;
        };
        for (int32_t n = 1; n < length; ++n)
            exercise(bytes, n);
        std::mt19937 random(5);
        for (int round = 0; round < 300; ++round) {
            std::vector<uint8_t> damaged = bytes;
            for (int k = 0; k < 3; ++k)
                damaged[random() % damaged.size()] = uint8_t(random());
            exercise(damaged, length);
        }
        def->data = original;
        def->dataLength = length;
        std::u16string whole;
        EXPECT_TRUE(StaticText::extractStaticText(rows, 0, 9, nullptr, whole));
        EXPECT_EQ(narrow(whole), "HelloWorld");
    });
}

}  // namespace
}  // namespace tuvo
