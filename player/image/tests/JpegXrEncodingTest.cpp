// The JPEG XR glue against the format's reference decoder (JxrDecApp):
// lossless files give the stored samples back exactly, lossy ones within a
// PSNR bound; transparent bitmaps keep their premultiplied alpha.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "player/image/JpegXrEncoding.h"
#include "player/image/jpegxr/JxrContainer.h"
#include "player/image/jpegxr/tests/JxrOracle.h"
#include "player/image/tests/ImageFixtures.h"

namespace tuvo {
namespace {

using test::MemoryImageWriter;

// Stored pixels with detail in every band: noise over a gradient, alpha
// varying (premultiplied colour never above alpha) when transparent.
std::vector<uint32_t> detailedPixels(int32_t width, int32_t height, bool transparent) {
    test::RgbaImage image = test::smoothImage(width, height, transparent);
    // A fixed seed, so the noise and any failure repeat from run to run.
    uint32_t state = 7;
    // Adds -4 to 4 to the colour bytes and skips each fourth byte, the alpha. The clamp stops a
    // wrap: 254 + 4 stays at 255. The noise goes in before storedPixels premultiplies, since
    // adding it afterwards could lift a colour above its alpha.
    for (size_t i = 0; i < image.rgba.size(); ++i)
        if (i % 4 != 3)
            image.rgba[i] = uint8_t(std::clamp(int(image.rgba[i]) + int(test::nextRandom(state) % 9) - 4, 0, 255));
    return test::storedPixels(image, transparent);
}

// The reference decoder's samples of a file, as stored words 0xAARRGGBB
// (alpha 0xFF for opaque files).
bool referenceDecode(const std::vector<uint8_t>& file, bool transparent, const std::string& name,
                     std::vector<uint32_t>& words, int32_t& width, int32_t& height) {
    // The case's name is part of the directory's, which keeps the files of different cases apart.
    std::string dir = jxrtest::scratchDirectory("encoding-" + name);
    if (!jxrtest::writeFile(dir + "/in.jxr", file))
        return false;
    jxrtest::Image image;
    if (transparent) {
        // A TIFF of the file's own format: red, green, blue and associated
        // (premultiplied) alpha.
        uint32_t w = 0, h = 0;
        std::vector<uint8_t> data;
        // The conditions run in order, so the TIFF is read only after the decoder has succeeded.
        // The size test then demands four one-byte samples per pixel, which the copy below relies
        // on.
        if (!jxrtest::run("cd " + dir + " && JxrDecApp -i in.jxr -o out.tif") ||
            !jxrtest::readTiff(dir + "/out.tif", w, h, data) || data.size() != size_t(w) * h * 4)
            return false;
        // Widens the bytes into the same image type that the PNM road fills, so one loop below
        // packs both.
        image = jxrtest::blankImage(w, h, 4, 255);
        image.samples.assign(data.begin(), data.end());
    } else if (!jxrtest::run("cd " + dir + " && JxrDecApp -i in.jxr -o out.pnm -c 9") ||
               !jxrtest::readPnm(dir + "/out.pnm", image)) {
        return false;
    }
    width = int32_t(image.width);
    height = int32_t(image.height);
    words.clear();
    for (uint32_t y = 0; y < image.height; ++y)
        for (uint32_t x = 0; x < image.width; ++x) {
            // The PNM road yields three channels, so alpha is filled in as opaque there.
            uint32_t a = image.channels == 4 ? image.at(x, y, 3) : 255;
            words.push_back(a << 24 | image.at(x, y, 0) << 16 | image.at(x, y, 1) << 8 | image.at(x, y, 2));
        }
    return true;
}

// Channel c is the byte at bit 8 * c of 0xAARRGGBB: 0 is blue, 1 green, 2 red and 3 alpha. Passing
// 3 therefore leaves alpha out of the mean, and 4 includes it. b must hold at least as many pixels
// as a.
double psnrOf(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b, int channels) {
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int c = 0; c < channels; ++c) {
            double d = double((a[i] >> (8 * c)) & 0xFF) - double((b[i] >> (8 * c)) & 0xFF);
            sum += d * d;
        }
    double mse = sum / double(a.size() * size_t(channels));
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct JxrCase {
    const char* name;
    int32_t width, height;
    bool transparent;
    JpegXrSettings settings;
    double minimumPsnr;  // 99: exact
};

void PrintTo(const JxrCase& c, std::ostream* out) { *out << c.name; }

class JpegXrEncoding : public ::testing::TestWithParam<JxrCase> {};

TEST_P(JpegXrEncoding, ReferenceDecoderReadsTheStoredSamples) {
    // A missing tool is a failure and not a skip, so a machine without the reference decoder
    // cannot appear to pass.
    if (!jxrtest::haveOracle())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    const JxrCase& c = GetParam();
    // Three spare words per row make the stride differ from the width. For width 37 a row is 40
    // words, and row y of the rectangle starts at word 40 * y + 2. An encoder that took the rows
    // as contiguous would shear the picture.
    std::vector<uint32_t> words = detailedPixels(c.width + 3, c.height, c.transparent);
    // The rectangle starts 2 pixels into rows of width + 3.
    EncoderPixels pixels{reinterpret_cast<const uint8_t*>(words.data() + 2), ptrdiff_t(c.width + 3) * 4, c.width,
                         c.height, c.transparent};
    MemoryImageWriter writer;
    ASSERT_TRUE(encodeJpegXr(pixels, c.settings, writer));
    EXPECT_TRUE(writer.begun && writer.finished);

    // Parses the written file with our own container to check the declared pixel format, which the
    // sample comparison alone would not pin down. The checks up to destroy are non-fatal, so the
    // container is released even when one fails.
    JxrContainer* container = JxrContainer::create();
    container->readFromMemory(writer.bytes.data(), int32_t(writer.bytes.size()));
    EXPECT_EQ(container->errorCode(), 0);
    EXPECT_EQ(container->pixelFormat(0), c.transparent ? kJpegXrFormatPremultipliedBgra32 : kJpegXrFormatBgr24);
    JxrContainer::destroy(container);

    std::vector<uint32_t> decoded;
    int32_t width = 0, height = 0;
    ASSERT_TRUE(referenceDecode(writer.bytes, c.transparent, c.name, decoded, width, height));
    // Both sizes must match before pixels are compared, since decoded is indexed by the expected
    // length below.
    ASSERT_EQ(width, c.width);
    ASSERT_EQ(height, c.height);
    // Gathers the rectangle row by row into a dense vector, dropping the spare words, to match the
    // decoder's layout.
    std::vector<uint32_t> expected;
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x)
            expected.push_back(pixels.row(y)[x]);
    // A bound of 99 asks for equality of whole words, alpha included, and stops at the first pixel
    // that differs.
    if (c.minimumPsnr >= 99) {
        for (size_t i = 0; i < expected.size(); ++i)
            ASSERT_EQ(decoded[i], expected[i]) << "pixel " << i % size_t(c.width) << ", " << i / size_t(c.width);
    } else {
        EXPECT_GE(psnrOf(expected, decoded, c.transparent ? 4 : 3), c.minimumPsnr);
    }
}

using enum JpegXrSubsampling;
// Most sizes are no multiple of the 16-pixel macroblock, so padding at the right and bottom edges
// is exercised. The trim-ignored case asks for 9 trimmed flex bits with quantisation 0 and still
// expects exact samples. The 4:2:0 and 4:2:2 cases have lower bounds than 4:4:4 at quantisation
// 20, as they drop chroma.
const JxrCase kJxrCases[] = {
    {"opaque-lossless", 37, 21, false, {0, Yuv444, 0}, 99},
    {"transparent-lossless", 37, 21, true, {0, Yuv444, 0}, 99},
    {"transparent-lossless-trim-ignored", 20, 18, true, {0, Yuv444, 9}, 99},
    {"opaque-q20-444", 40, 33, false, {20, Yuv444, 0}, 34},
    {"opaque-q20-420", 40, 33, false, {20, Yuv420, 0}, 30},
    {"opaque-q10-422-trimmed", 40, 33, false, {10, Yuv422, 4}, 30},
    {"transparent-q60", 35, 17, true, {60, Yuv444, 0}, 24},
    {"one-pixel", 1, 1, false, {0, Yuv444, 0}, 99},
};

INSTANTIATE_TEST_SUITE_P(Cases, JpegXrEncoding, ::testing::ValuesIn(kJxrCases), [](const auto& info) {
    return jxrtest::testName(info.param.name);
});

TEST(JpegXrEncoder, QuantizationMapsToTheCodecsParameter) {
    // The pairs sit on both sides of the mapping's jumps: 15 to 16 goes from 30 to 34, and 48 to
    // 49 from 66 to 69. A boundary moved by one would show here.
    const std::pair<uint32_t, int32_t> cases[] = {{1, 2}, {15, 30}, {16, 34}, {48, 66}, {49, 69}, {100, 120}};
    for (auto [q, qp] : cases)
        EXPECT_EQ(jpegXrQuantizer(q), qp) << q;
}

// Coarser quantisation writes fewer bytes.
TEST(JpegXrEncoder, CoarserQuantisationWritesFewerBytes) {
    std::vector<uint32_t> words = detailedPixels(48, 48, false);
    EncoderPixels pixels{reinterpret_cast<const uint8_t*>(words.data()), 48 * 4, 48, 48, false};
    // Starts at the maximum so that the lossless file passes; from there each file must be
    // strictly smaller than the last.
    size_t previous = SIZE_MAX;
    for (uint32_t q : {0u, 10u, 40u, 90u}) {
        MemoryImageWriter writer;
        ASSERT_TRUE(encodeJpegXr(pixels, {q, Yuv444, 0}, writer));
        EXPECT_LT(writer.bytes.size(), previous) << q;
        previous = writer.bytes.size();
    }
}

TEST(JpegXrEncoder, RefusalsFailTheEncoding) {
    std::vector<uint32_t> words = detailedPixels(16, 16, false);
    EncoderPixels pixels{reinterpret_cast<const uint8_t*>(words.data()), 16 * 4, 16, 16, false};
    MemoryImageWriter refusing;
    // Ten bytes are fewer than a file needs, so the encoder meets a refused write and must report
    // it.
    refusing.limit = 10;
    EXPECT_FALSE(encodeJpegXr(pixels, {}, refusing));
    MemoryImageWriter tooManyFlexBits;
    // The writer accepts everything here, so the refusal has to come from the settings: 9 trimmed
    // flex bits are accepted in the table above, 16 are not.
    EXPECT_FALSE(encodeJpegXr(pixels, {20, Yuv444, 16}, tooManyFlexBits));
    MemoryImageWriter empty;
    // Pointer, stride and height stay valid, which leaves the zero width as the reason for the
    // refusal.
    EXPECT_FALSE(encodeJpegXr({pixels.first, pixels.rowBytes, 0, 16, false}, {}, empty));
}

}  // namespace
}  // namespace tuvo
