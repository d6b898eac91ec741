// JPEG XR files made by the reference encoder (and, for formats it does not
// write, by ours), decoded by our glue and compared with the reference
// decoder's samples turned into premultiplied pixels.
#include "player/image/JpegXrImageDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/image/jpegxr/JxrCodec.h"
#include "player/image/jpegxr/JxrContainer.h"
#include "player/image/jpegxr/tests/JxrOracle.h"
#include "player/image/tests/ImageFixtures.h"

namespace tuvo::jxrimagetest {
namespace {

using test::Bytes;
using test::JxrSamples;

// Later than version 9, so the narrower size limit tested further down does not interfere with the
// other tests.
constexpr int32_t kSwfVersion = 51;

// What one decode left behind, copied out so that it outlives the decoder and its buffer. When the
// header fails, the fields filled by the decode keep their defaults.
struct Decoded {
    bool header = false;
    bool decoded = false;
    bool separateAlpha = false;
    bool hasAlpha = false;         // the decoder's, after the header
    bool bufferHasAlpha = false;   // the buffer's, after the decode
    bool hasPixels = false;
    int32_t width = 0, height = 0;
    std::vector<uint32_t> pixels;  // the visible pixels, rows top to bottom
};

// Runs the header and then the decode on a fresh buffer. The file's bytes are passed by pointer
// and must stay alive during the call, which the reference parameter ensures.
Decoded decodeJxr(const Bytes& file, int32_t swfVersion = kSwfVersion) {
    Decoded out;
    PixelBuffer buffer;
    JpegXrImageDecoder decoder(&buffer, file.data(), int32_t(file.size()), swfVersion);
    out.header = decoder.readHeader(&out.separateAlpha);
    out.hasAlpha = decoder.hasAlpha();
    out.width = decoder.width();
    out.height = decoder.height();
    // No decode is attempted after a failed header, so decoded == false then means "not tried".
    // Tests that expect a failing decode check header first where the difference matters.
    if (!out.header)
        return out;
    out.decoded = decoder.decode();
    out.bufferHasAlpha = buffer.hasAlpha();
    out.hasPixels = buffer.bits() != nullptr;
    // Checked before looking for pixels, so a decode that failed midway must have released its
    // locks too.
    EXPECT_EQ(buffer.lockCount(), 0);
    if (out.hasPixels) {
        EXPECT_EQ(buffer.width(), out.width);
        EXPECT_EQ(buffer.height(), out.height);
        // Goes through rowAt for each row and copies width pixels, so the result does not depend
        // on the buffer's stride or on the order of its rows in memory.
        for (int32_t y = 0; y < buffer.height(); y++) {
            const auto* row = reinterpret_cast<const uint32_t*>(buffer.rowAt(y));
            out.pixels.insert(out.pixels.end(), row, row + buffer.width());
        }
    }
    return out;
}

// Pixels that differ, with the first of them described.
std::string mismatches(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& expected, int32_t width) {
    // Different lengths are reported at once; the loop below indexes both vectors with one
    // counter.
    if (ours.size() != expected.size())
        return "sizes " + std::to_string(ours.size()) + " and " + std::to_string(expected.size());
    size_t count = 0, first = 0;
    // The increment runs only for a pixel that differs, and its old value is 0 only for the first
    // of them, which is the one remembered.
    for (size_t i = 0; i < ours.size(); i++)
        if (ours[i] != expected[i] && count++ == 0)
            first = i;
    // An empty text means equal. Tests compare the result with "", so GoogleTest prints the
    // description when they fail.
    if (count == 0)
        return "";
    char text[160];
    // Turns the index back into column and row: index 79 at width 37 is (5, 2), as 79 = 2 * 37 +
    // 5.
    std::snprintf(text, sizeof text, "%zu pixels differ, first at (%zu, %zu): ours %08x, expected %08x", count,
                  first % size_t(width), first / size_t(width), ours[first], expected[first]);
    return text;
}

// Each channel must already be within 0..255; a larger value would spill into its neighbour.
uint32_t opaque(uint32_t r, uint32_t g, uint32_t b) { return 0xff000000u | r << 16 | g << 8 | b; }

// How the reference decoder's samples become our pixels.
enum class Rule {
    Opaque,          // R, G, B
    Gray,            // V in every channel
    Straight,        // interleaved straight alpha: (A * c) >> 8
    Premultiplied,   // stored premultiplied: colour held at alpha
    SeparatePlane,   // alpha multiplied in: c * a / 255, rounded
    Cmyk,            // 255 - C - K and so on
};

// Rebuilds the pixels our decoder should produce from the reference decoder's raw samples, using
// integer arithmetic that must match ours to the bit, because the results are compared for
// equality.
std::vector<uint32_t> expectedPixels(const std::vector<uint8_t>& samples, JxrSamples kind, Rule rule) {
    std::vector<uint32_t> out;
    int n = test::jxrSamplesPerPixel(kind);
    // A trailing group with too few samples is dropped; the resulting shortage is then reported by
    // mismatches as a difference in size.
    for (size_t i = 0; i + size_t(n) <= samples.size(); i += size_t(n)) {
        const uint8_t* p = &samples[i];
        // Only Rgba has its alpha in the fourth sample. The fourth sample of Cmyk is black and
        // must not be read as alpha.
        uint32_t a = kind == JxrSamples::Rgba ? p[3] : 255;
        switch (rule) {
        case Rule::Opaque: out.push_back(opaque(p[0], p[1], p[2])); break;
        case Rule::Gray: out.push_back(opaque(p[0], p[0], p[0])); break;
        case Rule::Straight:
            // The shift divides by 256 and not by 255, so opaque colours lose a step: 255 * 255 =
            // 65025, and 65025 >> 8 = 254. Opaque white becomes 0xfffefefe.
            out.push_back(a << 24 | ((a * p[0]) >> 8) << 16 | ((a * p[1]) >> 8) << 8 | ((a * p[2]) >> 8));
            break;
        case Rule::Premultiplied:
            // A colour of 200 under an alpha of 120 becomes 120, while 90 stays 90. No
            // multiplication takes place.
            out.push_back(a << 24 | std::min<uint32_t>(p[0], a) << 16 | std::min<uint32_t>(p[1], a) << 8 |
                          std::min<uint32_t>(p[2], a));
            break;
        case Rule::SeparatePlane: {
            // Divides by 255 without a division and drops the fraction: a product of 254 gives
            // (254 + 0 + 1) >> 8 = 0, and 255 gives 256 >> 8 = 1. Red below is written as one
            // multiplication by 257 and a shift by 16, which gives the same quotients.
            auto gb = [a](uint32_t c) {
                uint32_t t = c * a;
                return (t + (t >> 8) + 1) >> 8;
            };
            out.push_back(a << 24 | ((p[0] * a * 257 + 256) >> 16) << 16 | gb(p[1]) << 8 | gb(p[2]));
            break;
        }
        case Rule::Cmyk: {
            // Ink and black together can exceed 255, so the difference is taken as a signed number
            // and held at 0: ink 200 with black 100 gives -45, thus 0, and ink 50 with black 30
            // gives 175.
            auto channel = [&](int c) { return uint32_t(std::max(0, 255 - p[c] - p[3])); };
            out.push_back(opaque(channel(0), channel(1), channel(2)));
            break;
        }
        }
    }
    return out;
}

// One file made by the reference encoder and the way to check it. kind, decoderFormat and rule
// belong together: the format must make the reference decoder deliver samples laid out as kind
// says, and rule must match how the encoder arguments store alpha.
struct ReferenceCase {
    const char* name;
    int32_t width, height;
    JxrSamples kind;
    const char* encoderArguments;
    const char* decoderFormat;
    Rule rule;
    // Expected from readHeader's output argument: true just for alpha in a plane of its own.
    bool separateAlpha;
    // Expected of the decoder after the header and of the buffer after the decode, for interleaved
    // and separate alpha alike.
    bool hasAlpha;
};

void PrintTo(const ReferenceCase& c, std::ostream* out) { *out << c.name; }

class JpegXrReference : public ::testing::TestWithParam<ReferenceCase> {};

// Encodes a picture with the reference tool and decodes the file twice, by the reference decoder
// and by ours. The expectation starts from the reference's output and not from the picture, so
// loss in a quantised file counts for neither side.
TEST_P(JpegXrReference, PixelsAreTheReferenceDecodersSamplesPremultiplied) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    const ReferenceCase& c = GetParam();
    test::RgbaImage picture = test::gradientImage(c.width, c.height, c.kind == JxrSamples::Rgba);
    Bytes file, reference;
    ASSERT_TRUE(test::jxrReferenceEncode(c.name, c.width, c.height, c.kind, test::jxrSamplesOf(picture, c.kind),
                                         c.encoderArguments, file));
    ASSERT_TRUE(test::jxrReferenceDecode(c.name, file, c.kind, c.decoderFormat, reference));
    Decoded ours = decodeJxr(file);
    ASSERT_TRUE(ours.header);
    EXPECT_EQ(ours.width, c.width);
    EXPECT_EQ(ours.height, c.height);
    EXPECT_EQ(ours.separateAlpha, c.separateAlpha);
    // Checked twice, here from the header alone and below on the buffer, because the two answers
    // come from different objects.
    EXPECT_EQ(ours.hasAlpha, c.hasAlpha);
    ASSERT_TRUE(ours.decoded);
    EXPECT_EQ(ours.bufferHasAlpha, c.hasAlpha);
    EXPECT_EQ(mismatches(ours.pixels, expectedPixels(reference, c.kind, c.rule), c.width), "");
}

// The encoder's -a option decides the alpha road: 3 interleaves it with the colour and is checked
// with Straight, 2 writes a separate plane and is checked with SeparatePlane. The two rules
// multiply differently, so swapping them would fail.
const ReferenceCase kReferenceCases[] = {
    {"rgb", 37, 21, JxrSamples::Rgb, "-c 9 -q 1 -l 0 -f", "9", Rule::Opaque, false, false},
    {"rgb-quantised", 40, 24, JxrSamples::Rgb, "-c 9 -q 30 -d 1", "9", Rule::Opaque, false, false},
    {"bgr", 37, 21, JxrSamples::Rgb, "-c 0 -q 1", "9", Rule::Opaque, false, false},
    {"gray", 33, 18, JxrSamples::Gray, "-c 2 -q 1 -f", "2", Rule::Gray, false, false},
    {"gray-quantised", 33, 18, JxrSamples::Gray, "-c 2 -q 20", "2", Rule::Gray, false, false},
    {"bgra-interleaved", 35, 20, JxrSamples::Rgba, "-c 22 -q 1 -a 3", "22", Rule::Straight, false, true},
    {"bgra-separate-plane", 35, 20, JxrSamples::Rgba, "-c 22 -q 1 -a 2", "22", Rule::SeparatePlane, true, true},
    {"bgra-separate-plane-quantised", 35, 20, JxrSamples::Rgba, "-c 22 -q 10 -a 2 -Q 8", "22", Rule::SeparatePlane,
     true, true},
};

INSTANTIATE_TEST_SUITE_P(Formats, JpegXrReference, ::testing::ValuesIn(kReferenceCases),
                         [](const auto& info) { return jxrtest::testName(info.param.name); });

// Little-endian fields of a file.
uint32_t le32(const Bytes& b, size_t at) {
    // Each byte is widened before its shift, as a byte of 128 or more shifted by 24 would not fit
    // a signed int. There is no bounds check: at + 3 must lie inside the file.
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// The value field of a tag of the first directory (tags of one 16- or
// 32-bit value); npos when absent.
size_t tagValueAt(const Bytes& file, uint16_t tag) {
    // The header holds the directory's offset at byte 4. The directory is a 16-bit count followed
    // by entries of 12 bytes: tag, type, element count, value. The value is thus 8 bytes into an
    // entry; for the third one (i = 2) it is at directory + 2 + 24 + 8.
    size_t directory = le32(file, 4);
    size_t count = file[directory] | file[directory + 1] << 8;
    for (size_t i = 0; i < count; i++) {
        size_t e = directory + 2 + 12 * i;
        if ((file[e] | file[e + 1] << 8) == tag)
            return e + 8;
    }
    return std::string::npos;
}

// Overwrites the four value bytes in place, so the file keeps its length and its offsets stay
// valid. The fatal assertion leaves only this helper; the calling test carries on with its file
// unchanged.
void setTag(Bytes& file, uint16_t tag, uint32_t value) {
    size_t at = tagValueAt(file, tag);
    ASSERT_NE(at, std::string::npos);
    for (int i = 0; i < 4; i++)
        file[at + size_t(i)] = uint8_t(value >> (8 * i));
}

// Gives the file another pixel format of the family: the last GUID byte.
void setPixelFormatByte(Bytes& file, uint8_t lastByte) {
    // Finds the first place where the eight leading bytes occur. A GUID has 16 bytes, so index 15
    // from there is its last one. The codestream is untouched: only the declared format changes.
    const uint8_t prefix[] = {0x24, 0xC3, 0xDD, 0x6F, 0x03, 0x4E, 0xFE, 0x4B};
    auto at = std::search(file.begin(), file.end(), std::begin(prefix), std::end(prefix));
    ASSERT_NE(at, file.end());
    at[15] = lastByte;
}

// Encodes the picture with the reference tool and, on request, decodes the result too;
// decoderFormat is needed just in that case. Failures are recorded as non-fatal, because
// GoogleTest's fatal assertions work only in functions that return void, and the bytes come back
// as they are.
Bytes referenceFile(const char* name, const test::RgbaImage& picture, JxrSamples kind, const char* arguments,
                    std::vector<uint8_t>* decodedSamples = nullptr, const char* decoderFormat = nullptr) {
    Bytes file;
    EXPECT_TRUE(test::jxrReferenceEncode(name, picture.width, picture.height, kind, test::jxrSamplesOf(picture, kind),
                                         arguments, file));
    if (decodedSamples) {
        EXPECT_TRUE(test::jxrReferenceDecode(name, file, kind, decoderFormat, *decodedSamples));
    }
    return file;
}

// The same for a generated gradient of the given size, with varying alpha requested only for Rgba.
Bytes referenceFile(const char* name, int32_t width, int32_t height, JxrSamples kind, const char* arguments,
                    std::vector<uint8_t>* decodedSamples = nullptr, const char* decoderFormat = nullptr) {
    return referenceFile(name, test::gradientImage(width, height, kind == JxrSamples::Rgba), kind, arguments,
                         decodedSamples, decoderFormat);
}

TEST(JpegXrImageDecoder, PremultipliedBgraKeepsItsColoursButHoldsThemAtAlpha) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    // The reference encoder writes straight BGRA; the same samples declared
    // premultiplied (32bppPBGRA) are taken as they are, where the picture's
    // colour exceeds its alpha held at the alpha.
    std::vector<uint8_t> samples;
    Bytes file = referenceFile("pbgra", 35, 20, JxrSamples::Rgba, "-c 22 -q 1 -a 3", &samples, "22");
    // The samples were decoded while the file still declared straight alpha, so they are the
    // stored values, with no conversion for the new declaration mixed in.
    setPixelFormatByte(file, 0x10);
    Decoded ours = decodeJxr(file);
    ASSERT_TRUE(ours.decoded);
    EXPECT_TRUE(ours.hasAlpha);
    std::vector<uint32_t> expected = expectedPixels(samples, JxrSamples::Rgba, Rule::Premultiplied);
    EXPECT_EQ(mismatches(ours.pixels, expected, 35), "");
    // Checks the fixture and not the decoder: without a colour above its alpha, holding the colour
    // and copying it would give the same pixels, and the comparison would prove nothing.
    bool clamped = false;
    for (size_t i = 0; i < samples.size(); i += 4)
        clamped |= samples[i] > samples[i + 3];
    EXPECT_TRUE(clamped) << "the fixture should have colour above alpha";

    // The same with the alpha in a separate plane: the colour is held at the
    // plane's alpha too.
    Bytes planar = referenceFile("pbgra-separate", 35, 20, JxrSamples::Rgba, "-c 22 -q 1 -a 2", &samples, "22");
    setPixelFormatByte(planar, 0x10);
    Decoded separate = decodeJxr(planar);
    ASSERT_TRUE(separate.decoded);
    EXPECT_TRUE(separate.separateAlpha);
    // Expects Premultiplied and not SeparatePlane: the declared format decides that the plane's
    // alpha is not multiplied in again.
    EXPECT_EQ(mismatches(separate.pixels, expectedPixels(samples, JxrSamples::Rgba, Rule::Premultiplied), 35), "");
}

TEST(JpegXrImageDecoder, YccPlanesConvertWithTheCodestreamsOwnColourTransform) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    // A lossless RGB file coded as YUV 4:4:4 holds in its planes the
    // standard's transform of the RGB samples. Declared YCC 4:4:4 (pixel
    // format and the codestream's output colour format), the planes come
    // out untransformed and our conversion must give back the RGB. The
    // colours stay close enough for 8-bit chroma.
    test::RgbaImage picture = test::gradientImage(37, 21, false);
    // Squeezes red into 60..145, green into 70..133 and blue into 50..101. Blue minus red then
    // stays within -95..41, which fits a signed byte.
    for (size_t i = 0; i < picture.rgba.size(); i += 4) {
        picture.rgba[i] = uint8_t(60 + picture.rgba[i] / 3);
        picture.rgba[i + 1] = uint8_t(70 + picture.rgba[i + 1] / 4);
        picture.rgba[i + 2] = uint8_t(50 + picture.rgba[i + 2] / 5);
    }
    std::vector<uint8_t> samples;
    Bytes file = referenceFile("ycc444", picture, JxrSamples::Rgb, "-c 9 -q 1 -d 3 -l 0 -f", &samples, "9");
    // Comes after referenceFile has filled samples, since the reference must decode the file as
    // RGB to give the expected colours.
    jxrtest::redeclareFormat(file, 0x48, 3);
    Decoded ours = decodeJxr(file);
    ASSERT_TRUE(ours.decoded);
    EXPECT_EQ(mismatches(ours.pixels, expectedPixels(samples, JxrSamples::Rgb, Rule::Opaque), 37), "");
}

