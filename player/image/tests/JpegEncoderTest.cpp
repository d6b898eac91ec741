// The JPEG encoder against libjpeg's decompressor: size, colour within a
// PSNR bound, quality, the stored (premultiplied) colour of transparent
// bitmaps, the size limit and writers that refuse bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "player/image/JpegEncoder.h"
#include "player/image/tests/ImageFixtures.h"

namespace tuvo {
namespace {

using test::MemoryImageWriter;

// Borrows the words instead of copying them, so the vector must outlive the call that uses the
// view. Rows are packed without padding: width * 4 bytes from one row to the next.
EncoderPixels pixelsOf(const std::vector<uint32_t>& words, int32_t width, int32_t height, bool transparent) {
    return {reinterpret_cast<const uint8_t*>(words.data()), ptrdiff_t(width) * 4, width, height, transparent};
}

// Peak signal to noise ratio (dB) of the decoded colours against the stored
// ones.
double psnrOf(const std::vector<uint32_t>& stored, const std::vector<uint32_t>& decoded) {
    // Indexes decoded by stored's length, so the caller must have checked that the sizes agree.
    // Alpha is left out, as a JPEG carries none.
    double sum = 0;
    for (size_t i = 0; i < stored.size(); ++i)
        for (int shift : {0, 8, 16}) {
            double d = double((stored[i] >> shift) & 0xFF) - double((decoded[i] >> shift) & 0xFF);
            sum += d * d;
        }
    double mse = sum / double(stored.size() * 3);
    // Identical pictures would divide by zero, so they count as 99 dB, above each bound in the
    // table. For scale, a mean squared error of 1 is about 48.1 dB, and the 34 dB bound allows
    // about 25.9.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct JpegCase {
    const char* name;
    int32_t width, height;
    bool transparent;
    int32_t quality;
    double minimumPsnr;
};

// GoogleTest finds this by argument lookup and prints the case's name instead of the struct's raw
// bytes.
void PrintTo(const JpegCase& c, std::ostream* out) { *out << c.name; }

class JpegEncoding : public ::testing::TestWithParam<JpegCase> {};

TEST_P(JpegEncoding, LibjpegDecodesTheStoredColours) {
    const JpegCase& c = GetParam();
    std::vector<uint32_t> words =
        test::storedPixels(test::smoothImage(c.width, c.height, c.transparent), c.transparent);
    MemoryImageWriter writer;
    ASSERT_TRUE(encodeJpeg(pixelsOf(words, c.width, c.height, c.transparent), c.quality, writer));
    EXPECT_TRUE(writer.begun && writer.finished);
    // Stops here when the output is too short for the marker bytes indexed below.
    ASSERT_GE(writer.bytes.size(), 4u);
    EXPECT_EQ(writer.bytes[0], 0xFF);
    EXPECT_EQ(writer.bytes[1], 0xD8);
    int32_t width = 0, height = 0;
    std::vector<uint32_t> decoded = test::readJpeg(writer.bytes, width, height);
    // Fatal, because psnrOf would otherwise compare or read the wrong pixels.
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    EXPECT_GE(psnrOf(words, decoded), c.minimumPsnr);
}

// Sizes such as 17 x 9 and 33 x 20 are no multiple of 8, so the last blocks are only partly
// covered by the picture.
const JpegCase kJpegCases[] = {
    {"opaque-q90", 40, 24, false, 90, 34},  {"opaque-q100", 17, 9, false, 100, 38},
    {"transparent-q90", 33, 20, true, 90, 34}, {"opaque-q10", 48, 32, false, 10, 24},
    {"one-pixel", 1, 1, false, 80, 30},       {"wide-strip", 300, 16, false, 75, 28},
};

INSTANTIATE_TEST_SUITE_P(Cases, JpegEncoding, ::testing::ValuesIn(kJpegCases), [](const auto& info) {
    // GoogleTest allows only letters, digits and underscores in a parameter's name: "opaque-q90"
    // becomes "opaque_q90".
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

TEST(JpegEncoder, LowerQualityWritesFewerBytes) {
    std::vector<uint32_t> words = test::storedPixels(test::smoothImage(64, 64, false), false);
    // The largest value lets the first quality pass the strict comparison; each later one must
    // beat the one before.
    size_t previous = SIZE_MAX;
    for (int32_t quality : {100, 80, 40, 5}) {
        MemoryImageWriter writer;
        ASSERT_TRUE(encodeJpeg(pixelsOf(words, 64, 64, false), quality, writer));
        EXPECT_LT(writer.bytes.size(), previous) << "quality " << quality;
        previous = writer.bytes.size();
    }
}

TEST(JpegEncoder, RefusesAreasPastTheFormatsLimitAndEmptyOnes) {
    // One column of 65501 words backs the oversized case, one row more than libjpeg's limit of
    // 65500, which is accepted at the end.
    std::vector<uint32_t> column(65501, 0xFF808080u);
    for (auto [w, h] : {std::pair{1, 65501}, std::pair{0, 4}, std::pair{4, 0}}) {
        MemoryImageWriter writer;
        EXPECT_FALSE(encodeJpeg(pixelsOf(column, w, h, false), 80, writer)) << w << " x " << h;
        // The refusal has to come before a byte reaches the writer.
        EXPECT_TRUE(writer.bytes.empty());
    }
    MemoryImageWriter writer;
    EXPECT_TRUE(encodeJpeg({reinterpret_cast<const uint8_t*>(column.data()), 4, 1, 65500, false}, 80, writer));
}

// Refused writes inside libjpeg (a full buffer) and at its end (the rest)
// both fail the encoding, through the error exit.
TEST(JpegEncoder, RefusedWritesFailTheEncoding) {
    // The sharp-edged picture: more than two buffers of compressed bytes.
    std::vector<uint32_t> words = test::storedPixels(test::gradientImage(128, 128, false), false);
    MemoryImageWriter complete;
    ASSERT_TRUE(encodeJpeg(pixelsOf(words, 128, 128, false), 95, complete));
    // Keeps the 4096 limit well inside the output, so that case is refused midway and not at the
    // end.
    ASSERT_GT(complete.bytes.size(), 8192u);
    // Nothing accepted, a stop midway, and a file that lacks just its last byte.
    for (size_t limit : {size_t(0), size_t(4096), complete.bytes.size() - 1}) {
        MemoryImageWriter writer;
        writer.limit = limit;
        EXPECT_FALSE(encodeJpeg(pixelsOf(words, 128, 128, false), 95, writer)) << "limit " << limit;
    }
}

}  // namespace
}  // namespace tuvo
