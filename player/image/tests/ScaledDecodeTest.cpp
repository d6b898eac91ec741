// Mip levels decoded straight from a bitmap definition at 1/2, 1/4 and 1/8:
// the lossless forms equal the full decode reduced level by level, exactly;
// the JPEG forms equal libjpeg's own scaled decode, with the alpha plane
// averaged over each block; a level of a buffer that has no pixels is
// decoded so without the full image.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/image/ImageDecodeJob.h"
#include "player/image/PixelBuffer.h"
#include "player/image/tests/ImageFixtures.h"
#include "player/image/tests/PixelBufferWords.h"
#include "player/movie/swf/SwfTags.h"

namespace tuvo {
namespace {

using test::encodedOf;
using test::wordsOf;

// A lossless record of width x height pixels in the format (3 with a
// palette of 200 colours, 4, or 5), pseudo-random.
std::vector<uint8_t> losslessRecord(int tag, uint8_t format, int32_t width, int32_t height) {
    uint32_t seed = 0x9e3779b9u ^ uint32_t(format * 977 + width);
    bool alpha = tag == kTagDefineBitsLossless2;
    std::vector<uint8_t> body = {format, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8)};
    std::vector<uint8_t> data;
    if (format == 3) {
        body.push_back(199);
        for (int i = 0; i < 200; ++i) {
            uint32_t c = test::nextRandom(seed);
            uint8_t a = alpha ? uint8_t(c >> 24) : 255;
            // Premultiplied colours (each no more than the alpha).
            for (int k = 0; k < 3; ++k)
                data.push_back(uint8_t(((c >> (8 * k)) & 0xff) * a / 255));
            if (alpha)
                data.push_back(a);
        }
    }
    int64_t rowBytes = rowBytesFor(format, width);
    for (int32_t y = 0; y < height; ++y) {
        std::vector<uint8_t> row(size_t(rowBytes), 0);
        for (int32_t x = 0; x < width; ++x) {
            uint32_t c = test::nextRandom(seed);
            if (format == 3) {
                row[size_t(x)] = uint8_t(c % 200);
            } else if (format == 4) {
                row[2 * size_t(x)] = uint8_t(c >> 8) & 0x7f;
                row[2 * size_t(x) + 1] = uint8_t(c);
            } else {
                uint8_t a = alpha ? uint8_t(c >> 24) : 255;
                row[4 * size_t(x)] = a;
                for (int k = 1; k < 4; ++k)
                    row[4 * size_t(x) + size_t(k)] = uint8_t(((c >> (8 * k - 8)) & 0xff) * a / 255);
            }
        }
        data.insert(data.end(), row.begin(), row.end());
    }
    std::vector<uint8_t> packed = test::deflateBytes(data);
    body.insert(body.end(), packed.begin(), packed.end());
    return test::swfRecord(tag, body);
}

// Every lossless form the scaled decode takes, at every scale, equals the
// full decode reduced level by level through the mip chain; the 1000 x 600
// image at scale 8 is 125 x 75.
TEST(ScaledDecode, LosslessLevelsEqualTheChainOfTheFullDecode) {
    struct Case {
        int tag;
        uint8_t format;
    } cases[] = {{kTagDefineBitsLossless, 3}, {kTagDefineBitsLossless2, 3}, {kTagDefineBitsLossless, 4},
                 {kTagDefineBitsLossless, 5}, {kTagDefineBitsLossless2, 5}};
    for (const Case& c : cases) {
        std::vector<uint8_t> record = losslessRecord(c.tag, c.format, 1000, 600);
        PixelBuffer full;
        ASSERT_TRUE(decodeNow(full, encodedOf(record), DecodeExtent::Whole));
        PixelLock lock(full, PixelAccess::Read);
        PixelBuffer* chain = &full;
        for (int scale = 2; scale <= 8; scale *= 2) {
            SCOPED_TRACE(testing::Message() << "tag " << c.tag << " format " << int(c.format) << " scale " << scale);
            chain = static_cast<PixelBuffer*>(chain->nextMipLevel());
            ASSERT_NE(chain, nullptr);
            PixelBuffer level;
            ASSERT_TRUE(decodeSwfBitmapScaled(level, encodedOf(record), scale));
            EXPECT_EQ(level.width(), 1000 / scale);
            EXPECT_EQ(level.height(), 600 / scale);
            EXPECT_EQ(level.format(), PixelFormat::Argb32);
            EXPECT_EQ(level.hasAlpha(), c.tag == kTagDefineBitsLossless2);
            EXPECT_EQ(wordsOf(level), wordsOf(*chain));
        }
    }
}

// The JPEG forms at every scale are libjpeg's scaled decode; a
// DefineBitsJPEG3's alpha is each block's mean, colours held at it.
TEST(ScaledDecode, JpegLevelsAreLibjpegsScaledOutput) {
    test::RgbaImage picture = test::smoothImage(320, 240, false);
    std::vector<uint8_t> jpeg = test::writeJpeg(picture, 90);
    std::vector<uint8_t> alpha(size_t(320) * 240);
    for (int32_t y = 0; y < 240; ++y)
        for (int32_t x = 0; x < 320; ++x)
            alpha[size_t(y) * 320 + size_t(x)] = uint8_t((x * 7 + y * 3) & 0xff);
    std::vector<uint8_t> jpeg2 = test::swfRecord(kTagDefineBitsJpeg2, jpeg);
    std::vector<uint8_t> jpeg3 = test::jpeg3Record(jpeg, test::deflateBytes(alpha));
    for (int scale = 2; scale <= 8; scale *= 2) {
        SCOPED_TRACE(scale);
        int32_t w = 0, h = 0;
        std::vector<uint32_t> reference = test::readJpeg(jpeg, w, h, scale);
        PixelBuffer level;
        ASSERT_TRUE(decodeSwfBitmapScaled(level, encodedOf(jpeg2), scale));
        EXPECT_EQ(level.width(), w);
        EXPECT_EQ(level.height(), h);
        EXPECT_EQ(wordsOf(level), reference);

        PixelBuffer withAlpha;
        ASSERT_TRUE(decodeSwfBitmapScaled(withAlpha, encodedOf(jpeg3), scale));
        EXPECT_TRUE(withAlpha.hasAlpha());
        std::vector<uint32_t> words = wordsOf(withAlpha);
        ASSERT_EQ(words.size(), reference.size());
        size_t wrong = 0;
        for (int32_t y = 0; y < h; ++y) {
            for (int32_t x = 0; x < w; ++x) {
                uint32_t sum = 0;
                for (int32_t dy = 0; dy < scale; ++dy)
                    for (int32_t dx = 0; dx < scale; ++dx)
                        sum += alpha[size_t(y * scale + dy) * 320 + size_t(x * scale + dx)];
                uint32_t a = sum / uint32_t(scale * scale);
                uint32_t c = reference[size_t(y) * size_t(w) + size_t(x)];
                uint32_t want = a << 24;
                for (int shift = 0; shift < 24; shift += 8)
                    want |= std::min((c >> shift) & 0xff, a) << shift;
                wrong += words[size_t(y) * size_t(w) + size_t(x)] != want;
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}

// What the scaled decode refuses: other scales, DefineBits (shared tables),
// a PNG inside a JPEG tag, 1-bit palettes, damaged streams.
TEST(ScaledDecode, OtherFormsAreLeftToTheFullDecode) {
    std::vector<uint8_t> jpeg2 = test::swfRecord(kTagDefineBitsJpeg2, test::writeJpeg(test::gradientImage(64, 48, false), 90));
    std::vector<uint8_t> png = test::swfRecord(kTagDefineBitsJpeg2, test::writePng(test::gradientImage(64, 48, true), true));
    std::vector<uint8_t> indexed1 = losslessRecord(kTagDefineBitsLossless, 5, 64, 48);
    indexed1[6 + 2] = 0;  // the format byte: 1-bit palette indices
    std::vector<uint8_t> damaged = losslessRecord(kTagDefineBitsLossless, 5, 64, 48);
    damaged.resize(damaged.size() - 40);
    for (size_t i = 14; i < damaged.size(); i += 3)
        damaged[i] ^= 0x5a;
    struct Case {
        const char* name;
        const std::vector<uint8_t>* record;
        int scale;
    } cases[] = {{"scale 3", &jpeg2, 3},  {"scale 16", &jpeg2, 16},     {"png", &png, 2},
                 {"1-bit", &indexed1, 2}, {"damaged", &damaged, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBuffer level;
        EXPECT_FALSE(decodeSwfBitmapScaled(level, encodedOf(*c.record), c.scale));
        EXPECT_EQ(level.bits(), nullptr);
    }
}

// The pixel source of an encoded image: counts the full decodes, and gives
// mip levels straight at their scale.
class CountingSource final : public PixelSource {
public:
    CountingSource(PixelBuffer* buffer, const std::vector<uint8_t>& record)
        : PixelSource(nullptr, kPixelCacheImage, buffer), record_(record) {}
    bool restoreScaled(PixelBuffer& level, int32_t scale) override {
        return decodeSwfBitmapScaled(level, encodedOf(record_), scale);
    }
    int fullDecodes = 0;

protected:
    void restorePixels(PixelBuffer& buffer) override {
        fullDecodes += 1;
        decodeNow(buffer, encodedOf(record_), DecodeExtent::Whole);
    }

private:
    const std::vector<uint8_t>& record_;
};

// A mip level asked for while its buffer has no pixels is decoded at its
// scale; the buffer stays without pixels. The levels below it are reduced
// from it, and equal the chain of the full decode.
TEST(ScaledDecode, ALevelOfABufferWithoutPixelsIsDecodedAtItsScale) {
    std::vector<uint8_t> record = losslessRecord(kTagDefineBitsLossless2, 5, 400, 240);
    PixelBuffer full;
    ASSERT_TRUE(decodeNow(full, encodedOf(record), DecodeExtent::Whole));
    PixelLock fullLock(full, PixelAccess::Read);

    PixelBuffer top;
    ASSERT_TRUE(decodeNow(top, encodedOf(record), DecodeExtent::HeaderOnly));
    auto source = std::make_unique<CountingSource>(&top, record);
    CountingSource* counting = source.get();
    top.setSource(std::move(source));
    auto* level = static_cast<PixelBuffer*>(top.nextMipLevel());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(counting->fullDecodes, 0);
    EXPECT_EQ(top.bits(), nullptr);
    auto* fullLevel = static_cast<PixelBuffer*>(full.nextMipLevel());
    EXPECT_EQ(wordsOf(*level), wordsOf(*fullLevel));
    auto* second = static_cast<PixelBuffer*>(level->nextMipLevel());
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(wordsOf(*second), wordsOf(*static_cast<PixelBuffer*>(fullLevel->nextMipLevel())));
    EXPECT_EQ(counting->fullDecodes, 0);
}

}  // namespace
}  // namespace tuvo
