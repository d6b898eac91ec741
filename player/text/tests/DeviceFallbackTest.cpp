// A device-font field whose face lacks a character: the character measures
// and draws with the first installed fallback family that has it (here the
// CJK ideograph from Droid Sans Fallback), its advance the fallback face's
// own as FreeType reads it, its ink inside its box.
#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>

#include "player/text/tests/PaintedFieldSupport.h"
#include "player/text/tests/ShellCommand.h"

namespace tuvo {
namespace {

TEST(DeviceFallback, AMissingCharacterComesFromAFallbackFamily) {
    std::string fallback = testing::fontFileOf("Droid Sans Fallback");
    ASSERT_NE(fallback.find("DroidSansFallback"), std::string::npos) << fallback;
    FT_Library library;
    FT_Face face;
    ASSERT_EQ(FT_Init_FreeType(&library), 0);
    ASSERT_EQ(FT_New_Face(library, fallback.c_str(), 0, &face), 0);
    ASSERT_EQ(FT_Set_Pixel_Sizes(face, 0, 20), 0);
    ASSERT_EQ(FT_Load_Char(face, 0x4E2D, FT_LOAD_NO_HINTING), 0);
    double advanceTwips = face->glyph->linearHoriAdvance / 65536.0 * 20;
    FT_Done_Face(face);
    FT_Done_FreeType(library);

    // Liberation Sans (Arial) has no U+4E2D.
    testing::PaintedField f(u"A\u4E2DA", kEditBackground);
    double left = f.edit.charX(0, 1, nullptr, Alignment::Apply);
    double right = f.edit.charX(0, 2, nullptr, Alignment::Apply);
    EXPECT_NEAR(right - left, advanceTwips, 1.0);
    // Ink between the two letters' boxes, in the ideograph's own columns.
    int32_t x0 = int32_t(std::ceil(left / 20)) + 1, x1 = int32_t(right / 20) - 1;
    int dark = 0;
    for (int32_t x = x0; x < x1; ++x)
        for (int32_t y = 3; y < 30; ++y)
            dark += (f.at(x, y) & 0xFF) < 0x80;
    EXPECT_GT(dark, 20);
}

}  // namespace
}  // namespace tuvo
