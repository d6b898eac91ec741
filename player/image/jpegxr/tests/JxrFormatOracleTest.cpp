// Files of the high-dynamic-range, fixed-point and RGBE formats made
// by the reference encoder, decoded to the format's own samples and compared
// bit for bit with the reference decoder's output.
#include "player/image/jpegxr/tests/JxrOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace tuvo::jxrtest {
namespace {

// Chooses how sourceData writes a sample, and whether the test goes through a TIFF or a Radiance
// HDR file.
enum class Input { Float32, Half, Fixed16, Fixed32, Rgbe };

struct FormatFixture {
    const char* name;
    const char* format; // the reference tools' -c value
    Input input;
    int samplesPerPixel;  // in the input file
    // The RGBE rows leave it at 0, because only the TIFF writer reads it.
    int photometric;      // TIFF: 1 gray, 2 RGB
    // Goes into the command line as it stands, so options are separated by spaces.
    const char* encoderOptions;
    // Must agree with the input kind: 4 for Float32 and Fixed32, 2 for Half and Fixed16, 1 for
    // Rgbe.
    int sampleBytes;      // width of one output sample
};

// Rebiases the exponent from 127 to 15 and cuts the mantissa to its top ten bits without rounding:
// 3.0f has exponent 128, which becomes 16, and gives 0x4200. The magnitude must stay below 65536
// so that the exponent fits its five bits; sourceData passes -1 to 3.
uint16_t toHalfBits(float v)
{
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    uint32_t sign = (bits >> 16) & 0x8000;
    int exponent = static_cast<int>((bits >> 23) & 0xFF) - 127 + 15;
    // Magnitudes below 2^-14 would need a subnormal half, so they become a zero that keeps its
    // sign.
    if (exponent <= 0)
        return static_cast<uint16_t>(sign);
    return static_cast<uint16_t>(sign | (static_cast<uint32_t>(exponent) << 10) | ((bits >> 13) & 0x3FF));
}

// Appends the low bytes of the value, lowest first: 0x1234 in two bytes becomes 34 12. Higher
// bytes are dropped, which is how a negative 16-bit value passed as 32 bits keeps its two's
// complement form.
void put(std::vector<uint8_t>& out, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; i++)
        out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// A photo-like pattern mapped to -1 .. 3 for the real-valued formats: many
// samples near 0, where small exponents matter.
std::vector<uint8_t> sourceData(const FormatFixture& f, uint32_t width, uint32_t height)
{
    Image photo = photoImage(width, height, f.samplesPerPixel, 4095, 5);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < photo.samples.size(); i++) {
        float t = static_cast<float>(photo.samples[i]) / 4095.0f;
        // Sample 0 gives -1 and 4095 gives 3. The sign changes between 2047 and 2048, and 2048
        // gives about 0.0005.
        float v = 4 * t * t - 1;
        switch (f.input) {
        case Input::Float32: {
            uint32_t bits;
            std::memcpy(&bits, &v, 4);
            put(out, bits, 4);
            break;
        }
        case Input::Half: put(out, toHalfBits(v), 2); break;
        // Thirteen fraction bits: -1 becomes -8192 and 3 becomes 24576, both inside the signed
        // 16-bit range.
        case Input::Fixed16: put(out, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 8192))), 2); break;
        // Twenty-four fraction bits, so the largest value, 3, becomes 50331648 and fits in 32
        // bits.
        case Input::Fixed32: put(out, static_cast<uint32_t>(static_cast<int32_t>(std::lround(v * 16777216))), 4); break;
        case Input::Rgbe: {
            // Mantissas with the leading bit set and exponents around 2^0.
            uint32_t pixel = static_cast<uint32_t>(i / 4);
            // Every fourth sample is the exponent, running from 126 to 130 from pixel to pixel.
            // The shift by 5 brings a 12-bit sample down to 0..127, so mantissas lie in 128..255.
            put(out, i % 4 == 3 ? 126 + pixel % 5 : 128 + (photo.samples[i] >> 5), 1);
            break;
        }
        }
    }
    return out;
}

// GoogleTest finds this through the parameter's namespace and prints the name in failure messages
// instead of the struct's raw bytes.
void PrintTo(const FormatFixture& f, std::ostream* out) { *out << f.name; }

class JxrFormatOracle : public ::testing::TestWithParam<FormatFixture> {};

