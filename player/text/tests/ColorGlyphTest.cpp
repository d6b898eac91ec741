// Colour glyphs drawn by the glyph blitter: a COLR/CPAL glyph of a font
// that fontTools writes (color_glyph_fixture.py) draws its layers in their
// palette colours and the text colour; a CBDT glyph of Noto Color Emoji
// draws its PNG strike scaled to the size, decoded here by libpng (the
// test's decoder; the runtime takes the bitmap subsystem's), and matches
// FreeType's colour bitmap of the same glyph in size and mean colour.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H
#include <png.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/fontengine/EngineBase.h"
#include "player/fontengine/FontDataSource.h"
#include "player/fontengine/FontFile.h"
#include "player/text/GlyphBlitter.h"
#include "player/text/tests/ShellCommand.h"
#include "tools/tests/TestData.h"

namespace tuvo {
namespace {

// libpng into premultiplied 0xAARRGGBB rows.
bool decodePngForTest(const uint8_t* data, size_t length, int32_t* width, int32_t* height,
                      std::vector<uint32_t>* pixels) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, data, length))
        return false;
    image.format = PNG_FORMAT_BGRA;
    std::vector<uint8_t> bgra(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, bgra.data(), 0, nullptr))
        return false;
    *width = int32_t(image.width);
    *height = int32_t(image.height);
    pixels->resize(size_t(image.width) * image.height);
    for (size_t i = 0; i < pixels->size(); ++i) {
        uint32_t b = bgra[4 * i], g = bgra[4 * i + 1], r = bgra[4 * i + 2], a = bgra[4 * i + 3];
        (*pixels)[i] = a << 24 | (r * a / 255) << 16 | (g * a / 255) << 8 | (b * a / 255);
    }
    return true;
}

// A font file opened by the engine for the test's life.
class OpenFont {
public:
    explicit OpenFont(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        int32_t err = 0;
        source_ = createMemoryFontSource(defaultEngineAllocator(), &err, bytes_.data(), bytes_.size(),
                                         kMemoryFontSource, nullptr);
        face_ = source_ ? FontFile::open(defaultEngineAllocator(), &err, &source_->base, 0, nullptr) : nullptr;
    }
    ~OpenFont() {
        FontFile::close(face_);
        if (source_)
            source_->base.destroy(&source_->base);
    }
    FontFile* face() const { return face_; }
    uint32_t glyph(uint32_t code) const {
        int32_t err = 0;
        return FontFile::glyphForChar(&err, face_, code);
    }

private:
    std::vector<uint8_t> bytes_;
    MemoryFontSource* source_ = nullptr;
    FontFile* face_ = nullptr;
};

struct Canvas {
    int32_t width, height;
    std::vector<uint32_t> pixels;
    Canvas(int32_t w, int32_t h) : width(w), height(h), pixels(size_t(w) * h, 0xFFFFFFFFu) {}
    BlitTarget target() { return {pixels.data(), width, 0, 0, width, height}; }
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * width + x]; }
};

TEST(ColorGlyphs, LayersDrawInTheirPaletteColoursAndTheTextColour) {
    std::string path = "/tmp/tuvo_colour_glyphs_" + std::to_string(getpid()) + ".ttf";
    std::string script = test::testDataPath("TUVO_TEXT_TEST_DIR") + "/color_glyph_fixture.py";
    testing::commandOutput("/usr/bin/python3 " + script + " " + path);
    OpenFont font(path);
    std::remove(path.c_str());
    ASSERT_NE(font.face(), nullptr);
    Canvas canvas(120, 100);
    GlyphBlitter blitter;
    // 100 pixels per em: the outer layer covers x 10..80 and y 0..70 above
    // the baseline, the inner one x 35..55 and y 25..45.
    blitter.draw(canvas.target(), font.face(), font.glyph('A'), 100, 0, 90, 0xFF0000C0);
    EXPECT_EQ(canvas.at(20, 80), 0xFFFF0000u);  // palette red
    EXPECT_EQ(canvas.at(45, 55), 0xFF0000C0u);  // the text colour
    EXPECT_EQ(canvas.at(5, 80), 0xFFFFFFFFu);   // outside the glyph
    // "B" has no layers: a plain glyph in the text colour.
    Canvas plain(120, 100);
    blitter.draw(plain.target(), font.face(), font.glyph('B'), 100, 0, 90, 0xFF00A000);
    EXPECT_EQ(plain.at(20, 80), 0xFF00A000u);
    EXPECT_EQ(plain.at(45, 55), 0xFF00A000u);
}

