// What the renderer keeps of the GL state from one frame to the next, and
// from one mask to what follows it: a present between two frames resets the
// GL state, so the next frame binds its programs again; a mask that clips
// nothing (its scissor is empty) leaves no state of mask writing behind.
#include "player/base/RenderState.h"
#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/tests/GpuTestSupport.h"

namespace tuvo {
namespace {

class GpuFrameState : public RendererTest {
protected:
    // A solid rectangle through the renderer's batch (one program for all).
    void batchRect(float x0, float y0, float x1, float y1, uint32_t argb) {
        const float positions[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        ASSERT_TRUE(renderer->batchTriangles(nullptr, positions, nullptr, nullptr, argb, indices, 4, 6));
    }
    void solidRect(float x0, float y0, float x1, float y1, uint32_t argb) {
        RenderState state;
        SolidColorPaint paint;
        paint.setColor(argb);
        if (renderer->beginPaint(state, nullptr, kStrokeFill, &paint, nullptr, kBlendNormal, nullptr))
            renderer->fillRect(x0, y0, x1, y1);
    }
    uint32_t shown(int32_t x, int32_t y) { return pixelAt(readDrawable(*display), kWidth, x, y); }
};

// The second frame draws with the same program as the last draw of the
// first; the present between them unbound it.
TEST_F(GpuFrameState, AFrameAfterAPresentBindsItsProgramsAgain) {
    ASSERT_TRUE(beginWholeFrame(0xff000000));
    batchRect(4, 4, 20, 20, 0xffff0000);
    renderer->endFrame();
    display->present();
    SRECT part{30, 60, 10, 40};
    ASSERT_TRUE(renderer->beginFrame(target.get(), &part, 1, 0xff000000));
    batchRect(34, 14, 50, 30, 0xff00ff00);
    renderer->endFrame();
    EXPECT_EQ(shown(40, 20), rgbaOf(0x00ff00));
    EXPECT_EQ(shown(10, 10), rgbaOf(0xff0000));
    // Through the fill programs too.
    display->present();
    ASSERT_TRUE(renderer->beginFrame(target.get(), &part, 1, 0xff000000));
    solidRect(34, 14, 50, 30, 0xff0000ff);
    renderer->endFrame();
    display->present();
    ASSERT_TRUE(renderer->beginFrame(target.get(), &part, 1, 0xff000000));
    solidRect(36, 16, 48, 28, 0xffffff00);
    renderer->endFrame();
    EXPECT_EQ(shown(40, 20), rgbaOf(0xffff00));
    EXPECT_EQ(shown(35, 15), rgbaOf(0x000000));  // the frame cleared its rectangle first
}

// Two dirty rectangles make the frame's stencil mask; a clip mask inside it
// whose bounds lie outside the frame's area takes no stencil level. What is
// drawn after it must still show.
TEST_F(GpuFrameState, AMaskThatClipsNothingLeavesNoMaskWritingBehind) {
    const SRECT rects[2] = {{2, 20, 2, 20}, {30, 50, 24, 44}};
    ASSERT_TRUE(renderer->beginFrame(target.get(), rects, 2, 0xff000000));
    renderer->beginMask(SRECT{54, 64, 0, 10});  // outside both rectangles
    // The mask's content, filled the way shapes are (stencil, then cover).
    renderer->beginStencilClear(0);
    solidRect(54, 0, 64, 10, 0xffffffff);
    renderer->beginStencilFill();
    solidRect(54, 0, 64, 10, 0xffffffff);
    renderer->beginStencilCover();
    solidRect(54, 0, 64, 10, 0xffffffff);
    renderer->endStencilFill();
    renderer->endMaskContent();
    solidRect(54, 0, 64, 10, 0xff808080);        // what the mask clips
    renderer->popMask();
    batchRect(32, 26, 48, 42, 0xff00ff00);
    solidRect(4, 4, 18, 18, 0xffff0000);
    renderer->endFrame();
    EXPECT_EQ(shown(40, 34), rgbaOf(0x00ff00));
    EXPECT_EQ(shown(10, 10), rgbaOf(0xff0000));
    EXPECT_EQ(shown(58, 4), rgbaOf(0x336699));  // outside the frame: the display's clear
}

}  // namespace
}  // namespace tuvo