// The reference encoder makes a single file that both decoders read. Lossy settings are therefore
// fine: the result is never compared with the source, only one decoder with the other.
TEST_P(JxrFormatOracle, MatchesReferenceDecoderBitForBit)
{
    // Fails rather than skips, so that a machine without the tools cannot report a pass.
    if (!haveOracle())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    const FormatFixture& f = GetParam();
    const uint32_t width = 50, height = 40;
    std::string dir = scratchDirectory(std::string("format-") + f.name);
    std::vector<uint8_t> source = sourceData(f, width, height);
    bool hdr = f.input == Input::Rgbe;
    std::string in = hdr ? "in.hdr" : "in.tif", ref = hdr ? "ref.hdr" : "ref.tif";
    if (hdr) {
        ASSERT_TRUE(writeHdr(dir + "/" + in, width, height, source));
    } else {
        // Derived from the data, so it follows what sourceData wrote: gray-half has 4000 bytes for
        // 2000 samples, which makes 2 bytes or 16 bits.
        int bits = static_cast<int>(source.size() / (static_cast<size_t>(width) * height * f.samplesPerPixel)) * 8;
        // TIFF SampleFormat values: 3 is floating point, 2 is signed integer, as the fixed-point
        // samples can be negative.
        int sampleFormat = f.input == Input::Float32 || f.input == Input::Half ? 3 : 2;
        ASSERT_TRUE(writeTiff(dir + "/" + in, width, height, f.samplesPerPixel, bits, sampleFormat, f.photometric, source));
    }
    // The file names are relative, so the command first changes into the scratch directory. The
    // decoder below gets the same -c value, which keeps its output in the format that went in.
    ASSERT_TRUE(run("cd " + dir + " && JxrEncApp -i " + in + " -o out.jxr -c " + f.format + " " + f.encoderOptions));
    ASSERT_TRUE(run("cd " + dir + " && JxrDecApp -i out.jxr -o " + ref + " -c " + f.format));
    uint32_t refWidth = 0, refHeight = 0;
    std::vector<uint8_t> reference;
    ASSERT_TRUE(hdr ? readHdr(dir + "/" + ref, refWidth, refHeight, reference)
                    : readTiff(dir + "/" + ref, refWidth, refHeight, reference));
    ASSERT_EQ(refWidth, width);
    ASSERT_EQ(refHeight, height);
    Image ours;
    ASSERT_EQ(decodeSamples(readFile(dir + "/out.jxr"), ours), 0);
    ASSERT_EQ(ours.width, width);
    // Our blocks carry the file's samples (RGBE: three mantissas and the
    // shared exponent).
    ASSERT_EQ(ours.channels, f.samplesPerPixel);
    // The reference may pad pixels (RGB float as four samples); compare the
    // samples that both hold.
    size_t pixels = static_cast<size_t>(width) * height;
    // Found from the size of the data: an RGB float file of 2000 pixels with 32000 bytes has 4
    // samples per pixel, although ours has 3.
    size_t refPerPixel = reference.size() / pixels / static_cast<size_t>(f.sampleBytes);
    // Keeps every channel index of the loop below inside the reference pixel it belongs to.
    ASSERT_GE(refPerPixel, static_cast<size_t>(ours.channels));
    // Four bytes need their own case because shifting a 32-bit value by 32 is undefined. Two bytes
    // give 0xFFFF.
    uint32_t mask = f.sampleBytes == 4 ? 0xFFFFFFFFu : (1u << (8 * f.sampleBytes)) - 1;
    size_t mismatches = 0, first = 0;
    uint32_t firstRef = 0, firstOurs = 0;
    for (size_t p = 0; p < pixels; p++)
        for (int c = 0; c < ours.channels; c++) {
            uint32_t r = 0;
            // Puts the sample together from its lowest byte up, stepping over whole reference
            // pixels so that padding is passed by.
            for (int b = 0; b < f.sampleBytes; b++)
                r |= static_cast<uint32_t>(reference[(p * refPerPixel + static_cast<size_t>(c)) * f.sampleBytes + b]) << (8 * b);
            // Bits above the sample's width, such as those of a sign extension, must not count as
            // a difference.
            uint32_t o = ours.samples[p * ours.channels + c] & mask;
            if (r != o && mismatches++ == 0)
                first = p * ours.channels + c, firstRef = r, firstOurs = o;
        }
    EXPECT_EQ(mismatches, 0u) << "first at sample " << first << ": ours 0x" << std::hex << firstOurs
                              << ", reference 0x" << firstRef;
}