TEST(JpegXrImageDecoder, CmykBecomesRgbWithBlackTakenFromEveryColour) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    // The reference encoder reads no CMYK files; ours writes 32bppCMYK and
    // the reference decoder gives the samples back.
    test::RgbaImage picture = test::gradientImage(34, 19, false);
    std::vector<uint8_t> cmyk = test::jxrSamplesOf(picture, JxrSamples::Cmyk);
    jxrtest::Image image = jxrtest::blankImage(34, 19, 4, 255);
    // Copies byte samples into the image's wider ones; the count must be 34 * 19 * 4 to match the
    // blank image.
    image.samples.assign(cmyk.begin(), cmyk.end());
    jxrtest::EncodeOptions options;
    options.internalFormat = 4;
    options.pixelFormat = 20;
    // The expectation is built from the reference decoder's samples and not from cmyk, so what the
    // encoder loses does not matter here.
    options.quantizer = 6;
    Bytes file;
    ASSERT_EQ(jxrtest::encodeWithCodec(image, options, file), 0);
    std::vector<uint8_t> samples;
    ASSERT_TRUE(test::jxrReferenceDecode("cmyk", file, JxrSamples::Cmyk, "17", samples));
    Decoded ours = decodeJxr(file);
    ASSERT_TRUE(ours.decoded);
    // Four channels do not imply alpha: the fourth is black, and the pixels are opaque.
    EXPECT_FALSE(ours.bufferHasAlpha);
    EXPECT_EQ(mismatches(ours.pixels, expectedPixels(samples, JxrSamples::Cmyk, Rule::Cmyk), 34), "");
}

