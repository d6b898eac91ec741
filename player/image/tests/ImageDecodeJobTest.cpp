// Bitmap definition records decoded into pixel buffers: the lossless forms
// against zlib's unpacking (python's for moviec's records), the JPEG forms
// against libjpeg's own decoding with the alpha plane applied, the images
// inside JPEG tags picked by their signatures, and header-only decoding.
#include "player/image/ImageDecodeJob.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/image/PixelBuffer.h"
#include "player/image/tests/ImageFixtures.h"
#include "player/image/tests/KtfFixtures.h"
#include "player/movie/swf/SwfTags.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/movie/swf/tests/PythonOracle.h"

namespace tuvo {
namespace {

EncodedImage imageOf(const std::vector<uint8_t>& record, int32_t version = 13) {
    EncodedImage image;
    image.record = record.data();
    image.length = int32_t(record.size());
    image.swfVersion = version;
    return image;
}

uint32_t wordAt(PixelBuffer& b, int32_t x, int32_t y) {
    ExpandedPixel p = b.readPixel(x, y);
    return uint32_t(p.alpha) << 24 | uint32_t(p.red) << 16 | uint32_t(p.green) << 8 | p.blue;
}

// A folder of its own under the temporary directory, removed at the end.
struct TempFolder {
    TempFolder() {
        char name[] = "/tmp/tuvo-bitmap-XXXXXX";
        path = mkdtemp(name) ? name : "";
    }
    ~TempFolder() {
        if (!path.empty())
            std::system(("rm -rf " + path).c_str());
    }
    std::string file(const char* name) const { return path + "/" + name; }
    std::string path;
};

// A 7 x 5 picture with alpha rising across it, as a PNG; its RGBA bytes.
std::vector<uint8_t> makePng(const std::string& png) {
    std::vector<uint8_t> none, rgba;
    EXPECT_EQ(test::runCommand("ffmpeg -v error -f lavfi -i 'testsrc=size=7x5:rate=1,format=rgba,"
                               "geq=r=r(X\\,Y):g=g(X\\,Y):b=b(X\\,Y):a=40*X+5*Y' -frames:v 1 -y " + png,
                               {}, none),
              0);
    EXPECT_EQ(test::runCommand("ffmpeg -v error -i " + png + " -f rawvideo -pix_fmt rgba -", {}, rgba), 0);
    return rgba;
}

// The whole record (header included) of the first tag with the code.
std::vector<uint8_t> recordOf(const std::vector<uint8_t>& swf, int code) {
    std::vector<test::TagRecord> tags = test::walkTags(swf, test::readMovieHeader(swf).firstTag);
    const test::TagRecord* tag = test::findTag(tags, code);
    if (!tag)
        return {};
    size_t header = tag->longHeader ? 6 : 2;
    return std::vector<uint8_t>(swf.begin() + tag->bodyStart - header, swf.begin() + tag->bodyStart + tag->length);
}

TEST(ImageDecodeJob, MoviecLosslessRecordDecodesAsZlibUnpacksIt) {
    TempFolder folder;
    std::string png = folder.file("p.png");
    std::vector<uint8_t> rgba = makePng(png);
    ASSERT_EQ(rgba.size(), 7u * 5 * 4);
    std::vector<uint8_t> swf = test::compileDescription("movie version=10\nbitmap Pic file=" + png + "\n");
    std::vector<uint8_t> record = recordOf(swf, kTagDefineBitsLossless2);
    ASSERT_FALSE(record.empty());
    PixelBuffer b;
    ASSERT_TRUE(decodeNow(b, imageOf(record), DecodeExtent::Whole));
    EXPECT_EQ(b.format(), PixelFormat::Argb32);
    EXPECT_EQ(b.width(), 7);
    EXPECT_EQ(b.height(), 5);
    EXPECT_TRUE(b.hasAlpha());
    // python's zlib unpacks the ARGB words of the record (after its id,
    // format and size: 7 bytes of body, 6 of header).
    bool ok = false;
    std::vector<uint8_t> packed(record.begin() + 6 + 7, record.end());
    std::vector<uint8_t> argb = test::runPython(
        "import sys, zlib\nsys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read()))\n", packed, &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(argb.size(), 7u * 5 * 4);
    for (int32_t y = 0; y < 5; ++y) {
        for (int32_t x = 0; x < 7; ++x) {
            const uint8_t* p = &argb[size_t(y * 7 + x) * 4];
            uint32_t expected = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            EXPECT_EQ(wordAt(b, x, y), expected) << x << "," << y;
            EXPECT_EQ(expected >> 24, rgba[size_t(y * 7 + x) * 4 + 3]);
        }
    }
}

// A lossless record of the code, format and size (3 x 2 here) whose zlib
// stream holds the bytes given (palette, then padded rows).
std::vector<uint8_t> losslessRecord(int code, uint8_t format, int paletteSize, const std::vector<uint8_t>& unpacked,
                                    size_t cutStream = 0) {
    std::vector<uint8_t> packed = test::deflateBytes(unpacked);
    packed.resize(packed.size() - cutStream);
    std::vector<uint8_t> body = {format, 3, 0, 2, 0};
    if (format <= 3)
        body.push_back(uint8_t(paletteSize - 1));
    body.insert(body.end(), packed.begin(), packed.end());
    return test::swfRecord(code, body);
}

TEST(ImageDecodeJob, LosslessFormsByFormatByte) {
    struct Case {
        const char* name;
        int code;
        uint8_t format;
        int paletteSize;
        std::vector<uint8_t> unpacked;
        int32_t pixelFormat;
        bool hasAlpha;
        uint32_t expected[6];  // the pixels read back, 0xAARRGGBB
    } cases[] = {
        {"opaque palette", kTagDefineBitsLossless, 3, 2,
         {255, 0, 0, 0, 0, 255, /* rows: */ 0, 1, 0, 0, 1, 1, 0, 0},
         PixelFormat::Indexed8, false,
         {0xFFFF0000, 0xFF0000FF, 0xFFFF0000, 0xFF0000FF, 0xFF0000FF, 0xFFFF0000}},
        // Palette colours are stored premultiplied; one above its alpha is
        // held at the alpha.
        {"palette with alpha", kTagDefineBitsLossless2, 3, 2,
         {255, 0, 0, 128, 0, 0, 255, 255, /* rows: */ 0, 1, 1, 0, 1, 0, 0, 0},
         PixelFormat::Indexed8, true,
         {0x80800000, 0xFF0000FF, 0xFF0000FF, 0xFF0000FF, 0x80800000, 0x80800000}},
        // Two-bit indices, four to a byte from the top bits down.
        {"2-bit palette", kTagDefineBitsLossless, 1, 3,
         {10, 20, 30, 40, 50, 60, 70, 80, 90, /* rows: */ 0x24, 0, 0, 0, 0x90, 0, 0, 0},
         PixelFormat::Indexed2, false,
         {0xFF0A141E, 0xFF46505A, 0xFF28323C, 0xFF46505A, 0xFF28323C, 0xFF0A141E}},
        // 5-bit channels widen as 0 -> 0 and v -> 8v + 7; samples are big-endian.
        {"15-bit", kTagDefineBitsLossless, 4, 0,
         {0x7C, 0x00, 0x03, 0xE0, 0x00, 0x1F, 0, 0, 0x00, 0x00, 0x7F, 0xFF, 0x42, 0x10, 0, 0},
         PixelFormat::Rgb555, false,
         {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFF000000, 0xFFFFFFFF, 0xFF878787}},
        // Stored alpha, red, green, blue; DefineBitsLossless2 keeps the alpha.
        {"32-bit with alpha", kTagDefineBitsLossless2, 5, 0,
         {0x80, 0x40, 0x20, 0x10, 0xFF, 1, 2, 3, 0, 0, 0, 0, 0x10, 0x20, 0x30, 0x40, 0xFF, 0xFF, 0, 0, 0x40, 0x40, 0, 0},
         PixelFormat::Argb32, true,
         {0x80402010, 0xFF010203, 0x00000000, 0x10101010, 0xFFFF0000, 0x40400000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> record = losslessRecord(c.code, c.format, c.paletteSize, c.unpacked);
        PixelBuffer b;
        ASSERT_TRUE(decodeNow(b, imageOf(record), DecodeExtent::Whole));
        EXPECT_EQ(b.format(), c.pixelFormat);
        EXPECT_EQ(b.hasAlpha(), c.hasAlpha);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(wordAt(b, i % 3, i / 3), c.expected[i]) << i;
        // Header only: the format, size and alpha without pixels.
        PixelBuffer header;
        ASSERT_TRUE(decodeNow(header, imageOf(record), DecodeExtent::HeaderOnly));
        EXPECT_EQ(header.bits(), nullptr);
        EXPECT_EQ(header.format(), c.pixelFormat);
        EXPECT_EQ(header.width(), 3);
        EXPECT_EQ(header.height(), 2);
        EXPECT_EQ(header.hasAlpha(), c.hasAlpha);
    }
}

TEST(ImageDecodeJob, LosslessEdgeCases) {
    // A colour count byte of 255 reads 256 colours of 3 bytes.
    std::vector<uint8_t> table(256 * 3);
    for (int i = 0; i < 256; ++i)
        table[size_t(i) * 3] = uint8_t(i);
    std::vector<uint8_t> rows = {0, 128, 255, 0, 7, 8, 9, 0};
    table.insert(table.end(), rows.begin(), rows.end());
    PixelBuffer full;
    ASSERT_TRUE(decodeNow(full, imageOf(losslessRecord(kTagDefineBitsLossless, 3, 256, table)), DecodeExtent::Whole));
    EXPECT_EQ(full.paletteCount(), 256);
    EXPECT_EQ(wordAt(full, 2, 0), 0xFFFF0000u);
    EXPECT_EQ(wordAt(full, 2, 1), 0xFF090000u);

    // Format byte 7 fails; so does 6 (a video frame no tag carries).
    for (uint8_t format : {6, 7}) {
        PixelBuffer b;
        std::vector<uint8_t> record = test::swfRecord(kTagDefineBitsLossless, {format, 3, 0, 2, 0, 0});
        ImageDecodeJob job(b, imageOf(record));
        job.init(DecodeExtent::Whole);
        job.decode();
        EXPECT_TRUE(job.failed()) << int(format);
        EXPECT_EQ(b.bits(), nullptr);
    }

    // A stream cut short: the rows it still holds, zero after them.
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 6; ++i)
        pixels.insert(pixels.end(), {0xFF, uint8_t(i), uint8_t(i), uint8_t(i)});
    // A stored (uncompressed) block puts the first bytes where the cut can
    // keep them: python's zlib at level 0.
    bool ok = false;
    std::vector<uint8_t> stored = test::runPython(
        "import sys, zlib\nsys.stdout.buffer.write(zlib.compress(sys.stdin.buffer.read(), 0))\n", pixels, &ok);
    ASSERT_TRUE(ok);
    // Header (2), stored block header (5), the first row (12 bytes): no more.
    stored.resize(2 + 5 + 12);
    std::vector<uint8_t> body = {5, 3, 0, 2, 0};
    body.insert(body.end(), stored.begin(), stored.end());
    PixelBuffer cut;
    ASSERT_TRUE(decodeNow(cut, imageOf(test::swfRecord(kTagDefineBitsLossless, body)), DecodeExtent::Whole));
    EXPECT_EQ(wordAt(cut, 2, 0), 0xFF020202u);
    // The missing rows are zero; the buffer is opaque whatever its words hold.
    EXPECT_EQ(wordAt(cut, 0, 1), 0u);
    EXPECT_EQ(wordAt(cut, 2, 1), 0u);
    EXPECT_FALSE(cut.hasAlpha());
}

// A stream damaged inside a row stops the decode with the rows given so far
// in their stored form: premultiplied, no colour above its alpha.
TEST(ImageDecodeJob, ADamagedLosslessStreamLeavesValidPixels) {
    const std::vector<uint8_t> body = {
        0x05, 0x02, 0x00, 0x02, 0x00, 0x78, 0x9C, 0x6B, 0x70, 0x50, 0x10, 0x68, 0x40, 0xC2, 0x00, 0x92,
        0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92,
        0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92,
        0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92, 0x92,
        0x92, 0x92, 0x92, 0x22, 0xD0, 0x03, 0xC1
    };
    std::vector<uint8_t> record = test::swfRecord(kTagDefineBitsLossless2, body);
    PixelBuffer b;
    ImageDecodeJob job(b, imageOf(record));
    job.init(DecodeExtent::Whole);
    job.decode();
    EXPECT_TRUE(job.failed());
    ASSERT_NE(b.bits(), nullptr);
    for (int32_t y = 0; y < b.height(); ++y)
        for (int32_t x = 0; x < b.width(); ++x) {
            ExpandedPixel p = b.readPixel(x, y);
            EXPECT_LE(std::max({p.red, p.green, p.blue}), p.alpha) << x << "," << y;
        }
}

TEST(ImageDecodeJob, JpegTagsDecodeAsLibjpegWithTheirAlphaPlane) {
    test::RgbaImage picture = test::gradientImage(21, 13, false);
    std::vector<uint8_t> jpeg = test::writeJpeg(picture, 90);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> reference = test::readJpeg(jpeg, w, h);
    ASSERT_EQ(w, 21);
    // An alpha stream of fewer bytes than pixels: the rest is transparent.
    std::vector<uint8_t> alpha(21 * 13 - 30);
    for (size_t i = 0; i < alpha.size(); ++i)
        alpha[i] = uint8_t(i * 7);
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        bool withAlpha;
    } cases[] = {
        {"DefineBitsJPEG2", test::swfRecord(kTagDefineBitsJpeg2, jpeg), false},
        {"DefineBitsJPEG3", test::jpeg3Record(jpeg, test::deflateBytes(alpha)), true},
        {"DefineBitsJPEG4 with alpha", test::jpeg4Record(jpeg, 0, test::deflateBytes(alpha)), true},
        // Nothing after the image: no alpha.
        {"DefineBitsJPEG4 without alpha", test::jpeg4Record(jpeg, 0, {}), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBuffer b;
        ImageDecodeJob job(b, imageOf(c.record));
        job.init(DecodeExtent::Whole);
        EXPECT_EQ(job.decoderKind(), kDecoderJpeg);
        job.decode();
        ASSERT_FALSE(job.failed());
        ASSERT_NE(b.bits(), nullptr);
        EXPECT_EQ(b.hasAlpha(), c.withAlpha);
        for (int32_t y = 0; y < 13; ++y) {
            for (int32_t x = 0; x < 21; ++x) {
                size_t i = size_t(y) * 21 + size_t(x);
                uint32_t expected = reference[i];
                if (c.withAlpha) {
                    uint32_t a = i < alpha.size() ? alpha[i] : 0;
                    uint32_t r = std::min((expected >> 16) & 0xff, a), g = std::min((expected >> 8) & 0xff, a),
                             bl = std::min(expected & 0xff, a);
                    expected = a << 24 | r << 16 | g << 8 | bl;
                }
                ASSERT_EQ(wordAt(b, x, y), expected) << x << "," << y;
            }
        }
        // Header only: the size, and alpha as the tag promises it.
        PixelBuffer header;
        ASSERT_TRUE(decodeNow(header, imageOf(c.record), DecodeExtent::HeaderOnly));
        EXPECT_EQ(header.width(), 21);
        EXPECT_EQ(header.height(), 13);
        EXPECT_EQ(header.hasAlpha(), c.withAlpha);
        EXPECT_EQ(header.bits(), nullptr);
    }
}

// DefineBits takes its tables from the movie's JPEGTables; JPEG data that
// begins with the stray markers FF D9 FF D8 decodes as the image after them.
TEST(ImageDecodeJob, SharedTablesAndTheStrayLeadingMarkers) {
    test::RgbaImage picture = test::gradientImage(17, 9, false);
    std::vector<uint8_t> tables, abbreviated;
    test::writeJpegTablesAndImage(picture, 75, tables, abbreviated);
    std::vector<uint8_t> whole = test::writeJpeg(picture, 75);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> reference = test::readJpeg(whole, w, h);
    std::vector<uint8_t> prefixed = {0xFF, 0xD9, 0xFF, 0xD8};
    prefixed.insert(prefixed.end(), whole.begin(), whole.end());
    // The movie's tables may carry the stray markers too.
    std::vector<uint8_t> prefixedTables = {0xFF, 0xD9, 0xFF, 0xD8};
    prefixedTables.insert(prefixedTables.end(), tables.begin(), tables.end());
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        const std::vector<uint8_t>* tables;
    } cases[] = {
        {"DefineBits", test::swfRecord(kTagDefineBits, abbreviated), &tables},
        {"DefineBits, tables with the stray markers", test::swfRecord(kTagDefineBits, abbreviated), &prefixedTables},
        {"DefineBitsJPEG2 with the stray markers", test::swfRecord(kTagDefineBitsJpeg2, prefixed), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EncodedImage image = imageOf(c.record);
        if (c.tables) {
            image.jpegTables = c.tables->data();
            image.jpegTablesLength = int32_t(c.tables->size());
        }
        PixelBuffer b;
        ASSERT_TRUE(decodeNow(b, image, DecodeExtent::Whole));
        EXPECT_EQ(b.width(), 17);
        EXPECT_EQ(b.height(), 9);
        // Pixels of the movie's tables are marked so (the cache keeps them
        // while anything uses them).
        EXPECT_EQ(b.sharedTablesJpeg, c.tables != nullptr);
        for (int32_t y = 0; y < 9; ++y)
            for (int32_t x = 0; x < 17; ++x)
                ASSERT_EQ(wordAt(b, x, y), reference[size_t(y) * 17 + size_t(x)]) << x << "," << y;
    }
    // DefineBits without the movie's tables cannot decode.
    PixelBuffer none;
    EXPECT_FALSE(decodeNow(none, imageOf(cases[0].record), DecodeExtent::Whole));
}

TEST(ImageDecodeJob, JpegTagsPickTheDecoderByTheImageSignature) {
    test::RgbaImage picture = test::gradientImage(6, 4, true);
    std::vector<uint8_t> png = test::writePng(picture, true);
    std::vector<uint8_t> indices(6 * 4, 1);
    indices[0] = 2;
    std::vector<uint8_t> gif = test::writeGif(6, 4, indices, {0, 0, 0, 255, 0, 0, 0, 0, 255}, -1, false);
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        int32_t kind;
        int32_t format;
        uint32_t first;  // pixel (0, 0)
    } cases[] = {
        {"PNG in DefineBitsJPEG2", test::swfRecord(kTagDefineBitsJpeg2, png), kDecoderPng, PixelFormat::Argb32, 0},
        {"GIF in DefineBitsJPEG2", test::swfRecord(kTagDefineBitsJpeg2, gif), kDecoderGif, PixelFormat::Indexed8,
         0xFF0000FFu},
        {"PNG in DefineBitsJPEG3", test::jpeg3Record(png, {}), kDecoderPng, PixelFormat::Argb32, 0},
    };
    uint32_t a = picture.at(0, 0) >> 24;
    uint32_t straight = picture.at(0, 0);
    cases[0].first = cases[2].first = a << 24 | (((straight >> 16) & 0xff) * a >> 8) << 16 |
                                      (((straight >> 8) & 0xff) * a >> 8) << 8 | ((straight & 0xff) * a >> 8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBuffer b;
        ImageDecodeJob job(b, imageOf(c.record));
        job.init(DecodeExtent::Whole);
        EXPECT_EQ(job.decoderKind(), c.kind);
        job.decode();
        ASSERT_NE(b.bits(), nullptr);
        EXPECT_EQ(b.format(), c.format);
        EXPECT_EQ(wordAt(b, 0, 0), c.first);
    }
    // Header-only decoding of a GIF: 8-bit indices of the screen's size,
    // alpha known only after decoding.
    PixelBuffer header;
    ASSERT_TRUE(decodeNow(header, imageOf(cases[1].record), DecodeExtent::HeaderOnly));
    EXPECT_EQ(header.format(), PixelFormat::Indexed8);
    EXPECT_EQ(header.width(), 6);
    EXPECT_TRUE(header.alphaAfterDecode);
}

// A compressed-texture file inside a JPEG tag is recognised by its
// signature and shows as its decoded levels: a block file's DXT1, PVRTC and
// ETC1 blocks side by side (here solid red, green and blue), level 0 at the
// top, level 1 below it; a file that does not parse fails, in both extents.
TEST(ImageDecodeJob, ATextureInsideAJpegTagShowsItsLevels) {
    auto four = [](std::vector<uint8_t> block, int times) {
        std::vector<uint8_t> out;
        for (int i = 0; i < times; ++i)
            out.insert(out.end(), block.begin(), block.end());
        return out;
    };
    testing::Ktf k;
    k.version = -1;
    k.levels = 2;
    // 8 x 8: four blocks (PVRTC: four at least at every level); 4 x 4: one.
    const std::vector<uint8_t> red = {0, 0xf8, 0, 0, 0, 0, 0, 0}, green = {0, 0, 0, 0, 0xe0, 0x83, 0xe0, 0x83},
                               blue = {0, 0, 0xff, 0, 0, 0, 0, 0};
    k.field(four(red, 4)).field(four(green, 4)).field(four(blue, 4));
    k.field(four(red, 1)).field(four(green, 4)).field({});
    std::vector<uint8_t> record = test::swfRecord(kTagDefineBitsJpeg2, k.bytes());
    PixelBuffer header;
    ASSERT_TRUE(decodeNow(header, imageOf(record), DecodeExtent::HeaderOnly));
    EXPECT_EQ(header.width(), 24);
    EXPECT_EQ(header.height(), 12);
    PixelBuffer b;
    ImageDecodeJob job(b, imageOf(record));
    job.init(DecodeExtent::Whole);
    EXPECT_EQ(job.decoderKind(), kDecoderTexture);
    job.decode();
    ASSERT_FALSE(job.failed());
    ASSERT_NE(b.bits(), nullptr);
    EXPECT_FALSE(b.hasAlpha());
    // ETC1 solid blue with modifier +2: (2, 2, 255).
    const uint32_t colours[3] = {0xffff0000u, 0xff00ff00u, 0xff0202ffu};
    for (int32_t y = 0; y < 12; ++y)
        for (int32_t x = 0; x < 24; ++x) {
            int32_t variant = x / 8, inVariant = x % 8;
            uint32_t want = y < 8 ? colours[variant] : (inVariant < 4 && variant < 2) ? colours[variant] : 0;
            ASSERT_EQ(wordAt(b, x, y), want) << x << "," << y;
        }
    // A cube map: each level's faces in a cross, -x, +z, +x, -z across the
    // middle, +y above +z and -y below it (DXT1 faces of six colours).
    testing::Ktf cube;
    cube.version = -1;
    cube.format = 0x80 | 3;
    cube.log2Width = cube.log2Height = 2;
    const uint16_t faceColours[6] = {0xf800, 0x07e0, 0x001f, 0xffe0, 0xf81f, 0x07ff};
    for (uint16_t c : faceColours)
        cube.field({uint8_t(c), uint8_t(c >> 8), 0, 0, 0, 0, 0, 0}).field({}).field({});
    PixelBuffer cubeView;
    ASSERT_TRUE(decodeNow(cubeView, imageOf(test::swfRecord(kTagDefineBitsJpeg2, cube.bytes())),
                               DecodeExtent::Whole));
    EXPECT_EQ(cubeView.width(), 48);
    EXPECT_EQ(cubeView.height(), 18);
    const int cells[6][2] = {{2, 1}, {0, 1}, {1, 0}, {1, 2}, {1, 1}, {3, 1}};
    const uint32_t rgb[6] = {0xffff0000u, 0xff00ff00u, 0xff0000ffu, 0xffffff00u, 0xffff00ffu, 0xff00ffffu};
    for (int face = 0; face < 6; ++face)
        EXPECT_EQ(wordAt(cubeView, cells[face][0] * 4 + 1, cells[face][1] * 4 + 2), rgb[face]) << face;
    EXPECT_EQ(wordAt(cubeView, 1, 1), 0u);
    // A sub-block running past the file's end.
    std::vector<uint8_t> broken = k.bytes();
    broken[10] = 0x7f;  // the first length field's high byte
    std::vector<uint8_t> brokenRecord = test::swfRecord(kTagDefineBitsJpeg2, broken);
    for (DecodeExtent extent : {DecodeExtent::Whole, DecodeExtent::HeaderOnly}) {
        SCOPED_TRACE(extent == DecodeExtent::HeaderOnly ? "header only" : "whole");
        PixelBuffer failed;
        ImageDecodeJob bad(failed, imageOf(brokenRecord));
        bad.init(extent);
        bad.decode();
        EXPECT_TRUE(bad.failed());
        EXPECT_FALSE(bad.contentError());
        EXPECT_EQ(failed.bits(), nullptr);
    }
}

// A JPEG XR file inside DefineBitsJPEG2 decodes through its decoder, as the
// reference decoder reads it (lossless: exactly the samples given).
TEST(ImageDecodeJob, JpegXrInsideAJpegTag) {
    if (!test::haveJxrTools())
        FAIL() << "JxrEncApp/JxrDecApp not installed (scripts/install-deps)";
    test::RgbaImage picture = test::gradientImage(19, 11, false);
    std::vector<uint8_t> samples = test::jxrSamplesOf(picture, test::JxrSamples::Rgb);
    test::Bytes file;
    ASSERT_TRUE(test::jxrReferenceEncode("job-rgb", 19, 11, test::JxrSamples::Rgb, samples, "-c 0 -q 1", file));
    std::vector<uint8_t> record = test::swfRecord(kTagDefineBitsJpeg2, file);
    PixelBuffer header;
    ASSERT_TRUE(decodeNow(header, imageOf(record), DecodeExtent::HeaderOnly));
    EXPECT_EQ(header.width(), 19);
    EXPECT_EQ(header.height(), 11);
    EXPECT_EQ(header.bits(), nullptr);
    PixelBuffer b;
    ImageDecodeJob job(b, imageOf(record));
    job.init(DecodeExtent::Whole);
    EXPECT_EQ(job.decoderKind(), kDecoderJpegXr);
    job.decode();
    ASSERT_NE(b.bits(), nullptr);
    for (int32_t y = 0; y < 11; ++y)
        for (int32_t x = 0; x < 19; ++x)
            ASSERT_EQ(wordAt(b, x, y), picture.at(x, y)) << x << "," << y;
}

TEST(ImageDecodeJob, DamagedTagsAndOffsets) {
    // A negative alpha offset damages the content.
    std::vector<uint8_t> record = test::swfRecord(kTagDefineBitsJpeg3, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xD8});
    PixelBuffer b;
    bool contentError = false;
    EXPECT_FALSE(decodeNow(b, imageOf(record), DecodeExtent::Whole, &contentError));
    EXPECT_TRUE(contentError);
    // A record cut inside its body is only incomplete.
    std::vector<uint8_t> cut = test::swfRecord(kTagDefineBitsJpeg2, {0xFF, 0xD8, 0xFF});
    cut.resize(cut.size() - 1);
    contentError = false;
    EXPECT_FALSE(decodeNow(b, imageOf(cut), DecodeExtent::Whole, &contentError));
    EXPECT_FALSE(contentError);
}

}  // namespace
}  // namespace tuvo
