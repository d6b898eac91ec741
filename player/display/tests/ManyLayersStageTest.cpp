// A stage of more shapes than 65,536 painted by the render pass: every
// shape is its own layer, and the last one placed covers shapes placed
// just before the 65,536th, so it must show above them as it does above
// the first.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// Red squares two pixels wide on a grid of three, 320 columns by 240 rows.
constexpr int32_t kStageWidth = 960, kStageHeight = 720, kColumns = 320, kSquares = 65540;

const char kModels[] =
    "movie version=10 width=960 height=720\n"
    "shape Red\n  fill f solid #c03020\n  path fill=f \"M 0 0 H 2 V 2 H 0 Z\"\nend\n"
    "shape Blue\n  fill f solid #3060c0\n  path fill=f \"M 0 0 H 8 V 8 H 0 Z\"\nend\n"
    "frame\n"
    "  place Red depth=1 name=red\n"
    "  place Blue depth=2 name=blue\n";

DisplayNode* placeAt(MoviePlayer& p, CharacterDef* def, int32_t x, int32_t y, int32_t index) {
    auto* n = new (p.player->collector(), AllocWithPointers) DisplayNode();
    n->setDefinition(def);
    n->flags |= DisplayNode::kVisible;
    n->matrix.tx = x * 20;
    n->matrix.ty = y * 20;
    insertChild(p.player, n, p.root()->node, index, TreeEvents::Skip);
    return n;
}

uint32_t pixelAt(const std::vector<uint32_t>& pixels, int32_t x, int32_t y) {
    return pixels[static_cast<size_t>(y) * kStageWidth + static_cast<size_t>(x)];
}

TEST(ManyLayersStage, TheLastShapeShowsAboveTheShapesBeforeTheLayer65536) {
    MoviePlayer p;
    p.load(test::compileDescription(kModels));
    test::StageCanvas canvas(p, kStageWidth, kStageHeight, 4);
    // The blue square over the squares of grid cells 65,500 to 65,502.
    const int32_t blueX = 1 + 3 * (65500 % kColumns), blueY = 1 + 3 * (65500 / kColumns);
    p.enter([&] {
        DisplayNode* root = p.root()->node;
        DisplayNode* red = root->childNamed("red");
        DisplayNode* blue = root->childNamed("blue");
        ASSERT_NE(red, nullptr);
        ASSERT_NE(blue, nullptr);
        red->flags &= ~static_cast<uint32_t>(DisplayNode::kVisible);
        blue->flags &= ~static_cast<uint32_t>(DisplayNode::kVisible);
        int32_t index = 2;
        for (int32_t i = 0; i < kSquares; ++i)
            placeAt(p, red->def, 1 + 3 * (i % kColumns), 1 + 3 * (i / kColumns), index++);
        placeAt(p, blue->def, blueX, blueY, index);
        root->markDirty(DisplayNode::kDirty);
    });
    std::vector<uint32_t> pixels = canvas.paint();
    const uint32_t kRed = 0xffc03020, kBlue = 0xff3060c0;
    // Squares far apart in the order: the first, one near the layer 32,768
    // and the last.
    for (int32_t i : {0, 32770, kSquares - 1})
        EXPECT_EQ(pixelAt(pixels, 2 + 3 * (i % kColumns), 2 + 3 * (i / kColumns)), kRed) << "square " << i;
    int32_t notBlue = 0;
    for (int32_t y = blueY; y < blueY + 8; ++y)
        for (int32_t x = blueX; x < blueX + 8; ++x)
            if (pixelAt(pixels, x, y) != kBlue && notBlue++ == 0)
                ADD_FAILURE() << "first at (" << x << "," << y << "): " << std::hex << pixelAt(pixels, x, y);
    EXPECT_EQ(notBlue, 0);
}

}  // namespace
}  // namespace tuvo