// The direct-CMYK formats hold the codestream's own channels: a CMYK file's
// codestream (C, M, Y and K through the standard's transform) declared
// direct CMYK (pixel format and the codestream's output colour format)
// comes out as its planes untransformed, and our conversion gives back the
// CMYK that the reference decoder makes of the same codestream, then the
// RGB of it. The inks stay close enough together for 8-bit planes. A
// quantised codestream's planes come as whole numbers, where the CMYK road
// keeps the fractions of its scaled arithmetic through the transform: an
// ink may differ by a step of the transform's rounding, a colour (white
// less an ink and black) by three.
TEST(JpegXrImageDecoder, DirectCmykIsTheCmykOfTheCodestreamsOwnChannels) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    // cmyk is the pixel format the file is encoded with, and directByte the last GUID byte it is
    // redeclared with afterwards. decoderFormat lets the reference decoder read the file as it was
    // first declared. A fifth channel is alpha.
    struct Case {
        const char* name;
        int cmyk;
        uint8_t directByte;
        const char* decoderFormat;
        int channels;
        int quantizer;
    } cases[] = {
        {"32bppCMYKDIRECT", 20, 0x54, "17", 4, 0},
        {"32bppCMYKDIRECT, quantised", 20, 0x54, "17", 4, 8},
        {"40bppCMYKDIRECTAlpha", 21, 0x56, "32", 5, 0},
    };
    const uint32_t width = 38, height = 22;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jxrtest::Image image = jxrtest::blankImage(width, height, c.channels, 255);
        for (uint32_t y = 0; y < height; y++)
            for (uint32_t x = 0; x < width; x++) {
                // Cyan and magenta run over 110..146, yellow over 115..144 and black over 30..50.
                // The smallest colour is 255 - 146 - 50 = 59 before coding, so the inks stay clear
                // of the clamp at 0, which would hide differences.
                image.at(x, y, 0) = 110 + (x * 3 + y) % 37;
                image.at(x, y, 1) = 146 - (x + y * 2) % 37;
                image.at(x, y, 2) = 115 + (x * y) % 30;
                image.at(x, y, 3) = 30 + (x + y) % 21;
                // Alpha covers the whole range 0..255, unlike the inks.
                if (c.channels == 5)
                    image.at(x, y, 4) = (x * 7 + y * 11) % 256;
            }
        jxrtest::EncodeOptions options;
        options.internalFormat = 4;
        options.pixelFormat = c.cmyk;
        options.quantizer = c.quantizer;
        Bytes file;
        ASSERT_EQ(jxrtest::encodeWithCodec(image, options, file), 0);
        std::string dir = jxrtest::scratchDirectory("image-direct-cmyk");
        ASSERT_TRUE(jxrtest::writeFile(dir + "/cmyk.jxr", file));
        ASSERT_TRUE(jxrtest::run("cd " + dir + " && JxrDecApp -i cmyk.jxr -o ref.tif -c " + c.decoderFormat +
                                 " > /dev/null"));
        uint32_t refWidth = 0, refHeight = 0;
        std::vector<uint8_t> reference;
        ASSERT_TRUE(jxrtest::readTiff(dir + "/ref.tif", refWidth, refHeight, reference));
        // One byte per sample with no row padding, which the stepping by channels below depends
        // on.
        ASSERT_EQ(reference.size(), size_t(width) * height * size_t(c.channels));
        std::vector<uint32_t> expected;
        for (size_t i = 0; i < reference.size(); i += size_t(c.channels)) {
            const uint8_t* p = &reference[i];
            // Black is channel 3 with or without alpha, so the same expression serves both
            // layouts.
            auto ink = [&](int k) { return uint32_t(std::max(0, 255 - p[k] - p[3])); };
            uint32_t a = c.channels == 5 ? p[4] : 255;
            uint32_t r = ink(0), g = ink(1), b = ink(2);
            // Interleaved alpha multiplies the colour as Rule::Straight does, with a shift by 8:
            // alpha 128 and colour 100 give 12800 >> 8 = 50.
            if (c.channels == 5)
                r = (a * r) >> 8, g = (a * g) >> 8, b = (a * b) >> 8;
            expected.push_back(a << 24 | r << 16 | g << 8 | b);
        }
        // Must follow the reference decode above, which needs the original CMYK declaration. The
        // coded samples are the same for both decoders.
        jxrtest::redeclareFormat(file, c.directByte, 5);
        JxrContainer* container = JxrContainer::create();
        ASSERT_EQ(container->readFromMemory(file.data(), int32_t(file.size())), 0);
        // Confirms that our container recognises the new declaration; otherwise the test could
        // pass through the plain CMYK road without touching the direct one.
        EXPECT_EQ(container->pixelFormat(0), c.cmyk == 20 ? 59 : 61);
        JxrContainer::destroy(container);
        Decoded ours = decodeJxr(file);
        ASSERT_TRUE(ours.decoded);
        EXPECT_EQ(ours.bufferHasAlpha, c.channels == 5);
        // Without quantisation the two roads must agree to the bit. The tolerance below applies to
        // the quantised case alone.
        if (!c.quantizer) {
            EXPECT_EQ(mismatches(ours.pixels, expected, int32_t(width)), "");
            continue;
        }
        ASSERT_EQ(ours.pixels.size(), expected.size());
        // The largest difference over the four bytes of each pixel, alpha included.
        int most = 0;
        for (size_t i = 0; i < expected.size(); i++)
            for (int shift = 0; shift < 32; shift += 8)
                most = std::max(most, std::abs(int((ours.pixels[i] >> shift) & 255) - int((expected[i] >> shift) & 255)));
        EXPECT_LE(most, 3);
    }
}

