// A BitmapData's texture copy on the GPU stage's display (llvmpipe): read
// back from GL it holds the pixels the software stage reads, own pixels and
// a library bitmap's shared palette pixels alike; it follows a change of the
// pixels; a display without texture surfaces (the software screen) gives
// none.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "player/image/BitmapDataCore.h"
#include "player/image/PixelBuffer.h"
#include "player/image/SharedPixelsRef.h"
#include "player/image/tests/XorshiftWords.h"
#include "player/render/gl/SoftwareScreenDisplay.h"
#include "player/render/gl/TexturePixelSurface.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/stage/tests/gpu/StageCompareSupport.h"

namespace tuvo {
namespace {

// The texture read back as the CPU's B G R A words, top row first.
std::vector<uint32_t> textureWords(PixelSurface* copy) {
    std::vector<uint32_t> rows;
    TexturePixelSurface* texture = copy ? copy->textureSurface() : nullptr;
    if (!texture)
        return rows;
    const int32_t w = copy->width(), h = copy->height();
    std::vector<uint32_t> read(size_t(w) * h);
    if (!texture->readPixels(reinterpret_cast<uint8_t*>(read.data()), w * 4, 0, 0, w, h))
        return rows;
    // GL's rows come bottom-up: the first uploaded row is the last read.
    for (int32_t y = h - 1; y >= 0; --y)
        rows.insert(rows.end(), read.begin() + ptrdiff_t(y) * w, read.begin() + ptrdiff_t(y + 1) * w);
    return rows;
}

// What the rasterizer reads of the core, top row first (stored words).
std::vector<uint32_t> softwareWords(const BitmapDataCore& core) {
    std::vector<uint32_t> words;
    RasterBitmap* raster = core.rasterBitmap();
    for (int32_t y = 0; y < core.height(); ++y)
        for (int32_t x = 0; x < core.width(); ++x) {
            SpanPixel p = raster->readPixelClamped(x, y);
            words.push_back(uint32_t(p.alpha) << 24 | uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue);
        }
    return words;
}

int32_t differing(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    if (a.size() != b.size())
        return -1;
    int32_t n = 0;
    for (size_t i = 0; i < a.size(); ++i)
        n += a[i] != b[i];
    return n;
}

using BitmapTextureCopy = StageCompareTest;

TEST_F(BitmapTextureCopy, HoldsThePixelsTheSoftwareStageReadsAndFollowsTheirChanges) {
    auto* core = new BitmapDataCore();
    ASSERT_TRUE(core->construct(37, 23, true, 0));
    std::vector<uint32_t> colours = test::xorshiftWords(37 * 23);
    for (int32_t y = 0; y < 23; ++y)
        for (int32_t x = 0; x < 37; ++x)
            core->setPixel32(x, y, colours[size_t(y) * 37 + x]);
    PixelSurface* copy = core->textureCopy(display.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(differing(textureWords(copy), softwareWords(*core)), 0);
    EXPECT_EQ(core->heldBytes(), 2 * core->byteSize());
    // Kept while the pixels stay.
    EXPECT_EQ(core->textureCopy(display.get()), copy);

    core->setPixel32(5, 7, 0x80FF0000u);
    core->invalidateRect({5, 6, 7, 8});
    copy = core->textureCopy(display.get());
    ASSERT_NE(copy, nullptr);
    std::vector<uint32_t> after = textureWords(copy);
    EXPECT_EQ(differing(after, softwareWords(*core)), 0);
    ASSERT_EQ(after.size(), size_t(37 * 23));
    EXPECT_EQ(after[7 * 37 + 5], 0x80800000u);

    // The software screen makes no texture surfaces.
    std::unique_ptr<SoftwareScreenDisplay> software(SoftwareScreenDisplay::create(host.get(), kStageWidth, kStageHeight));
    ASSERT_NE(software, nullptr);
    EXPECT_EQ(core->textureCopy(software.get()), nullptr);
    EXPECT_EQ(core->heldBytes(), core->byteSize());
    core->dispose();
    EXPECT_EQ(core->textureCopy(display.get()), nullptr);
    core->release();
}

TEST_F(BitmapTextureCopy, OfALibraryBitmapHoldsItsSharedPixels) {
    // Palette indices, one colour half transparent (premultiplied).
    uint32_t palette[PixelBuffer::kPaletteWords] = {3, 0xFFFF0000u, 0xFF00A0FFu, 0x80400080u};
    auto* buffer = new PixelBuffer();
    ASSERT_TRUE(buffer->allocate(PixelFormat::Indexed8, 30, 20, palette));
    {
        PixelLock lock(*buffer, PixelAccess::Write);
        for (int32_t y = 0; y < 20; ++y)
            for (int32_t x = 0; x < 30; ++x)
                buffer->rowAt(y)[x] = uint8_t((x + 2 * y) % 3);
    }
    SharedPixelsRef* ref = SharedPixelsRef::acquire(buffer);
    auto* core = new BitmapDataCore();
    core->initFromCharacter(ref);
    PixelSurface* copy = core->textureCopy(display.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_TRUE(core->sharesPixels());
    std::vector<uint32_t> words = textureWords(copy);
    ASSERT_EQ(words.size(), size_t(600));
    int32_t wrong = 0;
    for (int32_t y = 0; y < 20; ++y)
        for (int32_t x = 0; x < 30; ++x)
            wrong += words[size_t(y) * 30 + x] != palette[1 + (x + 2 * y) % 3];
    EXPECT_EQ(wrong, 0);
    core->release();
    SharedPixelsRef::release(ref);
}

}  // namespace
}  // namespace tuvo
