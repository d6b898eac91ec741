// A player reset puts the main stage's GPU renderer back: a headless player
// in the GPU render mode draws a gradient and a solid shape on llvmpipe,
// then resets; the renderer's programs, gradient ramps and shape meshes are
// gone, the display's GL state record is empty and marked for sending, and
// the frames after it draw again through the same renderer.
#include <gtest/gtest.h>

#include <cstdint>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/render/gpu/GlScreenSurface.h"
#include "player/render/gpu/GpuPaintDevice.h"
#include "player/render/gpu/GpuRenderer.h"
#include "player/render/gpu/RenderCache.h"

namespace tuvo {
namespace {

uint32_t rampsHeld(const GpuRenderer* renderer) {
    uint32_t held = 0;
    for (uint32_t slot = 0; slot < 512; ++slot)
        held += renderer->rampSlot(slot) ? 1 : 0;
    return held;
}

TEST(GpuPlayerReset, AResetEmptiesTheRenderersCachesAndItsGlStateRecord) {
    testing::MovieFile movie("package { import zarvel.display.Sprite; public class Doc extends Sprite {} }\n",
                             "movie width=160 height=120 rate=20 class=Doc\n"
                             "shape Ramp\n  fill g linear stops=0:#2040c0,255:#f0c000 box=0,0,60,40\n"
                             "  path fill=g \"M 0 0 H 60 V 40 H 0 Z\"\nend\n"
                             "shape Red\n  fill f solid #e02010\n  path fill=f \"M 0 0 H 50 V 30 H 0 Z\"\nend\n"
                             "frame count=8\n  background #f8f8f0\n"
                             "  place Ramp depth=1 matrix=1,0,0,1,10,10\n"
                             "  place Red depth=2 matrix=1,0,0,1,90,60\n");
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    DriverOptions options;
    options.target = movie.moviePath;
    PlayerDriver driver(options);
    ASSERT_TRUE(driver.launch()) << driver.error();
    CorePlayer* player = driver.player();
    player->setRenderMode(kRenderGpu);
    ASSERT_TRUE(driver.runUntilMovieReady());
    driver.frames(2);
    DisplaySurface* shown = player->frameContent()->stageDisplay();
    if (!shown || shown->kind() != kDisplayWindowGl)
        GTEST_SKIP() << "no GPU display on this machine";
    auto* display = static_cast<GlScreenSurface*>(shown);
    GpuRenderer* renderer = display->rendererIfMade();
    ASSERT_NE(renderer, nullptr);
    ASSERT_GT(renderer->programCount(), 0u);
    ASSERT_GT(rampsHeld(renderer), 0u);
    ASSERT_GT(display->painter()->cache().totalCost(), 0u);
    PixelFrame drawn = driver.captureStage();
    ASSERT_EQ(drawn.width, 160);
    EXPECT_EQ(drawn.pixels[size_t(75) * 160 + 110] & 0xffffffu, 0xe02010u);

    ASSERT_TRUE(enterPlayer(player, [&] { player->reset().run(ResetScope::Content); }));
    EXPECT_EQ(renderer->programCount(), 0u);
    EXPECT_EQ(rampsHeld(renderer), 0u);
    EXPECT_EQ(display->painter()->cache().totalCost(), 0u);
    EXPECT_EQ(display->boundFramebuffer(), 0u);
    EXPECT_EQ(display->stateDirty(), static_cast<uint32_t>(kStateAll));

    // The same display and renderer go on drawing: the old content is gone
    // from the stage, and a frame reaches the screen again.
    driver.frames(2);
    EXPECT_EQ(player->frameContent()->stageDisplay(), shown);
    EXPECT_EQ(display->rendererIfMade(), renderer);
    PixelFrame after = driver.captureStage();
    ASSERT_EQ(after.width, 160);
    EXPECT_NE(after.pixels[size_t(75) * 160 + 110] & 0xffffffu, 0xe02010u);
}

}  // namespace
}  // namespace tuvo