// The 16-bit direct CMYK: the same pixels as the 16-bit CMYK of the same
// codestream.
TEST(JpegXrImageDecoder, SixteenBitDirectCmykIsTheCmykOfTheCodestream) {
    // Both sides of the comparison come from our own encoder and decoder, so this test runs
    // without the reference tools.
    const uint32_t width = 35, height = 18;
    jxrtest::Image image = jxrtest::blankImage(width, height, 4, 65535);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            // Cyan, magenta and yellow stay within 28000..37000 and black within 8000..12999. The
            // smallest colour is 65535 - 37000 - 12999 = 15536 before coding, so clamping at 0
            // cannot mask a difference.
            image.at(x, y, 0) = 28000 + (x * 700 + y * 90) % 9000;
            image.at(x, y, 1) = 37000 - (x * 250 + y * 500) % 9000;
            image.at(x, y, 2) = 29000 + (x * y * 31) % 8000;
            image.at(x, y, 3) = 8000 + (x + y) * 211 % 5000;
        }
    jxrtest::EncodeOptions options;
    options.internalFormat = 4;
    options.pixelFormat = 22;
    Bytes file;
    ASSERT_EQ(jxrtest::encodeWithCodec(image, options, file), 0);
    Decoded cmyk = decodeJxr(file);
    ASSERT_TRUE(cmyk.decoded);
    // Changes the same bytes in place after the first decode, so the two results differ in the
    // declaration alone and not in the coded data.
    jxrtest::redeclareFormat(file, 0x55, 5);
    Decoded direct = decodeJxr(file);
    ASSERT_TRUE(direct.decoded);
    EXPECT_EQ(mismatches(direct.pixels, cmyk.pixels, int32_t(width)), "");
}

