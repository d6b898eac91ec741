// A device-font field follows the transform it is drawn under: it lays out
// in device pixels, measures again when its scale changes and only moves its
// view when it is translated. Metrics are checked against FreeType's reading
// of the same font at the device size.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "player/base/PixelFrame.h"
#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/Transform3DRecord.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/stage/StagePicture.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldContent.h"
#include "player/text/tests/FixedAdvanceRenderer.h"
#include "player/text/tests/ShellCommand.h"

namespace tuvo {
namespace {

// A raster matrix (twips to raster units) of a uniform scale s device
// pixels per twip, at aa raster units per pixel.
SMATRIX rasterScale(double s, int32_t aa, int32_t txPixels = 0, int32_t tyPixels = 0) {
    SMATRIX m;
    m.mode = kMatrixFloat;
    m.setFromDoubles(txPixels * aa, tyPixels * aa, s * aa, 0, 0, s * aa);
    return m;
}

SMATRIX layoutOf(const SMATRIX& raster, int32_t aa, bool embedded = false) {
    SMATRIX out;
    EXPECT_TRUE(RichEdit::layoutMatrixFor(raster, aa, embedded, &out));
    return out;
}

TEST(RichEditTransform, LayoutMatricesKeepDeviceFieldsUpright) {
    struct Case {
        const char* name;
        double a, b, c, d;
        int32_t tx, ty;  // raster units
        double scale;    // the expected layout scale
        int32_t lx, ly;  // the expected translation (pixels)
    } cases[] = {
        {"stage scale", 0.2, 0, 0, 0.2, 40, 80, 0.05, 10, 20},
        {"twice", 0.4, 0, 0, 0.4, 6, 6, 0.1, 2, 2},  // 1.5 pixels round to even
        {"turned 30 degrees at twice", 0.4 * std::cos(0.5236), 0.4 * std::sin(0.5236), -0.4 * std::sin(0.5236),
         0.4 * std::cos(0.5236), 400, 400, 0.1, 0, 0},
        {"mirrored", -0.2, 0, 0, 0.2, 400, 0, 0.05, 0, 0},
        {"unequal scales", 0.4, 0, 0, 0.2, 400, 0, 0.1, 0, 0},
    };
    for (const Case& c : cases) {
        SMATRIX raster;
        raster.mode = kMatrixFloat;
        raster.setFromDoubles(c.tx, c.ty, c.a, c.b, c.c, c.d);
        SMATRIX m = layoutOf(raster, 4);
        EXPECT_NEAR(m.getA(), c.scale, 1e-7) << c.name;
        EXPECT_NEAR(m.getD(), c.scale, 1e-7) << c.name;
        EXPECT_EQ(m.getB(), 0) << c.name;
        EXPECT_EQ(m.getC(), 0) << c.name;
        EXPECT_EQ(m.tx, c.lx) << c.name;
        EXPECT_EQ(m.ty, c.ly) << c.name;
    }
    // A flattened node has no layout matrix; embedded fonts keep the turn.
    SMATRIX flat;
    flat.mode = kMatrixFloat;
    flat.setFromDoubles(0, 0, 0.2, 0, 0, 0);
    SMATRIX out;
    EXPECT_FALSE(RichEdit::layoutMatrixFor(flat, 4, false, &out));
    SMATRIX turned;
    turned.mode = kMatrixFloat;
    turned.setFromDoubles(0, 0, 0, 0.2, -0.2, 0);
    SMATRIX kept = layoutOf(turned, 4, true);
    EXPECT_NEAR(kept.getB(), 0.05, 1e-7);
    EXPECT_NEAR(kept.getC(), -0.05, 1e-7);
}

// Counts the measures a layout makes.
class CountingRenderer : public testing::FixedAdvanceRenderer {
public:
    int32_t measures = 0;
    double measureText(const char16_t* units, char16_t next, int32_t count, double x) override {
        ++measures;
        return FixedAdvanceRenderer::measureText(units, next, count, x);
    }
};

TEST(RichEditTransform, ScalingRelaysOutAndMovingOnlyMovesTheView) {
    CountingRenderer renderer;
    renderer.advance_ = 7;
    RichEdit e(&renderer, 10);
    e.flags = kEditReadOnly | kEditWordWrap | kEditMultiline;
    e.setBounds({0, 2000, 0, 2000});
    std::u16string text = u"one two three four five six seven eight nine ten";
    e.setPlainText(text.data(), int64_t(text.size()));

    SMATRIX stage = layoutOf(rasterScale(0.05, 1), 1);
    EXPECT_TRUE(e.updateTransform(stage));
    // 100 pixels less the 2-pixel gutters.
    EXPECT_EQ(e.viewRect, (SRECT{2, 98, 2, 98}));
    EXPECT_FALSE(e.updateTransform(stage));
    std::vector<int32_t> counts;
    for (int32_t i = 0; i < e.lineCount(); ++i)
        counts.push_back(e.line(i).count());

    // Moved by (37, 11) pixels: the view follows, nothing is measured.
    renderer.measures = 0;
    EXPECT_TRUE(e.updateTransform(layoutOf(rasterScale(0.05, 1, 37, 11), 1)));
    EXPECT_EQ(renderer.measures, 0);
    EXPECT_EQ(e.viewRect, (SRECT{39, 135, 13, 109}));
    EXPECT_FALSE(e.updateTransform(layoutOf(rasterScale(0.05, 1, 37, 11), 1)));

    // Twice the size: the view is twice as wide and the text wraps anew in
    // it (the fixed advance stays 7 layout units, so fewer lines).
    renderer.measures = 0;
    EXPECT_TRUE(e.updateTransform(layoutOf(rasterScale(0.1, 1, 37, 11), 1)));
    EXPECT_GT(renderer.measures, 0);
    EXPECT_EQ(e.viewRect, (SRECT{41, 233, 15, 207}));
    EXPECT_LT(e.lineCount(), int32_t(counts.size()));
    EXPECT_EQ(e.toDevice(360, Axis::Horizontal), 36);

    // A pending autoSize fitting counts as a scale change.
    e.autoSizePending = true;
    renderer.measures = 0;
    EXPECT_TRUE(e.updateTransform(layoutOf(rasterScale(0.1, 1, 37, 11), 1)));
    EXPECT_FALSE(e.autoSizePending);
    EXPECT_GT(renderer.measures, 0);
}

TEST(RichEditTransform, EmbeddedFontLayoutStaysInTwips) {
    CountingRenderer renderer;
    RichEdit e(&renderer, 10);
    e.flags = kEditReadOnly | kEditUseOutlines | kEditWordWrap | kEditMultiline;
    e.setBounds({0, 2000, 0, 2000});
    std::u16string text = u"one two three four five six seven eight nine ten";
    e.setPlainText(text.data(), int64_t(text.size()));
    SRECT view = e.viewRect;
    int32_t lines = e.lineCount();
    int32_t width = e.textWidth();
    renderer.measures = 0;
    EXPECT_TRUE(e.updateTransform(layoutOf(rasterScale(0.3, 4, 5, 5), 4, true), 4));
    EXPECT_EQ(renderer.measures, 0);
    EXPECT_EQ(e.viewRect, view);
    EXPECT_EQ(e.lineCount(), lines);
    EXPECT_EQ(e.textWidth(), width);
    EXPECT_EQ(e.layoutToTwips(123, Axis::Horizontal), 123);
}

// Advanced anti-aliasing follows the transform: turned glyphs keep it, a
// skew or a line taller than 256 device pixels gives it up.
TEST(RichEditTransform, AdvancedAntiAliasingNeedsAScaleAndTurnAloneAndShortLines) {
    testing::FixedAdvanceRenderer renderer;  // lines of 200 twips
    RichEdit e(&renderer, 10);
    e.flags = kEditReadOnly | kEditUseOutlines;
    e.setBounds({0, 2000, 0, 2000});
    std::u16string text = u"abc";
    e.setPlainText(text.data(), int64_t(text.size()));
    e.advancedAntiAliasingAsked = true;
    auto use = [&](double a, double b, double c, double d) {
        SMATRIX raster;
        raster.mode = kMatrixFloat;
        raster.setFromDoubles(0, 0, a * 4, b * 4, c * 4, d * 4);
        e.updateTransform(layoutOf(raster, 4, true), 4);
        e.updateAdvancedAntiAliasing();
        return e.useAdvancedAntiAliasing;
    };
    EXPECT_TRUE(use(0.05, 0, 0, 0.05));
    EXPECT_EQ(e.cachedMaxLineHeight, 200);  // 10 pixels
    double turn = 0.7, s = 0.1;
    EXPECT_TRUE(use(s * std::cos(turn), s * std::sin(turn), -s * std::sin(turn), s * std::cos(turn)));
    EXPECT_FALSE(use(0.05, 0, 0.03, 0.05));  // skewed
    EXPECT_TRUE(use(1.28, 0, 0, 1.28));     // 256 pixels
    EXPECT_FALSE(use(1.3, 0, 0, 1.3));
    e.advancedAntiAliasingAsked = false;
    EXPECT_FALSE(use(0.05, 0, 0, 0.05));
    // Device fonts and movies before SWF 8 draw the ordinary way.
    RichEdit old(&renderer, 7);
    old.flags = kEditReadOnly | kEditUseOutlines;
    old.advancedAntiAliasingAsked = true;
    old.updateAdvancedAntiAliasing();
    EXPECT_FALSE(old.useAdvancedAntiAliasing);
}

// FreeType's reading of a font's ascender, descender and advances.
struct FreeTypeFont {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit FreeTypeFont(const std::string& path) {
        if (FT_Init_FreeType(&library) == 0 && FT_New_Face(library, path.c_str(), 0, &face) != 0)
            face = nullptr;
    }
    ~FreeTypeFont() {
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
    const TT_OS2* os2() const { return static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2)); }
    // Unhinted advances of a text in font units.
    long advanceUnits(const std::string& text) const {
        long sum = 0;
        for (char ch : text) {
            FT_UInt glyph = FT_Get_Char_Index(face, FT_ULong(uint8_t(ch)));
            FT_Fixed advance = 0;
            FT_Get_Advance(face, glyph, FT_LOAD_NO_SCALE, &advance);
            sum += long(advance);
        }
        return sum;
    }
};

TEST(RichEditTransform, ADeviceFontFieldMeasuresAtItsPixelSize) {
    FreeTypeFont ft(testing::fontFileOf("Liberation Serif"));
    ASSERT_NE(ft.face, nullptr);
    double upem = ft.face->units_per_EM;
    TextFieldContent content(10);
    RichEdit& e = content.edit();
    e.setBounds({0, 8000, 0, 2000});
    e.charFormat.size = -240;  // 12 pixels
    e.charFormat.invalidateMetrics();
    std::string text = "Installation";
    std::u16string units(text.begin(), text.end());
    e.setPlainText(units.data(), int64_t(units.size()));
    ASSERT_NE(ft.os2(), nullptr);
    long advance = ft.advanceUnits(text);
    ASSERT_GT(advance, 0);

    for (double zoom : {1.0, 2.0, 3.5}) {
        e.updateTransform(layoutOf(rasterScale(0.05 * zoom, 4), 4), 4);
        double pixels = 12 * zoom;
        // The face's typographic ascender and descender at the device size,
        // in whole pixels.
        const ELine& m = e.lineMetrics(0);
        EXPECT_EQ(m.ascent, std::lround(ft.os2()->sTypoAscender * pixels / upem)) << zoom;
        EXPECT_EQ(m.descent, std::lround(std::fabs(double(ft.os2()->sTypoDescender)) * pixels / upem)) << zoom;
        // One run: its width truncated to whole device pixels.
        EXPECT_EQ(e.textWidth(), int32_t(advance * pixels / upem)) << zoom;
        // Scripts read field pixels: the device pixels over the zoom.
        EXPECT_NEAR(e.scriptPixels(e.textWidth(), Axis::Horizontal), advance * 12 / upem, 1.0 / zoom + 0.05) << zoom;
    }
}

// Point queries in the field's pixels and character boxes in its twips map
// through the device transform: at any scale and translation the centre of
// a character's box answers that character.
TEST(RichEditTransform, PointQueriesAndCharacterBoxesFollowTheTransform) {
    TextFieldContent content(10);
    RichEdit& e = content.edit();
    e.setBounds({0, 4000, 0, 1000});
    std::u16string text = u"Wide fields";
    e.setPlainText(text.data(), int64_t(text.size()));
    for (double zoom : {1.0, 2.0, 3.25}) {
        e.updateTransform(layoutOf(rasterScale(0.05 * zoom, 4, 31, 17), 4), 4);
        for (int64_t i = 0; i < int64_t(text.size()); ++i) {
            TextBox box;
            ASSERT_TRUE(e.charBoundaries(i, BoundsMode::Character, &box)) << zoom << " " << i;
            // The box in the field's twips: the same at every zoom, give or
            // take the whole device pixels of the layout.
            double x = (box.left + box.right) / 2 / 20, y = (box.top + box.bottom) / 2 / 20;
            EXPECT_EQ(e.charIndexAtPoint(x, y), i) << zoom;
        }
        TextBox last;
        ASSERT_TRUE(e.charBoundaries(int64_t(text.size()) - 1, BoundsMode::Character, &last));
        EXPECT_NEAR(last.right / 20 - 2, e.scriptPixels(e.textWidth(), Axis::Horizontal), 1.0 / zoom + 0.05) << zoom;
    }
}

// Before it is drawn, a field whose text changes takes the transform of its
// node: its matrix and its ancestors' under the stage's; off any display list
// it lays out at the stage's own scale.
TEST(RichEditTransform, AFieldFollowsItsNodeWhenItChanges) {
    test::MoviePlayer p;
    p.enter([&] {
        auto makeNode = [&](const SMATRIX& matrix, DisplayNode* parent, int32_t depth) {
            auto* node = new (p.player->collector(), AllocWithPointers) DisplayNode();
            node->flags |= DisplayNode::kVisible;
            node->matrix = matrix;
            EXPECT_EQ(insertChild(p.player, node, parent, depth, TreeEvents::Skip), ChildListResult::Done);
            return node;
        };
        auto makeField = [&](DisplayNode* node) {
            auto* content = new TextFieldContent(13);
            std::u16string text = u"Installation";
            content->edit().setPlainText(text.data(), int64_t(text.size()));
            node->content = content;
            content->changed(node);
            return content;
        };
        SMATRIX identity{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
        TextFieldContent* plain = makeField(makeNode(identity, p.stage(), 1));
        DisplayNode* parent = makeNode({0x20000, 0, 0, 0x20000, 400, 0, kMatrixFixed}, p.stage(), 2);
        DisplayNode* nestedNode = makeNode(identity, parent, 1);
        TextFieldContent* nested = makeField(nestedNode);
        double s = plain->edit().layoutScale(Axis::Horizontal);
        ASSERT_GT(s, 0);
        EXPECT_NEAR(nested->edit().layoutScale(Axis::Horizontal), 2 * s, 1e-6);
        // Twice the pixels: its one run is twice as wide, give or take the
        // truncation to whole pixels.
        EXPECT_NEAR(nested->edit().textWidth(), 2 * plain->edit().textWidth(), 2);
        EXPECT_EQ(nested->edit().viewRect.xmin, plain->edit().viewRect.xmin * 2 + int32_t(std::lround(400 * s)));
        // A field made off the display list keeps the stage's own scale.
        TextFieldContent loose(13);
        loose.changed(nullptr);
        EXPECT_NEAR(loose.edit().layoutScale(Axis::Horizontal), 0.05, 1e-7);
    });
}

DisplayNode* placeNode(test::MoviePlayer& p, const SMATRIX& matrix, DisplayNode* parent, int32_t depth) {
    auto* node = new (p.player->collector(), AllocWithPointers) DisplayNode();
    node->flags |= DisplayNode::kVisible;
    node->matrix = matrix;
    EXPECT_EQ(insertChild(p.player, node, parent, depth, TreeEvents::Skip), ChildListResult::Done);
    return node;
}

SMATRIX floatScale(double sx, double sy, int32_t tx = 0, int32_t ty = 0) {
    SMATRIX m;
    m.mode = kMatrixFloat;
    m.setFromDoubles(tx, ty, sx, 0, 0, sy);
    return m;
}

void drawStage(test::MoviePlayer& p) {
    StagePicture picture;
    ASSERT_TRUE(picture.draw(p.player->displayList(), {0, 200 * 20, 0, 100 * 20}, 200, 100));
}

// A field inside a node that carries a 3D transform lays out in that node's
// space at the stage's own scale, whatever the node's 2D matrix (the part of
// its 3D transform that is drawn): turning the node in depth neither
// measures nor wraps its text anew.
TEST(RichEditTransform, AFieldUnderANodeTurnedInDepthLaysOutFlat) {
    test::MoviePlayer p;
    p.enter([&] {
        SMATRIX identity{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
        auto makeField = [&](DisplayNode* node) {
            auto* content = new TextFieldContent(13);
            RichEdit& e = content->edit();
            e.flags |= kEditWordWrap | kEditMultiline;
            e.setBounds({0, 1200, 0, 2000});
            std::u16string text = u"one two three four five six seven eight nine ten";
            e.setPlainText(text.data(), int64_t(text.size()));
            node->content = content;
            content->changed(node);
            return content;
        };
        // Drawn at a pixel per 20 twips.
        TextFieldContent* plain = makeField(placeNode(p, identity, p.stage(), 1));
        drawStage(p);
        double stage = plain->edit().layoutScale(Axis::Horizontal);
        EXPECT_NEAR(stage, 0.05, 1e-7);
        ASSERT_GT(stage, 0);
        DisplayNode* turned = placeNode(p, floatScale(2, 2), p.stage(), 2);
        DisplayNode* fieldNode = placeNode(p, floatScale(1, 1, 200, 0), turned, 1);
        TextFieldContent* field = makeField(fieldNode);
        RichEdit& e = field->edit();
        drawStage(p);
        EXPECT_NEAR(e.layoutScale(Axis::Horizontal), 2 * stage, 1e-6);

        // Turned 60 degrees about y: the drawn matrix halves the x scale.
        turned->ensureOwnExtras().transform3D = new Transform3DRecord();
        turned->matrix = floatScale(1, 2);
        turned->markDirty(DisplayNode::kDirty);
        field->changed(fieldNode);
        EXPECT_NEAR(e.layoutScale(Axis::Horizontal), stage, 1e-7);
        EXPECT_NEAR(e.layoutScale(Axis::Vertical), stage, 1e-7);
        int32_t lines = e.lineCount();
        SRECT view = e.viewRect;
        // In the turned node's space: 10 pixels in, the gutter past that.
        EXPECT_EQ(view.xmin, int32_t(std::lround(200 * stage)) + 2);
        // Drawn, and turned further: the layout stays.
        drawStage(p);
        turned->matrix = floatScale(0.5, 2);
        turned->markDirty(DisplayNode::kDirty);
        drawStage(p);
        EXPECT_NEAR(e.layoutScale(Axis::Horizontal), stage, 1e-7);
        EXPECT_EQ(e.lineCount(), lines);
        EXPECT_EQ(e.viewRect, view);

        // Flat again: the node's scale counts once more.
        delete turned->ensureOwnExtras().transform3D;
        turned->ensureOwnExtras().transform3D = nullptr;
        turned->matrix = floatScale(2, 2);
        turned->markDirty(DisplayNode::kDirty);
        drawStage(p);
        EXPECT_NEAR(e.layoutScale(Axis::Horizontal), 2 * stage, 1e-6);
        // The field's own 3D transform stops the walk at the field.
        fieldNode->ensureOwnExtras().transform3D = new Transform3DRecord();
        fieldNode->markDirty(DisplayNode::kDirty);
        drawStage(p);
        EXPECT_NEAR(e.layoutScale(Axis::Horizontal), stage, 1e-7);
        EXPECT_EQ(e.viewRect.xmin, 2);
    });
}

// Glyph images are drawn only where the display list lets them: not inside
// a clip layer nor under a mask, at any depth of the field's ancestors;
// while the player quits the decision stays as it was.
TEST(RichEditTransform, AdvancedAntiAliasingFollowsTheFieldsPlaceInTheDisplayList) {
    test::MoviePlayer p;
    p.enter([&] {
        SMATRIX identity{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
        DisplayNode* outer = placeNode(p, identity, p.stage(), 1);
        DisplayNode* inner = placeNode(p, identity, outer, 1);
        DisplayNode* fieldNode = placeNode(p, floatScale(1, 1, 100, 100), inner, 1);
        auto* field = new TextFieldContent(13);
        RichEdit& e = field->edit();
        e.setEmbedFonts(true);
        field->csm.antiAliasType = CsmTextSettings::kAdvanced;
        std::u16string text = u"abc";
        e.setPlainText(text.data(), int64_t(text.size()));
        fieldNode->content = field;
        field->changed(fieldNode);
        auto drawn = [&] {
            drawStage(p);
            return e.useAdvancedAntiAliasing;
        };
        EXPECT_TRUE(drawn());
        auto* mask = new (p.player->collector(), AllocWithPointers) DisplayNode();
        mask->flags |= DisplayNode::kVisible;
        ASSERT_TRUE(outer->assignMask(mask));
        EXPECT_FALSE(drawn());
        outer->assignMask(nullptr);
        EXPECT_TRUE(drawn());
        // A clip layer draws the field as its outline.
        inner->setClipDepth(10);
        inner->markDirty(DisplayNode::kDirty);
        EXPECT_FALSE(drawn());
        inner->setClipDepth(0);
        inner->markDirty(DisplayNode::kDirty);
        EXPECT_TRUE(drawn());
        // A field made without a node knows no place to draw glyph images.
        TextFieldContent loose(13);
        loose.edit().setEmbedFonts(true);
        loose.csm.antiAliasType = CsmTextSettings::kAdvanced;
        loose.changed(nullptr);
        loose.edit().updateAdvancedAntiAliasing();
        EXPECT_FALSE(loose.edit().useAdvancedAntiAliasing);
        // Quitting: a mask that comes now changes nothing.
        p.player->reset().requestQuit();
        outer->assignMask(mask);
        EXPECT_TRUE(drawn());
        outer->assignMask(nullptr);
    });
}

// The picture of a device-font field drawn at twice the stage's size puts its
// text where the layout at that size does.
TEST(RichEditTransform, AScaledDeviceFontFieldDrawsItsLayoutAtTheDeviceSize) {
    constexpr int32_t kWidth = 240, kHeight = 80;
    test::MoviePlayer p;
    PixelFrame frame;
    RichEdit* edit = nullptr;
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        list->backgroundColor = 0xFFFFFFFF;
        auto* node = new (p.player->collector(), AllocWithPointers) DisplayNode();
        node->flags |= DisplayNode::kVisible;
        auto* content = new TextFieldContent(13);
        RichEdit& e = content->edit();
        e.charFormat.setFontName("Arial", 10);
        e.charFormat.size = -300;
        e.charFormat.setColor(0x000000);
        e.charFormat.invalidateMetrics();
        e.setBounds({0, 2000, 0, 600});
        std::u16string text = u"HHHH";
        e.setPlainText(text.data(), int64_t(text.size()));
        content->changed();
        node->content = content;
        // Twice the size, at (10, 6) pixels.
        node->matrix = {0x20000, 0, 0, 0x20000, 200, 120, kMatrixFixed};
        EXPECT_EQ(insertChild(p.player, node, p.stage(), 1, TreeEvents::Skip), ChildListResult::Done);
        StagePicture picture;
        ASSERT_TRUE(picture.draw(list, {0, kWidth * 20, 0, kHeight * 20}, kWidth, kHeight));
        frame = picture.picture();
        edit = &e;
        // Laid out at 30 pixels: the font's cap height lies on the baseline.
        FreeTypeFont ft(testing::fontFileOf("Liberation Sans"));
        ASSERT_NE(ft.face, nullptr);
        ASSERT_NE(ft.os2(), nullptr);
        EXPECT_EQ(e.lineMetrics(0).ascent, std::lround(ft.os2()->sTypoAscender * 30.0 / ft.face->units_per_EM));
        int32_t baseline = e.viewRect.ymin + e.lineMetrics(0).ascent;
        int32_t left = e.viewRect.xmin;
        int32_t right = left + e.textWidth();
        // The ink of the "H"s: its bottom row sits on the baseline, its
        // columns within the measured run.
        int32_t inkTop = kHeight, inkBottom = -1, inkLeft = kWidth, inkRight = -1;
        for (int32_t y = 0; y < kHeight; ++y)
            for (int32_t x = 0; x < kWidth; ++x)
                if ((frame.pixels[size_t(y) * kWidth + size_t(x)] & 0xFF) < 0x80) {
                    inkTop = std::min(inkTop, y), inkBottom = std::max(inkBottom, y);
                    inkLeft = std::min(inkLeft, x), inkRight = std::max(inkRight, x);
                }
        ASSERT_GE(inkBottom, 0);
        EXPECT_EQ(inkBottom, baseline - 1);
        EXPECT_GE(inkLeft, left);
        EXPECT_LE(inkRight, right);
        EXPECT_GT(inkRight - inkLeft, (right - left) * 3 / 4);
        // The cap height of the face at 30 pixels, within a pixel of
        // rounding.
        ASSERT_GT(ft.os2()->sCapHeight, 0);
        EXPECT_NEAR(inkBottom - inkTop + 1, 30.0 * ft.os2()->sCapHeight / ft.face->units_per_EM, 1.5);
    });
    ASSERT_NE(edit, nullptr);
}

}  // namespace
}  // namespace tuvo
