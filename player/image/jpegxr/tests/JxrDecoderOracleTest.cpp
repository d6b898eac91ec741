// Decoding files made by the reference encoder, compared sample for sample
// with the reference decoder's output.
#include "player/image/jpegxr/tests/JxrOracle.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>

namespace tuvo::jxrtest {
namespace {

// One run of the reference encoder. Both option strings are pasted into shell commands, and
// decoderFormat has to repeat the number after -c in encoderOptions, or the reference output would
// be in another pixel format than the source.
struct Fixture {
    const char* name;
    uint32_t width, height;
    int channels, maxValue;
    const char* encoderOptions;
    const char* decoderFormat;
};

// Adds no state or set-up; it gives the parameterised test a suite of its own to be instantiated
// on.
class JxrDecoderOracle : public ::testing::TestWithParam<Fixture> {};

// The same out.jxr goes through both decoders, and only their outputs are compared. The source
// image plays no part in the check, so quantised files can be held to exact equality as well.
TEST_P(JxrDecoderOracle, MatchesReferenceDecoder)
{
    // Without the reference tools the test fails instead of being skipped, so a machine lacking
    // them can't report success.
    if (!haveOracle())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    const Fixture& f = GetParam();
    std::string dir = scratchDirectory(std::string("decode-") + f.name);
    // The last argument depends on the size alone (48 x 32 gives 48 * 31 + 32 = 1520), so fixtures
    // of equal size, channels and range pass the same arguments and differ only in how they are
    // coded.
    Image source = flatMacroblockImage(f.width, f.height, f.channels, f.maxValue, f.width * 31 + f.height);
    ASSERT_TRUE(writePnm(dir + "/in.pnm", source));
    ASSERT_TRUE(run(std::string("cd ") + dir + " && JxrEncApp -i in.pnm -o out.jxr " + f.encoderOptions));
    ASSERT_TRUE(run(std::string("cd ") + dir + " && JxrDecApp -i out.jxr -o ref.pnm -c " + f.decoderFormat));
    Image reference, ours;
    ASSERT_TRUE(readPnm(dir + "/ref.pnm", reference, true));
    ASSERT_EQ(decodeWithCodec(readFile(dir + "/out.jxr"), ours), 0);
    // These must stop the test on failure: the loop below indexes both sample vectors by the
    // length of ours.
    ASSERT_EQ(ours.width, reference.width);
    ASSERT_EQ(ours.height, reference.height);
    ASSERT_EQ(ours.channels, reference.channels);
    // The post-increment makes the condition true at the first mismatch only, so first keeps the
    // earliest position while the count goes on.
    size_t mismatches = 0, first = 0;
    for (size_t i = 0; i < ours.samples.size(); i++)
        if (ours.samples[i] != reference.samples[i] && mismatches++ == 0)
            first = i;
    // The message is built only when the check fails, so the sample lookups run only with first
    // pointing at a real mismatch.
    EXPECT_EQ(mismatches, 0u) << "first at sample " << first << ": ours " << ours.samples[first] << ", reference "
                              << reference.samples[first];
}

// Rows that differ just in -f cover the spatial and frequency orders of the same image. Sizes such
// as 37 x 21 are not multiples of the 16-pixel macroblock, so the last column and row are partly
// padding: 37 pixels take 3 macroblocks, or 48 pixels. The -V and -H numbers are tile sizes in
// macroblocks.
const Fixture kFixtures[] = {
    {"gray-lossless-spatial", 48, 32, 1, 255, "-c 2 -q 1 -l 0 -f", "2"},
    {"gray-lossless-frequency", 48, 32, 1, 255, "-c 2 -q 1 -l 0", "2"},
    {"gray-quantised-spatial", 48, 32, 1, 255, "-c 2 -q 30 -l 0 -f", "2"},
    {"gray-quantised-frequency", 48, 32, 1, 255, "-c 2 -q 90 -l 0", "2"},
    {"gray-odd-size", 37, 21, 1, 255, "-c 2 -q 1 -l 0 -f", "2"},
    {"gray-wide-rows", 600, 40, 1, 255, "-c 2 -q 1 -l 0 -f", "2"},
    {"gray-tiles-spatial", 64, 48, 1, 255, "-c 2 -q 1 -l 0 -f -V 1 2 -H 1", "2"},
    {"gray-tiles-frequency", 64, 48, 1, 255, "-c 2 -q 8 -l 0 -V 1 2 -H 1", "2"},
    {"gray-uniform-tiles", 96, 64, 1, 255, "-c 2 -q 1 -l 0 -U 3 2", "2"},
    {"gray16-lossless", 48, 32, 1, 65535, "-c 3 -q 1 -l 0 -f", "3"},
    {"gray16-quantised", 48, 32, 1, 65535, "-c 3 -q 40 -l 0", "3"},
    {"rgb444-lossless-spatial", 48, 32, 3, 255, "-c 9 -q 1 -l 0 -d 3 -f", "9"},
    {"rgb444-quantised-frequency", 48, 32, 3, 255, "-c 9 -q 30 -l 0 -d 3", "9"},
    {"rgb422-lossless", 48, 32, 3, 255, "-c 9 -q 1 -l 0 -d 2 -f", "9"},
    {"rgb420-lossless-tiles", 64, 48, 3, 255, "-c 9 -q 1 -l 0 -d 1 -V 1 2 -H 1", "9"},
    {"rgb16-444", 48, 32, 3, 65535, "-c 10 -q 1 -l 0 -d 3 -f", "10"},
    // RGB formats coded as luma only: one sample per pixel in our blocks,
    // gray in every channel of the reference decoder's output.
    {"rgb-luma-only", 48, 32, 3, 255, "-c 9 -q 10 -d 0", "9"},
    {"rgb-luma-only-lossless", 37, 21, 3, 255, "-c 9 -q 1 -l 0 -d 0 -f", "9"},
    {"rgb-luma-only-overlap2-spatial", 50, 34, 3, 255, "-c 9 -q 20 -d 0 -l 2 -f", "9"},
};

// GoogleTest allows only letters, digits and underscores in these names, whereas the fixture names
// contain hyphens, so they pass through testName first. The results must stay unique within the
// suite.
INSTANTIATE_TEST_SUITE_P(Matrix, JxrDecoderOracle, ::testing::ValuesIn(kFixtures),
                         [](const auto& info) { return testName(info.param.name); });

// Alpha as an image plane of the codestream (interleaved) and as a
// codestream of its own (planar), from 32-bit BGRA files.
TEST(JxrDecoderOracleAlpha, MatchesReferenceDecoder)
{
    if (!haveOracle())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    // Mode 2 stores alpha as its own codestream and mode 3 as an image plane. Each is run at a
    // lossless and at a quantised setting.
    for (const char* mode : {"2", "3"}) {
        for (const char* quality : {"1", "20"}) {
            std::string dir = scratchDirectory(std::string("decode-alpha-") + mode + "-" + quality);
            Image source = flatMacroblockImage(48, 32, 4, 255, 77);
            // Replaces alpha with a function of channel 1, wrapped to stay within 0 to 255: a
            // sample of 100 gives 340 % 256 = 84. Alpha thus differs from the colour channels, and
            // a mix-up of planes would show.
            for (uint32_t y = 0; y < 32; y++)
                for (uint32_t x = 0; x < 48; x++)
                    source.at(x, y, 3) = (source.at(x, y, 1) * 3 + 40) % 256;
            ASSERT_TRUE(writeBmp32(dir + "/in.bmp", source));
            ASSERT_TRUE(run("cd " + dir + " && JxrEncApp -i in.bmp -o out.jxr -c 22 -l 0 -q " + quality + " -a " + mode));
            ASSERT_TRUE(run("cd " + dir + " && JxrDecApp -i out.jxr -o ref.bmp -c 22"));
            Image reference, ours;
            ASSERT_TRUE(readBmp32(dir + "/ref.bmp", reference));
            ASSERT_EQ(decodeWithCodec(readFile(dir + "/out.jxr"), ours), 0) << "alpha mode " << mode;
            EXPECT_EQ(ours.samples, reference.samples) << "alpha mode " << mode << ", quality " << quality;
        }
    }
    // Luma only with an alpha image plane: two samples per pixel in our
    // blocks, gray and alpha in the reference decoder's output.
    {
        std::string dir = scratchDirectory("decode-alpha-luma-only");
        // This part uses the photo-like image with -q 10, so the decoders have to agree on lossy
        // data and not just on exact reconstruction.
        ASSERT_TRUE(writeBmp32(dir + "/in.bmp", photoImage(48, 40, 4, 255, 81)));
        ASSERT_TRUE(run("cd " + dir + " && JxrEncApp -i in.bmp -o out.jxr -c 22 -q 10 -d 0 -a 3"));
        ASSERT_TRUE(run("cd " + dir + " && JxrDecApp -i out.jxr -o ref.bmp -c 22"));
        Image reference, ours;
        ASSERT_TRUE(readBmp32(dir + "/ref.bmp", reference));
        ASSERT_EQ(decodeWithCodec(readFile(dir + "/out.jxr"), ours), 0);
        EXPECT_EQ(ours.samples, reference.samples);
    }
    // A quantised alpha image plane (scaled arithmetic) with detail in every
    // band, theirs and ours.
    {
        std::string dir = scratchDirectory("decode-alpha-quantised");
        Image source = photoImage(48, 40, 4, 255, 79);
        ASSERT_TRUE(writeBmp32(dir + "/in.bmp", source));
        ASSERT_TRUE(run("cd " + dir + " && JxrEncApp -i in.bmp -o out.jxr -c 22 -q 30 -Q 30 -a 3"));
        ASSERT_TRUE(run("cd " + dir + " && JxrDecApp -i out.jxr -o ref.bmp -c 22"));
        Image reference, ours;
        ASSERT_TRUE(readBmp32(dir + "/ref.bmp", reference));
        ASSERT_EQ(decodeWithCodec(readFile(dir + "/out.jxr"), ours), 0);
        EXPECT_EQ(ours.samples, reference.samples);
        std::vector<uint8_t> file;
        // Now the roles change: our encoder makes the file, with quantizer 30, and both decoders
        // read it. The source can't serve as the expected result after quantisation, so the two
        // decoded images are compared with each other.
        ASSERT_EQ(encodeWithCodec(source, {3, 30, 2}, file), 0);
        ASSERT_TRUE(writeFile(dir + "/ours.jxr", file));
        ASSERT_TRUE(run("cd " + dir + " && JxrDecApp -i ours.jxr -o ours-ref.bmp -c 22"));
        ASSERT_TRUE(readBmp32(dir + "/ours-ref.bmp", reference));
        ASSERT_EQ(decodeWithCodec(file, ours), 0);
        EXPECT_EQ(ours.samples, reference.samples);
    }
    // And our files with an alpha image plane, lossless.
    std::string dir = scratchDirectory("encode-alpha");
    Image source = flatMacroblockImage(40, 24, 4, 255, 78);
    std::vector<uint8_t> file;
    // Default options are expected to be lossless, so the reference decoder's output is compared
    // with the source directly and our decoder is not involved.
    ASSERT_EQ(encodeWithCodec(source, {}, file), 0);
    ASSERT_TRUE(writeFile(dir + "/ours.jxr", file));
    ASSERT_TRUE(run("cd " + dir + " && JxrDecApp -i ours.jxr -o ref.bmp -c 22"));
    Image reference;
    ASSERT_TRUE(readBmp32(dir + "/ref.bmp", reference));
    EXPECT_EQ(reference.samples, source.samples);
}

// An alpha image plane with trimmed flexbits. The reference decoder does not
// read these files back near their source, neither the reference encoder's
// nor ours (every channel goes wrong from the first macroblock on), so the
// check is against the source: the trimmed bits may cost at most a few
// steps of 2^trim per sample.
TEST(JxrDecoderOracleAlpha, TrimmedFlexbitsDecodeNearTheSource)
{
    if (!haveOracle())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    const uint32_t width = 64, height = 48;
    Image source = photoImage(width, height, 4, 65535, 12);
    std::vector<uint8_t> raw;
    // Lays each 16-bit sample out as two bytes, low byte first, for the TIFF writer.
    for (uint32_t v : source.samples)
        raw.push_back(static_cast<uint8_t>(v)), raw.push_back(static_cast<uint8_t>(v >> 8));
    // Returns the largest difference over all samples. The mask compares the low 16 bits only, and
    // the 64-bit signed subtraction keeps a decoded value below the source from wrapping to a huge
    // number. The loop runs over the source's length, so the decoded image must have at least as
    // many samples.
    auto maxError = [&](const Image& decoded) {
        uint32_t worst = 0;
        for (size_t i = 0; i < source.samples.size(); i++)
            worst = std::max(worst, static_cast<uint32_t>(std::abs(static_cast<int64_t>(decoded.samples[i] & 0xFFFF) -
                                                                   static_cast<int64_t>(source.samples[i]))));
        return worst;
    };
    // The trim has to equal the number after -F, because the allowed error is worked out from it.
    struct Case {
        const char* options;
        int trim;
    };
    // Covers both orders, a 2 x 2 tiling and several trims. The cases share one directory, so each
    // out.jxr is decoded before the next case overwrites it.
    for (Case c : {Case{"-F 3 -q 1 -f", 3}, Case{"-F 3 -q 1", 3}, Case{"-F 2 -q 1 -U 2 2 -f", 2}, Case{"-F 5 -q 1 -Q 1", 5}}) {
        SCOPED_TRACE(c.options);
        std::string dir = scratchDirectory("alpha-trim");
        ASSERT_TRUE(writeTiff(dir + "/in.tif", width, height, 4, 16, 1, 2, raw));
        ASSERT_TRUE(run("cd " + dir + " && JxrEncApp -i in.tif -o out.jxr -c 23 -a 3 " + c.options));
        Image ours;
        ASSERT_EQ(decodeSamples(readFile(dir + "/out.jxr"), ours), 0);
        ASSERT_EQ(ours.channels, 4);
        // The limit is eight steps of 2^trim: 32 for a trim of 2, 64 for 3 and 256 for 5, on
        // samples that go up to 65535.
        EXPECT_LE(maxError(ours), 8u << c.trim);
    }
    // Our encoder writes the alpha plane's flexbits with the tile's trim too.
    for (bool frequency : {false, true}) {
        // Everything but trim and order keeps its default, so the trimmed bits are the loss being
        // measured. This round trip uses our encoder and decoder only.
        EncodeOptions options;
        options.trim = 3;
        options.frequency = frequency;
        std::vector<uint8_t> file;
        ASSERT_EQ(encodeWithCodec(source, options, file), 0);
        Image ours;
        ASSERT_EQ(decodeSamples(file, ours), 0);
        EXPECT_LE(maxError(ours), 8u << 3) << "frequency " << frequency;
    }
}

// Tiled files with soft tile edges: each tile row decoded alone (as hosts
// decode tile rows in parallel) equals the same rows of the reference
// decoder's whole image, seams included.
TEST(JxrDecoderOracleTileRows, EverySelectedTileRowMatchesTheWholeImage)
{
    if (!haveOracle())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    // The name labels failures and also ends the scratch directory's name, so it has to be unique
    // among the cases.
    struct Case {
        const char* name;
        int channels;
        const char* options;
    };
    // 64 x 96 pixels: 4 x 6 macroblocks.
    const Case cases[] = {
        {"overlap1-frequency", 3, "-c 9 -V 2 2 -H 2 2 -d 3 -l 1 -q 20"},
        {"overlap1-spatial", 3, "-c 9 -V 2 2 -H 2 2 -d 3 -l 1 -q 20 -f"},
        {"overlap2-frequency", 3, "-c 9 -V 2 2 -H 2 2 -d 3 -l 2 -q 20"},
        {"overlap2-420-spatial", 3, "-c 9 -V 2 2 -H 3 -d 1 -l 2 -q 30 -f"},
        {"overlap1-420-frequency", 3, "-c 9 -V 1 3 -H 1 1 3 -d 1 -l 1 -q 10"},
        {"overlap1-422-short-rows", 3, "-c 9 -H 1 1 1 1 1 -d 2 -l 1 -q 10 -f"},
        {"gray-overlap2-short-rows", 1, "-c 2 -V 2 2 -H 1 2 1 1 -l 2 -q 15 -f"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string dir = scratchDirectory(std::string("tile-rows-") + c.name);
        Image source = photoImage(64, 96, c.channels, 255, 9);
        ASSERT_TRUE(writePnm(dir + "/in.pnm", source));
        ASSERT_TRUE(run("cd " + dir + " && JxrEncApp -i in.pnm -o out.jxr " + c.options));
        // The format follows the channel count and has to agree with the -c in the case's own
        // options.
        ASSERT_TRUE(run("cd " + dir + " && JxrDecApp -i out.jxr -o ref.pnm -c " + (c.channels == 1 ? "2" : "9")));
        Image reference, whole;
        ASSERT_TRUE(readPnm(dir + "/ref.pnm", reference));
        std::vector<uint8_t> file = readFile(dir + "/out.jxr");
        ASSERT_EQ(decodeSamples(file, whole), 0);
        // The whole image is checked first. A general decoding fault stops the test here, and a
        // failure further down points at tile row selection.
        ASSERT_EQ(whole.samples, reference.samples);
        size_t rowSamples = 64 * static_cast<size_t>(c.channels);
        // Counts the pixel rows accounted for so far. The tile row sizes in the options add up to
        // fewer than 6 macroblock rows, with the remainder forming one more tile row, so the loop
        // runs until all 96 pixel rows are covered and not for a fixed number of turns.
        uint32_t covered = 0;
        for (int32_t tileRow = 0; covered < 96; tileRow++) {
            Image part;
            ASSERT_EQ(decodeSamples(file, part, tileRow), 0) << "tile row " << tileRow;
            // The selected rows are the ones the decode filled in.
            uint32_t first = 0;
            // A pixel row counts as decoded if any of its samples is not zero. This relies on the
            // other tile rows being left at zero, and on the test image having no pixel row that
            // decodes to all zeros, which would cut the range short.
            while (first < 96 && std::all_of(part.samples.begin() + first * rowSamples,
                                             part.samples.begin() + (first + 1) * rowSamples,
                                             [](uint32_t v) { return v == 0; }))
                first++;
            // Each tile row must begin exactly where the one before ended, which rules out gaps,
            // overlaps and a wrong order.
            ASSERT_EQ(first, covered) << "tile row " << tileRow;
            uint32_t end = first;
            while (end < 96 && !std::all_of(part.samples.begin() + end * rowSamples,
                                            part.samples.begin() + (end + 1) * rowSamples,
                                            [](uint32_t v) { return v == 0; }))
                end++;
            // An empty range would leave covered unchanged and the loop would never end, so this
            // has to stop the test.
            ASSERT_GT(end, first) << "tile row " << tileRow;
            // Tile rows consist of whole macroblocks. With -H 3, for example, the first one fills
            // pixel rows 0 to 47 and end is 48.
            ASSERT_EQ(end % 16, 0u) << "tile row " << tileRow;
            size_t mismatches = 0;
            // The comparison includes the rows next to a seam, whose values depend on the
            // neighbouring tile row through the overlap filter. A decode that ignored the
            // neighbour would differ there.
            for (size_t i = first * rowSamples; i < end * rowSamples; i++)
                mismatches += part.samples[i] != reference.samples[i];
            EXPECT_EQ(mismatches, 0u) << "tile row " << tileRow << ", pixel rows " << first << "-" << end - 1;
            covered = end;
        }
    }
}

// Kept apart from the decoder suite because its parameters are encoder options for our own codec
// and not command lines.
class JxrEncoderOracle : public ::testing::TestWithParam<EncodeCase> {};

// Our files decode in the reference decoder to what our own decoder gives
// (the input itself when lossless).
TEST_P(JxrEncoderOracle, ReferenceDecoderReadsOurFiles)
{
    if (!haveOracle())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    const EncodeCase& t = GetParam();
    std::string dir = scratchDirectory(std::string("encode-") + t.name);
    Image source = flatMacroblockImage(t.width, t.height, t.channels, t.maxValue, t.width * 7 + t.height);
    std::vector<uint8_t> file;
    ASSERT_EQ(encodeWithCodec(source, t.options, file), 0);
    ASSERT_TRUE(writeFile(dir + "/ours.jxr", file));
    // Picks the reference decoder's output format from channels and depth: gray is 2 or 3 and RGB
    // 9 or 10, the higher number standing for 16 bits.
    const char* format = t.channels == 1 ? (t.maxValue > 255 ? "3" : "2") : (t.maxValue > 255 ? "10" : "9");
    ASSERT_TRUE(run("cd " + dir + " && JxrDecApp -i ours.jxr -o ref.pnm -c " + format));
    Image reference, ours;
    ASSERT_TRUE(readPnm(dir + "/ref.pnm", reference, true));
    ASSERT_EQ(decodeWithCodec(file, ours), 0);
    ASSERT_EQ(reference.samples.size(), ours.samples.size());
    EXPECT_EQ(reference.samples, ours.samples);
    // Quantizer 0 also occurs in cases that drop or trim bands, such as gray-no-highpass. They
    // still have to equal the source, so this check depends on a source image that loses nothing
    // when those bands go. An image with fine detail would fail here.
    if (t.options.quantizer == 0) {
        EXPECT_EQ(reference.samples, source.samples);
    }
}

// The options are filled in by position, so reordering the fields of EncodeOptions would silently
// change these cases. The first number is the chroma layout (3 for 4:4:4, 2 for 4:2:2, 1 for
// 4:2:0, 0 for gray) and the second the quantizer. After the frequency flag come two tile counts,
// then the bands left out (1 flexbits, 2 also highpass, 3 all but DC) and the trim. Trailing
// values that are not given keep their defaults.
const EncodeCase kEncodeCases[] = {
    {"gray-lossless", 48, 32, 1, 255, {0, 0, 0, false, 1, 1}},
    {"gray-lossless-frequency", 50, 30, 1, 255, {0, 0, 0, true, 1, 1}},
    {"gray-quantised-tiles", 64, 48, 1, 255, {0, 20, 0, false, 2, 2}},
    {"gray-quantised-tiles-frequency", 64, 48, 1, 255, {0, 60, 0, true, 3, 1}},
    {"gray16-lossless", 40, 20, 1, 65535, {0, 0, 0, false, 1, 1}},
    {"rgb444-lossless", 48, 32, 3, 255, {3, 0, 0, false, 1, 1}},
    {"rgb444-quantised-frequency-tiles", 64, 48, 3, 255, {3, 40, 0, true, 2, 2}},
    {"rgb422-quantised", 48, 32, 3, 255, {2, 10, 0, false, 1, 1}},
    {"rgb420-lossless", 48, 32, 3, 255, {1, 0, 0, true, 1, 1}},
    {"rgb16-444-lossless", 32, 32, 3, 65535, {3, 0, 0, false, 1, 1}},
    {"gray-no-flexbits-frequency", 48, 32, 1, 255, {0, 0, 0, true, 2, 1, 1}},
    {"gray-no-highpass", 48, 32, 1, 255, {0, 0, 0, false, 1, 1, 2}},
    {"gray-dc-only-frequency-tiles", 48, 48, 1, 255, {0, 6, 0, true, 2, 2, 3}},
    {"rgb444-trimmed-flexbits", 48, 32, 3, 255, {3, 0, 0, true, 1, 1, 0, 3}},
};

// The prefix can repeat the one used for the decoder matrix, because the suite name is part of the
// full test name.
INSTANTIATE_TEST_SUITE_P(Matrix, JxrEncoderOracle, ::testing::ValuesIn(kEncodeCases),
                         [](const auto& info) { return testName(info.param.name); });

} // namespace
} // namespace tuvo::jxrtest