TEST(JpegXrImageDecoder, Bgr565IsExpandedWithRedFromTheHighBits) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    // Our encoder writes 16bppBGR565; the reference decoder's 16-bit BMP
    // says which field is red.
    const uint32_t width = 36, height = 20;
    // 63 is the maximum of six-bit green. The five-bit channels 0 and 2 are kept within 0..31 by
    // their own remainders.
    jxrtest::Image image = jxrtest::blankImage(width, height, 3, 63);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            image.at(x, y, 0) = x % 32;
            image.at(x, y, 1) = (y * 3 + x) % 64;
            // Falls along a row where channel 0 rises, so exchanging red and blue would change the
            // picture. The subtraction comes before adding y and cannot go below zero.
            image.at(x, y, 2) = (31 - x % 32 + y) % 32;
        }
    jxrtest::EncodeOptions options;
    options.pixelFormat = 56;
    Bytes file;
    ASSERT_EQ(jxrtest::encodeWithCodec(image, options, file), 0);
    std::string dir = jxrtest::scratchDirectory("image-bgr565");
    ASSERT_TRUE(jxrtest::writeFile(dir + "/in.jxr", file));
    ASSERT_TRUE(jxrtest::run("cd " + dir + " && JxrDecApp -i in.jxr -o ref.bmp -c 30"));
    uint32_t refWidth = 0, refHeight = 0;
    std::vector<uint16_t> words;
    ASSERT_TRUE(jxrtest::readBmp16(dir + "/ref.bmp", refWidth, refHeight, words));
    ASSERT_EQ(words.size(), size_t(width) * height);
    std::vector<uint32_t> expected;
    for (uint16_t w : words) {
        // Red is in the top five bits, green in the middle six and blue in the low five, as the
        // reference's BMP has them.
        uint32_t r = w >> 11, g = (w >> 5) & 63, b = w & 31;
        // Repeats the high bits in the low ones so that the range reaches both ends: 31 becomes
        // 248 | 7 = 255 and 16 becomes 128 | 4 = 132. A plain shift would stop at 248.
        expected.push_back(opaque(r << 3 | r >> 2, g << 2 | g >> 4, b << 3 | b >> 2));
    }
    Decoded ours = decodeJxr(file);
    ASSERT_TRUE(ours.decoded);
    EXPECT_EQ(mismatches(ours.pixels, expected, int32_t(width)), "");
}

TEST(JpegXrImageDecoder, RgbeBecomesLinearLightThroughTheSrgbCurve) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    const uint32_t width = 24, height = 16;
    std::vector<uint8_t> rgbe;
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++) {
            if (x == 0 && y == 0) {
                rgbe.insert(rgbe.end(), {128, 64, 32, 137});  // (256, 128, 64): over 1 in every channel
                continue;
            }
            // The exponents 126..135 give values on both sides of 1: mantissa 128 is 128 / 1024 =
            // 0.125 at exponent 126 and exactly 1 at 129. The curve and the clamp are thus both
            // exercised.
            rgbe.insert(rgbe.end(), {uint8_t(128 + x * 5), uint8_t(128 + y * 7), uint8_t(255 - x * 4),
                                     uint8_t(126 + (x + y) % 10)});
        }
    std::string dir = jxrtest::scratchDirectory("image-rgbe");
    ASSERT_TRUE(jxrtest::writeHdr(dir + "/in.hdr", width, height, rgbe));
    ASSERT_TRUE(jxrtest::run("cd " + dir + " && JxrEncApp -i in.hdr -o out.jxr -c 16 -q 1"));
    ASSERT_TRUE(jxrtest::run("cd " + dir + " && JxrDecApp -i out.jxr -o ref.hdr -c 16"));
    uint32_t refWidth = 0, refHeight = 0;
    std::vector<uint8_t> reference;
    ASSERT_TRUE(jxrtest::readHdr(dir + "/ref.hdr", refWidth, refHeight, reference));
    Decoded ours = decodeJxr(jxrtest::readFile(dir + "/out.jxr"));
    ASSERT_TRUE(ours.decoded);
    ASSERT_EQ(ours.pixels.size(), size_t(width) * height);
    // Channels of 256, 128 and 64 must each be held at 1. Scaling them down together would keep
    // the hue and give orange instead of white.
    EXPECT_EQ(ours.pixels[0], 0xffffffffu);
    // Each channel m * 2^(e - 136) in linear light, sRGB-encoded; a step
    // of rounding apart at most.
    int worst = 0;
    for (size_t i = 0; i < ours.pixels.size(); i++) {
        const uint8_t* p = &reference[4 * i];
        for (int c = 0; c < 3; c++) {
            // The offset 136 is the exponent's bias of 128 plus 8 for the mantissa's eight bits,
            // so mantissa 128 at exponent 128 is 0.5.
            double v = std::ldexp(double(p[c]), int(p[3]) - 136);
            double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
            // Clamped before rounding, because an encoded value above 1 would otherwise give a
            // number no byte can hold.
            int expected = int(std::lround(std::clamp(encoded * 255, 0.0, 255.0)));
            // c = 0, 1, 2 select the shifts 16, 8, 0, which is red, green, blue, in the order of
            // the reference's bytes.
            int got = int((ours.pixels[i] >> (16 - 8 * c)) & 0xff);
            worst = std::max(worst, std::abs(got - expected));
        }
        EXPECT_EQ(ours.pixels[i] >> 24, 0xffu);
    }
    EXPECT_LE(worst, 1);
}

TEST(JpegXrImageDecoder, BlackAndWhiteTakesOneAsWhite) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    // 1bppBlackWhite by our encoder; the reference decoder writes a 1-bit
    // TIFF in which a set bit is white.
    const uint32_t width = 32, height = 16;
    jxrtest::Image image = jxrtest::blankImage(width, height, 1, 1);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++)
            image.at(x, y, 0) = (x / 4 + y / 3) % 2;
    jxrtest::EncodeOptions options;
    options.pixelFormat = 54;
    Bytes file;
    ASSERT_EQ(jxrtest::encodeWithCodec(image, options, file), 0);
    std::string dir = jxrtest::scratchDirectory("image-black-white");
    ASSERT_TRUE(jxrtest::writeFile(dir + "/in.jxr", file));
    ASSERT_TRUE(jxrtest::run("cd " + dir + " && JxrDecApp -i in.jxr -o ref.tif -c 1"));
    uint32_t refWidth = 0, refHeight = 0;
    std::vector<uint8_t> bits;
    ASSERT_TRUE(jxrtest::readTiff(dir + "/ref.tif", refWidth, refHeight, bits));
    // The width is a multiple of 8, so a row is exactly four bytes with no padding bits, and the
    // unpacking below can index it directly.
    ASSERT_EQ(bits.size(), size_t(width / 8) * height);
    std::vector<uint32_t> expected;
    // Bits are read from the most significant one down: x = 10 is in byte 1 of its row, at bit 7 -
    // 2 = 5.
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++)
            expected.push_back((bits[y * (width / 8) + x / 8] >> (7 - x % 8)) & 1 ? 0xffffffffu : 0xff000000u);
    Decoded ours = decodeJxr(file);
    ASSERT_TRUE(ours.decoded);
    EXPECT_EQ(mismatches(ours.pixels, expected, int32_t(width)), "");
}

