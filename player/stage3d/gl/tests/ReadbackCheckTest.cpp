// The checks before drawToBitmapData reads the back buffer are the draw's
// render-target and cleared-buffer checks on the current state: an
// unconfigured back buffer (3698), a second slot without slot 0 (3728),
// and, whatever is drawn into, what it needs cleared: the back buffer
// every frame (3692); a render texture once, or its base level uploaded
// (3777), or, for content that asks for it, every frame from the standard
// profiles on (3692). On the null device, whose checks are the shared ones.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/stage3d/gl/Context3DDevice.h"

namespace tuvo {
namespace {

TEST(ReadbackChecks, TheReadbackChecksTheRenderTargetsAndWhatWasCleared) {
    constexpr int32_t kNoSlot = -1;
    struct Case {
        const char* name;
        int32_t profile;
        bool configured;
        bool depthAndStencil;  // of the back buffer
        uint32_t clearedBefore;  // what is cleared before the render texture is bound
        int32_t textureSlot;
        uint32_t clearedAfter;
        bool everyFrame;      // clearBeforeFirstDrawOnly off
        bool presentBetween;  // a present between the clear and the check
        bool uploaded;        // the render texture's base level
        int32_t error;
    } cases[] = {
        {"unconfigured", 3, false, false, 0, kNoSlot, 0, false, false, false, 3698},
        {"back buffer not cleared", 3, true, false, 0, kNoSlot, 0, false, false, false, 3692},
        {"back buffer cleared", 3, true, false, kClearAll, kNoSlot, 0, false, false, false, 0},
        {"depth of the back buffer not cleared", 3, true, true, kClearColor, kNoSlot, 0, false, false, false, 3692},
        {"second slot without the first", 3, true, false, kClearAll, 1, 0, false, false, false, 3728},
        {"render texture never cleared", 3, true, false, kClearAll, 0, 0, false, false, false, 3777},
        {"render texture never cleared, base level uploaded", 3, true, false, kClearAll, 0, 0, false, false, true, 0},
        {"render texture cleared", 3, true, false, 0, 0, kClearAll, false, false, false, 0},
        {"render texture cleared a frame before", 3, true, false, 0, 0, kClearAll, false, true, false, 0},
        {"every frame: render texture not cleared", 3, true, false, kClearAll, 0, 0, true, false, false, 3692},
        {"every frame: cleared a frame before", 3, true, false, 0, 0, kClearAll, true, true, false, 3692},
        {"every frame: below the standard profile", 1, true, false, 0, 0, 0, true, false, false, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<Context3DDevice> d = createNullContext3DDevice();
        ASSERT_TRUE(d);
        d->setProfile(k.profile);
        d->clearBeforeFirstDrawOnly = !k.everyFrame;
        Stage3DError e;
        Context3DTextureBase* t = d->createTexture(kResourceTexture, 64, 64, kFormatBgra, true, 0, e);
        ASSERT_NE(t, nullptr);
        if (k.configured)
            d->configureBackBuffer(64, 64, 0, k.depthAndStencil);
        if (k.clearedBefore)
            d->clear(0, 0, 0, 1, 1, 0, k.clearedBefore);
        if (k.textureSlot != kNoSlot)
            d->setRenderTarget(t->id, false, 0, 0, k.textureSlot);
        if (k.clearedAfter)
            d->clear(0, 0, 0, 1, 1, 0, k.clearedAfter);
        if (k.uploaded) {
            std::vector<uint8_t> pixels(64 * 64 * 4);
            ASSERT_FALSE(d->uploadTextureLevel(t, 0, 0, pixels.data(), 64 * 4));
        }
        if (k.presentBetween) {
            // The present lets the render texture go; the next frame
            // clears the back buffer only.
            d->present();
            EXPECT_EQ(d->state().renderTextures[0].texture, 0u);
            d->clear(0, 0, 0, 1, 1, 0, kClearAll);
            d->setRenderTarget(t->id, false, 0, 0, 0);
        }
        EXPECT_EQ(d->checkReadback().id, k.error);
    }
}

// A disposed context's readback: every row one colour, blue and alpha
// full, red none, green drawn per row; the same picture every time.
TEST(ReadbackChecks, TheNullDeviceReadsBackTheSameRowsEveryTime) {
    std::unique_ptr<Context3DDevice> d = createNullContext3DDevice();
    EXPECT_EQ(d->driverInfo(), "Invalid");
    std::vector<uint8_t> first(16 * 8 * 4), second(16 * 8 * 4, 0x55);
    ASSERT_TRUE(d->readBackBuffer(first.data(), 16, 8, 16 * 4));
    ASSERT_TRUE(d->readBackBuffer(second.data(), 16, 8, 16 * 4));
    EXPECT_EQ(first, second);
    bool greensDiffer = false;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) {
            const uint8_t* p = first.data() + (y * 16 + x) * 4;
            EXPECT_EQ(p[0], 0xff);
            EXPECT_EQ(p[2], 0x00);
            EXPECT_EQ(p[3], 0xff);
            EXPECT_EQ(p[1], first[size_t(y) * 16 * 4 + 1]);
            greensDiffer = greensDiffer || p[1] != first[1];
        }
    EXPECT_TRUE(greensDiffer);
}

}  // namespace
}  // namespace tuvo
