// Fields that draw with a movie's embedded font (DefineFont3 outlines made
// by moviec from DejaVu Sans): a field placed from its definition and a
// field whose text and format a script sets show the font's own glyphs,
// checked against cairo filling the same font's unhinted outlines at the
// pen positions the font's advances give.
#include <gtest/gtest.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/api/text/tests/TextFieldStageSupport.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/display/DisplayList.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/text/CsmSettingsRegistry.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldContent.h"
#include "player/text/TextFieldPainter.h"
#include "player/text/tests/ShellCommand.h"

namespace tuvo {
namespace {

const char kEmbeddedProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.text.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var t:TextField = new TextField();\n"
    "      t.x = 10; t.y = 50; t.width = 200; t.height = 40;\n"
    "      t.embedFonts = true;\n"
    "      t.antiAliasType = AntiAliasType.NORMAL;\n"
    "      t.defaultTextFormat = new TextFormat('Embedded Sans', 24, 0x102080);\n"
    "      t.text = 'Wavy fig';\n"
    "      addChild(t);\n"
    "      trace(t.textWidth + ' ' + t.textHeight);\n"
    "    }\n"
    "  }\n"
    "}\n";

// One line of text as cairo fills the font's unhinted outlines: glyphs at
// the pen positions of the DefineFont3 advances (each the font's advance
// at a 1024-pixel em in whole twips, scaled to the size in integer twips),
// quarter pixels across, on a whole-pixel baseline.
struct ReferenceLine {
    const char* text;
    double sizePx;
    double penXPx;     // stage pixels
    int32_t baseline;  // stage row
    uint32_t rgb;
    double viewTop, viewBottom;  // the field's view (2 pixels inside it) clips
};

class CairoFont {
public:
    explicit CairoFont(const std::string& file) {
        ok_ = FT_Init_FreeType(&library_) == 0 && FT_New_Face(library_, file.c_str(), 0, &face_) == 0;
        if (ok_)
            cairoFace_ = cairo_ft_font_face_create_for_ft_face(face_, 0);
    }
    ~CairoFont() {
        if (cairoFace_)
            cairo_font_face_destroy(cairoFace_);
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }
    bool ok() const { return ok_; }

    // The advance in twips of a character as the DefineFont3 record holds it
    // (1024-pixel em).
    int64_t definitionAdvance(uint32_t code) {
        FT_Set_Pixel_Sizes(face_, 0, 1024);
        if (FT_Load_Char(face_, code, FT_LOAD_NO_HINTING) != 0)
            return 0;
        return std::lround(double(face_->glyph->linearHoriAdvance) / 65536.0 * 20);
    }