TEST(JpegXrImageDecoder, SixteenBitSamplesKeepTheirHighByte) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    struct Case {
        const char* name;
        int channels;
        // Must begin with "-c " and a two-digit format number, because that number is cut out by
        // position for the decoder below.
        const char* arguments;
        Rule rule;
    } cases[] = {
        {"rgb48", 3, "-c 10 -q 1", Rule::Opaque},
        {"rgba64-interleaved", 4, "-c 23 -q 1 -a 3", Rule::Straight},
        {"rgba64-separate-plane", 4, "-c 23 -q 4 -a 2", Rule::SeparatePlane},
    };
    const uint32_t width = 30, height = 18;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        jxrtest::Image source = jxrtest::photoImage(width, height, c.channels, 65535, 7);
        std::string dir = jxrtest::scratchDirectory(std::string("image-") + c.name);
        // Four channels travel as TIFF, since the plain PNM formats have no place for alpha.
        bool tiff = c.channels == 4;
        std::string in = tiff ? "in.tif" : "in.pnm", ref = tiff ? "ref.tif" : "ref.pnm";
        if (tiff) {
            std::vector<uint8_t> bytes;
            // Splits each 16-bit sample into low and high byte, the little-endian order in which
            // the result is read back.
            for (uint32_t v : source.samples)
                bytes.insert(bytes.end(), {uint8_t(v), uint8_t(v >> 8)});
            ASSERT_TRUE(jxrtest::writeTiff(dir + "/" + in, width, height, 4, 16, 1, 2, bytes));
        } else {
            ASSERT_TRUE(jxrtest::writePnm(dir + "/" + in, source));
        }
        // Takes the format number after "-c ", so "-c 10 -q 1" gives "10" and both tools work in
        // the same format.
        std::string format = std::string(c.arguments).substr(3, 2);
        ASSERT_TRUE(jxrtest::run("cd " + dir + " && JxrEncApp -i " + in + " -o out.jxr " + c.arguments));
        ASSERT_TRUE(jxrtest::run("cd " + dir + " && JxrDecApp -i out.jxr -o " + ref + " -c " + format));
        // The reference decoder's 16-bit samples, little-endian.
        std::vector<uint8_t> high;
        if (tiff) {
            uint32_t w = 0, h = 0;
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(jxrtest::readTiff(dir + "/" + ref, w, h, bytes));
            // Starts at 1 and steps by 2 to pick the high byte of each little-endian sample. The
            // low byte is dropped and not rounded in: 0x12ff becomes 0x12.
            for (size_t i = 1; i < bytes.size(); i += 2)
                high.push_back(bytes[i]);
        } else {
            jxrtest::Image reference;
            ASSERT_TRUE(jxrtest::readPnm(dir + "/" + ref, reference, true));
            for (uint32_t v : reference.samples)
                high.push_back(uint8_t(v >> 8));
        }
        ASSERT_EQ(high.size(), size_t(width) * height * size_t(c.channels));
        Decoded ours = decodeJxr(jxrtest::readFile(dir + "/out.jxr"));
        ASSERT_TRUE(ours.decoded);
        EXPECT_EQ(ours.bufferHasAlpha, c.channels == 4);
        JxrSamples kind = c.channels == 4 ? JxrSamples::Rgba : JxrSamples::Rgb;
        // The alpha rules are applied to the high bytes, so the decoder has to reduce the samples
        // to 8 bits before it multiplies. Multiplying at 16 bits first could end a step away.
        EXPECT_EQ(mismatches(ours.pixels, expectedPixels(high, kind, c.rule), int32_t(width)), "");
    }
}

TEST(JpegXrImageDecoder, FloatSamplesAreSrgbEncoded) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    // 128bppRGBFloat of values -0.5 .. 1.5 in linear light.
    const uint32_t width = 26, height = 17;
    jxrtest::Image source = jxrtest::photoImage(width, height, 3, 4095, 9);
    std::vector<uint8_t> bytes;
    // Maps sample 0 to -0.5 and 4095 to 1.5, then writes the float's bits low byte first. The
    // memcpy reads those bits without breaking the aliasing rules.
    for (uint32_t v : source.samples) {
        float f = float(v) / 4095.0f * 2.0f - 0.5f;
        uint32_t bits;
        std::memcpy(&bits, &f, 4);
        for (int i = 0; i < 4; i++)
            bytes.push_back(uint8_t(bits >> (8 * i)));
    }
    std::string dir = jxrtest::scratchDirectory("image-rgb-float");
    ASSERT_TRUE(jxrtest::writeTiff(dir + "/in.tif", width, height, 3, 32, 3, 2, bytes));
    ASSERT_TRUE(jxrtest::run("cd " + dir + " && JxrEncApp -i in.tif -o out.jxr -c 15 -q 12"));
    ASSERT_TRUE(jxrtest::run("cd " + dir + " && JxrDecApp -i out.jxr -o ref.tif -c 15"));
    uint32_t w = 0, h = 0;
    std::vector<uint8_t> reference;
    ASSERT_TRUE(jxrtest::readTiff(dir + "/ref.tif", w, h, reference));
    size_t pixels = size_t(width) * height;
    size_t perPixel = reference.size() / pixels / 4;  // the reference may pad to four floats
    // The division above rounds down, so a short reference would give fewer than three floats per
    // pixel and make the reads below take values from the next one.
    ASSERT_GE(perPixel, 3u);
    Decoded ours = decodeJxr(jxrtest::readFile(dir + "/out.jxr"));
    ASSERT_TRUE(ours.decoded);
    ASSERT_EQ(ours.pixels.size(), pixels);
    int worst = 0;
    bool clampedLow = false, clampedHigh = false;
    for (size_t i = 0; i < pixels; i++) {
        for (int c = 0; c < 3; c++) {
            float v;
            std::memcpy(&v, &reference[(i * perPixel + size_t(c)) * 4], 4);
            // Negative values take the linear branch, so pow never sees a negative base, which
            // would give NaN. The clamp then brings them to 0.
            double encoded = v <= 0.0031308 ? 12.92 * v : 1.055 * std::pow(double(v), 1 / 2.4) - 0.055;
            int expected = int(std::lround(std::clamp(encoded * 255, 0.0, 255.0)));
            // Noted from the reference's own values and not from the source, so the final check
            // proves that samples beyond both ends of 0..1 really were in the file.
            clampedLow |= v < 0;
            clampedHigh |= v > 1;
            int got = int((ours.pixels[i] >> (16 - 8 * c)) & 0xff);
            worst = std::max(worst, std::abs(got - expected));
        }
        EXPECT_EQ(ours.pixels[i] >> 24, 0xffu);
    }
    EXPECT_LE(worst, 1);
    EXPECT_TRUE(clampedLow && clampedHigh);
}

