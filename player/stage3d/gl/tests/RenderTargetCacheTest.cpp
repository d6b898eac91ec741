// The render-target cache without GL: targets are kept by the
// configuration their storage was made for, a 17th configuration takes the
// last one over, a present's sweep deletes those unused for a whole frame,
// and a bind into the same render textures with the same settings reuses
// what is attached while any change rebinds.
#include <gtest/gtest.h>

#include <memory>

#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/RenderTargetCache.h"

namespace tuvo {
namespace {

struct Tally {
    int made = 0, configured = 0, deleted = 0;
};

class CountedTarget final : public RenderTargetStorage {
public:
    explicit CountedTarget(Tally& tally) : tally_(tally) { ++tally_.made; }
    ~CountedTarget() override { ++tally_.deleted; }
    bool configure(const RenderTargetKey& key) override {
        ++tally_.configured;
        return key.width > 0;
    }

private:
    Tally& tally_;
};

RenderTargetKey keyOf(int32_t width, bool depth = false) { return RenderTargetKey{width, 64, 0, depth, 1, false}; }

TEST(RenderTargetCache, TargetsAreKeptByConfigurationAndSweptWhenUnused) {
    Tally tally;
    RenderTargetCache cache;
    auto make = [&] { return std::make_unique<CountedTarget>(tally); };
    RenderTargetStorage* a = cache.acquire(keyOf(64), make);
    ASSERT_TRUE(a);
    EXPECT_EQ(cache.acquire(keyOf(64), make), a);
    RenderTargetStorage* b = cache.acquire(keyOf(64, true), make);
    EXPECT_NE(b, a);
    EXPECT_EQ(tally.made, 2);
    EXPECT_EQ(tally.configured, 2);
    // Frame 2 uses only a: b survives this sweep (it was used in frame 1),
    // not the next one.
    cache.markSweep();
    EXPECT_EQ(cache.acquire(keyOf(64), make), a);
    EXPECT_EQ(cache.size(), 2);
    cache.markSweep();
    EXPECT_EQ(cache.acquire(keyOf(64), make), a);
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(tally.deleted, 1);
    // Sixteen are kept; a seventeenth configuration takes the last over.
    for (int32_t w = 1; w <= 15; ++w)
        ASSERT_TRUE(cache.acquire(keyOf(w), make));
    EXPECT_EQ(cache.size(), 16);
    int32_t made = tally.made, configured = tally.configured;
    RenderTargetStorage* last = cache.acquire(keyOf(15), make);
    RenderTargetStorage* taken = cache.acquire(keyOf(99), make);
    EXPECT_EQ(taken, last);
    EXPECT_EQ(tally.made, made);
    EXPECT_EQ(tally.configured, configured + 1);
    EXPECT_EQ(cache.size(), 16);
    // Storage that cannot be made gives no target.
    EXPECT_EQ(cache.acquire(keyOf(0), make), nullptr);
    EXPECT_EQ(cache.current(), nullptr);
    cache.clear();
    EXPECT_EQ(tally.deleted, tally.made);
}

TEST(RenderTargetCache, TheSameRenderTexturesAreReusedAndAnyChangeRebinds) {
    RenderTargetCache cache;
    auto serial = [](uint32_t id) { return id ? id * 10 : 0u; };
    RenderTarget state[4] = {};
    using Mode = RenderTargetCache::Mode;
    EXPECT_EQ(cache.modeFor(state, 4, serial), Mode::BackBuffer);
    state[0] = RenderTarget{7, false, 0, 0};
    state[1] = RenderTarget{8, false, 0, 0};
    EXPECT_EQ(cache.modeFor(state, 4, serial), Mode::Fresh);
    cache.setBound(0, BoundRenderTexture{7, 70, 0, 0, false});
    cache.setBound(1, BoundRenderTexture{8, 80, 0, 0, false});
    EXPECT_EQ(cache.modeFor(state, 4, serial), Mode::Reuse);
    // Slot 1 emptied, a new serial, another face or depth: rebind.
    RenderTarget changed[4][4] = {{state[0]}, {state[0], state[1]}, {state[0], state[1]}, {state[0], state[1]}};
    changed[1][0].depthAndStencil = true;
    changed[2][0].surface = 2;
    auto otherSerial = [](uint32_t id) { return id * 10 + 1; };
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cache.modeFor(changed[i], 4, serial), Mode::Rebind) << i;
    EXPECT_EQ(cache.modeFor(changed[3], 4, otherSerial), Mode::Rebind);
    // Only the slots of the profile count: slot 1 is no slot below it.
    EXPECT_EQ(cache.modeFor(changed[0], 1, serial), Mode::Reuse);
    RenderTarget none[4] = {};
    EXPECT_EQ(cache.modeFor(none, 4, serial), Mode::DetachThenBackBuffer);
    cache.forgetBound();
    EXPECT_EQ(cache.modeFor(none, 4, serial), Mode::BackBuffer);
}

}  // namespace
}  // namespace tuvo
