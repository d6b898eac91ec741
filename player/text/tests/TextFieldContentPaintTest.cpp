// A text field's content painted through the display list's software paint:
// an upright, scaled and faded field matches the painter's own drawing of
// the field at that scale laid over the stage; a field turned a quarter
// turn puts its ink where the upright ink turns to.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/base/PixelFrame.h"
#include "player/display/ChildList.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/stage/StagePicture.h"
#include "player/text/EngineFontRenderer.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldContent.h"
#include "player/text/TextFieldPainter.h"

namespace tuvo {
namespace {

constexpr int32_t kStageWidth = 200;
constexpr int32_t kStageHeight = 160;

void setUpField(RichEdit& edit) {
    edit.flags = kEditReadOnly | kEditBorder | kEditBackground;
    edit.charFormat.setFontName("Arial", 10);
    edit.charFormat.size = -300;
    edit.charFormat.setColor(0x102080);
    edit.setBounds({0, 1600, 0, 500});
    std::u16string text = u"Wired";
    edit.setPlainText(text.data(), int64_t(text.size()));
}

DisplayNode* placeField(test::MoviePlayer& p, const SMATRIX& matrix, int32_t depth) {
    auto* node = new (p.player->collector(), AllocWithPointers) DisplayNode();
    node->flags |= DisplayNode::kVisible;
    auto* content = new TextFieldContent(13);
    setUpField(content->edit());
    content->changed();
    node->content = content;
    node->matrix = matrix;
    EXPECT_EQ(insertChild(p.player, node, p.stage(), depth, TreeEvents::Skip), ChildListResult::Done);
    return node;
}

struct InkBox {
    int32_t x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    void add(int32_t x, int32_t y) {
        x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
    }
};

// Dark text pixels (the blue text is dark in red) inside a region.
InkBox inkIn(const std::vector<uint32_t>& pixels, int32_t width, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    InkBox box;
    for (int32_t y = y0; y < y1; ++y)
        for (int32_t x = x0; x < x1; ++x)
            if (((pixels[size_t(y) * size_t(width) + size_t(x)] >> 16) & 0xFF) < 0x60)
                box.add(x, y);
    return box;
}

TEST(TextFieldContentPaint, ScaledFadedAndTurnedFieldsDrawWhereThePainterPutsThem) {
    test::MoviePlayer p;
    PixelFrame frame;
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        list->backgroundColor = 0xFFFFFFFF;
        // Twice the size at (10, 8) pixels, at half alpha.
        DisplayNode* scaled = placeField(p, {0x20000, 0, 0, 0x20000, 200, 160, kMatrixFixed}, 1);
        SCXFORM half;
        half.alphaMultiplier = 128;
        half.updateFlags();
        scaled->setColorTransform(half);
        // A quarter turn (x down, y left) with its origin at (190, 60).
        placeField(p, {0, 0x10000, -0x10000, 0, 3800, 1200, kMatrixFixed}, 2);
        StagePicture picture;
        ASSERT_TRUE(picture.draw(list, {0, kStageWidth * 20, 0, kStageHeight * 20}, kStageWidth, kStageHeight));
        frame = picture.picture();
    });
    ASSERT_EQ(frame.width, kStageWidth);
    ASSERT_EQ(frame.height, kStageHeight);

    // The painter's own drawing of the scaled field, faded over white.
    EngineFontRenderer renderer;
    RichEdit edit(&renderer, 13);
    setUpField(edit);
    std::vector<uint32_t> alone(size_t(kStageWidth) * kStageHeight, 0);
    TextPixels target{alone.data(), kStageWidth, kStageHeight, kStageWidth};
    paintTextField(edit, TextFieldColors{}, target, 10, 8, 2.0 / 20);
    int worst = 0;
    for (int32_t y = 0; y < 60; ++y) {
        for (int32_t x = 0; x < 120; ++x) {
            uint32_t painted = alone[size_t(y) * kStageWidth + size_t(x)];
            uint32_t shown = frame.pixels[size_t(y) * kStageWidth + size_t(x)];
            for (int shift = 0; shift < 24; shift += 8) {
                // Premultiplied colour at half alpha over white.
                int source = int((painted >> shift) & 0xFF), alpha = int(painted >> 24);
                int expected = (source * 128 + (255 * 256 - alpha * 128)) / 256;
                worst = std::max(worst, std::abs(expected - int((shown >> shift) & 0xFF)));
            }
        }
    }
    EXPECT_LE(worst, 3);

    // Upright ink of the unscaled field, turned: (x, y) -> (190 - y, 60 + x).
    std::vector<uint32_t> upright(size_t(kStageWidth) * kStageHeight, 0xFFFFFFFFu);
    TextPixels plain{upright.data(), kStageWidth, kStageHeight, kStageWidth};
    RichEdit second(&renderer, 13);
    setUpField(second);
    paintTextField(second, TextFieldColors{}, plain, 0, 0, 1.0 / 20);
    InkBox flat = inkIn(upright, kStageWidth, 3, 3, 78, 23);
    InkBox turned = inkIn(frame.pixels, kStageWidth, 166, 63, 188, 138);
    ASSERT_GE(flat.x1, 0);
    ASSERT_GE(turned.x1, 0);
    EXPECT_NEAR(turned.x0, 190 - flat.y1 - 1, 1);
    EXPECT_NEAR(turned.x1, 190 - flat.y0 - 1, 1);
    EXPECT_NEAR(turned.y0, 60 + flat.x0, 1);
    EXPECT_NEAR(turned.y1, 60 + flat.x1, 1);
}

}  // namespace
}  // namespace tuvo
