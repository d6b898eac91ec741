// Bitmaps made for a library bitmap share its decoded pixels until they are
// written to, and keep them when the definition goes first.
#include "player/moviemodel/CharacterPixels.h"

#include <gtest/gtest.h>

#include <vector>

#include "player/api/bitmap/BitmapOperations.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/BitmapSourceView.h"
#include "player/image/PixelBuffer.h"
#include "player/image/tests/ImageFixtures.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"

namespace tuvo {
namespace {

// DefineBitsLossless2, 2 x 2 pixels stored alpha, red, green, blue.
std::vector<uint8_t> twoByTwoRecord() {
    std::vector<uint8_t> rows = {0xFF, 0x10, 0x20, 0x30, 0x80, 0x40, 0x20, 0x10,
                                 0x00, 0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF};
    std::vector<uint8_t> body = {5, 2, 0, 2, 0};
    std::vector<uint8_t> packed = test::deflateBytes(rows);
    body.insert(body.end(), packed.begin(), packed.end());
    return test::swfRecord(kTagDefineBitsLossless2, body);
}

// A bitmap definition over record (which must outlive it).
CharacterDef* bitmapDefinition(std::vector<uint8_t>& record, int32_t tag) {
    CharacterDef* def = CharacterDef::create();
    def->init(nullptr, 1, kCharBitmap, tag);
    def->data = record.data();
    def->dataLength = int32_t(record.size());
    return def;
}

TEST(CharacterPixels, BitmapsShareADefinitionsPixelsUntilWrittenAndOutliveIt) {
    std::vector<uint8_t> record = twoByTwoRecord();
    CharacterDef* def = bitmapDefinition(record, kTagDefineBitsLossless2);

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
    ASSERT_TRUE(clone->initClone(*c));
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

// A sharer that is disposed lets the decoded pixels go once no other works
// on them (they decode again on the next use); one that copies them keeps
// them for the others; pixels that cannot be decoded again always stay.
TEST(CharacterPixels, DisposedSharersLetTheDecodedPixelsGoWhenNoneWorksOnThem) {
    std::vector<uint8_t> record = twoByTwoRecord();
    CharacterDef* def = bitmapDefinition(record, kTagDefineBitsLossless2);

    BitmapDataCore* a = coreFromLibraryBitmap(def);
    BitmapDataCore* b = coreFromLibraryBitmap(def);
    PixelBuffer* library = characterPixels(def);
    ASSERT_TRUE(a && b && library);
    EXPECT_EQ(library->pinCount(), 2);
    EXPECT_EQ(library->sharedRef->count(), 3);
    a->dispose();
    EXPECT_EQ(library->pinCount(), 1);
    EXPECT_NE(library->bits(), nullptr);
    b->dispose();
    EXPECT_EQ(library->pinCount(), 0);
    EXPECT_EQ(library->bits(), nullptr);
    EXPECT_EQ(library->sharedRef->count(), 1);
    // The next use decodes them again.
    EXPECT_EQ(characterPixels(def), library);
    EXPECT_NE(library->bits(), nullptr);

    // A sharer that copies them (no cache here: no tick has passed) leaves
    // them to the definition.
    BitmapDataCore* c = coreFromLibraryBitmap(def);
    ASSERT_TRUE(c->setPixel32(0, 0, 0));
    EXPECT_NE(library->bits(), nullptr);
    // The definition goes while a sharer still shows its pixels: they are
    // marked discardable and stay, since nothing could decode them again.
    BitmapDataCore* d = coreFromLibraryBitmap(def);
    CharacterDef::destroy(def);
    EXPECT_TRUE(library->discardable);
    EXPECT_NE(library->bits(), nullptr);
    EXPECT_EQ(d->getPixel32(1, 1), 0xFFFFFFFFu);
    for (BitmapDataCore* core : {a, b, c, d})
        core->release();
}

// A library bitmap of 8-bit palette indices or of 5-5-5 pixels.
struct LosslessCase {
    const char* name;
    std::vector<uint8_t> body;
    std::vector<uint32_t> expected;  // the stored words, rows of 3
};

std::vector<uint8_t> losslessBody(uint8_t format, const std::vector<uint8_t>& header, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> body = {format, 3, 0, 2, 0};
    body.insert(body.end(), header.begin(), header.end());
    std::vector<uint8_t> packed = test::deflateBytes(data);
    body.insert(body.end(), packed.begin(), packed.end());
    return body;
}

TEST(CharacterPixels, CopiesReadSharedPalettesAnd555PixelsInPlace) {
    // Palette: three colours (RGB), rows of 3 indices padded to 4 bytes.
    std::vector<uint8_t> palette = losslessBody(3, {2}, {0xFF, 0, 0, 0, 0x80, 0, 0x10, 0x20, 0x30,  //
                                                         0, 1, 2, 0, 2, 2, 1, 0});
    // 5-5-5, big-endian words, rows padded to 8 bytes: red 12, green 31,
    // blue 1, white and black.
    auto word = [](uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r << 10 | g << 5 | b); };
    std::vector<uint8_t> rgb;
    for (uint16_t w : {word(12, 0, 0), word(0, 31, 0), word(0, 0, 1), uint16_t(0), word(31, 31, 31), uint16_t(0),
                       word(13, 0, 0), uint16_t(0)}) {
        rgb.push_back(uint8_t(w >> 8));
        rgb.push_back(uint8_t(w));
    }
    const LosslessCase cases[] = {
        {"Palette", palette,
         {0xFFFF0000u, 0xFF008000u, 0xFF102030u, 0xFF102030u, 0xFF102030u, 0xFF008000u}},
        {"Rgb555", losslessBody(4, {}, rgb),
         {0xFF670000u, 0xFF00FF00u, 0xFF00000Fu, 0xFFFFFFFFu, 0xFF000000u, 0xFF6F0000u}},
    };
    for (const LosslessCase& c : cases) {
        std::vector<uint8_t> record = test::swfRecord(kTagDefineBitsLossless, c.body);
        CharacterDef* def = bitmapDefinition(record, kTagDefineBitsLossless);
        BitmapDataCore* source = coreFromLibraryBitmap(def);
        ASSERT_TRUE(source) << c.name;
        EXPECT_NE(source->sharedBuffer()->format(), PixelFormat::Argb32) << c.name;
        auto* dest = new BitmapDataCore();
        ASSERT_TRUE(dest->construct(4, 3, true, 0));
        SRECT changed = copyPixels(*dest, *source, {0, 3, 0, 2}, 1, 1, nullptr, 0, 0, CopyAlpha::Replace);
        EXPECT_EQ(changed, (SRECT{1, 4, 1, 3})) << c.name;
        // The copy read the shared pixels where they are.
        EXPECT_TRUE(source->sharesPixels()) << c.name;
        for (int32_t y = 0; y < 2; ++y)
            for (int32_t x = 0; x < 3; ++x)
                EXPECT_EQ(dest->row(y + 1)[x + 1], c.expected[size_t(y * 3 + x)]) << c.name << " " << x << "," << y;
        // The same words as the source's own copy holds once written.
        ASSERT_TRUE(source->setPixel32(0, 0, 0xFF000000u | c.expected[0]));
        EXPECT_FALSE(source->sharesPixels());
        for (int32_t i = 1; i < 6; ++i)
            EXPECT_EQ(source->row(i / 3)[i % 3], c.expected[size_t(i)]) << c.name << " " << i;
        source->release();
        dest->release();
        CharacterDef::destroy(def);
    }
}

}  // namespace
}  // namespace tuvo
