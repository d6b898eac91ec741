// Images with detail in every band (ramps, noise, a photo-like pattern),
// coded by the reference encoder and decoded by us, and coded by us and
// decoded by the reference decoder; both sides must agree sample for sample.
#include "player/image/jpegxr/tests/JxrOracle.h"

#include <gtest/gtest.h>

namespace tuvo::jxrtest {
namespace {

// Selects the generator that makeImage calls. Both fixture tables store one of these beside the
// image size, so a test case is described by data alone and its pixels are rebuilt when the test
// runs.
enum class Kind { Gradient, Noise, Photo, Blocky };

// Flat 4 x 4 blocks one level apart: only the lowpass band carries detail,
// and its coefficients stay small.
Image blockyImage(uint32_t width, uint32_t height, int channels, int maxValue)
{
    // Samples lie between maxValue / 2 and maxValue / 2 + 2, which is 127 to 129 for 8-bit images,
    // so nothing needs clamping.
    Image image = blankImage(width, height, channels, maxValue);
    for (uint32_t y = 0; y < height; y++)
        for (uint32_t x = 0; x < width; x++)
            for (int c = 0; c < channels; c++) {
                // Integer division gives the 16 pixels of a 4 x 4 block the same bx and by, which
                // is what keeps the block flat.
                uint32_t bx = x / 4, by = y / 4;
                // For x 5, y 9, channel 0: bx is 1 and by is 2, so block is 5 + 22 + 6 = 33. The
                // next line then yields 128 when maxValue is 255. The channel term gives each
                // colour channel its own pattern.
                uint32_t block = bx * 5 + by * 11 + bx * by * 3 + static_cast<uint32_t>(c) * 7;
                // The product wraps modulo 2^32, which is well defined for unsigned arithmetic;
                // the shift takes the remainder from the better mixed upper bits instead of the
                // low ones.
                image.at(x, y, c) = static_cast<uint32_t>(maxValue / 2) + ((block * 2654435761u) >> 13) % 3;
            }
    return image;
}

// Builds the same pixels for the same arguments on each call, because the random seeds depend on
// the image size alone. A failing fixture can therefore be run again by itself and show the same
// mismatch.
Image makeImage(Kind kind, uint32_t width, uint32_t height, int channels, int maxValue)
{
    switch (kind) {
    case Kind::Gradient: return gradientImage(width, height, channels, maxValue);
    // A 16 x 16 image gets seed 16 * 13 + 16 = 224. Changing this formula changes the input of
    // every Noise fixture.
    case Kind::Noise: return noiseImage(width, height, channels, maxValue, width * 13 + height);
    // Photo leaves the switch and is handled by the final return, so the function ends in a return
    // whatever value comes in.
    case Kind::Photo: break;
    case Kind::Blocky: return blockyImage(width, height, channels, maxValue);
    }
    return photoImage(width, height, channels, maxValue, width * 17 + height);
}

// Gives the value for the -c option of both reference tools: gray is 2 for 8 bits and 3 for 16
// bits, colour is 9 and 10. It is text because it is pasted into a shell command. Whatever is not
// one channel counts as three-channel colour, so a four-channel image must not come here.
const char* pnmFormat(int channels, int maxValue)
{
    return channels == 1 ? (maxValue > 255 ? "3" : "2") : (maxValue > 255 ? "10" : "9");
}

// Counts differing samples and names the first one.
::testing::AssertionResult sameSamples(const Image& ours, const Image& reference)
{
    // The geometry has to match before the loop below, which walks the samples of ours and uses
    // the same index into reference. maxValue is not compared.
    if (ours.width != reference.width || ours.height != reference.height || ours.channels != reference.channels)
        return ::testing::AssertionFailure() << "geometry differs: " << ours.width << "x" << ours.height << "x"
                                             << ours.channels << " against " << reference.width << "x"
                                             << reference.height << "x" << reference.channels;
    size_t mismatches = 0, first = 0;
    // The increment runs only for samples that differ, and the old count is zero just once, so
    // first keeps the earliest mismatch while the count goes on.
    for (size_t i = 0; i < ours.samples.size(); i++)
        if (ours.samples[i] != reference.samples[i] && mismatches++ == 0)
            first = i;
    if (mismatches == 0)
        return ::testing::AssertionSuccess();
    // Samples are interleaved, so the index splits into pixel and channel. In a 50 pixel wide RGB
    // image, index 200 is pixel 66, channel 2, reported as x 16, y 1.
    size_t pixel = first / ours.channels;
    return ::testing::AssertionFailure() << mismatches << " samples differ; first at x " << pixel % ours.width
                                         << ", y " << pixel / ours.width << ", channel " << first % ours.channels
                                         << ": ours " << ours.samples[first] << ", reference "
                                         << reference.samples[first];
}

// One image for the reference encoder. The name serves both as scratch folder and, through
// testName, as test name, so it has to be unique in its table and stay free of spaces and shell
// characters.
struct DecodeFixture {
    const char* name;
    Kind kind;
    uint32_t width, height;
    // maxValue also sets the sample width: above 255 the PNM files carry two bytes per sample and
    // pnmFormat picks the 16-bit code.
    int channels, maxValue;
    // Appended unquoted to the JxrEncApp command line, so that the shell splits it into separate
    // arguments.
    const char* encoderOptions;
};

// Carries no state of its own; it only ties the parameter type to the test suite.
class JxrNonFlatDecode : public ::testing::TestWithParam<DecodeFixture> {};

// Writes the source image, lets the reference encoder code it, and then decodes the one resulting
// file twice, with the reference decoder and with ours. The two decodings are compared with each
// other and not with the source, so the check holds for quantised fixtures as well as lossless
// ones.
TEST_P(JxrNonFlatDecode, MatchesReferenceDecoder)
{
    // Without the tools nothing can be compared, so the test fails instead of passing or being
    // skipped unnoticed. FAIL also returns from the test body.
    if (!haveOracle())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    const DecodeFixture& f = GetParam();
    // The prefix keeps this suite apart from the encode suite, which has fixtures with the same
    // names; scratchDirectory empties the folder it returns.
    std::string dir = scratchDirectory(std::string("nonflat-decode-") + f.name);
    Image source = makeImage(f.kind, f.width, f.height, f.channels, f.maxValue);
    const char* format = pnmFormat(f.channels, f.maxValue);
    // The steps up to the comparison use ASSERT because each needs the file or image left by the
    // one before; going on after a failure would only report follow-on errors.
    ASSERT_TRUE(writePnm(dir + "/in.pnm", source));
    // The && chain makes the command fail when the folder can't be entered, so the tool never runs
    // in the wrong directory.
    ASSERT_TRUE(run("cd " + dir + " && JxrEncApp -i in.pnm -o out.jxr -c " + format + " " + f.encoderOptions));
    ASSERT_TRUE(run("cd " + dir + " && JxrDecApp -i out.jxr -o ref.pnm -c " + format));
    Image reference, ours;
    // The last argument reads 16-bit samples low byte first, as the reference decoder writes them.
    // The input file written by writePnm has the high byte first, so the two directions differ on
    // purpose.
    ASSERT_TRUE(readPnm(dir + "/ref.pnm", reference, true));
    ASSERT_EQ(decodeWithCodec(readFile(dir + "/out.jxr"), ours), 0);
    EXPECT_TRUE(sameSamples(ours, reference));
}

// -f selects the spatial order; -l the overlap; -d the chroma subsampling.
const DecodeFixture kDecodeFixtures[] = {
    {"gray-blocky-lossless-l0", Kind::Blocky, 16, 16, 1, 255, "-q 1 -l 0 -f"},
    {"gray-noise-one-macroblock-l0", Kind::Noise, 16, 16, 1, 255, "-q 1 -l 0 -f"},
    {"gray-photo-one-macroblock-l0-frequency", Kind::Photo, 16, 16, 1, 255, "-q 1 -l 0"},
    {"gray-photo-one-macroblock-quantised-l0", Kind::Photo, 16, 16, 1, 255, "-q 20 -l 0 -f"},
    {"gray-noise-one-row-l0", Kind::Noise, 64, 16, 1, 255, "-q 1 -l 0 -f"},
    {"gray-noise-rows-l0", Kind::Noise, 48, 48, 1, 255, "-q 1 -l 0 -f"},
    {"gray-photo-rows-l0", Kind::Photo, 48, 64, 1, 255, "-q 1 -l 0 -f"},
    {"gray-photo-quantised-l0", Kind::Photo, 50, 37, 1, 255, "-q 30 -l 0 -f"},
    {"gray-photo-coarse-frequency", Kind::Photo, 150, 90, 1, 255, "-q 90 -l 0"},
    {"gray-noise-fine-frequency", Kind::Noise, 90, 70, 1, 255, "-q 4 -l 0"},
    {"gray-photo-tiles", Kind::Photo, 100, 70, 1, 255, "-q 20 -l 0 -V 2 3 -H 1"},
    {"gray-photo-tiles-spatial", Kind::Photo, 100, 70, 1, 255, "-q 1 -l 0 -f -V 1 2 -H 2"},
    {"gray16-photo-quantised", Kind::Photo, 45, 40, 1, 65535, "-q 40 -l 0 -f"},
    {"rgb-photo-444-l0", Kind::Photo, 40, 40, 3, 255, "-q 1 -l 0 -d 3 -f"},
    {"rgb-photo-420-l0", Kind::Photo, 40, 40, 3, 255, "-q 1 -l 0 -d 1 -f"},
    {"rgb-photo-422-l0", Kind::Photo, 40, 40, 3, 255, "-q 1 -l 0 -d 2 -f"},
    {"rgb-photo-444-quantised", Kind::Photo, 70, 55, 3, 255, "-q 30 -l 0 -d 3"},
    {"rgb-photo-420-quantised", Kind::Photo, 70, 55, 3, 255, "-q 60 -l 0 -d 1 -f"},
    {"rgb-photo-422-tiles", Kind::Photo, 90, 60, 3, 255, "-q 15 -l 0 -d 2 -V 1 2 -H 1"},
    {"rgb-noise-444-fine", Kind::Noise, 64, 48, 3, 255, "-q 3 -l 0 -d 3 -f"},
    {"rgb16-photo-444", Kind::Photo, 40, 33, 3, 65535, "-q 20 -l 0 -d 3"},
    {"gray-noise-one-macroblock-l1", Kind::Noise, 16, 16, 1, 255, "-q 1 -l 1 -f"},
    {"gray-photo-odd-size-l1", Kind::Photo, 50, 37, 1, 255, "-q 1 -l 1 -f"},
    {"gray-photo-quantised-l2-frequency", Kind::Photo, 50, 37, 1, 255, "-q 20 -l 2"},
    {"gray-photo-tiles-l2", Kind::Photo, 100, 70, 1, 255, "-q 10 -l 2 -V 2 3 -H 1"},
    {"gray-photo-tiles-spatial-l1", Kind::Photo, 100, 70, 1, 255, "-q 1 -l 1 -f -V 1 2 -H 2"},
    {"gray16-photo-l1", Kind::Photo, 45, 40, 1, 65535, "-q 1 -l 1 -f"},
    {"gray16-photo-quantised-l2", Kind::Photo, 45, 40, 1, 65535, "-q 40 -l 2"},
    {"rgb-photo-444-l1", Kind::Photo, 40, 40, 3, 255, "-q 1 -l 1 -d 3 -f"},
    {"rgb-photo-444-quantised-l2", Kind::Photo, 70, 55, 3, 255, "-q 30 -l 2 -d 3"},
    {"rgb-photo-420-l1", Kind::Photo, 40, 40, 3, 255, "-q 1 -l 1 -d 1 -f"},
    {"rgb-photo-420-quantised-l2", Kind::Photo, 70, 55, 3, 255, "-q 60 -l 2 -d 1 -f"},
    {"rgb-photo-422-l2", Kind::Photo, 40, 40, 3, 255, "-q 1 -l 2 -d 2 -f"},
    {"rgb-photo-422-tiles-l1", Kind::Photo, 90, 60, 3, 255, "-q 15 -l 1 -d 2 -V 1 2 -H 1"},
    {"rgb-photo-420-tiles-l2", Kind::Photo, 90, 60, 3, 255, "-q 15 -l 2 -d 1 -V 1 2 -H 1 2"},
    {"rgb16-photo-444-l2", Kind::Photo, 40, 33, 3, 65535, "-q 20 -l 2 -d 3"},
    {"gray-noise-rows-l1", Kind::Noise, 48, 48, 1, 255, "-q 1 -l 1 -f"},
    {"gray-noise-one-macroblock-l2", Kind::Noise, 16, 16, 1, 255, "-q 1 -l 2 -f"},
    {"gray-noise-rows-l2", Kind::Noise, 48, 48, 1, 255, "-q 1 -l 2 -f"},
};

// The generator turns hyphens into underscores, since GoogleTest accepts only letters, digits and
// underscores in parameter names. The first case ends in gray_blocky_lossless_l0.
INSTANTIATE_TEST_SUITE_P(Matrix, JxrNonFlatDecode, ::testing::ValuesIn(kDecodeFixtures),
                         [](const auto& info) { return testName(info.param.name); });

// One image together with the settings for our encoder. Option lists in the table that stop after
// the tile rows leave bands, trim and hard tiling at the defaults of EncodeOptions.
struct EncodeFixture {
    const char* name;
    Kind kind;
    uint32_t width, height;
    int channels, maxValue;
    EncodeOptions options;
};

// A separate class from the decode suite because the parameter type differs; it too holds no
// state.
class JxrNonFlatEncode : public ::testing::TestWithParam<EncodeFixture> {};

// Our files decode in the reference decoder to what our decoder gives, and
// to the input itself when lossless.
TEST_P(JxrNonFlatEncode, ReferenceDecoderAgrees)
{
    if (!haveOracle())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    const EncodeFixture& f = GetParam();
    std::string dir = scratchDirectory(std::string("nonflat-encode-") + f.name);
    Image source = makeImage(f.kind, f.width, f.height, f.channels, f.maxValue);
    std::vector<uint8_t> file;
    // The coded file stays in memory and is also written to disk below, so both decoders get the
    // same bytes.
    ASSERT_EQ(encodeWithCodec(source, f.options, file), 0);
    ASSERT_TRUE(writeFile(dir + "/ours.jxr", file));
    // The reference decoder must accept the file at all: a nonzero exit status ends the test here,
    // before any samples are compared.
    ASSERT_TRUE(run("cd " + dir + " && JxrDecApp -i ours.jxr -o ref.pnm -c " + pnmFormat(f.channels, f.maxValue)));
    Image reference, ours;
    ASSERT_TRUE(readPnm(dir + "/ref.pnm", reference, true));
    ASSERT_EQ(decodeWithCodec(file, ours), 0);
    // Holds for lossy settings too, as both decoders start from the same coded coefficients.
    EXPECT_TRUE(sameSamples(ours, reference));
    // A quantizer of 0 makes encodeWithSupply choose lossless coding, so the input itself must
    // come back. Together with the comparison above, this shows that our decoder restores the
    // source as well. With any other quantizer the source may differ from the result.
    if (f.options.quantizer == 0) {
        EXPECT_TRUE(sameSamples(source, reference));
    }
}

// Options: internal format (0 gray, 1 4:2:0, 2 4:2:2, 3 4:4:4), quantiser
// (0 lossless), overlap, frequency order, tile columns, tile rows, bands,
// trim, hard tiling.
const EncodeFixture kEncodeFixtures[] = {
    {"gray-blocky-lossless-l0", Kind::Blocky, 16, 16, 1, 255, {0, 0, 0, false, 1, 1}},
    {"gray-noise-one-macroblock-l0", Kind::Noise, 16, 16, 1, 255, {0, 0, 0, false, 1, 1}},
    {"gray-photo-one-macroblock-l0-frequency", Kind::Photo, 16, 16, 1, 255, {0, 0, 0, true, 1, 1}},
    {"gray-photo-one-macroblock-quantised-l0", Kind::Photo, 16, 16, 1, 255, {0, 20, 0, false, 1, 1}},
    {"gray-noise-one-row-l0", Kind::Noise, 64, 16, 1, 255, {0, 0, 0, false, 1, 1}},
    {"gray-photo-rows-quantised", Kind::Photo, 70, 50, 1, 255, {0, 30, 0, false, 1, 1}},
    {"gray-photo-frequency-tiles", Kind::Photo, 90, 60, 1, 255, {0, 12, 0, true, 2, 2}},
    {"gray16-photo", Kind::Photo, 40, 36, 1, 65535, {0, 0, 0, false, 1, 1}},
    {"rgb-photo-444-lossless", Kind::Photo, 50, 40, 3, 255, {3, 0, 0, false, 1, 1}},
    {"rgb-photo-444-quantised", Kind::Photo, 50, 40, 3, 255, {3, 40, 0, true, 1, 1}},
    {"rgb-photo-420-quantised", Kind::Photo, 50, 40, 3, 255, {1, 25, 0, false, 1, 1}},
    {"rgb-photo-422-quantised", Kind::Photo, 50, 40, 3, 255, {2, 25, 0, true, 2, 1}},
    {"rgb16-photo-lossless", Kind::Photo, 36, 20, 3, 65535, {3, 0, 0, false, 1, 1}},
    {"gray-photo-lossless-l1", Kind::Photo, 50, 37, 1, 255, {0, 0, 1, false, 1, 1}},
    {"gray-photo-lossless-l2-frequency", Kind::Photo, 50, 37, 1, 255, {0, 0, 2, true, 1, 1}},
    {"gray-photo-quantised-l2-tiles", Kind::Photo, 90, 60, 1, 255, {0, 12, 2, false, 2, 2, 0, 0, false}},
    {"gray-noise-lossless-l1-tiles", Kind::Noise, 90, 60, 1, 255, {0, 0, 1, true, 2, 2, 0, 0, false}},
    {"gray16-photo-lossless-l2", Kind::Photo, 40, 36, 1, 65535, {0, 0, 2, false, 1, 1}},
    {"rgb-photo-444-lossless-l1", Kind::Photo, 50, 40, 3, 255, {3, 0, 1, false, 1, 1}},
    {"rgb-photo-444-lossless-l2-tiles", Kind::Photo, 70, 50, 3, 255, {3, 0, 2, true, 2, 1, 0, 0, false}},
    {"rgb-photo-420-quantised-l1", Kind::Photo, 50, 40, 3, 255, {1, 25, 1, false, 1, 1}},
    {"rgb-photo-420-quantised-l2-tiles", Kind::Photo, 90, 60, 3, 255, {1, 25, 2, false, 2, 2, 0, 0, false}},
    {"rgb-photo-422-quantised-l2", Kind::Photo, 50, 40, 3, 255, {2, 25, 2, true, 1, 1}},
    {"rgb-photo-422-quantised-l1-tiles", Kind::Photo, 90, 60, 3, 255, {2, 25, 1, false, 2, 1, 0, 0, false}},
    {"rgb16-photo-lossless-l2", Kind::Photo, 36, 20, 3, 65535, {3, 0, 2, false, 1, 1}},
    // Taller than the encoder's bands of four macroblock rows, so that they
    // wrap around (hard tile rows: in the lossless round trips).
    {"rgb-photo-420-quantised-l1-tall", Kind::Photo, 40, 150, 3, 255, {1, 20, 1, false, 1, 3, 0, 0, false}},
    {"rgb-photo-422-quantised-l1-tall", Kind::Photo, 34, 130, 3, 255, {2, 20, 1, false, 1, 1}},
    {"rgb-photo-420-quantised-l0-tall", Kind::Photo, 24, 120, 3, 255, {1, 10, 0, false, 1, 1}},
    {"rgb-photo-444-lossless-l1-tall", Kind::Photo, 20, 140, 3, 255, {3, 0, 1, false, 1, 1}},
    // The second-level filter reaches half a macroblock row into the row
    // below, so the encoder transforms one row ahead: tall images, tile
    // rows, one and several macroblock columns (hard tile rows: in the
    // lossless round trips).
    {"rgb-photo-420-quantised-l2-tall", Kind::Photo, 40, 150, 3, 255, {1, 20, 2, false, 1, 3, 0, 0, false}},
    {"rgb-photo-422-quantised-l2-tall", Kind::Photo, 34, 130, 3, 255, {2, 20, 2, false, 1, 1}},
    {"rgb-photo-444-lossless-l2-tall", Kind::Photo, 20, 140, 3, 255, {3, 0, 2, false, 1, 1}},
    {"rgb-photo-444-quantised-l2-tall-tile-rows", Kind::Photo, 37, 115, 3, 255, {3, 30, 2, false, 1, 3, 0, 0, false}},
    {"gray-photo-quantised-l2-one-column-tall", Kind::Photo, 16, 100, 1, 255, {0, 30, 2, false, 1, 1}},
    {"gray16-noise-lossless-l2-tall", Kind::Noise, 24, 90, 1, 65535, {0, 0, 2, false, 1, 1}},
    {"gray-photo-quantised-l2-two-rows", Kind::Photo, 50, 20, 1, 255, {0, 40, 2, false, 1, 1}},
    // Several tile columns coded side by side row by row (an image of at
    // least 64 macroblocks per tile column).
    {"rgb-photo-420-quantised-l2-tile-columns", Kind::Photo, 300, 170, 3, 255, {1, 20, 2, false, 3, 2, 0, 0, false}},
    {"rgb-photo-444-lossless-l1-tile-columns", Kind::Photo, 208, 160, 3, 255, {3, 0, 1, false, 2, 1, 0, 0, false}},
    {"gray-noise-quantised-l0-hard-tile-columns", Kind::Noise, 260, 130, 1, 255, {0, 30, 0, false, 2, 3}},
};

// The suites share the prefix Matrix and several fixture names; the class name keeps the full test
// names distinct.
INSTANTIATE_TEST_SUITE_P(Matrix, JxrNonFlatEncode, ::testing::ValuesIn(kEncodeFixtures),
                         [](const auto& info) { return testName(info.param.name); });

} // namespace
} // namespace tuvo::jxrtest