const FormatFixture kFormatFixtures[] = {
    {"gray-float", "8", Input::Float32, 1, 1, "-q 10 -l 1", 4},
    {"gray-float-lossless", "8", Input::Float32, 1, 1, "-q 1 -l 0 -f", 4},
    {"rgb-float", "15", Input::Float32, 3, 2, "-q 20 -l 2 -d 3", 4},
    {"rgb-float-spatial", "15", Input::Float32, 3, 2, "-q 30 -l 1 -f", 4},
    {"rgba-float", "28", Input::Float32, 4, 2, "-q 15 -l 1 -a 3 -Q 20", 4},
    {"gray-half", "5", Input::Half, 1, 1, "-q 8 -l 1", 2},
    {"rgb-half", "12", Input::Half, 3, 2, "-q 12 -l 2 -f", 2},
    {"rgba-half", "25", Input::Half, 4, 2, "-q 1 -l 1 -a 3", 2},
    {"gray-fixed16", "4", Input::Fixed16, 1, 1, "-q 6 -l 1", 2},
    {"gray-fixed32", "7", Input::Fixed32, 1, 1, "-q 20 -l 2 -f", 4},
    {"rgb-fixed16", "11", Input::Fixed16, 3, 2, "-q 10 -l 1", 2},
    {"rgb-fixed32", "14", Input::Fixed32, 3, 2, "-q 1 -l 0", 4},
    {"rgba-fixed16", "24", Input::Fixed16, 4, 2, "-q 9 -l 1 -a 3", 2},
    {"rgbe", "16", Input::Rgbe, 4, 0, "-q 10 -l 1", 1},
    {"rgbe-lossless", "16", Input::Rgbe, 4, 0, "-q 1 -l 0 -f", 1},
};

INSTANTIATE_TEST_SUITE_P(Matrix, JxrFormatOracle, ::testing::ValuesIn(kFormatFixtures),
                         [](const auto& info) { return testName(info.param.name); });

// Formats the reference encoder does not take as input: files made by our
// encoder, decoded by the reference decoder and by ours.
struct OurFormatCase {
    // The name also becomes part of the scratch directory's name, so it must be unique within the
    // table.
    const char* name;
    int pixelFormat; // our pixel format table's index
    const char* format; // the reference decoder's -c value
    int internalFormat, channels, maxValue, quantizer, overlap;
    bool frequency;
    // Packed words (BMP of 16-bit or TIFF of 32-bit words): each channel's
    // width, our channel 0 in the lowest bits (where the reference decoder
    // puts it; a BMP names those bits blue); else 0, and bytes per sample
    // of an interleaved TIFF.
    int bits[3];
    // Zero selects the packed-word path of the test, where bits is used. Otherwise it is 1 or 2
    // and bits is ignored.
    int sampleBytes;
};

void PrintTo(const OurFormatCase& c, std::ostream* out) { *out << c.name; }

class JxrOurFormatOracle : public ::testing::TestWithParam<OurFormatCase> {};

