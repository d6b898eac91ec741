#include <gtest/gtest.h>

#include <vector>

#include "player/text/EngineFontRenderer.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldPainter.h"

namespace tuvo {
namespace {

// A device-font field of 20-pixel Liberation Sans in the field's own twips,
// painted at 1 pixel per 20 twips.
struct PaintedField {
    EngineFontRenderer renderer;
    RichEdit edit{&renderer, 10};
    std::vector<uint32_t> pixels;
    TextPixels target;

    PaintedField(const std::u16string& text, uint32_t flags, int32_t widthPx = 200, int32_t heightPx = 40) {
        edit.flags = kEditReadOnly | flags;
        edit.charFormat.font.name = "Arial";
        edit.charFormat.size = -400;
        edit.charFormat.setColor(0x000000);
        edit.setBounds({0, widthPx * 20, 0, heightPx * 20});
        edit.setPlainText(text.data(), int64_t(text.size()));
        pixels.assign(size_t(widthPx + 20) * size_t(heightPx + 20), 0);
        target = {pixels.data(), widthPx + 20, heightPx + 20, widthPx + 20};
        paintTextField(edit, TextFieldColors{0xFF000000, 0xFFFFFFFF}, target, 0, 0, 1.0 / 20);
    }
    uint32_t at(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(target.stride) + size_t(x)]; }
    // Columns holding ink darker than the background inside the view.
    std::pair<int32_t, int32_t> inkColumns() const {
        int32_t first = -1, last = -1;
        for (int32_t x = 3; x < target.width - 21; ++x)
            for (int32_t y = 3; y < target.height - 21; ++y)
                if ((at(x, y) & 0xFF) < 0xF0) {
                    if (first < 0)
                        first = x;
                    last = x;
                }
        return {first, last};
    }
};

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
