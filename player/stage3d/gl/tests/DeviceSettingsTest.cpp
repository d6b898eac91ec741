// What the content that asked for a context may change on its device: the
// compatibility flags (each on by default, each with its own effect), the
// back-buffer maxima a script sets, and the resource limits a script lifts.
// On the null device, whose rules are the shared ones.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/stage3d/gl/Context3DDevice.h"

namespace tuvo {
namespace {

TEST(DeviceSettings, EachCompatibilityFlagHasItsEffect) {
    // The stencil reference: kept to 8 bits, or masked with the read mask.
    for (bool unmasked : {true, false}) {
        auto d = createNullContext3DDevice();
        d->unmaskedStencilReference = unmasked;
        d->setStencilReferenceValue(0x1ff, 0x0f, 0xff);
        EXPECT_EQ(d->state().stencilReference, unmasked ? 0xffu : 0x0fu);
        EXPECT_EQ(d->state().stencilReadMask, 0x0fu);
    }
    // Configuring the back buffer again forgets this frame's clear, or not.
    for (bool forget : {true, false}) {
        auto d = createNullContext3DDevice();
        d->clearAfterConfigure = forget;
        ASSERT_TRUE(d->configureBackBuffer(64, 64, 0, false));
        d->clear(0, 0, 0, 1, 1, 0, kClearAll);
        ASSERT_TRUE(d->configureBackBuffer(128, 64, 0, false));
        EXPECT_EQ(d->checkReadback().id, forget ? 3692 : 0);
    }
    // The level one past the last (1 x 1 of a 4 x 4 texture's three): refused,
    // or taken.
    for (bool compat : {true, false}) {
        auto d = createNullContext3DDevice();
        d->textureUploadCompatFlag = compat;
        Stage3DError e;
        Context3DTextureBase* t = d->createTexture(kResourceTexture, 4, 4, kFormatBgra, false, 0, e);
        const uint8_t pixel[4] = {};
        EXPECT_EQ(d->isUploadLevelAllowed(t, 3), !compat);
        EXPECT_EQ(d->uploadTextureLevel(t, 0, 3, pixel, 4).id, compat ? 3674 : 0);
        EXPECT_EQ(d->uploadTextureLevel(t, 0, 4, pixel, 4).id, 3674);
        EXPECT_FALSE(d->uploadTextureLevel(t, 0, 2, pixel, 4));
    }
}

TEST(DeviceSettings, ScriptSetBackBufferMaximaStayWithinTheDevice) {
    auto d = createNullContext3DDevice();
    int32_t limit = d->maxBackBufferWidth();
    EXPECT_EQ(limit, std::min(d->maxBackBufferSize(), 16384));
    d->setMaxBackBufferWidth(10);
    EXPECT_EQ(d->maxBackBufferWidth(), 32);
    d->setMaxBackBufferWidth(100);
    d->setMaxBackBufferHeight(int64_t(limit) * 4);
    EXPECT_EQ(d->maxBackBufferWidth(), 100);
    EXPECT_EQ(d->maxBackBufferHeight(), limit);
    EXPECT_TRUE(d->isBackBufferWidthAllowed(100));
    EXPECT_FALSE(d->isBackBufferWidthAllowed(101));
    EXPECT_FALSE(d->configureBackBuffer(200, 64, 0, false));
    EXPECT_TRUE(d->configureBackBuffer(100, limit, 0, false));
}

TEST(DeviceSettings, IgnoringResourceLimitsLiftsCountsBytesAndSizes) {
    auto d = createNullContext3DDevice();
    Stage3DError e;
    EXPECT_FALSE(d->createIndexBuffer(2000000, e));
    EXPECT_EQ(e.id, 3670);
    EXPECT_FALSE(d->createTexture(kResourceCubeTexture, 2048, 2048, kFormatBgra, false, 0, e));
    EXPECT_EQ(e.id, 3705);
    // 4096 programs fill the count.
    for (int i = 0; i < 4096; ++i)
        ASSERT_TRUE(d->createProgram(e));
    e = {};
    EXPECT_FALSE(d->createProgram(e));
    EXPECT_EQ(e.id, 3691);
    d->ignoreResourceLimits = true;
    e = {};
    EXPECT_TRUE(d->createProgram(e));
    EXPECT_TRUE(d->createIndexBuffer(2000000, e));
    EXPECT_TRUE(d->createTexture(kResourceCubeTexture, 2048, 2048, kFormatBgra, false, 0, e));
    EXPECT_FALSE(e);
}

}  // namespace
}  // namespace tuvo
