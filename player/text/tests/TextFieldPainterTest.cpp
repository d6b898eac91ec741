#include <gtest/gtest.h>

#include <vector>

#include "player/text/EngineFontRenderer.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldPainter.h"
#include "player/text/tests/PaintedFieldSupport.h"

namespace tuvo {
namespace {

using testing::PaintedField;

TEST(TextFieldPainter, BackgroundBorderAndInkWhereTheLayoutPutIt) {
    PaintedField field(u"Hello", kEditBackground | kEditBorder);
    EXPECT_EQ(field.at(0, 0), 0xFF000000u);      // border
    EXPECT_EQ(field.at(200, 40), 0xFF000000u);   // border, bottom right
    EXPECT_EQ(field.at(150, 20), 0xFFFFFFFFu);   // background
    EXPECT_EQ(field.at(205, 20), 0u);            // outside the field
    auto [first, last] = field.inkColumns();
    ASSERT_GE(first, 0);
    // The text starts at the 2-pixel gutter and ends within its measured
    // width (rounded up by a pixel of anti-aliasing).
    double width = field.edit.textWidth() / 20.0;
    EXPECT_GE(first, 2);
    EXPECT_LE(first, 4);
    EXPECT_LE(last, int32_t(2 + width + 1));
    EXPECT_GE(last, int32_t(2 + width - 3));
}

TEST(TextFieldPainter, PasswordDrawsAsterisks) {
    PaintedField masked(u"abc", kEditBackground | kEditPassword);
    PaintedField stars(u"***", kEditBackground);
    EXPECT_EQ(masked.pixels, stars.pixels);
}

TEST(TextFieldPainter, LinesStayInsideTheView) {
    PaintedField field(u"A long line of text that runs far beyond the field", kEditBackground, 60, 30);
    for (int32_t y = 0; y < field.target.height; ++y)
        for (int32_t x = 59; x < field.target.width; ++x)
            EXPECT_EQ(field.at(x, y) & 0xFF, x < 60 && y < 30 ? 0xFFu : 0u) << x << "," << y;
}

}  // namespace
}  // namespace tuvo
