// The pixel store and its operations without a player: size rules, byte
// sizes in 64 bits (with a memory source that only records what it is
// asked), the premultiplied storage, and copies, composites and colour
// transforms checked against pixman run on the same pixels.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "player/api/bitmap/BitmapOperations.h"
#include "player/base/BackgroundThreadPool.h"
#include "player/base/ColorTransform.h"
#include "player/base/PixelCache.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/BitmapSizeRule.h"
#include "player/image/PixelBuffer.h"
#include "player/image/PixelConversions.h"
#include "player/render/raster/RasterBitmap.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {
namespace {

// Records every request and hands out nothing: sizes near 2 GiB are
// checked without allocating them.
class RecordingMemory final : public BitmapMemory {
public:
    void* allocate(size_t bytes) override {
        requests.push_back(bytes);
        return nullptr;
    }
    void release(void*, size_t) override {}
    std::vector<size_t> requests;
};

TEST(BitmapSizeRule, LimitsByVersion) {
    struct Case {
        int32_t version, width, height;
        bool allowed;
    } cases[] = {
        {9, 2880, 2880, true},          {9, 2881, 2880, false},       {9, 2880, 2881, false},
        {9, 0, 10, false},              {10, 8191, 2048, true},       {10, 8192, 1, false},
        {12, 4096, 4096, false},        {12, 4096, 4095, true},       {13, 107374182, 5, true},
        {13, 107374183, 1, false},      {13, 23170, 23170, true},     {13, 32768, 16384, false},
        {51, 256999, 2089, true},       {51, 1, -1, false},           {51, 65536, 8192, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(isBitmapSizeAllowed(c.version, c.width, c.height), c.allowed)
            << c.version << " " << c.width << "x" << c.height;
}

TEST(BitmapDataCore, LargestSizesAreCountedIn64Bits) {
    // 256,999 x 2089 = 2^29 - 1 pixels: the largest bitmap the newest rule
    // allows is 2,147,483,644 bytes, three below INT32_MAX.
    RecordingMemory memory;
    auto* core = new BitmapDataCore(&memory);
    ASSERT_TRUE(isBitmapSizeAllowed(13, 256999, 2089));
    EXPECT_FALSE(core->construct(256999, 2089, true, 0));
    ASSERT_EQ(memory.requests.size(), 1u);
    EXPECT_EQ(memory.requests[0], size_t(INT32_MAX) - 3);
    EXPECT_FALSE(core->isValid());
    EXPECT_EQ(core->width(), 0);
    // Sizes beyond every rule still count exactly instead of wrapping.
    EXPECT_EQ(BitmapDataCore::byteSizeOf(107374182, 107374182), size_t(107374182) * 107374182 * 4);
    EXPECT_EQ(BitmapDataCore::byteSizeOf(65536, 65536), size_t(1) << 34);
    EXPECT_EQ(BitmapDataCore::byteSizeOf(0, 5), 0u);
    core->release();
}

TEST(BitmapDataCore, OffsetsAreSizes) {
    auto* core = new BitmapDataCore();
    ASSERT_TRUE(core->construct(7, 3, true, 0));
    EXPECT_EQ(core->byteSize(), 84u);
    EXPECT_EQ(core->rowStride(), 28);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(core->row(2) + 6) - core->pixels(), 80);
    // The rasterizer reads the same memory.
    RasterBitmap* raster = core->rasterBitmap();
    ASSERT_NE(raster, nullptr);
    EXPECT_EQ(raster->pixels(), core->pixels());
    EXPECT_EQ(raster->rowBytes(), 28);
    EXPECT_EQ(raster->format(), kBitmap8888);
    EXPECT_TRUE(raster->hasTransparency);
    core->dispose();
    EXPECT_EQ(core->rasterBitmap(), nullptr);
    EXPECT_EQ(core->width(), 0);
    EXPECT_EQ(core->byteSize(), 0u);
    core->release();
}

TEST(PixelConversions, UnpremultiplyFactorsAndRounding) {
    EXPECT_EQ(kUnpremultiplyFactor[0], 0u);
    for (uint32_t a = 1; a < 256; ++a)
        EXPECT_EQ(kUnpremultiplyFactor[a], uint32_t(std::floor(65280.0 / double(a)))) << a;
    // premultiplyPixel is round(c * f / 255), halves up, for every pair.
    for (uint32_t f = 0; f < 256; ++f) {
        for (uint32_t c = 0; c < 256; ++c) {
            uint32_t expected = (2 * c * f + 255) / 510;
            uint32_t got = premultiplyPixel(c << 8, f) >> 8;
            ASSERT_EQ(got, expected) << c << " " << f;
        }
    }
}

// Script colour, the stored pixel, and what reading it gives back, from
// the exact rational forms round(c * a / 255) and
// (p * floor(65280 / a) + 127) / 256 evaluated with python's fractions.
TEST(PixelConversions, RoundTripTable) {
    struct Case {
        uint32_t color, stored, read;
    } cases[] = {
        {0x80FF0000, 0x80800000, 0x80FF0000}, {0x00FF0000, 0x00000000, 0x00000000},
        {0x01FFFFFF, 0x01010101, 0x01FFFFFF}, {0x7F336699, 0x7F19334C, 0x7F326699},
        {0xFF123456, 0xFF123456, 0xFF123456}, {0x40C0FFEE, 0x4030403C, 0x40BFFFEF},
        {0xFE010203, 0xFE010203, 0xFE010203}, {0x02808080, 0x02010101, 0x027F7F7F},
        {0x1000FF7F, 0x10001008, 0x1000FF7F},
    };
    auto* core = new BitmapDataCore();
    ASSERT_TRUE(core->construct(1, 1, true, 0));
    for (const Case& c : cases) {
        core->setPixel32(0, 0, c.color);
        EXPECT_EQ(core->row(0)[0], c.stored) << std::hex << c.color;
        EXPECT_EQ(core->getPixel32(0, 0), c.read) << std::hex << c.color;
    }
    core->release();
}

TEST(BitmapDataCore, PixelAccessByFormat) {
    auto* opaque = new BitmapDataCore();
    ASSERT_TRUE(opaque->construct(4, 2, false, 0x00112233));
    EXPECT_EQ(opaque->getPixel32(3, 1), 0xFF112233u);
    opaque->setPixel32(1, 1, 0x12345678);
    EXPECT_EQ(opaque->getPixel32(1, 1), 0xFF345678u);
    EXPECT_FALSE(opaque->setPixel32(4, 0, 0));
    EXPECT_EQ(opaque->getPixel32(-1, 0), 0u);
    EXPECT_EQ(opaque->getPixel32(0, 2), 0u);
    opaque->release();

    auto* clear = new BitmapDataCore();
    ASSERT_TRUE(clear->construct(2, 1, true, 0x00000000));
    clear->setPixel(0, 0, 0xFF00FF);  // alpha 0 stays fully transparent
    EXPECT_EQ(clear->getPixel32(0, 0), 0u);
    clear->setPixel32(1, 0, 0x80000000);
    clear->setPixel(1, 0, 0x00FF00);  // keeps alpha 128, takes the colour
    EXPECT_EQ(clear->getPixel32(1, 0), 0x8000FF00u);
    clear->release();
}

class NoticeCounter final : public BitmapUser {
public:
    void bitmapChanged(const SRECT&) override { ++notices; }
    int notices = 0;
};

// The reduced copy the rasterizer reads of a bitmap drawn small.
uint32_t levelPixel(BitmapDataCore& core, int32_t x, int32_t y) {
    auto* level = static_cast<PixelBuffer*>(core.rasterBitmap()->nextMipLevel());
    return level ? reinterpret_cast<const uint32_t*>(level->rowAt(y))[x] : 0xDEADBEEFu;
}

TEST(BitmapDataCore, AShownBitmapHasMipLevelsThatFollowItsChanges) {
    auto* core = new BitmapDataCore();
    ASSERT_TRUE(core->construct(16, 8, true, 0x80FF0000u));
    EXPECT_EQ(core->rasterBitmap()->nextMipLevel(), nullptr);
    NoticeCounter user;
    core->addUser(&user);
    EXPECT_EQ(levelPixel(*core, 7, 3), 0x80800000u);
    // A solid fill over whole 2 x 2 blocks: the level pixels are its colour.
    fillSurfaceRect(*core, {2, 6, 0, 4}, 0xFF0000FFu);
    core->invalidateRect({2, 6, 0, 4});
    EXPECT_EQ(levelPixel(*core, 1, 0), 0xFF0000FFu);
    EXPECT_EQ(levelPixel(*core, 2, 1), 0xFF0000FFu);
    EXPECT_EQ(levelPixel(*core, 3, 0), 0x80800000u);
    // Locked, the level keeps the old picture until the unlock reports the
    // change.
    core->setLocked(true);
    fillSurfaceRect(*core, {8, 16, 4, 8}, 0xFF00FF00u);
    core->invalidateRect({8, 16, 4, 8});
    EXPECT_EQ(levelPixel(*core, 6, 3), 0x80800000u);
    core->setLocked(false);
    core->invalidateRect({8, 16, 4, 8});
    EXPECT_EQ(levelPixel(*core, 6, 3), 0xFF00FF00u);
    EXPECT_EQ(user.notices, 2);
    // Without users nobody reports changes: no levels.
    core->removeUser(&user);
    EXPECT_EQ(core->rasterBitmap()->nextMipLevel(), nullptr);
    core->release();
}

// ---- against pixman ----

std::vector<uint32_t> randomPixels(std::mt19937& rng, size_t n, bool premultiplied) {
    std::vector<uint32_t> out(n);
    for (uint32_t& p : out) {
        uint32_t color = rng();
        p = premultiplied ? premultiplyColor(color) : (color | 0xFF000000u);
    }
    return out;
}

BitmapDataCore* coreWith(int32_t w, int32_t h, bool transparent, const std::vector<uint32_t>& pixels) {
    auto* core = new BitmapDataCore();
    EXPECT_TRUE(core->construct(w, h, transparent, 0));
    std::memcpy(core->pixels(), pixels.data(), pixels.size() * 4);
    return core;
}

pixman_image_t* imageOver(std::vector<uint32_t>& pixels, int32_t w, int32_t h, bool transparent) {
    return pixman_image_create_bits(transparent ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8, w, h, pixels.data(), w * 4);
}

struct CopyCase {
    const char* name;
    bool destTransparent;
    bool withAlpha;
    CopyAlpha mode;
    SRECT sourceRect;  // xmin, xmax, ymin, ymax
    int32_t pointX, pointY, alphaX, alphaY;
};

TEST(BitmapOperations, CopyPixelsMatchesPixman) {
    const CopyCase cases[] = {
        {"replace", true, false, CopyAlpha::Replace, {3, 20, 2, 15}, 5, 4, 0, 0},
        {"replace into opaque", false, false, CopyAlpha::Replace, {0, 23, 0, 17}, -4, 6, 0, 0},
        {"merge", true, false, CopyAlpha::Merge, {1, 22, 1, 16}, 2, -3, 0, 0},
        {"merge into opaque", false, false, CopyAlpha::Merge, {1, 22, 1, 16}, 7, 1, 0, 0},
        {"alpha source", true, true, CopyAlpha::Replace, {2, 18, 0, 12}, 0, 0, 3, 1},
        {"alpha source merged", true, true, CopyAlpha::Merge, {2, 18, 0, 12}, 9, 5, 1, 4},
        {"clipped on every side", true, false, CopyAlpha::Replace, {-10, 40, -5, 30}, 2, 1, 0, 0},
    };
    const int32_t sw = 23, sh = 17, dw = 29, dh = 19, aw = 14, ah = 11;
    for (const CopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::mt19937 rng(7);
        std::vector<uint32_t> src = randomPixels(rng, sw * sh, true);
        std::vector<uint32_t> dst = randomPixels(rng, dw * dh, c.destTransparent);
        std::vector<uint32_t> alpha = randomPixels(rng, aw * ah, true);
        BitmapDataCore* source = coreWith(sw, sh, true, src);
        BitmapDataCore* dest = coreWith(dw, dh, c.destTransparent, dst);
        BitmapDataCore* alphaCore = coreWith(aw, ah, true, alpha);
        SRECT changed = copyPixels(*dest, *source, c.sourceRect, c.pointX, c.pointY,
                                   c.withAlpha ? alphaCore : nullptr, c.alphaX, c.alphaY, c.mode);

        // pixman: the same composite of the unclipped rectangle (pixman
        // clips to the images itself).
        std::vector<uint32_t> expected = dst;
        pixman_image_t* ps = imageOver(src, sw, sh, true);
        pixman_image_t* pd = imageOver(expected, dw, dh, c.destTransparent);
        pixman_image_t* pa = c.withAlpha ? imageOver(alpha, aw, ah, true) : nullptr;
        int32_t w = c.sourceRect.xmax - c.sourceRect.xmin, h = c.sourceRect.ymax - c.sourceRect.ymin;
        // Keep the source inside its bitmap: outside it copyPixels copies
        // nothing, while pixman would read transparent pixels.
        int32_t left = std::max(c.sourceRect.xmin, 0), top = std::max(c.sourceRect.ymin, 0);
        int32_t right = std::min(c.sourceRect.xmin + w, sw), bottom = std::min(c.sourceRect.ymin + h, sh);
        int32_t dx = c.pointX + (left - c.sourceRect.xmin), dy = c.pointY + (top - c.sourceRect.ymin);
        int32_t mx = c.alphaX + (left - c.sourceRect.xmin), my = c.alphaY + (top - c.sourceRect.ymin);
        pixman_image_composite32(c.mode == CopyAlpha::Merge ? PIXMAN_OP_OVER : PIXMAN_OP_SRC, ps, pa, pd, left, top,
                                 mx, my, dx, dy, right - left, bottom - top);
        pixman_image_unref(ps);
        pixman_image_unref(pd);
        if (pa)
            pixman_image_unref(pa);

        int32_t differing = 0;
        for (int32_t y = 0; y < dh; ++y) {
            for (int32_t x = 0; x < dw; ++x) {
                uint32_t ours = dest->row(y)[x], theirs = expected[size_t(y) * dw + x];
                if (!c.destTransparent)
                    theirs |= 0xFF000000u;
                differing += ours != theirs;
            }
        }
        EXPECT_EQ(differing, 0);
        EXPECT_FALSE(changed.isEmpty());
        source->release();
        dest->release();
        alphaCore->release();
    }
}

// The copy a filter reads at another size, against pixman's nearest
// scaling of the same pixels by the same factor (source = destination x
// this width / (width + 1)). pixman rounds a sample that falls exactly on
// a pixel edge down in 16.16 fixed point, so a few edge samples may take
// the neighbouring pixel: every pixel must match pixman's or a neighbour
// of it, and nearly all must match exactly.
TEST(BitmapDataCore, AScaledCopyIsPixmansNearestScalingAndFollowsTheBitmap) {
    const int32_t sw = 37, sh = 23;
    std::mt19937 rng(11);
    std::vector<uint32_t> src = randomPixels(rng, size_t(sw) * sh, true);
    BitmapDataCore* core = coreWith(sw, sh, true, src);
    PixelCache cache;
    core->accountIn(&cache);
    const struct {
        int32_t width, height;
    } sizes[] = {{80, 51}, {16, 9}, {37, 23}, {1, 1}, {200, 7}};
    for (const auto& size : sizes) {
        SCOPED_TRACE(std::to_string(size.width) + "x" + std::to_string(size.height));
        PixelSurface* copy = core->buildScaledCopy(size.width, size.height);
        ASSERT_NE(copy, nullptr);
        ASSERT_EQ(copy->width(), size.width);
        ASSERT_EQ(copy->height(), size.height);
        EXPECT_EQ(cache.bytesOfKind(kPixelCacheScaledBitmapData), size_t(size.width) * size.height * 4);

        std::vector<uint32_t> expected(size_t(size.width) * size.height, 0);
        pixman_image_t* ps = imageOver(src, sw, sh, true);
        pixman_image_t* pd = imageOver(expected, size.width, size.height, true);
        pixman_transform_t scale;
        pixman_transform_init_scale(&scale, pixman_double_to_fixed(double(sw) / (size.width + 1)),
                                    pixman_double_to_fixed(double(sh) / (size.height + 1)));
        pixman_image_set_transform(ps, &scale);
        pixman_image_set_filter(ps, PIXMAN_FILTER_NEAREST, nullptr, 0);
        pixman_image_composite32(PIXMAN_OP_SRC, ps, nullptr, pd, 0, 0, 0, 0, 0, 0, size.width, size.height);
        pixman_image_unref(ps);
        pixman_image_unref(pd);

        int32_t exact = 0, far = 0;
        for (int32_t y = 0; y < size.height; ++y) {
            const auto* row = reinterpret_cast<const uint32_t*>(copy->pixels() + size_t(y) * copy->rowBytes());
            for (int32_t x = 0; x < size.width; ++x) {
                uint32_t theirs = expected[size_t(y) * size.width + x];
                if (row[x] == theirs) {
                    ++exact;
                    continue;
                }
                // pixman's source pixel, found by value among the
                // neighbours of ours.
                int32_t cx = int32_t((2 * int64_t(x) + 1) * sw / (2 * (int64_t(size.width) + 1)));
                int32_t cy = int32_t((2 * int64_t(y) + 1) * sh / (2 * (int64_t(size.height) + 1)));
                bool near = false;
                for (int32_t ny = std::max(cy - 1, 0); ny <= std::min(cy + 1, sh - 1); ++ny)
                    for (int32_t nx = std::max(cx - 1, 0); nx <= std::min(cx + 1, sw - 1); ++nx)
                        near |= src[size_t(ny) * sw + nx] == theirs;
                far += !near;
            }
        }
        EXPECT_EQ(far, 0);
        EXPECT_GE(exact, size.width * size.height * 95 / 100);
        // Asked again, the same pixels are the same copy.
        EXPECT_EQ(core->buildScaledCopy(size.width, size.height), copy);
        EXPECT_EQ(core->scaledCopy(), copy);
    }

    // A change makes the copy stale, locked or not; the next request draws
    // it again from the changed pixels.
    core->setLocked(true);
    ASSERT_TRUE(core->setPixel32(0, 0, 0xFF123456u));
    core->invalidateRect({0, 1, 0, 1});
    EXPECT_EQ(core->scaledCopy(), nullptr);
    core->setLocked(false);
    PixelSurface* redrawn = core->buildScaledCopy(80, 51);
    ASSERT_NE(redrawn, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(redrawn->pixels())[0], 0xFF123456u);

    // The copy goes with the pixels.
    core->dispose();
    EXPECT_EQ(core->scaledCopy(), nullptr);
    EXPECT_EQ(cache.bytesOfKind(kPixelCacheScaledBitmapData), 0u);
    EXPECT_EQ(core->buildScaledCopy(10, 10), nullptr);
    core->release();
}

TEST(BitmapOperations, OverlappingCopyWithinOneBitmap) {
    const int32_t w = 31, h = 21;
    std::mt19937 rng(3);
    std::vector<uint32_t> pixels = randomPixels(rng, w * h, true);
    BitmapDataCore* core = coreWith(w, h, true, pixels);
    // Down and to the right: a naive forward copy would read its own output.
    copyPixels(*core, *core, {2, 20, 1, 15}, 5, 4, nullptr, 0, 0, CopyAlpha::Replace);
    std::vector<uint32_t> expected = pixels;
    pixman_image_t* from = imageOver(pixels, w, h, true);
    pixman_image_t* to = imageOver(expected, w, h, true);
    pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 2, 1, 0, 0, 5, 4, 18, 14);
    pixman_image_unref(from);
    pixman_image_unref(to);
    EXPECT_EQ(std::memcmp(core->pixels(), expected.data(), expected.size() * 4), 0);
    core->release();
}

// Copies above 65,536 pixels share their rows with idle background threads
// (a 300 x 300 copy does, 200 x 300 does not); the composite equals
// pixman's, also for a move within one bitmap.
TEST(BitmapOperations, LargeCopiesRunInBandsAndMatchPixman) {
    SpinLock claims;
    BackgroundThreadPool pool(&claims, false);
    ASSERT_GE(pool.workerCount(), 2);
    struct Case {
        int32_t w, h;
        bool oneBitmap, cut;
    } cases[] = {{300, 300, false, true}, {200, 300, false, false}, {300, 300, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << (c.oneBitmap ? " within one bitmap" : ""));
        const int32_t sw = 330, sh = 320;
        std::mt19937 rng(5);
        std::vector<uint32_t> src = randomPixels(rng, sw * sh, true), alpha = randomPixels(rng, sw * sh, true);
        std::vector<uint32_t> dst = randomPixels(rng, sw * sh, true);
        BitmapDataCore* source = coreWith(sw, sh, true, src);
        BitmapDataCore* dest = c.oneBitmap ? source : coreWith(sw, sh, true, dst);
        BitmapDataCore* alphaCore = coreWith(sw, sh, true, alpha);
        CopyAlpha mode = c.oneBitmap ? CopyAlpha::Replace : CopyAlpha::Merge;
        int32_t bands = 0;
        copyPixels(*dest, *source, {4, 4 + c.w, 2, 2 + c.h}, 13, 9, c.oneBitmap ? nullptr : alphaCore, 1, 3, mode,
                   &pool, &bands);
        EXPECT_EQ(bands > 1, c.cut) << bands;
        std::vector<uint32_t> expected = c.oneBitmap ? src : dst;
        pixman_image_t* ps = imageOver(src, sw, sh, true);
        pixman_image_t* pd = imageOver(expected, sw, sh, true);
        pixman_image_t* pa = c.oneBitmap ? nullptr : imageOver(alpha, sw, sh, true);
        pixman_image_composite32(c.oneBitmap ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, ps, pa, pd, 4, 2, 1, 3, 13, 9, c.w,
                                 c.h);
        pixman_image_unref(ps);
        pixman_image_unref(pd);
        if (pa)
            pixman_image_unref(pa);
        EXPECT_EQ(std::memcmp(dest->pixels(), expected.data(), expected.size() * 4), 0);
        if (dest != source)
            dest->release();
        source->release();
        alphaCore->release();
    }
}

TEST(BitmapOperations, ColorTransformMatchesPixman) {
    const int32_t w = 16, h = 16;
    std::mt19937 rng(11);
    std::vector<uint32_t> pixels = randomPixels(rng, w * h, false);

    // Offsets alone on an opaque bitmap: pixman's saturating ADD of the
    // offset colour.
    {
        BitmapDataCore* core = coreWith(w, h, false, pixels);
        SCXFORM t;
        t.redOffset = 40;
        t.greenOffset = 200;
        t.blueOffset = 0;
        t.updateFlags();
        applyColorTransform(*core, {0, w, 0, h}, t);
        std::vector<uint32_t> expected = pixels;
        pixman_image_t* target = imageOver(expected, w, h, false);
        pixman_color_t add = {uint16_t(40 * 257), uint16_t(200 * 257), 0, 0xFFFF};
        pixman_image_t* solid = pixman_image_create_solid_fill(&add);
        pixman_image_composite32(PIXMAN_OP_ADD, solid, nullptr, target, 0, 0, 0, 0, 0, 0, w, h);
        pixman_image_unref(solid);
        pixman_image_unref(target);
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(core->pixels() ? reinterpret_cast<uint32_t*>(core->pixels())[i] & 0xFFFFFF : 0,
                      expected[i] & 0xFFFFFF)
                << i;
        core->release();
    }
    // Multipliers on a transparent bitmap: pixman's IN with a component
    // alpha mask of the same factors (k / 255 against m / 256, so within one
    // step of each other).
    {
        std::vector<uint32_t> premultiplied = randomPixels(rng, w * h, true);
        BitmapDataCore* core = coreWith(w, h, true, premultiplied);
        SCXFORM t;
        t.redMultiplier = 128;
        t.greenMultiplier = 64;
        t.blueMultiplier = 256;
        t.alphaMultiplier = 192;
        t.updateFlags();
        applyColorTransform(*core, {0, w, 0, h}, t);
        std::vector<uint32_t> expected = premultiplied;
        pixman_image_t* source = imageOver(expected, w, h, true);
        std::vector<uint32_t> out(expected.size(), 0);
        pixman_image_t* target = imageOver(out, w, h, true);
        // Each channel times its own multiplier and the alpha multiplier
        // (premultiplied storage scales colours with alpha).
        auto k = [](double m) { return uint16_t(std::lround(std::min(m, 1.0) * 65535)); };
        pixman_color_t factors = {k(0.5 * 0.75), k(0.25 * 0.75), k(1.0 * 0.75), k(0.75)};
        pixman_image_t* mask = pixman_image_create_solid_fill(&factors);
        pixman_image_set_component_alpha(mask, 1);
        pixman_image_composite32(PIXMAN_OP_SRC, source, mask, target, 0, 0, 0, 0, 0, 0, w, h);
        pixman_image_unref(mask);
        pixman_image_unref(source);
        pixman_image_unref(target);
        int32_t worst = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            uint32_t ours = reinterpret_cast<uint32_t*>(core->pixels())[i];
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int32_t((ours >> shift) & 0xFF) - int32_t((out[i] >> shift) & 0xFF)));
        }
        // Unpremultiplying, scaling and premultiplying again rounds three
        // times; pixman rounds once.
        EXPECT_LE(worst, 2);
        core->release();
    }
}

