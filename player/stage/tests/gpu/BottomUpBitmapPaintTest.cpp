// A bitmap fill of a BitmapData whose rows are stored bottom-up (a display's
// own surfaces) draws on the GPU, from the bitmap's texture, as the software
// pass paints it: the upload takes its rows top-down.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/display/ChildList.h"
#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/tests/BottomUpSurface.h"
#include "player/image/tests/XorshiftWords.h"
#include "player/render/gpu/GpuPaintDevice.h"
#include "player/stage/tests/gpu/StageCompareSupport.h"

namespace tuvo {
namespace {

using BottomUpBitmapPaint = StageCompareTest;

TEST_F(BottomUpBitmapPaint, AFillOfBottomUpRowsDrawsOnTheGpuAsInSoftware) {
    test::MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n  background #f4f0e8\n"));
    test::BottomUpFactory factory;
    auto* core = new BitmapDataCore();
    core->setSurfaceFactory(&factory);
    ASSERT_TRUE(core->construct(37, 23, true, 0));
    ASSERT_TRUE(core->bottomUp());
    std::vector<uint32_t> colours = test::xorshiftWords(37 * 23);
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x) {
            // Opaque or half transparent, premultiplied when stored.
            uint32_t c = colours[size_t(y) * 37 + x];
            core->setPixel32(x, y, (c & 1 ? 0xFF000000u : 0x80000000u) | (c & 0xFFFFFF));
        }
    auto tw = [](int32_t pixels) { return pixels * 20; };
    p.enter([&] {
        auto* node = new (p.player->collector(), AllocWithPointers) DisplayNode();
        node->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
        EXPECT_EQ(insertChild(p.player, node, p.stage(), 0, TreeEvents::Skip), ChildListResult::Done);
        GraphicsRecorder& g = node->ensureGraphics();
        // Two pixels a texel from (20, 10), whole pixels: nearest texels on
        // both paths.
        core->retain();
        g.beginBitmapFill(node, core, SMATRIX{40 << 16, 0, 0, 40 << 16, tw(20), tw(10), kMatrixFixed},
                          BitmapRepeat::Clip, BitmapSmoothing::Off, FillTarget::Fill);
        g.moveTo(node, tw(20), tw(10));
        g.lineTo(node, tw(94), tw(10));
        g.lineTo(node, tw(94), tw(56));
        g.lineTo(node, tw(20), tw(56));
        g.lineTo(node, tw(20), tw(10));
    });
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    // Drawn from the bitmap's texture, not as a software tile.
    EXPECT_EQ(display->painter()->lastCounts().drawings, 1);
    EXPECT_EQ(display->painter()->lastCounts().tiles, 0);
    expectSameStage(software, gpu, "bottom-up bitmap");
    // The bitmap shows: a stage pixel inside it is not the background.
    ASSERT_EQ(software.size(), size_t(kStageWidth) * kStageHeight);
    EXPECT_NE(software[size_t(30) * kStageWidth + 40] & 0xFFFFFF, 0xF4F0E8u);
    core->release();
}

}  // namespace
}  // namespace tuvo
