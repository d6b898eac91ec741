// A stage of small shapes, some apart, some overlapping, one translucent,
// moving by whole and fractions of pixels, painted frame after frame by the
// render pass: the rasterizer paints the shapes whose pixels are their own
// on their own, and every frame's pixels are those of the same frames with
// every shape scanned with the rows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

constexpr int32_t kStageWidth = 160, kStageHeight = 100;

const char kSmallShapes[] =
    "movie version=10 width=160 height=100\n"
    "shape Diamond\n  fill f solid #3060c0\n  path fill=f \"M 3 0 L 6 3 L 3 6 L 0 3 Z\"\nend\n"
    "shape Dot\n  fill f solid #c03020\n  path fill=f \"M 0 2 Q 0 0 2 0 Q 4 0 4 2 Q 4 4 2 4 Q 0 4 0 2 Z\"\nend\n"
    "shape Line\n  fill f solid #102010\n  path fill=f \"M 0 0 L 9 5 L 9 5.5 L 0 0.5 Z\"\nend\n"
    "shape Glass\n  fill f solid #20c04080\n  path fill=f \"M 0 0 H 5 V 5 H 0 Z\"\nend\n"
    "frame\n"
    "  place Diamond depth=1 name=a matrix=1,0,0,1,10,10\n"
    "  place Dot depth=2 name=b matrix=1,0,0,1,40,12\n"
    "  place Line depth=3 name=c matrix=1,0,0,1,70,20\n"
    "  place Diamond depth=4 name=d matrix=1,0,0,1,100,40\n"
    "  place Diamond depth=5 name=e matrix=1,0,0,1,103,42\n"
    "  place Glass depth=6 name=f matrix=1,0,0,1,20,60\n"
    "  place Dot depth=7 name=g matrix=1,0,0,1,120,70\n";

std::vector<std::vector<uint32_t>> paintFrames(bool alone, int64_t* paintedAlone) {
    MoviePlayer p;
    p.load(test::compileDescription(kSmallShapes));
    test::StageCanvas canvas(p, kStageWidth, kStageHeight, 4);
    canvas.allowSmallShapes(alone);
    std::vector<std::vector<uint32_t>> frames;
    frames.push_back(canvas.paint());
    const char* names[] = {"a", "b", "c", "d", "e", "f", "g"};
    for (int32_t frame = 1; frame <= 4; ++frame) {
        p.enter([&] {
            int32_t i = 0;
            for (const char* name : names) {
                DisplayNode* n = p.root()->node->childNamed(name);
                ASSERT_NE(n, nullptr) << name;
                // Whole pixels and quarters, the shapes meeting and parting.
                n->matrix.tx += (frame * 7 + i * 3) % 11 * 5 - 20;
                n->matrix.ty += (frame * 5 + i) % 7 * 5 - 15;
                n->markDirty(DisplayNode::kDirty);
                ++i;
            }
        });
        frames.push_back(canvas.paint());
    }
    *paintedAlone = canvas.smallShapesPainted();
    return frames;
}

TEST(SmallShapeStage, ShapesPaintedAloneGiveTheRowScansFrames) {
    int64_t scannedAlone = 0, alone = 0;
    std::vector<std::vector<uint32_t>> scanned = paintFrames(false, &scannedAlone);
    std::vector<std::vector<uint32_t>> own = paintFrames(true, &alone);
    EXPECT_EQ(scannedAlone, 0);
    // At least the shapes apart in every frame.
    EXPECT_GE(alone, 5 * 3);
    ASSERT_EQ(scanned.size(), own.size());
    for (size_t frame = 0; frame < scanned.size(); ++frame) {
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < scanned[frame].size(); ++i)
            if (scanned[frame][i] != own[frame][i] && differ++ == 0)
                first = i;
        EXPECT_EQ(differ, 0u) << "frame " << frame << ", first at (" << first % kStageWidth << ","
                              << first / kStageWidth << ")";
    }
}

}  // namespace
}  // namespace tuvo
