// The checks before drawToBitmapData reads the back buffer are the draw's
// render-target and cleared-buffer checks on the current state: an
// unconfigured back buffer (3698), a second slot without slot 0 (3728),
// and, whatever is drawn into, what it needs cleared this frame (3692;
// a render texture needs nothing below the standard profiles). On the
// null device, whose checks are the shared ones.
#include <gtest/gtest.h>

#include <memory>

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
        int32_t error;
    } cases[] = {
        {"unconfigured", 3, false, false, 0, kNoSlot, 0, 3698},
        {"back buffer not cleared", 3, true, false, 0, kNoSlot, 0, 3692},
        {"back buffer cleared", 3, true, false, kClearAll, kNoSlot, 0, 0},
        {"depth of the back buffer not cleared", 3, true, true, kClearColor, kNoSlot, 0, 3692},
        {"second slot without the first", 3, true, false, kClearAll, 1, 0, 3728},
        {"render texture not cleared", 3, true, false, kClearAll, 0, 0, 3692},
        {"render texture cleared", 3, true, false, 0, 0, kClearAll, 0},
        {"render texture below the standard profile", 1, true, false, 0, 0, 0, 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<Context3DDevice> d = createNullContext3DDevice();
        ASSERT_TRUE(d);
        d->setProfile(k.profile);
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
        EXPECT_EQ(d->checkReadback().id, k.error);
    }
}

}  // namespace
}  // namespace tuvo
