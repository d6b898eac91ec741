// Font definitions backed by the font engine (DefineFont4: a whole
// OpenType file with CFF outlines): static text set in one is drawn from
// the file's outlines as cairo draws the same file through FreeType, and
// read back as characters through the reverse of the file's character map,
// which FreeType reads independently; the outline reader, the glyph
// bitmap and the definition's release on their own.
#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "player/base/geom/SCURVE.h"
#include "player/display/DisplayNode.h"
#include "player/display/StaticText.h"
#include "player/display/tests/CairoPictures.h"
#include "player/display/tests/StagePainting.h"
#include "player/fontengine/EngineBase.h"
#include "player/fontengine/FontDataSource.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/GlyphScaler.h"
#include "player/fontengine/ScanConverter.h"
#include "player/movie/swf/SwfTags.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/render/raster/ShapeEdgeBuilder.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

constexpr const char* kCffFile = "/usr/share/fonts/opentype/freefont/FreeSans.otf";
// Maps the space and the no-break space (and 78 more pairs) to one glyph.
constexpr const char* kSharedGlyphsFile = "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf";

struct FreeTypeFace {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit FreeTypeFace(const char* path = kCffFile) {
        EXPECT_EQ(FT_Init_FreeType(&library), 0);
        EXPECT_EQ(FT_New_Face(library, path, 0, &face), 0);
    }
    ~FreeTypeFace() {
        FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

// A movie whose one font is the whole file and whose text "Hog" is set in
// it at 40 pixels, placed at (10, 10).
std::string wholeFontMovie(const char* text, const char* path = kCffFile) {
    return std::string("movie version=10 width=160 height=80\n") + "font Cff file=" + path +
           " whole name=\"Free Sans\"\n" + "text Word\n  run font=Cff size=40 color=#2040c0 x=0 y=40 \"" + text +
           "\"\nend\nframe\n  place Word depth=1 x=10 y=10\n";
}

CharacterDef* fontOfMovie(MoviePlayer& p) {
    SwfMovie* movie = p.root()->node->childAtDepth(1)->def->owner;
    for (uint16_t id = 1; id < 8; ++id)
        if (CharacterDef* def = movie->findCharacter(id); def && def->kind == kCharFont)
            return def;
    return nullptr;
}

TEST(EngineFontDefinition, StaticTextDrawsTheFilesOutlinesAsCairoDoes) {
    constexpr int32_t kWidth = 160, kHeight = 80;
    MoviePlayer p;
    p.load(test::compileDescription(wholeFontMovie("Hog")));
    p.enter([&] {
        CharacterDef* font = fontOfMovie(p);
        ASSERT_NE(font, nullptr);
        EXPECT_EQ(font->tagCode, kTagDefineFont4);
    });
    std::vector<uint32_t> ours = test::paintStagePixels(p, kWidth, kHeight, 4);
    FreeTypeFace ft;
    // The text's pen positions: each advance of the 1024-pixel em in
    // twips, scaled to the text's height and rounded as the text records
    // hold them.
    std::vector<cairo_glyph_t> glyphs;
    double x = 10;
    for (char c : std::string("Hog")) {
        FT_UInt g = FT_Get_Char_Index(ft.face, FT_ULong(c));
        ASSERT_EQ(FT_Load_Glyph(ft.face, g, FT_LOAD_NO_SCALE), 0);
        long emTwips = std::lround(double(ft.face->glyph->advance.x) * 1024 * 20 / ft.face->units_per_EM);
        glyphs.push_back({g, x, 50});
        x += std::lround(double(emTwips) * 800 / (1024 * 20)) / 20.0;
    }
    std::vector<uint32_t> expected = test::cairoPicture(kWidth, kHeight, 0xffffffffu, [&](cairo_t* cr) {
        cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(ft.face, FT_LOAD_NO_HINTING);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_set_font_options(cr, options);
        cairo_font_options_destroy(options);
        cairo_set_font_face(cr, face);
        cairo_set_font_size(cr, 40);
        // The glyph outlines filled by the non-zero rule, as fonts wind.
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_glyph_path(cr, glyphs.data(), int(glyphs.size()));
        cairo_set_source_rgb(cr, 0x20 / 255.0, 0x40 / 255.0, 0xc0 / 255.0);
        cairo_fill(cr);
        cairo_font_face_destroy(face);
    });
    test::expectSamePicture(ours, expected, kWidth, kHeight, "DefineFont4 text", 2, 40);
    int inked = 0;
    for (uint32_t v : ours)
        inked += (v & 0xff) > 0x80 && (v >> 16 & 0xff) < 0x60;
    EXPECT_GT(inked, 300);
}

TEST(EngineFontDefinition, CharacterMapsAgreeWithFreeTypeBothWays) {
    struct Case {
        const char* path;
        const char* text;  // UTF-8
        std::u16string read;
    } cases[] = {{kCffFile, "Hog", u"Hog"},
                 // The no-break space's glyph reads as the space.
                 {kSharedGlyphsFile, "\xd8\xa8\xc2\xa0\xd8\xaa", u"\u0628 \u062a"}};
    for (const Case& c : cases) {
        const char* path = c.path;
        SCOPED_TRACE(path);
        MoviePlayer p;
        p.load(test::compileDescription(wholeFontMovie(c.text, path)));
        FreeTypeFace ft(path);
        p.enter([&] {
            CharacterDef* font = fontOfMovie(p);
            ASSERT_NE(font, nullptr);
            ASSERT_NE(font->fontFile(), nullptr);
            ASSERT_NE(font->glyphScaler(), nullptr);
            EXPECT_EQ(font->payload.font.glyphCount, uint16_t(ft.face->num_glyphs));
            // The lowest code of each glyph, from FreeType's reading of the
            // character map (codes ascending).
            std::vector<uint16_t> lowest(size_t(ft.face->num_glyphs), 0xffff);
            FT_UInt g = 0;
            int shared = 0;
            for (FT_ULong code = FT_Get_First_Char(ft.face, &g); g != 0; code = FT_Get_Next_Char(ft.face, code, &g)) {
                if (code > 0xffff)
                    break;
                EXPECT_EQ(font->glyphIndex(uint32_t(code)), g) << code;
                if (lowest[g] == 0xffff)
                    lowest[g] = uint16_t(code);
                else
                    ++shared;
            }
            if (path == kSharedGlyphsFile) {
                EXPECT_GT(shared, 0);
                EXPECT_EQ(font->glyphToCode(font->glyphIndex(0xa0)), 0x20);
            }
            for (uint32_t glyph = 0; glyph < lowest.size(); ++glyph)
                EXPECT_EQ(font->glyphToCode(glyph), lowest[glyph]) << glyph;
            EXPECT_EQ(font->glyphToCode(uint32_t(ft.face->num_glyphs)), 0xffff);
            EXPECT_EQ(font->glyphToCode(0), 0xffff);  // .notdef
            // Codes the font does not map.
            EXPECT_EQ(FT_Get_Char_Index(ft.face, 0xe123), 0u);
            EXPECT_EQ(font->glyphIndex(0xe123), 0xffff);
            EXPECT_EQ(font->glyphIndex(0x10ffff), 0xffff);

            // The text reads back as its characters.
            DisplayNode* word = p.root()->node->childAtDepth(1);
            std::u16string out;
            EXPECT_TRUE(StaticText::extractStaticText(word, 0, 100, nullptr, out));
            EXPECT_EQ(out, c.read);
            EXPECT_TRUE(StaticText::extractStaticText(word, 1, 2, nullptr, out));
            EXPECT_EQ(out, c.read.substr(1, 2));
        });
    }
}

// An engine font over a font file the test opens: the outline reader's
// records, the glyph bitmap against FreeType's, and release.
struct OpenedFile {
    std::vector<uint8_t> bytes;
    MemoryFontSource* source = nullptr;
    FontFile* file = nullptr;
    OpenedFile() {
        FILE* f = std::fopen(kCffFile, "rb");
        EXPECT_NE(f, nullptr);
        for (int c; f && (c = std::fgetc(f)) != EOF;)
            bytes.push_back(uint8_t(c));
        if (f)
            std::fclose(f);
        int32_t err = 0;
        source = createMemoryFontSource(defaultEngineAllocator(), &err, bytes.data(), bytes.size(), kMemoryFontSource,
                                        nullptr);
        file = source ? FontFile::open(defaultEngineAllocator(), &err, &source->base, 0, nullptr) : nullptr;
        EXPECT_EQ(err, 0);
    }
    ~OpenedFile() {
        FontFile::close(file);
        if (source)
            source->base.destroy(&source->base);
    }
};

TEST(EngineFontDefinition, OutlineSegmentsBitmapsAndRelease) {
    OpenedFile opened;
    ASSERT_NE(opened.file, nullptr);
    CharacterDef* def = CharacterDef::create();
    CharacterDef* twin = CharacterDef::create();
    def->initEngineFont(defaultEngineAllocator(), opened.file);
    twin->initEngineFont(defaultEngineAllocator(), opened.file);
    EXPECT_EQ(def->kind, kCharFont);
    EXPECT_EQ(def->tagCode, kTagDefineFont4);
    EXPECT_EQ(def->payload.font.fontFlags, 0x04);
    // Two engine fonts over one file have one id, of 24 bits.
    EXPECT_EQ(def->payload.font.fontId, twin->payload.font.fontId);
    EXPECT_EQ(def->payload.font.fontId, CharacterDef::engineFontId(opened.file));
    EXPECT_LE(def->payload.font.fontId, 0xffffffu);
    EXPECT_NE(CharacterDef::engineFontId(opened.file), CharacterDef::engineFontId(&opened));

    SCURVE curve{};
    // Nothing read yet: the end at once.
    EXPECT_EQ(def->nextOutlineSegment(nullptr, curve), CharacterDef::kSegmentsEnd);

    // "H" is all straight lines: each a line curve with its control at
    // the midpoint; the first step is a move; the segments chain.
    FreeTypeFace ft;
    uint16_t h = def->glyphIndex('H');
    ASSERT_NE(h, 0xffff);
    SMATRIX scale{};
    scale.setFixedScale(1024 << 16, 1024 << 16);
    ASSERT_TRUE(def->beginGlyphOutline(h, scale));
    std::vector<int> steps;
    SPOINT pen{0, 0};
    int32_t xmin = INT32_MAX, xmax = INT32_MIN, ymin = INT32_MAX, ymax = INT32_MIN;
    for (int step; (step = def->nextOutlineSegment(nullptr, curve)) != CharacterDef::kSegmentsEnd;) {
        steps.push_back(step);
        if (step == CharacterDef::kSegmentCurve) {
            EXPECT_EQ(curve.start(), pen);
            EXPECT_EQ(curve.straight, 1);
            EXPECT_EQ(curve.cx, (curve.x1 + curve.x2) >> 1);
            EXPECT_EQ(curve.cy, (curve.y1 + curve.y2) >> 1);
        }
        pen = curve.end();
        xmin = std::min(xmin, pen.x);
        xmax = std::max(xmax, pen.x);
        ymin = std::min(ymin, pen.y);
        ymax = std::max(ymax, pen.y);
    }
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps[0], CharacterDef::kSegmentMoveTo);
    // The outline's box in twips of the 20480-twip em, y down, against
    // FreeType's unscaled box.
    ASSERT_EQ(FT_Load_Glyph(ft.face, h, FT_LOAD_NO_SCALE), 0);
    FT_BBox box;
    FT_Outline_Get_CBox(&ft.face->glyph->outline, &box);
    double unit = 20480.0 / ft.face->units_per_EM;
    EXPECT_NEAR(xmin, box.xMin * unit, 2);
    EXPECT_NEAR(xmax, box.xMax * unit, 2);
    EXPECT_NEAR(ymin, -box.yMax * unit, 2);
    EXPECT_NEAR(ymax, -box.yMin * unit, 2);
    // A given matrix places the points: translated by (100, -40) twips.
    SMATRIX move{};
    move.setFixedScale(1 << 16, 1 << 16);
    move.tx = 100;
    move.ty = -40;
    ASSERT_TRUE(def->beginGlyphOutline(h, scale));
    ASSERT_EQ(def->nextOutlineSegment(&move, curve), CharacterDef::kSegmentMoveTo);
    SPOINT moved = curve.end();
    ASSERT_TRUE(def->beginGlyphOutline(h, scale));
    ASSERT_EQ(def->nextOutlineSegment(nullptr, curve), CharacterDef::kSegmentMoveTo);
    EXPECT_EQ(moved, (SPOINT{curve.end().x + 100, curve.end().y - 40}));

    // Edges for the rasterizer: some, and none for a glyph the font lacks.
    ShapeEdgeBuilder edges;
    EXPECT_TRUE(def->drawGlyph(edges, h, move));
    EXPECT_GT(edges.edgeCount(), 4);
    ShapeEdgeBuilder none;
    EXPECT_FALSE(def->drawGlyph(none, 60000, move));
    EXPECT_EQ(none.edgeCount(), 0);

    // The glyph bitmap of "g" at 32 pixels, unhinted, against FreeType's.
    uint16_t g = def->glyphIndex('g');
    SMATRIX size{};
    size.setFixedScale(32 << 16, 32 << 16);
    ASSERT_TRUE(def->renderGlyphBitmap(g, size, kRenderGray, CharacterDef::GlyphHinting::Off));
    const GlyphBitmap* bitmap = def->glyphBitmap();
    ASSERT_NE(bitmap, nullptr);
    ASSERT_EQ(FT_Set_Pixel_Sizes(ft.face, 0, 32), 0);
    ASSERT_EQ(FT_Load_Glyph(ft.face, g, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
    const FT_Bitmap& theirs = ft.face->glyph->bitmap;
    EXPECT_NEAR(bitmap->width, int(theirs.width), 1);
    EXPECT_NEAR(bitmap->height, int(theirs.rows), 1);
    double ourInk = 0, theirInk = 0;
    for (int32_t y = 0; y < bitmap->height; ++y)
        for (int32_t x = 0; x < bitmap->width; ++x)
            ourInk += bitmap->pixels[size_t(y) * size_t(bitmap->pitch) + size_t(x)];
    for (unsigned y = 0; y < theirs.rows; ++y)
        for (unsigned x = 0; x < theirs.width; ++x)
            theirInk += theirs.buffer[size_t(y) * size_t(theirs.pitch) + x];
    EXPECT_NEAR(ourInk / theirInk, 1.0, 0.03);
    // Outlines read as before after a bitmap.
    ShapeEdgeBuilder again;
    EXPECT_TRUE(def->drawGlyph(again, h, move));
    EXPECT_EQ(again.edgeCount(), edges.edgeCount());

    // Release frees the face and clears it; a second release finds nothing.
    def->release();
    EXPECT_EQ(def->payload.font.engineFace, nullptr);
    def->release();
    EXPECT_EQ(def->glyphIndex('H'), 0xffff);  // the given file is gone with the face
    CharacterDef::destroy(def);
    CharacterDef::destroy(twin);
}

TEST(EngineFontDefinition, DefinitionsWithoutAFontFileDrawNothing) {
    // A DefineFont4 without data, and one whose data is no font file.
    std::vector<uint8_t> junk(64, 0x5a);
    for (bool withData : {false, true}) {
        CharacterDef* def = CharacterDef::create();
        def->kind = kCharFont;
        def->tagCode = kTagDefineFont4;
        def->payload.font.isFontFile = true;
        if (withData) {
            def->data = junk.data();
            def->dataLength = int32_t(junk.size());
        }
        EXPECT_EQ(def->fontFile(), nullptr) << withData;
        EXPECT_EQ(def->fontFile(), nullptr) << withData;  // the failure is kept
        EXPECT_EQ(def->glyphScaler(), nullptr);
        EXPECT_EQ(def->glyphIndex('A'), 0xffff);
        EXPECT_EQ(def->glyphToCode(1), 0xffff);
        ShapeEdgeBuilder edges;
        SMATRIX m{};
        m.setFixedScale(1 << 16, 1 << 16);
        EXPECT_FALSE(def->drawGlyph(edges, 1, m));
        EXPECT_EQ(edges.edgeCount(), 0);
        EXPECT_FALSE(def->renderGlyphBitmap(1, m, kRenderGray, CharacterDef::GlyphHinting::On));
        CharacterDef::destroy(def);
    }
    // A classic font definition has no engine face at all.
    CharacterDef* classic = CharacterDef::create();
    classic->kind = kCharFont;
    classic->tagCode = kTagDefineFont3;
    EXPECT_EQ(classic->fontFile(), nullptr);
    EXPECT_EQ(classic->glyphIndex('A'), 0xffff);
    CharacterDef::destroy(classic);
}

}  // namespace
}  // namespace tuvo