// Grey samples with the top and left margins of a windowed codestream in
// front of them; the host supplies whole coded macroblocks.
void supplyWindowed(JxrCodec* codec, int32_t column, int32_t row, int32_t* block) {
    // The pointer is the image that encodeWindowedGray hands over with setHostData; it has to stay
    // alive until encode returns.
    const auto* image = static_cast<const jxrtest::Image*>(codec->hostData());
    for (int j = 0; j < 256; j++) {
        // Turns a position in the coded area into one in the image by taking off the margin. With
        // a left margin of 9, j % 16 = 9 in column 0 is image column 0, and the first sample of
        // column 1 is image column 7. Positions in the margin come out negative, hence the signed
        // 64-bit type.
        int64_t x = int64_t(column) * 16 + j % 16 - codec->marginLeft_;
        int64_t y = int64_t(row) * 16 + j / 16 - codec->marginTop_;
        // Samples in the margins repeat the nearest edge pixel: x = -5 reads column 0. Without
        // this the index below would leave the image.
        x = std::clamp<int64_t>(x, 0, image->width - 1);
        y = std::clamp<int64_t>(y, 0, image->height - 1);
        block[j] = int32_t(image->samples[size_t(y) * image->width + size_t(x)]);
    }
}

// Writes a grey file whose image starts top rows and left columns into the coded area. The
// container is set up first, the codec then encodes into it, and a failure yields empty bytes,
// which the caller has to test for.
Bytes encodeWindowedGray(const jxrtest::Image& image, uint8_t top, uint8_t left) {
    JxrContainer* container = JxrContainer::create();
    container->beginWrite();
    container->addImage();
    container->setPixelFormat(48);
    container->setImageSize(image.width, image.height);
    // The last two margins fill the coded area up to whole macroblocks: height 19 with top 5 is 24
    // and needs 8 more, width 30 with left 9 is 39 and needs 9. The outer remainder turns a
    // filling of 16 into 0 when the size already fits.
    JxrMargins margins = {1, top, left, uint8_t((16 - (image.height + top) % 16) % 16),
                          uint8_t((16 - (image.width + left) % 16) % 16)};
    JxrCodec* codec = JxrCodec::createForEncoding(image.width, image.height, &margins);
    EXPECT_NE(codec, nullptr);
    Bytes file;
    // A function that returns bytes cannot use a fatal assertion, so it releases the container and
    // leaves by hand.
    if (!codec) {
        JxrContainer::destroy(container);
        return file;
    }
    codec->setInternalColorFormat(0, 0);
    codec->setExternalColorFormat(0);
    codec->setOutputBitDepth(1);
    codec->setBandsPresent(0);
    codec->setTrimFlexBits(0);
    codec->setOverlapMode(1);
    codec->setFrequencyMode(0);
    codec->setProfile(111);
    codec->setLevel(255);
    codec->setLongWordFlag(1);
    codec->setAlphaPlane(0);
    codec->setTileColumnCount(1);
    codec->setTileRowCount(1);
    uint32_t columns[2] = {}, rows[2] = {};
    codec->setTileColumnWidths(columns);
    codec->setTileRowHeights(rows);
    codec->setPixelFormatIndex(container->pixelFormatIndex());
    codec->setUniformQuantizer(4);
    // The directory goes into the container before the codec appends the codestream, and
    // finishImage closes the image after a successful encode.
    container->writeDirectory();
    codec->setInputCallback(supplyWindowed);
    // The cast only satisfies the parameter's type: supplyWindowed reads the image through a const
    // pointer.
    codec->setHostData(const_cast<jxrtest::Image*>(&image));
    int32_t result = codec->encode(container);
    JxrCodec::destroy(codec);
    // The bytes are copied out before the container that owns them is destroyed. After a failed
    // encode the file stays empty.
    if (result == 0) {
        container->finishImage();
        file.assign(container->fileData(), container->fileData() + container->fileLength());
    }
    EXPECT_EQ(result, 0);
    JxrContainer::destroy(container);
    return file;
}

TEST(JpegXrImageDecoder, TheMarginsOfAWindowedCodestreamAreNotShown) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    // Top and left margins put the image's first pixel inside the first
    // macroblock; the reference decoder crops them.
    jxrtest::Image image = jxrtest::photoImage(30, 19, 1, 255, 4);
    Bytes file = encodeWindowedGray(image, 5, 9);
    ASSERT_FALSE(file.empty());
    std::vector<uint8_t> samples;
    ASSERT_TRUE(test::jxrReferenceDecode("windowed", file, JxrSamples::Gray, "2", samples));
    ASSERT_EQ(samples.size(), size_t(30) * 19);
    Decoded ours = decodeJxr(file);
    ASSERT_TRUE(ours.decoded);
    // The visible width and not the coded 48 columns. The pixel comparison would also show an
    // origin that ignored the margins.
    EXPECT_EQ(ours.width, 30);
    EXPECT_EQ(mismatches(ours.pixels, expectedPixels(samples, JxrSamples::Gray, Rule::Gray), 30), "");
}

TEST(JpegXrImageDecoder, HeaderOnlyKnowsSizeAndAlphaWithoutTouchingTheBuffer) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    struct Case {
        const char* name;
        JxrSamples kind;
        const char* arguments;
        bool separateAlpha, hasAlpha;
    } cases[] = {
        {"header-opaque", JxrSamples::Rgb, "-c 9 -q 1", false, false},
        {"header-interleaved", JxrSamples::Rgba, "-c 22 -q 1 -a 3", false, true},
        {"header-separate", JxrSamples::Rgba, "-c 22 -q 1 -a 2", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = referenceFile(c.name, 50, 17, c.kind, c.arguments);
        PixelBuffer buffer;
        JpegXrImageDecoder decoder(&buffer, file.data(), int32_t(file.size()), kSwfVersion);
        // Starts as the opposite of the expected answer, so a readHeader that left it unset would
        // fail the check.
        bool separate = !c.separateAlpha;
        ASSERT_TRUE(decoder.readHeader(&separate));
        EXPECT_EQ(decoder.width(), 50);
        EXPECT_EQ(decoder.height(), 17);
        EXPECT_EQ(separate, c.separateAlpha);
        // Follows the separate plane and not alpha in general: the interleaved case has alpha, yet
        // expects false here.
        EXPECT_EQ(decoder.alphaAfterDecode(), c.separateAlpha);
        EXPECT_EQ(decoder.hasAlpha(), c.hasAlpha);
        // Reading the header must not allocate pixels or size the buffer; that is left to decode.
        EXPECT_EQ(buffer.bits(), nullptr);
        EXPECT_EQ(buffer.width(), 0);
    }
}

TEST(JpegXrImageDecoder, DecodeReadsTheHeaderWhenItHasNotRun) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    std::vector<uint8_t> samples;
    Bytes file = referenceFile("decode-only", 20, 20, JxrSamples::Gray, "-c 2 -q 1", &samples, "2");
    PixelBuffer buffer;
    JpegXrImageDecoder decoder(&buffer, file.data(), int32_t(file.size()), kSwfVersion);
    // Called without readHeader, so decode has to parse the header by itself before it can size
    // the buffer.
    ASSERT_TRUE(decoder.decode());
    ASSERT_NE(buffer.bits(), nullptr);
    EXPECT_EQ(buffer.width(), 20);
    // Grey has one sample per pixel in row order, so the last sample belongs to the bottom right
    // pixel. Checking that corner also shows that decoding reached the end.
    EXPECT_EQ(buffer.readPixel(19, 19), expandedPixelOf(opaque(samples.back(), samples.back(), samples.back())));
}

