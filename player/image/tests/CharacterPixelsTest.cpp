// Bitmaps made for a library bitmap share its decoded pixels until they are
// written to, and keep them when the definition goes first.
#include "player/movie/CharacterPixels.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/image/BitmapDataCore.h"
#include "player/image/PixelBuffer.h"
#include "player/image/tests/ImageFixtures.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/swf/SwfTags.h"

namespace tuvo {
namespace {

TEST(CharacterPixels, BitmapsShareADefinitionsPixelsUntilWrittenAndOutliveIt) {
    // DefineBitsLossless2, 2 x 2 pixels stored alpha, red, green, blue.
    std::vector<uint8_t> rows = {0xFF, 0x10, 0x20, 0x30, 0x80, 0x40, 0x20, 0x10,
                                 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> body = {5, 2, 0, 2, 0};
    std::vector<uint8_t> packed = test::deflateBytes(rows);
    body.insert(body.end(), packed.begin(), packed.end());
    std::vector<uint8_t> record = test::swfRecord(kTagDefineBitsLossless2, body);
    CharacterDef* def = CharacterDef::create();
    def->init(nullptr, 1, kCharBitmap, kTagDefineBitsLossless2);
    def->data = record.data();
    def->dataLength = int32_t(record.size());

    BitmapDataCore* a = coreFromLibraryBitmap(def);
    BitmapDataCore* b = coreFromLibraryBitmap(def);
    ASSERT_TRUE(a && b);
    PixelBuffer* library = characterPixels(def);
    EXPECT_TRUE(a->sharesPixels());
    EXPECT_EQ(a->rasterBitmap(), library);
    EXPECT_EQ(b->rasterBitmap(), library);
    EXPECT_EQ(a->width(), 2);
    EXPECT_TRUE(a->transparent());
    // The first write gives the core pixels of its own; the library's and
    // the other core's stay as they were.
    ASSERT_TRUE(a->setPixel32(0, 0, 0xFF123456));
    EXPECT_FALSE(a->sharesPixels());
    EXPECT_NE(a->rasterBitmap(), library);
    EXPECT_EQ(a->getPixel32(0, 0), 0xFF123456u);
    EXPECT_EQ(b->getPixel32(0, 0), 0xFF102030u);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(library->rowAt(0))[0], 0xFF102030u);
    // A clone of a sharing core shares as well.
    BitmapDataCore* c = coreFromLibraryBitmap(def);
    auto* clone = new BitmapDataCore();
    ASSERT_TRUE(clone->copyFrom(*c));
    EXPECT_EQ(clone->rasterBitmap(), library);
    // The definition goes first: the sharers keep the pixels.
    CharacterDef::destroy(def);
    EXPECT_TRUE(c->sharesPixels());
    EXPECT_NE(c->rasterBitmap()->pixels(), nullptr);
    EXPECT_EQ(c->row(1)[1], 0xFFFFFFFFu);
    EXPECT_EQ(clone->row(0)[1], 0x80402010u);
    for (BitmapDataCore* core : {a, b, c, clone})
        core->release();
}

}  // namespace
}  // namespace tuvo