TEST(ColorGlyphs, AStrikeBitmapIsScaledToTheSize) {
    std::string emojiFile = testing::fontFileOf("Noto Color Emoji");
    ASSERT_NE(emojiFile.find("NotoColorEmoji"), std::string::npos) << emojiFile;
    OpenFont font(emojiFile);
    ASSERT_NE(font.face(), nullptr);
    uint32_t glyph = font.glyph(0x1F600);
    ASSERT_NE(glyph, 0u);

    // FreeType's colour bitmap of the glyph at its strike size.
    FT_Library library;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    FT_Face face;
    ASSERT_EQ(FT_New_Face(library, emojiFile.c_str(), 0, &face), 0);
    ASSERT_GT(face->num_fixed_sizes, 0);
    ASSERT_EQ(FT_Select_Size(face, 0), 0);
    ASSERT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_COLOR), 0);
    const FT_Bitmap& strike = face->glyph->bitmap;
    ASSERT_EQ(strike.pixel_mode, FT_PIXEL_MODE_BGRA);
    double strikePpem = face->available_sizes[0].y_ppem / 64.0;
    double sums[4] = {0, 0, 0, 0};
    for (unsigned r = 0; r < strike.rows; ++r)
        for (unsigned c = 0; c < strike.width; ++c)
            for (int k = 0; k < 4; ++k)
                sums[k] += strike.buffer[r * strike.pitch + 4 * c + k];
    double strikeArea = double(strike.width) * strike.rows;
    int strikeWidth = int(strike.width), strikeRows = int(strike.rows);
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // Without a decoder the bitmap glyph draws nothing.
    setColorGlyphPngDecoder(nullptr);
    Canvas none(80, 80);
    none.pixels.assign(none.pixels.size(), 0);
    GlyphBlitter().draw(none.target(), font.face(), glyph, strikePpem / 2, 4, 60, 0xFF000000);
    EXPECT_EQ(std::count(none.pixels.begin(), none.pixels.end(), 0u), int64_t(none.pixels.size()));

    // At half the strike's size, on a transparent canvas.
    setColorGlyphPngDecoder(decodePngForTest);
    Canvas half(80, 80);
    half.pixels.assign(half.pixels.size(), 0);
    GlyphBlitter blitter;
    blitter.draw(half.target(), font.face(), glyph, strikePpem / 2, 4, 60, 0xFF000000);
    setColorGlyphPngDecoder(nullptr);
    int32_t xmin = 80, xmax = -1, ymin = 80, ymax = -1;
    double drawn[4] = {0, 0, 0, 0};
    for (int32_t y = 0; y < 80; ++y)
        for (int32_t x = 0; x < 80; ++x) {
            uint32_t p = half.at(x, y);
            if (p == 0)
                continue;
            xmin = std::min(xmin, x), xmax = std::max(xmax, x), ymin = std::min(ymin, y), ymax = std::max(ymax, y);
            for (int k = 0; k < 4; ++k)
                drawn[k] += (p >> (8 * k)) & 0xFF;  // B, G, R, A as FreeType orders them
        }
    ASSERT_GE(xmax, xmin);
    // The picture is the strike halved (within the edge pixels of its
    // transparent margin) ...
    EXPECT_LE(xmax - xmin + 1, (strikeWidth + 1) / 2 + 1);
    EXPECT_LE(ymax - ymin + 1, (strikeRows + 1) / 2 + 1);
    EXPECT_GE(xmax - xmin + 1, strikeWidth / 2 - 12);
    // ... with the same mean colour over the same area.
    double area = double(strikeWidth / 2) * double(strikeRows / 2);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(drawn[k] / area, sums[k] / strikeArea, 6.0) << "channel " << k;
    // A face with colour: red well above blue (the face is yellow).
    EXPECT_GT(drawn[2], drawn[0] * 1.5);
}

TEST(ColorGlyphs, BilinearResamplingTakesTheCornersAndBlendsBetween) {
    // 2 x 2 to 4 x 4: source positions 0, 0.5, 1, 1.5 in each direction.
    std::vector<uint32_t> source = {0xFF000000, 0xFF0000FF, 0xFFFF0000, 0xFFFFFFFF};
    std::vector<uint32_t> out;
    resampleBilinear(source, 2, 2, out, 4, 4);
    ASSERT_EQ(out.size(), 16u);
    EXPECT_EQ(out[0], 0xFF000000u);
    EXPECT_EQ(out[2], 0xFF0000FFu);   // column 1 exactly
    EXPECT_EQ(out[1], 0xFF00007Fu);   // halfway across, truncated
    EXPECT_EQ(out[3], 0xFF0000FFu);   // 1.5 clamps to the last column
    EXPECT_EQ(out[8], 0xFFFF0000u);   // row 1
    EXPECT_EQ(out[5], 0xFF7F3F7Fu);   // between all four
}

}  // namespace
}  // namespace tuvo