// The same encoded bytes go to our decoder and, through ours.jxr, to the reference decoder.
// Comparing the two outputs, not the source, lets the quantised rows be checked for exact equality
// too.
TEST_P(JxrOurFormatOracle, ReferenceDecoderReadsOurFiles)
{
    if (!haveOracle())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    const OurFormatCase& t = GetParam();
    const uint32_t width = 40, height = 36;
    std::string dir = scratchDirectory(std::string("our-format-") + t.name);
    Image source = photoImage(width, height, t.channels, t.maxValue, 3);
    EncodeOptions options;
    options.internalFormat = t.internalFormat;
    options.quantizer = t.quantizer;
    options.overlap = t.overlap;
    options.frequency = t.frequency;
    options.pixelFormat = t.pixelFormat;
    std::vector<uint8_t> file;
    ASSERT_EQ(encodeWithCodec(source, options, file), 0);
    ASSERT_TRUE(writeFile(dir + "/ours.jxr", file));
    Image ours;
    ASSERT_EQ(decodeSamples(file, ours), 0);
    ASSERT_EQ(ours.channels, t.channels);
    size_t pixels = static_cast<size_t>(width) * height;
    std::vector<uint32_t> reference;
    uint32_t refWidth = 0, refHeight = 0;
    if (t.sampleBytes == 0) {
        // Packed words: unpack into channels with the given shifts.
        std::vector<uint32_t> words;
        // Widths of 5, 6 and 5 add up to 16 and mean a BMP, while three times 10 makes 30 and
        // means a TIFF of 32-bit words.
        bool bmp = t.bits[0] + t.bits[1] + t.bits[2] <= 16;
        // This path already contains the scratch directory and is used after the command has
        // changed into it, so scratchDirectory has to return an absolute path.
        std::string ref = dir + (bmp ? "/ref.bmp" : "/ref.tif");
        ASSERT_TRUE(run("cd " + dir + " && JxrDecApp -i ours.jxr -o " + ref + " -c " + t.format));
        if (bmp) {
            std::vector<uint16_t> w16;
            ASSERT_TRUE(readBmp16(ref, refWidth, refHeight, w16));
            words.assign(w16.begin(), w16.end());
        } else {
            std::vector<uint8_t> bytes;
            ASSERT_TRUE(readTiff(ref, refWidth, refHeight, bytes));
            // Builds each word from its lowest byte up. The top byte is made unsigned before the
            // shift by 24, as a value of 128 or more would not fit a signed int.
            for (size_t i = 0; i + 3 < bytes.size(); i += 4)
                words.push_back(bytes[i] | (bytes[i + 1] << 8) | (bytes[i + 2] << 16) | (uint32_t(bytes[i + 3]) << 24));
        }
        ASSERT_EQ(words.size(), pixels);
        // The loop step adds the width of the channel just done and then moves on. With widths 5,
        // 6, 5 the word 0xF81F gives 31 at shift 0, 0 at shift 5 and 31 at shift 11. Unused bits
        // at the top of a 15-bit or 30-bit format are dropped.
        for (uint32_t w : words)
            for (int c = 0, shift = 0; c < 3; shift += t.bits[c++])
                reference.push_back((w >> shift) & ((1u << t.bits[c]) - 1));
    } else {
        ASSERT_TRUE(run("cd " + dir + " && JxrDecApp -i ours.jxr -o ref.tif -c " + t.format));
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(readTiff(dir + "/ref.tif", refWidth, refHeight, bytes));
        // No padding is accepted here: 8-bit CMYK must give exactly 40 * 36 * 4 = 5760 bytes. This
        // also guarantees that the two-byte read below has its second byte.
        ASSERT_EQ(bytes.size(), pixels * t.channels * t.sampleBytes);
        for (size_t i = 0; i < bytes.size(); i += static_cast<size_t>(t.sampleBytes))
            reference.push_back(t.sampleBytes == 1 ? bytes[i] : bytes[i] | (bytes[i + 1] << 8));
    }
    ASSERT_EQ(refWidth, width);
    ASSERT_EQ(refHeight, height);
    // Checked before the loop, which indexes both arrays with the reference's length.
    ASSERT_EQ(reference.size(), ours.samples.size());
    size_t mismatches = 0, first = 0;
    for (size_t i = 0; i < reference.size(); i++)
        if (reference[i] != ours.samples[i] && mismatches++ == 0)
            first = i;
    EXPECT_EQ(mismatches, 0u) << "first at sample " << first << ": ours " << ours.samples[first] << ", reference "
                              << reference[first];
}

// Rows with sampleBytes 0 must give three channels and their widths, because the unpacking yields
// three values per word. The CMYK rows have four channels and leave the widths at zero.
const OurFormatCase kOurFormatCases[] = {
    {"bgr555", 55, "29", 3, 3, 31, 0, 0, false, {5, 5, 5}, 0},
    {"bgr555-quantised", 55, "29", 2, 3, 31, 6, 1, true, {5, 5, 5}, 0},
    {"bgr565", 56, "30", 3, 3, 63, 0, 0, false, {5, 6, 5}, 0},
    {"bgr565-quantised", 56, "30", 1, 3, 63, 8, 2, false, {5, 6, 5}, 0},
    {"bgr101010", 57, "31", 3, 3, 1023, 0, 0, false, {10, 10, 10}, 0},
    {"bgr101010-quantised", 57, "31", 3, 3, 1023, 10, 1, true, {10, 10, 10}, 0},
    {"cmyk", 20, "17", 4, 4, 255, 0, 0, false, {0, 0, 0}, 1},
    {"cmyk-quantised", 20, "17", 4, 4, 255, 12, 1, true, {0, 0, 0}, 1},
    {"cmyk16", 22, "18", 4, 4, 65535, 20, 2, false, {0, 0, 0}, 2},
};

INSTANTIATE_TEST_SUITE_P(Matrix, JxrOurFormatOracle, ::testing::ValuesIn(kOurFormatCases),
                         [](const auto& info) { return testName(info.param.name); });

} // namespace
} // namespace tuvo::jxrtest