    void draw(std::vector<uint32_t>& stage, int32_t width, int32_t height, const ReferenceLine& line) {
        std::vector<int64_t> advances;
        for (const char* c = line.text; *c; ++c)
            advances.push_back(definitionAdvance(uint32_t(uint8_t(*c))));
        cairo_surface_t* surface = cairo_image_surface_create_for_data(
            reinterpret_cast<unsigned char*>(stage.data()), CAIRO_FORMAT_ARGB32, width, height, width * 4);
        cairo_t* cr = cairo_create(surface);
        cairo_rectangle(cr, 0, line.viewTop, width, line.viewBottom - line.viewTop);
        cairo_clip(cr);
        cairo_set_font_face(cr, cairoFace_);
        cairo_set_font_size(cr, line.sizePx);
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
        cairo_set_font_options(cr, options);
        cairo_font_options_destroy(options);
        cairo_set_source_rgb(cr, ((line.rgb >> 16) & 0xFF) / 255.0, ((line.rgb >> 8) & 0xFF) / 255.0,
                             (line.rgb & 0xFF) / 255.0);
        int64_t size = std::lround(line.sizePx * 20);
        int64_t pen = std::lround(line.penXPx * 20);
        std::vector<cairo_glyph_t> glyphs;
        for (size_t i = 0; line.text[i]; ++i) {
            double x = std::floor(pen / 20.0) + std::lround((pen / 20.0 - std::floor(pen / 20.0)) * 4) / 4.0;
            glyphs.push_back({FT_Get_Char_Index(face_, uint8_t(line.text[i])), x, double(line.baseline)});
            pen += advances[i] * size / 20480;
        }
        // Filled as paths: the image backend would round glyph positions
        // to whole pixels.
        cairo_glyph_path(cr, glyphs.data(), int(glyphs.size()));
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    cairo_font_face_t* cairoFace_ = nullptr;
    bool ok_ = false;
};

struct PictureDifference {
    int worst = 0;
    double mean = 0;
    int inked = 0;  // reference pixels darker than mid-grey in some channel
};

PictureDifference compare(const PixelFrame& stage, const std::vector<uint32_t>& expected) {
    PictureDifference d;
    double sum = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        int most = 0;
        for (int shift = 0; shift < 24; shift += 8)
            most = std::max(most, std::abs(int((stage.pixels[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF)));
        d.worst = std::max(d.worst, most);
        sum += most;
        for (int shift = 0; shift < 24; shift += 8)
            if (((expected[i] >> shift) & 0xFF) < 0x80) {
                ++d.inked;
                break;
            }
    }
    d.mean = sum / double(expected.size());
    return d;
}

// A 220 x 100 movie of the Main class whose font "Embedded Sans" holds the
// glyphs of chars from DejaVu Sans (its file in sans), then rest.
std::string embeddedFontMovie(const std::string& sans, const char* chars, const std::string& rest) {
    return "movie width=220 height=100 rate=12 version=13 background=#ffffff class=Main\n"
           "font Sans file=\"" + sans + "\" name=\"Embedded Sans\" chars=\"" + chars + "\"\n" + rest;
}

// The first field of the tree placed from a DefineEditText definition.
TextFieldContent* definedField(DisplayNode* node) {
    for (; node; node = node->nextSibling) {
        if (node->def && node->def->kind == kCharEditText && node->content)
            return static_cast<TextFieldContent*>(node->content);
        if (TextFieldContent* found = definedField(node->firstChild))
            return found;
    }
    return nullptr;
}

TEST(TextFieldEmbeddedFont, DefinedAndScriptFieldsDrawTheFontsOwnOutlines) {
    std::string sans = testing::fontFileOf("DejaVu Sans");
    ASSERT_FALSE(sans.empty());
    CairoFont cairo(sans);
    ASSERT_TRUE(cairo.ok());
    // The font's name is not an installed family: a device font of that
    // name would draw in the default sans serif face.
    testing::MovieFile file(kEmbeddedProgram,
                            embeddedFontMovie(sans, "Wavy fig", "") +
                            "edittext Field rect=0,0,200,36 font=Sans size=20 color=#000000 text=\"Hog Wax\" "
                            "outlines readonly\n"
                            "frame\n  place Field depth=1 x=10 y=10\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(2);
    std::vector<std::string> trace = driver.takeTrace();
    ASSERT_EQ(trace.size(), 1u);

    // Both fields have their objects: the placed one took over the content
    // its definition gave its node.
    std::vector<TextFieldObject*> fields = testing::textFieldsOf(driver.player()->displayList());
    ASSERT_EQ(fields.size(), 2u);
    TextFieldContent* placed = definedField(driver.player()->displayList()->root);
    ASSERT_NE(placed, nullptr);
    TextFieldObject* script = &fields[0]->field() == placed ? fields[1] : fields[0];
    ASSERT_NE(&script->field(), placed);
    RichEdit& scripted = script->field().edit();
    RichEdit& defined = placed->edit();
    ASSERT_TRUE(defined.embedFonts());
    ASSERT_TRUE(scripted.embedFonts());
    // The script's measures are the font's: the sum of its advances.
    int64_t width = 0;
    for (const char* c = "Wavy fig"; *c; ++c)
        width += cairo.definitionAdvance(uint8_t(*c)) * 480 / 20480;
    EXPECT_EQ(std::lround(std::stod(trace[0].substr(0, trace[0].find(' '))) * 20), width);

    PixelFrame stage = driver.captureStage();
    ASSERT_EQ(stage.width, 220);
    ASSERT_EQ(stage.height, 100);
    std::vector<uint32_t> expected(size_t(220) * 100, 0xFFFFFFFFu);
    // Both fields start 2 pixels inside their rectangles; their baselines
    // lie the ascent of the first line below that.
    int32_t definedBaseline = int32_t(std::lround((200 + 40 + defined.lineMetrics(0).ascent) / 20.0));
    int32_t scriptedBaseline = int32_t(std::lround((1000 + 40 + scripted.lineMetrics(0).ascent) / 20.0));
    cairo.draw(expected, 220, 100, {"Hog Wax", 20, 12, definedBaseline, 0x000000, 12, 44});
    cairo.draw(expected, 220, 100, {"Wavy fig", 24, 12, scriptedBaseline, 0x102080, 52, 88});
    PictureDifference d = compare(stage, expected);
    EXPECT_GT(d.inked, 200);
    EXPECT_LE(d.worst, 40);
    EXPECT_LT(d.mean, 0.2);
}

// Two fields of one embedded font and text, the first advanced, the second
// normal; the script installs an anti-aliasing table for the font, then
// switches advanced anti-aliasing off for the movie.
const char kTableProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.Event;\n"
    "  import zarvel.text.*;\n"
    "  public class Main extends Sprite {\n"
    "    private var frame:int = 0;\n"
    "    public function Main() {\n"
    "      for (var i:int = 0; i < 2; i++) {\n"
    "        var t:TextField = new TextField();\n"
    "        t.x = 10; t.y = 10 + 40 * i; t.width = 200; t.height = 36;\n"
    "        t.embedFonts = true;\n"
    "        t.antiAliasType = i == 0 ? AntiAliasType.ADVANCED : AntiAliasType.NORMAL;\n"
    "        t.defaultTextFormat = new TextFormat('Embedded Sans', 20, 0x000000);\n"
    "        t.text = 'Wavy fig';\n"
    "        addChild(t);\n"
    "      }\n"
    "      addEventListener(Event.ENTER_FRAME, step);\n"
    "    }\n"
    "    private function step(e:Event):void {\n"
    "      frame++;\n"
    "      if (frame == 2)\n"
    "        TextRenderer.setAdvancedAntiAliasingTable('Embedded Sans', FontStyle.REGULAR, TextColorType.DARK_COLOR,\n"
    "                                                  [new CSMSettings(20, 1.5, -1.5)]);\n"
    "      if (frame == 4) TextRenderer.antiAliasType = 'off';\n"
    "    }\n"
    "  }\n"
    "}\n";

// Pixels of a field's rows [y, y + 36) that differ between two stages by
// more than 16 in a channel; or, with one stage, between the rows of the
// two fields.
int differingPixels(const PixelFrame& a, int32_t ya, const PixelFrame& b, int32_t yb) {
    int n = 0;
    for (int32_t y = 0; y < 36; ++y)
        for (int32_t x = 0; x < a.width; ++x) {
            uint32_t p = a.pixels[size_t(ya + y) * size_t(a.width) + size_t(x)];
            uint32_t q = b.pixels[size_t(yb + y) * size_t(b.width) + size_t(x)];
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 16) {
                    ++n;
                    break;
                }
        }
    return n;
}

TEST(TextFieldEmbeddedFont, ScriptTablesAndTheMovieSwitchReachTheDrawing) {
    std::string sans = testing::fontFileOf("DejaVu Sans");
    ASSERT_FALSE(sans.empty());
    testing::MovieFile file(kTableProgram, embeddedFontMovie(sans, "Wavy fig", "frame\nframe\nframe\nframe\nframe\nframe\n"));
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(1);
    PixelFrame builtin = driver.captureStage();
    driver.frames(2);
    PixelFrame table = driver.captureStage();
    driver.frames(2);
    PixelFrame off = driver.captureStage();
    // The advanced field differs from the normal one while the switch is
    // not off; the script's table changes its cutoffs; off, it is drawn as
    // the normal field is.
    EXPECT_GT(differingPixels(builtin, 10, builtin, 50), 20);
    EXPECT_GT(differingPixels(builtin, 10, table, 10), 20);
    EXPECT_EQ(differingPixels(builtin, 50, table, 50), 0);
    EXPECT_EQ(differingPixels(off, 10, off, 50), 0);
}

// The fields of a tree (their contents) in depth order.
void fieldsOf(DisplayNode* node, std::vector<TextFieldContent*>& out) {
    for (; node; node = node->nextSibling) {
        if (node->content)
            out.push_back(static_cast<TextFieldContent*>(node->content));
        fieldsOf(node->firstChild, out);
    }
}

// The advanced field of the table program, drawn by the stage: its glyph
// images come through a glyph fill of the rasterizer over the field's
// picture, which shows what the painter's own compositing of the same
// images shows. With the registry's sub-pixel display mode the fill draws
// three coverages a pixel: colour fringes at the glyphs' sides, the same
// ink.
TEST(TextFieldEmbeddedFont, AdvancedGlyphsDrawnByTheGlyphFillShowWhatThePainterComposites) {
    std::string sans = testing::fontFileOf("DejaVu Sans");
    ASSERT_FALSE(sans.empty());
    testing::MovieFile file(kTableProgram, embeddedFontMovie(sans, "Wavy fig", "frame\nframe\n"));
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(1);
    PixelFrame stage = driver.captureStage();
    std::vector<TextFieldContent*> fields;
    fieldsOf(driver.player()->displayList()->root, fields);
    ASSERT_EQ(fields.size(), 2u);
    TextFieldContent& advanced = *fields[0];
    std::vector<uint32_t> painted(size_t(stage.width) * size_t(stage.height), 0xFFFFFFFFu);
    TextPixels target{painted.data(), stage.width, stage.height, stage.width};
    paintTextField(advanced.edit(), TextFieldColors{}, target, 10, 10, 1.0 / 20, &advanced.csm);
    int worst = 0, inked = 0;
    for (int32_t y = 10; y < 46; ++y)
        for (int32_t x = 0; x < stage.width; ++x) {
            uint32_t want = painted[size_t(y) * size_t(stage.width) + size_t(x)];
            uint32_t got = stage.pixels[size_t(y) * size_t(stage.width) + size_t(x)];
            inked += (want & 0xFF) < 0x80;
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(int(want >> shift & 0xFF) - int(got >> shift & 0xFF)));
        }
    EXPECT_GT(inked, 100);
    EXPECT_LE(worst, 3);

    CsmSettingsRegistry& registry = CsmSettingsRegistry::instance();
    registry.displayMode = 1;
    registry.settingsGeneration += 1;
    DisplayList* list = driver.player()->displayList();
    list->dirty.invalidateAll(list->aaFactor);
    driver.frames(1);
    PixelFrame subpixel = driver.captureStage();
    registry.displayMode = 0;
    registry.settingsGeneration += 1;
    int fringes = 0;
    double inkGray = 0, inkSubpixel = 0;
    for (int32_t y = 10; y < 46; ++y)
        for (int32_t x = 0; x < stage.width; ++x) {
            uint32_t p = subpixel.pixels[size_t(y) * size_t(stage.width) + size_t(x)];
            uint32_t q = stage.pixels[size_t(y) * size_t(stage.width) + size_t(x)];
            int r = int(p >> 16 & 0xFF), b = int(p & 0xFF);
            fringes += std::abs(r - b) > 40;
            inkSubpixel += 3 * 255 - (r + int(p >> 8 & 0xFF) + b);
            inkGray += 3 * 255 - (int(q >> 16 & 0xFF) + int(q >> 8 & 0xFF) + int(q & 0xFF));
        }
    EXPECT_GT(fringes, 20);
    EXPECT_NEAR(inkSubpixel / inkGray, 1.0, 0.1);
    // The normal field below is drawn as before.
    EXPECT_EQ(differingPixels(stage, 50, subpixel, 50), 0);
}

// Two advanced fields of the same text: one upright at (10, 10), one turned
// by the given angle (degrees, clockwise on screen) about (140, 10).
std::string turnedProgram(int degrees) {
    return "package {\n"
           "  import zarvel.display.Sprite;\n"
           "  import zarvel.text.*;\n"
           "  public class Main extends Sprite {\n"
           "    public function Main() {\n"
           "      for (var i:int = 0; i < 2; i++) {\n"
           "        var t:TextField = new TextField();\n"
           "        t.width = 80; t.height = 30;\n"
           "        t.embedFonts = true;\n"
           "        t.antiAliasType = AntiAliasType.ADVANCED;\n"
           "        t.gridFitType = GridFitType.NONE;\n"
           "        t.defaultTextFormat = new TextFormat('Embedded Sans', 20, 0x000000);\n"
           "        t.text = 'Wavy';\n"
           "        var s:Sprite = new Sprite(); s.addChild(t); addChild(s);\n"
           "        if (i == 0) { s.x = 10; s.y = 10; } else { s.x = 140; s.y = 10; s.rotation = " +
           std::to_string(degrees) + "; }\n"
           "      }\n"
           "    }\n"
           "  }\n"
           "}\n";
}

// Darkness (255 - blue) summed over a region, with its centroid.
struct Ink {
    double mass = 0, x = 0, y = 0;
};
Ink inkOf(const PixelFrame& f, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    Ink ink;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x) {
            double dark = 255 - double(f.pixels[size_t(y) * size_t(f.width) + size_t(x)] & 0xFF);
            ink.mass += dark;
            ink.x += dark * (x + 0.5);
            ink.y += dark * (y + 0.5);
        }
    if (ink.mass > 0)
        ink.x /= ink.mass, ink.y /= ink.mass;
    return ink;
}

// A turned advanced field has its glyph images rasterized turned on the
// device: its ink is the upright field's ink turned about the field's
// origin, as much of it and as sharp; a quarter turn lands pixel for pixel.
// Neither field fits its glyphs to the grid (turned glyphs never are).
TEST(TextFieldEmbeddedFont, TurnedAdvancedFieldsDrawTheirGlyphsTurned) {
    std::string sans = testing::fontFileOf("DejaVu Sans");
    ASSERT_FALSE(sans.empty());
    for (int degrees : {90, 30}) {
        testing::MovieFile file(turnedProgram(degrees), embeddedFontMovie(sans, "Wavy", "frame\n"));
        auto launched = testing::launchHeadlessMovie(file);
        ASSERT_TRUE(launched);
        launched->frames(1);
        PixelFrame stage = launched->captureStage();
        Ink upright = inkOf(stage, 0, 0, 100, 50);
        Ink turned = inkOf(stage, 100, 0, 220, 100);
        ASSERT_GT(upright.mass, 0);
        double r = degrees * 3.14159265358979 / 180, ux = upright.x - 10, uy = upright.y - 10;
        EXPECT_NEAR(turned.x, 140 + ux * std::cos(r) - uy * std::sin(r), 0.5) << degrees;
        EXPECT_NEAR(turned.y, 10 + ux * std::sin(r) + uy * std::cos(r), 0.5) << degrees;
        // Rasterized turned, not resampled: as much ink, within 1.5 %.
        EXPECT_NEAR(turned.mass / upright.mass, 1.0, 0.015) << degrees;
        // Sharp as the upright glyphs: as many nearly black pixels.
        auto solid = [&](int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
            int n = 0;
            for (int32_t y = y0; y < y1; ++y)
                for (int32_t x = x0; x < x1; ++x)
                    n += (stage.pixels[size_t(y) * size_t(stage.width) + size_t(x)] & 0xFF) < 0x20;
            return n;
        };
        int uprightSolid = solid(0, 0, 100, 50), turnedSolid = solid(100, 0, 220, 100);
        EXPECT_NEAR(double(turnedSolid) / uprightSolid, 1.0, 0.2) << degrees;
        if (degrees == 90) {
            // (x, y) of the upright field lands on (140 - (y - 10), 10 + (x - 10)).
            int worst = 0;
            for (int32_t y = 10; y < 40; ++y)
                for (int32_t x = 10; x < 90; ++x) {
                    int a = int(stage.pixels[size_t(y) * size_t(stage.width) + size_t(x)] & 0xFF);
                    int32_t tx = 140 - (y - 10) - 1, ty = 10 + (x - 10);
                    int b = int(stage.pixels[size_t(ty) * size_t(stage.width) + size_t(tx)] & 0xFF);
                    worst = std::max(worst, std::abs(a - b));
                }
            EXPECT_LE(worst, 2);
        }
    }
}

const char kLargeProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.text.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var t:TextField = new TextField();\n"
    "      t.width = 300; t.height = 300;\n"
    "      t.embedFonts = true;\n"
    "      t.antiAliasType = AntiAliasType.NORMAL;\n"
    "      t.defaultTextFormat = new TextFormat('Embedded Sans', 280, 0x000000);\n"
    "      t.text = 'g';\n"
    "      addChild(t);\n"
    "    }\n"
    "  }\n"
    "}\n";

// A glyph of more pixels than the paint keeps is drawn where it shows: the
// part of a 280-pixel "g" inside the field's view, as cairo fills it.
TEST(TextFieldEmbeddedFont, LargeGlyphsAreDrawnWithinTheView) {
    std::string sans = testing::fontFileOf("DejaVu Sans");
    ASSERT_FALSE(sans.empty());
    CairoFont cairo(sans);
    ASSERT_TRUE(cairo.ok());
    testing::MovieFile file(kLargeProgram, embeddedFontMovie(sans, "g", "frame\n"));
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    launched->frames(1);
    std::vector<TextFieldObject*> fields = testing::textFieldsOf(launched->player()->displayList());
    ASSERT_EQ(fields.size(), 1u);
    RichEdit& edit = fields[0]->field().edit();
    PixelFrame stage = launched->captureStage();
    std::vector<uint32_t> expected(size_t(220) * 100, 0xFFFFFFFFu);
    int32_t baseline = int32_t(std::lround((40 + edit.lineMetrics(0).ascent) / 20.0));
    cairo.draw(expected, 220, 100, {"g", 280, 2, baseline, 0x000000, 2, 298});
    PictureDifference d = compare(stage, expected);
    EXPECT_GT(d.inked, 2000);
    EXPECT_LE(d.worst, 40);
    EXPECT_LT(d.mean, 0.2);
}

const char kInputProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.text.*;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var t:TextField = new TextField();\n"
    "      t.type = TextFieldType.INPUT;\n"
    "      t.width = 200; t.height = 40;\n"
    "      t.embedFonts = true;\n"
    "      t.defaultTextFormat = new TextFormat('Embedded Sans', 20);\n"
    "      addChild(t);\n"
    "    }\n"
    "  }\n"
    "}\n";

// A field drawing with an embedded font takes typed units only where the
// font has their glyphs: a letter it lacks goes in in the other case when
// the font has that, a digit it lacks is dropped; the same digit given by
// script (SWF 6 and later) goes in.
TEST(TextFieldEmbeddedFont, TypedUnitsWithoutAGlyphAreDroppedOrTakeTheOtherCase) {
    std::string sans = testing::fontFileOf("DejaVu Sans");
    ASSERT_FALSE(sans.empty());
    testing::MovieFile file(kInputProgram, embeddedFontMovie(sans, "Wavy fig", "frame\n"));
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    launched->frames(1);
    std::vector<TextFieldObject*> fields = testing::textFieldsOf(launched->player()->displayList());
    ASSERT_EQ(fields.size(), 1u);
    RichEdit& edit = fields[0]->field().edit();
    ASSERT_TRUE(edit.embedFonts());
    for (char16_t c : std::u16string(u"Aw1V g\n"))
        edit.typeChar(c);
    EXPECT_EQ(edit.getTextUtf16(0, edit.length()), u"aWv g\r");
    edit.replaceSel(u"1", 1, TextInput::Script);
    EXPECT_EQ(edit.getTextUtf16(0, edit.length()), u"aWv g\r1");
}

}  // namespace
}  // namespace tuvo