TEST(BitmapOperations, ClipCopyRects) {
    SRECT s, d;
    // A rectangle given right-to-left is normalised first.
    ASSERT_TRUE(clipCopyRects(10, 10, 10, 10, {8, 2, 9, 1}, -3, 4, &s, &d));
    EXPECT_EQ(s, (SRECT{5, 8, 1, 7}));
    EXPECT_EQ(d, (SRECT{0, 3, 4, 10}));
    // Extreme points saturate instead of wrapping into the bitmap.
    EXPECT_FALSE(clipCopyRects(10, 10, 10, 10, {0, 10, 0, 10}, INT32_MAX, 0, &s, &d));
    EXPECT_FALSE(clipCopyRects(10, 10, 10, 10, {0, 10, 0, 10}, INT32_MIN, INT32_MIN, &s, &d));
}

TEST(BitmapOperations, NoiseFollowsTheMinimalStandardGenerator) {
    // 16807^k mod (2^31 - 1) from seed 1, in plain 64-bit arithmetic.
    LehmerRandom random(0);  // seeds below 1 count as 1
    uint64_t state = 1;
    for (int i = 0; i < 10000; ++i) {
        state = state * 16807 % 2147483647;
        ASSERT_EQ(random.next(), state);
    }
    auto* core = new BitmapDataCore();
    ASSERT_TRUE(core->construct(4, 4, false, 0));
    noise(*core, 5, 200, 100, 7, Grey::No);  // high below low: every channel is low
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(core->getPixel32(x, y), 0xFFC8C8C8u);
    core->release();
}

TEST(BitmapOperations, ScrollFloodFillAndBounds) {
    auto* core = new BitmapDataCore();
    ASSERT_TRUE(core->construct(6, 5, false, 0xFFFFFF));
    fillSurfaceRect(*core, {1, 3, 1, 4}, 0xFF0000FFu);
    EXPECT_EQ(colorBounds(*core, 0xFFFFFFFF, 0xFF0000FF, FindColor::Yes), (SRECT{1, 3, 1, 4}));
    scrollSurfacePixels(*core, 2, -1);
    EXPECT_EQ(colorBounds(*core, 0xFFFFFFFF, 0xFF0000FF, FindColor::Yes), (SRECT{1, 5, 0, 4}));
    SRECT changed = floodFill(*core, 0, 4, 0xFF00FF00u);
    EXPECT_EQ(changed, (SRECT{0, 6, 0, 5}));
    EXPECT_EQ(colorBounds(*core, 0xFFFFFFFF, 0xFFFFFFFF, FindColor::Yes), SRECT::empty());
    core->release();
}

}  // namespace
}  // namespace tuvo
