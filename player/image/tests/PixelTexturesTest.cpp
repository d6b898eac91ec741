// A pixel buffer's link to the GPU texture made of it, with a texture that
// records what it is asked: uploads of the buffer or of a mip level, the
// notices of changed pixels (also from a locked BitmapData), one texture at
// a time, and the texture flags.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "player/image/BitmapDataCore.h"
#include "player/image/PixelBuffer.h"

namespace tuvo {
namespace {

class RecordingTexture final : public BitmapTextureLink {
public:
    ~RecordingTexture() override {
        if (linked)
            linked->forgetTexture(this);
    }
    void linkBitmap(RasterBitmap* bitmap) override {
        if (linked && linked != bitmap)
            linked->forgetTexture(this);
        linked = bitmap;
        valid = false;
    }
    void bitmapGone(RasterBitmap* bitmap) override {
        if (linked == bitmap)
            linked = nullptr;
        ++gone;
        valid = false;
    }
    bool textureValid() const override { return valid; }
    bool allocateTexture(int32_t w, int32_t h) override {
        width = w;
        height = h;
        return true;
    }
    bool uploadTexture(int32_t w, int32_t h, const uint8_t* pixels, int32_t rowBytes, int32_t format,
                       const uint32_t*) override {
        ++uploads;
        firstWord = 0;
        std::memcpy(&firstWord, pixels, 4);
        lastFormat = format;
        valid = w == width && h == height && rowBytes >= w;
        return valid;
    }
    bool acceptsPartialUpdate(const SRECT&) override { return partial; }
    void partialUpdate(const SRECT& rect) override { partialRects.push_back(rect); }
    void contentsChanged() override {
        ++changes;
        valid = false;
    }

    RasterBitmap* linked = nullptr;
    bool valid = false, partial = false;
    int32_t width = 0, height = 0, uploads = 0, gone = 0, changes = 0, lastFormat = -1;
    uint32_t firstWord = 0;
    std::vector<SRECT> partialRects;
};

TEST(PixelTextures, ABufferUploadsItselfOnceAndTellsItsTextureOfChanges) {
    PixelBuffer b;
    ASSERT_TRUE(b.allocate(PixelFormat::Argb32, 4, 2));
    {
        PixelLock lock(b, PixelAccess::Write);
        uint32_t word = 0xFF112233u;
        std::memcpy(b.published(), &word, 4);
    }
    RecordingTexture texture;
    ASSERT_TRUE(b.uploadForScale(&texture, 0));
    EXPECT_EQ(b.texture(), &texture);
    EXPECT_EQ(texture.linked, &b);
    EXPECT_EQ(texture.uploads, 1);
    EXPECT_EQ(texture.firstWord, 0xFF112233u);
    EXPECT_EQ(texture.lastFormat, kTextureArgb32);
    // Valid: used as it is.
    ASSERT_TRUE(b.uploadForScale(&texture, 0));
    EXPECT_EQ(texture.uploads, 1);
    // Changed pixels: a partial update where the texture takes one, else a
    // full invalidation and a new upload at the next use.
    texture.partial = true;
    b.invalidateTextures({1, 2, 0, 1});
    ASSERT_EQ(texture.partialRects.size(), 1u);
    EXPECT_EQ(texture.partialRects[0], (SRECT{1, 2, 0, 1}));
    texture.partial = false;
    b.invalidateTextures({0, 4, 0, 2});
    EXPECT_EQ(texture.changes, 1);
    ASSERT_TRUE(b.uploadForScale(&texture, 0));
    EXPECT_EQ(texture.uploads, 2);
    // Another texture takes the buffer: the first is told it went.
    RecordingTexture other;
    ASSERT_TRUE(b.uploadLevel(&other));
    EXPECT_EQ(texture.gone, 1);
    EXPECT_EQ(texture.linked, nullptr);
    EXPECT_EQ(b.texture(), &other);
    // A buffer without pixels uploads nothing.
    PixelBuffer empty;
    RecordingTexture unused;
    EXPECT_FALSE(empty.uploadLevel(&unused));
    EXPECT_EQ(unused.uploads, 0);
}

TEST(PixelTextures, AReducedUploadTakesTheMipLevelAndTheBufferGoesFirst) {
    RecordingTexture texture;
    {
        PixelBuffer b;
        ASSERT_TRUE(b.allocate(PixelFormat::Argb32, 100, 100));
        // Two halvings: 25 x 25.
        ASSERT_TRUE(b.uploadForScale(&texture, 2));
        EXPECT_EQ(texture.width, 25);
        // Past the smallest level the smallest is taken.
        RecordingTexture deep;
        ASSERT_TRUE(b.uploadForScale(&deep, 9));
        EXPECT_EQ(deep.width, 25);
    }
    // The buffer went before its texture: it was told.
    EXPECT_EQ(texture.linked, nullptr);
    EXPECT_GE(texture.gone, 1);
}

TEST(PixelTextures, TextureFlagsAndFormats) {
    struct Case {
        int32_t format, width, height;
        bool alpha;
        uint32_t flags;
        int32_t textureFormat;
    } cases[] = {
        {PixelFormat::Argb32, 64, 48, true, 0x24, kTextureArgb32},
        {PixelFormat::Argb32, 65, 48, false, 0, kTextureArgb32},
        {PixelFormat::Rgb555, 2, 2, false, 0x20, kTexture555},
        {PixelFormat::Indexed4, 2, 2, false, 0x20, kTextureIndexed4},
    };
    for (const Case& c : cases) {
        PixelBuffer b;
        b.describe(c.format, c.width, c.height);
        b.setHasAlpha(c.alpha);
        EXPECT_EQ(b.textureFlags(), c.flags) << c.width << "x" << c.height;
        EXPECT_EQ(b.textureFormat(), c.textureFormat) << c.format;
    }
    PixelBuffer surface;
    std::vector<uint8_t> pixels(64 * 48 * 4);
    surface.attachSurface(pixels.data(), PixelFormat::Argb32, 64, 48, 256, true);
    // A surface's buffer makes no mip levels.
    EXPECT_EQ(surface.textureFlags(), 4u);
}

TEST(PixelTextures, ALockedBitmapStillTellsItsTexture) {
    auto* core = new BitmapDataCore();
    ASSERT_TRUE(core->construct(8, 8, false, 0xFF0000FFu));
    RecordingTexture texture;
    ASSERT_TRUE(core->rasterBitmap()->uploadForScale(&texture, 0));
    EXPECT_EQ(texture.firstWord, 0xFF0000FFu);
    core->setLocked(true);
    ASSERT_TRUE(core->setPixel32(0, 0, 0xFF00FF00u));
    core->invalidateRect({0, 1, 0, 1});
    EXPECT_EQ(texture.changes, 1);
    ASSERT_TRUE(core->rasterBitmap()->uploadForScale(&texture, 0));
    EXPECT_EQ(texture.firstWord, 0xFF00FF00u);
    // Disposing the pixels unlinks them.
    core->dispose();
    EXPECT_EQ(texture.linked, nullptr);
    core->release();
}

}  // namespace
}  // namespace tuvo
