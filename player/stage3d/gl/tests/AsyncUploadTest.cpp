// Asynchronous texture uploads on the OpenGL ES device (Mesa's llvmpipe):
// the loader thread stores level 0 on a GL context of its own in the share
// group of the device's, and what it stored samples as the same upload made
// synchronously does. The outcomes come back in the order of the calls,
// each once; a texture counts as uploaded only once its job was taken back;
// a dispose waits for the texture's job; a device that goes drops what is
// still queued.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/TexturePixels.h"
#include "player/stage3d/gl/TextureUploadQueue.h"
#include "player/stage3d/gl/tests/RecordingDevice.h"
#include "player/stage3d/gl/tests/Stage3DScene.h"

namespace tuvo {
namespace {

using testing::kSize;
using testing::RecordingDevice;
using testing::Scene;

using Finished = std::vector<std::pair<uint32_t, int32_t>>;

Finished finishedOf(Context3DDevice* d, bool wait = true) {
    Finished out;
    for (const Context3DDevice::FinishedUpload& u : d->takeFinishedUploads(wait))
        out.push_back({u.textureId, u.errorId});
    return out;
}

// Rows of 4 x 4 texels of a format's own layout (or "bgra"), each texel
// another colour.
std::vector<uint8_t> texelsOf(int32_t format, uint32_t seed) {
    std::vector<uint8_t> out;
    for (int i = 0; i < 16; ++i) {
        uint8_t r = uint8_t(seed * 37 + i * 16), g = uint8_t(255 - i * 15), b = uint8_t(seed * 11 + i * 7);
        switch (format) {
        case kFormatRgbaHalfFloat:
            for (uint8_t c : {r, g, b, uint8_t(255)}) {
                uint16_t h = roundedHalfFloat(float(c) / 255);
                out.push_back(uint8_t(h));
                out.push_back(uint8_t(h >> 8));
            }
            break;
        case kFormatBgrPacked565: {
            uint16_t v = uint16_t((r >> 3) << 11 | (g >> 2) << 5 | b >> 3);
            out.push_back(uint8_t(v));
            out.push_back(uint8_t(v >> 8));
            break;
        }
        default: out.insert(out.end(), {b, g, r, 255}); break;
        }
    }
    return out;
}

// Every upload of a table of formats and sources, made once synchronously
// and once on the loader thread: the two textures read back the same, and
// not black. The source is changed after the asynchronous call: the job
// took a copy.
TEST(AsyncUploads, WhatTheLoaderThreadStoresSamplesAsASynchronousUpload) {
    SCENE_AT_LEAST(s, 3);
    Context3DDevice* d = s.device();
    struct Case {
        int32_t format, sourceFormat;
    };
    for (Case c : {Case{kFormatBgra, kFormatBgra}, Case{kFormatRgbaHalfFloat, kFormatRgbaHalfFloat},
                   Case{kFormatRgbaHalfFloat, kFormatBgra}, Case{kFormatBgrPacked565, kFormatBgrPacked565},
                   Case{kFormatBgraSrgb, kFormatBgra}}) {
        SCOPED_TRACE(c.format * 100 + c.sourceFormat);
        Stage3DError e;
        Context3DTextureBase* sync = d->createTexture(kResourceTexture, 4, 4, c.format, false, 0, e);
        Context3DTextureBase* async = d->createTexture(kResourceTexture, 4, 4, c.format, false, 0, e);
        ASSERT_TRUE(sync && async);
        std::vector<uint8_t> rows = texelsOf(c.sourceFormat, uint32_t(c.format));
        int32_t rowBytes = int32_t(rows.size() / 4);
        ASSERT_FALSE(d->uploadTextureLevel(sync, 0, 0, rows.data(), rowBytes, c.sourceFormat));
        d->startAsyncUpload(async, rows.data(), rowBytes, c.sourceFormat);
        std::memset(rows.data(), 0, rows.size());
        EXPECT_EQ(finishedOf(d), (Finished{{async->id, 0}}));
        std::vector<uint32_t> want = s.showTexture(sync->id);
        EXPECT_NE(want[size_t(kSize) * 4 + 4] & 0xffffff, 0u);
        EXPECT_EQ(s.showTexture(async->id), want);
        s.device()->setTextureAt(0, 0);
    }
}

// Forty textures at once, each its own colour, with failures among them:
// a format the GPU has no storage for (3675 with the strict checks), a
// bitmap without pixels (2015) and other work that fails with its own id
// (3677, as a compressed file's parse). The outcomes come in the order of the calls; every texture that
// was stored shows its colour.
TEST(AsyncUploads, ManyUploadsAreToldInTheOrderOfTheCallsAndEachShowsItsTexels) {
    SCENE_AT_LEAST(s, 3);
    Context3DDevice* d = s.device();
    Stage3DError e;
    Finished want;
    std::vector<std::pair<Context3DTextureBase*, uint32_t>> shown;
    for (uint32_t i = 0; i < 40; ++i) {
        bool unstorable = i % 13 == 5;
        Context3DTextureBase* t =
            d->createTexture(kResourceTexture, 4, 4, unstorable ? kFormatRgbaFloat : kFormatBgra, false, 0, e);
        ASSERT_TRUE(t);
        uint8_t r = uint8_t(i * 6), g = uint8_t(250 - i * 5), b = uint8_t(i * 3 + 1);
        std::vector<uint8_t> rows;
        for (int k = 0; k < 16; ++k)
            rows.insert(rows.end(), {b, g, r, 255});
        if (i % 11 == 7) {
            d->startAsyncUpload(t, nullptr, 0, kFormatBgra, kAsyncUploadInvalidBitmap);
            want.push_back({t->id, 2015});
        } else if (i % 17 == 3) {
            d->startAsyncWork(t, [] { return 3677; }, nullptr);
            want.push_back({t->id, 3677});
        } else {
            d->startAsyncUpload(t, rows.data(), 16);
            want.push_back({t->id, unstorable ? 3675 : 0});
            if (!unstorable)
                shown.push_back({t, 0xff000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | b});
        }
    }
    EXPECT_EQ(finishedOf(d), want);
    EXPECT_TRUE(finishedOf(d).empty());
    for (auto [t, colour] : shown)
        EXPECT_EQ(s.showTexture(t->id)[size_t(kSize) * 16 + 16], colour) << t->id;
}

// Until its job is taken back a texture has no level 0 (a draw that samples
// it is refused); waiting for the texture's work takes it, and its outcome
// still comes with the next finished uploads. A dispose after that wait
// leaves the outcome too.
TEST(AsyncUploads, ATextureCountsAsUploadedOnceItsJobWasTakenBack) {
    SCENE_AT_LEAST(s, 3);
    Context3DDevice* d = s.device();
    Stage3DError e;
    Context3DTextureBase* t = d->createTexture(kResourceTexture, 4, 4, kFormatBgra, false, 0, e);
    std::vector<uint8_t> rows(64, 200);
    d->startAsyncUpload(t, rows.data(), 16);
    EXPECT_TRUE(t->missingLevels(0) & 1u);
    uint32_t serial = t->serial;
    d->finishAsyncWork(t->id);
    EXPECT_FALSE(t->missingLevels(0) & 1u);
    EXPECT_NE(t->serial, serial);
    Context3DTextureBase* gone = d->createTexture(kResourceTexture, 4, 4, kFormatBgra, false, 0, e);
    d->startAsyncUpload(gone, rows.data(), 16);
    uint32_t goneId = gone->id;
    d->finishAsyncWork(goneId);
    d->disposeResource(goneId);
    EXPECT_EQ(finishedOf(d, false), (Finished{{t->id, 0}, {goneId, 0}}));
}

// A device that goes, or is told to drop its uploads, ends its loader
// thread with jobs still queued: nothing of them is told, and a new upload
// starts the thread again.
TEST(AsyncUploads, DroppedUploadsAreNeverTold) {
    std::vector<uint8_t> rows(size_t(256) * 256 * 4, 90);
    for (int round = 0; round < 2; ++round) {
        Scene s(6);
        if (!s.device())
            GTEST_SKIP() << "no EGL context";
        Context3DDevice* d = s.device();
        Stage3DError e;
        for (int i = 0; i < 12; ++i) {
            Context3DTextureBase* t = d->createTexture(kResourceTexture, 256, 256, kFormatBgra, false, 0, e);
            d->startAsyncUpload(t, rows.data(), 256 * 4);
        }
        if (round == 0)
            continue;  // the scene's device goes with its uploads queued
        d->cancelAsyncUploads();
        EXPECT_TRUE(finishedOf(d).empty());
        Context3DTextureBase* t = d->createTexture(kResourceTexture, 4, 4, kFormatBgra, false, 0, e);
        d->startAsyncUpload(t, rows.data(), 16);
        EXPECT_EQ(finishedOf(d), (Finished{{t->id, 0}}));
    }
}

// Without a GL context for the loader thread every job fails with 3790; a
// texture format with no storage is 3675 under the strict checks and 3790
// without them.
TEST(AsyncUploads, WithoutAGlContextOnTheLoaderThreadUploadsFail) {
    RecordingDevice d(0);
    d.asyncDestination = true;
    Stage3DError e;
    Context3DTextureBase* t = d.createTexture(kResourceTexture, 4, 4, kFormatBgra, false, 0, e);
    std::vector<uint8_t> rows(64, 1);
    d.startAsyncUpload(t, rows.data(), 16);
    d.asyncDestination = false;
    d.startAsyncUpload(t, rows.data(), 16);
    d.strictTextureChecks = false;
    d.startAsyncUpload(t, rows.data(), 16);
    EXPECT_EQ(finishedOf(&d), (Finished{{t->id, 3790}, {t->id, 3675}, {t->id, 3790}}));
    EXPECT_TRUE(t->missingLevels(0) & 1u);
}

}  // namespace
}  // namespace tuvo