TEST(JpegXrImageDecoder, SizesTheContentMayNotMakeAreRefused) {
    // 2881 pixels wide: too wide up to SWF version 9, allowed from 10.
    jxrtest::Image picture = jxrtest::gradientImage(2881, 2, 1, 255);
    // The default options have to reproduce the samples exactly, since the last pixel is compared
    // with the source picture below.
    jxrtest::EncodeOptions options;
    Bytes file;
    ASSERT_EQ(jxrtest::encodeWithCodec(picture, options, file), 0);
    // The same bytes are decoded twice with only the version changed, so the refusal can come from
    // nothing else.
    Decoded refused = decodeJxr(file, 9);
    EXPECT_FALSE(refused.header);
    Decoded allowed = decodeJxr(file, 10);
    ASSERT_TRUE(allowed.header);
    EXPECT_EQ(allowed.width, 2881);
    ASSERT_TRUE(allowed.decoded);
    // Index 2880 is the last pixel of the first row, the column beyond 2880 pixels that version 9
    // refuses. In a grey pixel the low byte equals the sample.
    EXPECT_EQ(allowed.pixels[2880] & 0xff, picture.samples[2880]);
}

TEST(JpegXrImageDecoder, DataThatIsNoImageFailsCleanly) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    Bytes file = referenceFile("no-image", 20, 20, JxrSamples::Rgb, "-c 9 -q 1");
    // Forty bytes hold the start of a file but not the whole image, so the signature alone must
    // not be enough.
    Bytes truncated(file.begin(), file.begin() + 40);
    Bytes text = {'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    // A complete file that differs from a good one in one byte of its pixel format, which leaves
    // the unknown format as the reason for failing.
    Bytes unknownFormat = file;
    setPixelFormatByte(unknownFormat, 0xEE);
    for (const Bytes* bytes : {&truncated, &text, &unknownFormat}) {
        PixelBuffer buffer;
        JpegXrImageDecoder decoder(&buffer, bytes->data(), int32_t(bytes->size()), kSwfVersion);
        // Starts as true to show that a failing readHeader still writes false to it.
        bool separate = true;
        EXPECT_FALSE(decoder.readHeader(&separate));
        EXPECT_FALSE(separate);
        // Calling decode after a failed header must fail again and leave the buffer without
        // pixels.
        EXPECT_FALSE(decoder.decode());
        EXPECT_EQ(buffer.bits(), nullptr);
    }
    PixelBuffer buffer;
    // Null data of length 0 must be refused by both calls, and readHeader must accept a null
    // output argument.
    JpegXrImageDecoder empty(&buffer, nullptr, 0, kSwfVersion);
    EXPECT_FALSE(empty.readHeader(nullptr));
    EXPECT_FALSE(empty.decode());
}

TEST(JpegXrImageDecoder, ADamagedImageKeepsItsFirstRowsWhileADamagedAlphaPlaneFails) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    std::vector<uint8_t> samples;
    Bytes file = referenceFile("damaged", 40, 64, JxrSamples::Rgb, "-c 9 -q 1 -l 0 -f", &samples, "9");
    std::vector<uint32_t> expected = expectedPixels(samples, JxrSamples::Rgb, Rule::Opaque);
    // The codestream's length in bytes, as recorded in the directory. The cuts below lower this
    // number and leave the data in place, so the decoder has to respect the recorded length and
    // not the end of the file.
    uint32_t imageBytes = le32(file, tagValueAt(file, 0xBCC1));

    // The codestream cut to a third: the macroblock rows delivered before
    // the end are there, the rest of the buffer is transparent.
    Bytes cut = file;
    setTag(cut, 0xBCC1, imageBytes / 3);
    Decoded partial = decodeJxr(cut);
    ASSERT_TRUE(partial.decoded);
    ASSERT_TRUE(partial.hasPixels);
    // One macroblock row is 16 pixel rows, here 40 * 16 = 640 pixels of the picture's 64 rows.
    // Only this first part is required to be intact, as how far a shortened stream reaches depends
    // on its compression.
    std::vector<uint32_t> firstRow(expected.begin(), expected.begin() + 40 * 16);
    EXPECT_EQ(mismatches(std::vector<uint32_t>(partial.pixels.begin(), partial.pixels.begin() + 40 * 16), firstRow, 40),
              "");
    // Zero in alpha too: rows that were not decoded are transparent and not opaque black.
    EXPECT_EQ(partial.pixels.back(), 0u);

    // Cut inside the codestream's headers: no macroblock at all, a failure.
    Bytes headerOnly = file;
    setTag(headerOnly, 0xBCC1, 20);
    Decoded nothing = decodeJxr(headerOnly);
    // The container's directory is intact, so the header still succeeds and the failure belongs to
    // decode alone.
    ASSERT_TRUE(nothing.header);
    EXPECT_FALSE(nothing.decoded);
    EXPECT_FALSE(nothing.hasPixels);

    // Codestreams that lie outside the data.
    Bytes outside = file;
    // An offset equal to the file's size is the first position past the data, the nearest one that
    // lies outside.
    setTag(outside, 0xBCC0, uint32_t(file.size()));
    Decoded beyond = decodeJxr(outside);
    EXPECT_FALSE(beyond.decoded);
    EXPECT_FALSE(beyond.hasPixels);

    // A separate alpha plane that is cut short, or lies past the end.
    Bytes withPlane = referenceFile("damaged-alpha", 40, 40, JxrSamples::Rgba, "-c 22 -q 1 -a 2");
    // Establishes that the untouched file decodes, so the failures below come from the changes
    // made to its alpha plane.
    ASSERT_TRUE(decodeJxr(withPlane).decoded);
    uint32_t alphaOffset = le32(withPlane, tagValueAt(withPlane, 0xBCC2));
    Bytes shortPlane = withPlane;
    // A quarter of the bytes from the plane's start to the end of the file.
    setTag(shortPlane, 0xBCC3, uint32_t(withPlane.size() - alphaOffset) / 4);
    Bytes planeOutside = withPlane;
    setTag(planeOutside, 0xBCC2, uint32_t(withPlane.size()));
    Bytes garbledPlane = withPlane;
    std::memset(garbledPlane.data() + alphaOffset, 0x5a, 12);  // its signature and header
    for (const Bytes* bytes : {&shortPlane, &planeOutside, &garbledPlane}) {
        Decoded failed = decodeJxr(*bytes);
        ASSERT_TRUE(failed.header);
        // The directory still announces the plane, so the header reports separate alpha although
        // the plane cannot be decoded.
        EXPECT_TRUE(failed.separateAlpha);
        // Stricter than for the colour image, where a partial result counts: a broken alpha plane
        // discards the colour already available as well, and the buffer ends without pixels.
        EXPECT_FALSE(failed.decoded);
        EXPECT_FALSE(failed.hasPixels);
    }
}

}  // namespace
}  // namespace tuvo::jxrimagetest
