// The checks before drawToBitmapData reads the back buffer are the draw's
// render-target and cleared-buffer checks on the current state: an
// unconfigured back buffer (3698), a second slot without slot 0 (3728),
// and, whatever is drawn into, what it needs cleared this frame (3692;
// a render texture needs nothing below the standard profiles). On the
// null device, whose checks are the shared ones.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "player/stage3d/gl/Context3DDevice.h"

namespace tuvo {
namespace {

TEST(ReadbackChecks, TheReadbackChecksTheRenderTargetsAndWhatWasCleared) {
    struct Case {
        const char* name;
        int32_t profile;
        std::function<void(Context3DDevice&, uint32_t texture)> setup;
        int32_t error;
    } cases[] = {
        {"unconfigured", 3, [](Context3DDevice&, uint32_t) {}, 3698},
        {"back buffer not cleared", 3, [](Context3DDevice& d, uint32_t) { d.configureBackBuffer(64, 64, 0, false); },
         3692},
        {"back buffer cleared", 3,
         [](Context3DDevice& d, uint32_t) {
             d.configureBackBuffer(64, 64, 0, false);
             d.clear(0, 0, 0, 1, 1, 0, kClearAll);
         },
         0},
        {"depth of the back buffer not cleared", 3,
         [](Context3DDevice& d, uint32_t) {
             d.configureBackBuffer(64, 64, 0, true);
             d.clear(0, 0, 0, 1, 1, 0, kClearColor);
         },
         3692},
        {"second slot without the first", 3,
         [](Context3DDevice& d, uint32_t t) {
             d.configureBackBuffer(64, 64, 0, false);
             d.clear(0, 0, 0, 1, 1, 0, kClearAll);
             d.setRenderTarget(t, false, 0, 0, 1);
         },
         3728},
        {"render texture not cleared", 3,
         [](Context3DDevice& d, uint32_t t) {
             d.configureBackBuffer(64, 64, 0, false);
             d.clear(0, 0, 0, 1, 1, 0, kClearAll);
             d.setRenderTarget(t, false, 0, 0, 0);
         },
         3692},
        {"render texture cleared", 3,
         [](Context3DDevice& d, uint32_t t) {
             d.configureBackBuffer(64, 64, 0, false);
             d.setRenderTarget(t, false, 0, 0, 0);
             d.clear(0, 0, 0, 1, 1, 0, kClearAll);
         },
         0},
        {"render texture below the standard profile", 1,
         [](Context3DDevice& d, uint32_t t) {
             d.configureBackBuffer(64, 64, 0, false);
             d.setRenderTarget(t, false, 0, 0, 0);
         },
         0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::unique_ptr<Context3DDevice> d = createNullContext3DDevice();
        ASSERT_TRUE(d);
        d->setProfile(k.profile);
        Stage3DError e;
        Context3DTextureBase* t = d->createTexture(kResourceTexture, 64, 64, kFormatBgra, true, 0, e);
        ASSERT_NE(t, nullptr);
        k.setup(*d, t->id);
        EXPECT_EQ(d->checkReadback().id, k.error);
    }
}

}  // namespace
}  // namespace tuvo
