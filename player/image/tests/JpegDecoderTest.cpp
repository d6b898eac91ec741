#include "player/image/JpegDecoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" {
#include <jpeglib.h>
#include <jerror.h>
}

#include "player/image/PixelBuffer.h"
#include "player/image/tests/ImageFixtures.h"
#include "player/movie/swf/SwfReader.h"

// Fixtures are written by libjpeg's compressor, and libjpeg's own
// decompression of the same bytes is the oracle of the decoded pixels.
// The helpers live in a namespace of their own: the test files of the
// program share one scope.

namespace tuvo {
namespace jpegtest {
namespace {

using Bytes = std::vector<uint8_t>;

// Samples of a w x h image with smooth gradients, hard-edged shapes and a
// little noise: enough detail for visible block edges at low quality.
Bytes pattern(int w, int h, int components, uint32_t seed) {
    Bytes s(size_t(w) * size_t(h) * size_t(components));
    uint32_t noise = seed * 2654435761u + 1;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c) {
                noise = noise * 1664525u + 1013904223u;
                int v = (x * (3 + c) + y * (5 - c) + int(seed) * 17) & 255;
                if (((x / 5) + (y / 7) + c) % 3 == 0)
                    v = 255 - v / 2;
                v += int(noise >> 29) - 4;
                s[(size_t(y) * size_t(w) + size_t(x)) * size_t(components) + size_t(c)] =
                    uint8_t(std::clamp(v, 0, 255));
            }
    return s;
}

// 8 x 8 blocks under strong noise with steps at their edges that the edge
// filter (not the flat one) meets: dark and light from one block column to
// the next (luma steps), red and blue tints from one block row to the next
// (chroma steps). One component: the levels alone.
Bytes blocky(int w, int h, int components, uint32_t seed) {
    Bytes s(size_t(w) * size_t(h) * size_t(components));
    uint32_t noise = seed * 2654435761u + 7;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < components; ++c) {
                noise = noise * 1664525u + 1013904223u;
                int level = (x / 8) & 1 ? 180 : 60;
                int tint = (y / 8) & 1 ? 60 : -60;
                int v = components == 1 ? level + ((y / 8) & 1) * 40 : level + (c == 0 ? tint : c == 2 ? -tint : 0);
                s[(size_t(y) * size_t(w) + size_t(x)) * size_t(components) + size_t(c)] =
                    uint8_t(std::clamp(v + int(noise >> 27) - 16, 0, 255));
            }
    return s;
}

void silent(j_common_ptr, int) {}

using Encoding = test::JpegEncoding;
using SharedTables = test::JpegSharedTables;
using test::encodeJpeg;
using test::encodeAbbreviatedJpeg;

// libjpeg's decompression of bytes into colour space `out` at 1/scale.
struct Oracle {
    int w = 0, h = 0, components = 0;
    Bytes samples;
    int64_t q0 = 0, q1 = 0;
    bool hasQ0 = false, hasQ1 = false;
    int at(int x, int y, int c) const {
        return samples[(size_t(y) * size_t(w) + size_t(x)) * size_t(components) + size_t(c)];
    }
};

int64_t sumOf(const JQUANT_TBL* t) {
    int64_t s = 0;
    for (int i = 0; i < DCTSIZE2; ++i)
        s += t->quantval[i];
    return s;
}

Oracle libjpegDecode(const Bytes& bytes, J_COLOR_SPACE out, int scale = 1) {
    jpeg_decompress_struct c;
    jpeg_error_mgr err;
    c.err = jpeg_std_error(&err);
    err.emit_message = silent;
    jpeg_create_decompress(&c);
    jpeg_mem_src(&c, bytes.data(), (unsigned long)bytes.size());
    jpeg_read_header(&c, TRUE);
    c.out_color_space = out;
    c.scale_num = 1;
    c.scale_denom = JDIMENSION(scale);
    jpeg_start_decompress(&c);
    Oracle o;
    o.w = int(c.output_width);
    o.h = int(c.output_height);
    o.components = c.output_components;
    o.samples.resize(size_t(o.w) * size_t(o.h) * size_t(o.components));
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = o.samples.data() + size_t(c.output_scanline) * size_t(o.w) * size_t(o.components);
        jpeg_read_scanlines(&c, &row, 1);
    }
    if ((o.hasQ0 = c.quant_tbl_ptrs[0] != nullptr))
        o.q0 = sumOf(c.quant_tbl_ptrs[0]);
    if ((o.hasQ1 = c.quant_tbl_ptrs[1] != nullptr))
        o.q1 = sumOf(c.quant_tbl_ptrs[1]);
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    return o;
}

uint32_t word(int r, int g, int b) { return 0xFF000000u | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b); }

std::vector<uint32_t> rgbWords(const Oracle& o) {
    std::vector<uint32_t> out;
    for (int y = 0; y < o.h; ++y)
        for (int x = 0; x < o.w; ++x)
            out.push_back(word(o.at(x, y, 0), o.at(x, y, 1), o.at(x, y, 2)));
    return out;
}

std::vector<uint32_t> pixelsOf(PixelBuffer& b) {
    std::vector<uint32_t> out;
    if (!b.bits())
        return out;
    for (int32_t y = 0; y < b.height(); ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(b.rowAt(y));
        out.insert(out.end(), row, row + b.width());
    }
    return out;
}

struct Decoded {
    int32_t result = 0;
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
};

Decoded driverDecode(const Bytes& bytes, uint16_t deblocking = 0, int32_t scale = 1) {
    SwfReader reader;
    reader.init(bytes.data(), 0, int32_t(bytes.size()));
    JpegDecoder decoder;
    Decoded d;
    if (!decoder.open(reader)) {
        d.result = -1;
        return d;
    }
    PixelBuffer buffer;
    bool badHuffman = true;
    d.result = decoder.decodeInto(buffer, &badHuffman, deblocking, scale);
    EXPECT_FALSE(badHuffman);
    d.w = buffer.width();
    d.h = buffer.height();
    d.pixels = pixelsOf(buffer);
    return d;
}

// Index of the first occurrence of the marker 0xFF `code` (from offset 2).
size_t findMarker(const Bytes& b, uint8_t code) {
    for (size_t i = 2; i + 1 < b.size(); ++i)
        if (b[i] == 0xFF && b[i + 1] == code)
            return i;
    return b.size();
}

TEST(JpegDecoder, ColourDecodesAsLibjpegDoesAtEveryScale) {
    const Bytes samples = pattern(100, 60, 3, 1);
    struct Case {
        const char* name;
        Encoding encoding;
    };
    Encoding full;
    full.fullChroma = true;
    Encoding progressive;
    progressive.progressive = true;
    Encoding rgbStored;  // the components stored as RGB, without YCbCr
    rgbStored.jpegSpace = JCS_RGB;
    const Case cases[] = {{"4:2:0", {}}, {"4:4:4", full}, {"progressive", progressive}, {"stored RGB", rgbStored}};
    for (const Case& c : cases) {
        const Bytes jpeg = encodeJpeg(100, 60, samples, c.encoding);
        for (int32_t scale : {1, 2, 4, 8}) {
            SCOPED_TRACE(::testing::Message() << c.name << " scale " << scale);
            Oracle o = libjpegDecode(jpeg, JCS_RGB, scale);
            Decoded d = driverDecode(jpeg, 0, scale);
            ASSERT_EQ(d.result, 0);
            EXPECT_EQ(d.w, (100 + scale - 1) / scale);
            EXPECT_EQ(d.h, (60 + scale - 1) / scale);
            EXPECT_EQ(d.pixels, rgbWords(o));
        }
    }
    Decoded eighth = driverDecode(encodeJpeg(100, 60, samples), 0, 8);
    EXPECT_EQ(eighth.w, 13);
    EXPECT_EQ(eighth.h, 8);
}

TEST(JpegDecoder, GreyscaleGivesOpaqueGreyOfLibjpegsSamples) {
    Encoding grey;
    grey.input = JCS_GRAYSCALE;
    grey.components = 1;
    const Bytes jpeg = encodeJpeg(37, 21, pattern(37, 21, 1, 2), grey);
    Oracle o = libjpegDecode(jpeg, JCS_GRAYSCALE);
    Decoded d = driverDecode(jpeg);
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(d.pixels.size(), size_t(37 * 21));
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 37; ++x) {
            int v = o.at(x, y, 0);
            ASSERT_EQ(d.pixels[size_t(y * 37 + x)], word(v, v, v)) << x << "," << y;
        }
}

TEST(JpegDecoder, CmykMultipliesEachInkByBlack) {
    Encoding cmyk;
    cmyk.input = JCS_CMYK;
    cmyk.components = 4;
    cmyk.jpegSpace = JCS_CMYK;
    const Bytes jpeg = encodeJpeg(24, 16, pattern(24, 16, 4, 3), cmyk);
    Oracle o = libjpegDecode(jpeg, JCS_CMYK);
    ASSERT_EQ(o.components, 4);
    Decoded d = driverDecode(jpeg);
    ASSERT_EQ(d.result, 0);
    ASSERT_EQ(d.pixels.size(), size_t(24 * 16));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 24; ++x) {
            // The stored values as they are (255 is no ink): each colour is
            // its value times black's, over 255.
            int k = o.at(x, y, 3);
            uint32_t expected = word(o.at(x, y, 0) * k / 255, o.at(x, y, 1) * k / 255, o.at(x, y, 2) * k / 255);
            ASSERT_EQ(d.pixels[size_t(y * 24 + x)], expected) << x << "," << y;
        }
    // A deblocking request does not apply to CMYK.
    EXPECT_EQ(driverDecode(jpeg, 0x100).pixels, d.pixels);
}

TEST(JpegDecoder, SizeLimitIs65500) {
    Encoding grey;
    grey.input = JCS_GRAYSCALE;
    grey.components = 1;
    const Bytes jpeg = encodeJpeg(65500, 1, pattern(65500, 1, 1, 4), grey);
    Oracle o = libjpegDecode(jpeg, JCS_GRAYSCALE);
    Decoded d = driverDecode(jpeg);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.w, 65500);
    EXPECT_EQ(d.h, 1);
    std::vector<uint32_t> greys;
    for (int x = 0; x < 65500; ++x)
        greys.push_back(word(o.at(x, 0, 0), o.at(x, 0, 0), o.at(x, 0, 0)));
    EXPECT_EQ(d.pixels, greys);

    // One column more: the frame header says 65501.
    Bytes wide = jpeg;
    size_t sof = findMarker(wide, 0xC0);
    ASSERT_LT(sof + 9, wide.size());
    wide[sof + 7] = 0xFF;
    wide[sof + 8] = 0xDD;
    SwfReader reader;
    reader.init(wide.data(), 0, int32_t(wide.size()));
    JpegDecoder decoder;
    bool badHuffman = true;
    EXPECT_FALSE(decoder.open(reader, &badHuffman));
    EXPECT_FALSE(badHuffman);
    EXPECT_EQ(decoder.lastError(), JERR_IMAGE_TOO_BIG);
    PixelBuffer buffer;
    EXPECT_FALSE(decoder.decode(buffer));
    EXPECT_EQ(buffer.bits(), nullptr);
}

TEST(JpegDecoder, TruncatedScanDataStillGivesTheFullImage) {
    const Bytes jpeg = encodeJpeg(64, 48, pattern(64, 48, 3, 5));
    size_t sos = findMarker(jpeg, 0xDA);
    ASSERT_LT(sos, jpeg.size());
    const Bytes cut(jpeg.begin(), jpeg.begin() + ptrdiff_t(sos + (jpeg.size() - sos) / 2));
    Decoded d = driverDecode(cut);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.w, 64);
    EXPECT_EQ(d.h, 48);
    // libjpeg's memory source ends short data the same way.
    EXPECT_EQ(d.pixels, rgbWords(libjpegDecode(cut, JCS_RGB)));
    EXPECT_NE(d.pixels, driverDecode(jpeg).pixels);

    // Cut inside the header: a clean failure.
    const Bytes header(jpeg.begin(), jpeg.begin() + 40);
    EXPECT_NE(driverDecode(header).result, 0);
    EXPECT_NE(driverDecode(Bytes{}).result, 0);
}

TEST(JpegDecoder, BadHuffmanTableIsReportedWhenOpening) {
    const Bytes samples = pattern(16, 16, 3, 6);
    // Code counts of the first table that add up to more than 256 codes.
    auto spoilHuffman = [](Bytes b) {
        size_t dht = findMarker(b, 0xC4);
        EXPECT_LT(dht + 6, b.size());
        b[dht + 5] = 200;
        b[dht + 6] = 200;
        return b;
    };
    SharedTables shared = encodeAbbreviatedJpeg(16, 16, {samples});
    Bytes notJpeg = {'G', 'I', 'F', '8', '9', 'a', 0, 0};
    struct Case {
        const char* name;
        Bytes bytes;
        bool badHuffman;
    };
    const Case cases[] = {
        {"image", spoilHuffman(encodeJpeg(16, 16, samples)), true},
        {"tables only", spoilHuffman(shared.tables), true},
        {"not a JPEG", notJpeg, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SwfReader reader;
        reader.init(c.bytes.data(), 0, int32_t(c.bytes.size()));
        JpegDecoder decoder;
        bool badHuffman = !c.badHuffman;
        EXPECT_NE(decoder.begin(reader, &badHuffman), 0);
        EXPECT_EQ(badHuffman, c.badHuffman);
    }
}

TEST(JpegDecoder, SharedTablesDecoderDecodesEachImageInTurn) {
    const Bytes first = pattern(40, 24, 3, 7), second = pattern(40, 24, 3, 8);
    SharedTables shared = encodeAbbreviatedJpeg(40, 24, {first, second});
    // Bytes after the tables' end-of-image marker are left in the source
    // buffer by libjpeg; the next image must not see them.
    Bytes padded = shared.tables;
    padded.insert(padded.end(), {0x00, 0x00, 0x00});
    SwfReader tables;
    tables.init(padded.data(), 0, int32_t(padded.size()));
    JpegDecoder decoder;
    ASSERT_TRUE(decoder.open(tables));
    EXPECT_EQ(decoder.imageWidth(), 0);
    const Bytes full[] = {encodeJpeg(40, 24, first), encodeJpeg(40, 24, second)};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        SwfReader image;
        image.init(shared.images[size_t(i)].data(), 0, int32_t(shared.images[size_t(i)].size()));
        decoder.setReader(image);
        PixelBuffer buffer;
        ASSERT_TRUE(decoder.decode(buffer));
        // The same scan data as the stand-alone file of the same settings.
        EXPECT_EQ(pixelsOf(buffer), rgbWords(libjpegDecode(full[i], JCS_RGB)));
    }

    // Tables and image one after the other in one stream: opening reads the
    // tables, decoding goes on with the image.
    Bytes both = shared.tables;
    both.insert(both.end(), shared.images[0].begin(), shared.images[0].end());
    SwfReader reader;
    reader.init(both.data(), 0, int32_t(both.size()));
    JpegDecoder single;
    ASSERT_TRUE(single.open(reader));
    PixelBuffer buffer;
    ASSERT_TRUE(single.decode(buffer));
    EXPECT_EQ(pixelsOf(buffer), rgbWords(libjpegDecode(full[0], JCS_RGB)));
}

TEST(JpegDecoder, UnknownColourSpaceGivesTransparentPixels) {
    Encoding two;
    two.input = JCS_UNKNOWN;
    two.components = 2;
    two.jpegSpace = JCS_UNKNOWN;
    const Bytes jpeg = encodeJpeg(16, 8, pattern(16, 8, 2, 15), two);
    Decoded d = driverDecode(jpeg);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.pixels, std::vector<uint32_t>(16 * 8, 0u));
}

TEST(JpegDecoder, ReaderIsLeftPastTrailingAppSegments) {
    Encoding fine;
    fine.quality = 95;
    const Bytes jpeg = encodeJpeg(48, 48, pattern(48, 48, 3, 9), fine);
    ASSERT_GT(jpeg.size(), 1024u);  // several refills
    const Bytes app1 = {0xFF, 0xE1, 0x00, 0x06, 'a', 'b', 'c', 'd'};
    const Bytes app15 = {0xFF, 0xEF, 0x00, 0x02};
    const Bytes other = {0xFF, 0xDB, 0x00, 0x04, 1, 2};
    const Bytes truncatedApp = {0xFF, 0xE2, 0x40, 0x00, 1, 2};
    // Where the refills leave the reader: the end of the 512-byte piece
    // that holds the end-of-image marker.
    const size_t lastRefillEnd = (jpeg.size() + 511) / 512 * 512;
    struct Case {
        const char* name;
        std::vector<Bytes> parts;
        size_t trailer;    // bytes of filler after the parts
        size_t position;   // expected; 0 for where the refills left it
        bool error;
    };
    const Case cases[] = {
        {"two segments", {app1, app15}, 3000, jpeg.size() + app1.size() + app15.size(), false},
        {"a segment at the very end", {app1}, 0, jpeg.size() + app1.size(), false},
        {"no segment", {other}, 3000, 0, false},
        {"a segment past the end", {app1, truncatedApp}, 0, jpeg.size() + app1.size(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes data = jpeg;
        for (const Bytes& p : c.parts)
            data.insert(data.end(), p.begin(), p.end());
        data.insert(data.end(), c.trailer, 0x00);
        SwfReader reader;
        reader.init(data.data(), 0, int32_t(data.size()));
        JpegDecoder decoder;
        ASSERT_TRUE(decoder.open(reader));
        PixelBuffer buffer;
        ASSERT_TRUE(decoder.decode(buffer));
        EXPECT_EQ(reader.error != 0, c.error);
        EXPECT_EQ(size_t(reader.position), c.position ? c.position : std::min(data.size(), lastRefillEnd));
    }
}

TEST(JpegDecoder, RefusesABufferOfAnotherSizeAndAnUnknownScale) {
    const Bytes jpeg = encodeJpeg(16, 16, pattern(16, 16, 3, 10));
    SwfReader reader;
    reader.init(jpeg.data(), 0, int32_t(jpeg.size()));
    JpegDecoder decoder;
    ASSERT_TRUE(decoder.open(reader));
    PixelBuffer small;
    ASSERT_TRUE(small.allocate(PixelFormat::Argb32, 4, 4));
    bool badHuffman = false;
    EXPECT_EQ(decoder.decodeInto(small, &badHuffman, 0, 3), JpegDecoder::kBadScale);
    EXPECT_EQ(decoder.decodeInto(small, &badHuffman, 0, 2), JpegDecoder::kBufferMismatch);
    EXPECT_NE(small.bits(), nullptr);  // the caller's pixels stay
    EXPECT_EQ(small.width(), 4);

    // A buffer of the output size is decoded into.
    SwfReader again;
    again.init(jpeg.data(), 0, int32_t(jpeg.size()));
    ASSERT_TRUE(decoder.open(again));
    PixelBuffer exact;
    ASSERT_TRUE(exact.allocate(PixelFormat::Argb32, 8, 8));
    EXPECT_EQ(decoder.decodeInto(exact, &badHuffman, 0, 2), 0);
    EXPECT_EQ(pixelsOf(exact), rgbWords(libjpegDecode(jpeg, JCS_RGB, 2)));
}

TEST(JpegDecoder, ReadSizeDescribesWithoutPixels) {
    const Bytes jpeg = encodeJpeg(30, 20, pattern(30, 20, 3, 11));
    SwfReader reader;
    reader.init(jpeg.data(), 0, int32_t(jpeg.size()));
    JpegDecoder decoder;
    ASSERT_TRUE(decoder.open(reader));
    EXPECT_EQ(decoder.imageWidth(), 30);
    EXPECT_EQ(decoder.imageHeight(), 20);
    PixelBuffer buffer;
    ASSERT_TRUE(decoder.readSize(buffer));
    EXPECT_EQ(buffer.format(), PixelFormat::Argb32);
    EXPECT_EQ(buffer.width(), 30);
    EXPECT_EQ(buffer.height(), 20);
    EXPECT_EQ(buffer.rowBytes(), 120);
    EXPECT_EQ(buffer.bits(), nullptr);
    // The header read stays usable for the decode that follows.
    EXPECT_TRUE(decoder.decode(buffer));
    EXPECT_EQ(pixelsOf(buffer), rgbWords(libjpegDecode(jpeg, JCS_RGB)));
}

// ---- deblocking ---------------------------------------------------------------

// A straightforward deblocking filter: every block edge of the image on its
// own, samples beyond the image taken from its nearest edge sample, first
// the edges between columns, then (on that result) those between rows.
struct RefPlane {
    int w, h;
    std::vector<int> v;
    int at(int x, int y) const { return v[size_t(std::clamp(y, 0, h - 1) * w + std::clamp(x, 0, w - 1))]; }
};

int rampOf(int d, int strength) {
    if (strength <= 3)
        return 0;
    int t = std::min(strength / 4, 127), a = std::abs(d), v = 0;
    if (a < t)
        v = a;
    else if (a < 2 * t)
        v = 2 * t - a;
    return d < 0 ? -v : v;
}

// s(i) is the sample at offset i from the edge: i = -1 is L1, 0 is R1.
template <class Sample>
void filterEdge(Sample s, int strength, int out[8]) {
    int equal = 0;
    for (int i = -4; i < 3; ++i)
        equal += s(i) == s(i + 1);
    for (int k = 0; k < 8; ++k)
        out[k] = s(k - 4);
    if (equal >= 6) {
        for (int k = 0; k < 8; ++k) {
            int i = k - 4, sum = 2 * s(i) + 4;
            for (int j = 1; j <= 3; ++j)
                sum += s(i - j) + s(i + j);
            out[k] = sum >> 3;
        }
    } else {
        int d = (s(-2) - 3 * s(-1) + 3 * s(0) - s(1) + 4) >> 3;
        int u = rampOf(d, strength);
        out[3] = std::clamp(s(-1) + u, 0, 255);
        out[4] = std::clamp(s(0) - u, 0, 255);
    }
}

RefPlane referenceDeblock(const RefPlane& in, int strength) {
    RefPlane across = in;
    for (int y = 0; y < in.h; ++y)
        for (int e = 0; e - 4 < in.w; e += 8) {
            int out[8];
            filterEdge([&](int i) { return in.at(e + i, y); }, strength, out);
            for (int k = 0; k < 8; ++k)
                if (e - 4 + k >= 0 && e - 4 + k < in.w)
                    across.v[size_t(y * in.w + e - 4 + k)] = out[k];
        }
    RefPlane result = across;
    for (int x = 0; x < in.w; ++x)
        for (int e = 0; e - 4 < in.h; e += 8) {
            int out[8];
            filterEdge([&](int i) { return across.at(x, e + i); }, strength, out);
            for (int k = 0; k < 8; ++k)
                if (e - 4 + k >= 0 && e - 4 + k < in.h)
                    result.v[size_t((e - 4 + k) * in.w + x)] = out[k];
        }
    return result;
}

// The image deblocked at factor f (8.8): libjpeg's samples without colour
// conversion, each plane filtered at its strength, then converted to RGB
// with the deblocking path's integer YCbCr constants.
std::vector<uint32_t> referenceDeblocked(const Bytes& jpeg, bool grey, int64_t f, int scale = 1) {
    Oracle o = libjpegDecode(jpeg, grey ? JCS_GRAYSCALE : JCS_YCbCr, scale);
    int64_t luma = o.hasQ0 ? o.q0 * f >> 14 : 0;
    int64_t chroma = o.hasQ1 ? (luma + o.q1) * f >> 14 : luma;
    std::vector<RefPlane> planes;
    for (int c = 0; c < o.components; ++c) {
        RefPlane p{o.w, o.h, std::vector<int>(size_t(o.w * o.h))};
        for (int y = 0; y < o.h; ++y)
            for (int x = 0; x < o.w; ++x)
                p.v[size_t(y * o.w + x)] = o.at(x, y, c);
        planes.push_back(referenceDeblock(p, int(c == 0 ? luma : chroma)));
    }
    std::vector<uint32_t> out;
    for (int i = 0; i < o.w * o.h; ++i) {
        int y = planes[0].v[size_t(i)];
        if (grey) {
            out.push_back(word(y, y, y));
            continue;
        }
        int cb = planes[1].v[size_t(i)] - 128, cr = planes[2].v[size_t(i)] - 128;
        auto clamp = [](int v) { return std::clamp(v, 0, 255); };
        out.push_back(word(clamp(y + ((cr * 91881) >> 16)), clamp(y - ((cr * 46802 + cb * 22554) >> 16)),
                           clamp(y + ((cb * 116130) >> 16))));
    }
    return out;
}

Bytes segment(uint16_t version, uint16_t factor, const char* id = kDeblockSegmentId) {
    Bytes p(id, id + 5);
    for (uint16_t v : {version, factor}) {
        p.push_back(uint8_t(v >> 8));
        p.push_back(uint8_t(v));
    }
    return p;
}

TEST(JpegDecoder, DeblockingStrengthRules) {
    const Bytes samples = blocky(37, 27, 3, 12);
    auto jpegWith = [&](std::vector<Bytes> app14) {
        Encoding e;
        e.quality = 50;
        e.fullChroma = true;  // chroma steps as sharp as the luma ones
        e.app14 = std::move(app14);
        return encodeJpeg(37, 27, samples, e);
    };
    constexpr int64_t kNone = -1;
    struct Case {
        const char* name;
        std::vector<Bytes> app14;
        uint16_t parameter;
        int64_t factor;  // kNone: decoded without deblocking
    };
    const Case cases[] = {
        {"no parameter, no segment", {}, 0, kNone},
        {"segment factor 0", {segment(0, 0)}, 0, kNone},
        {"parameter 1.0", {}, 0x100, 256},
        {"parameter 2.0", {}, 0x200, 512},
        {"segment 2.0", {segment(0, 0x200)}, 0, 512},
        {"parameter 0.5 of segment 2.0", {segment(0, 0x200)}, 0x80, 256},
        {"parameter 1.0 of segment 0", {segment(0, 0)}, 0x100, 0},
        {"product at the ceiling", {segment(0, 0x101)}, 0xFFFF, 0xFFFF},
        {"another identifier", {segment(0, 0x400, "Other")}, 0x100, 256},
        {"nonzero version", {segment(1, 0x400)}, 0, kNone},
        {"the first segment counts", {segment(0, 0x300), segment(0, 0x80)}, 0, 768},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes jpeg = jpegWith(c.app14);
        Decoded d = driverDecode(jpeg, c.parameter);
        ASSERT_EQ(d.result, 0);
        if (c.factor == kNone)
            EXPECT_EQ(d.pixels, rgbWords(libjpegDecode(jpeg, JCS_RGB)));
        else
            EXPECT_EQ(d.pixels, referenceDeblocked(jpeg, false, c.factor));
    }
    // The fixture tells the factors apart, and deblocking changes it.
    const Bytes plain = jpegWith({});
    EXPECT_NE(referenceDeblocked(plain, false, 256), referenceDeblocked(plain, false, 512));
    EXPECT_NE(referenceDeblocked(plain, false, 256), referenceDeblocked(plain, false, 0));
    EXPECT_NE(referenceDeblocked(plain, false, 512), referenceDeblocked(plain, false, 768));
}

TEST(JpegDecoder, DeblocksGreyscaleAndScaledOutput) {
    Encoding grey;
    grey.input = JCS_GRAYSCALE;
    grey.components = 1;
    grey.quality = 50;
    const Bytes jpeg = encodeJpeg(45, 33, blocky(45, 33, 1, 13), grey);
    Decoded d = driverDecode(jpeg, 0x100);
    ASSERT_EQ(d.result, 0);
    EXPECT_EQ(d.pixels, referenceDeblocked(jpeg, true, 256));
    EXPECT_NE(d.pixels, driverDecode(jpeg).pixels);

    // At half size the planes are the scaled output's.
    Encoding colour;
    colour.quality = 50;
    const Bytes big = encodeJpeg(70, 50, blocky(70, 50, 3, 14), colour);
    Decoded half = driverDecode(big, 0x100, 2);
    ASSERT_EQ(half.result, 0);
    EXPECT_EQ(half.w, 35);
    EXPECT_EQ(half.h, 25);
    EXPECT_EQ(half.pixels, referenceDeblocked(big, false, 256, 2));
}

TEST(JpegDecoder, DeblockPlaneSmoothsAStepAtABlockEdge) {
    // A 24 x 16 image: 100 left of column 8, 120 from there, in a plane with
    // 8-sample margins copied from the edges.
    constexpr int kW = 24, kH = 16, kPitch = (kW + 31) & ~7, kRows = (kH + 31) & ~7;
    std::vector<uint8_t> plane(size_t(kPitch * kRows)), work(plane.size());
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kPitch; ++c)
            plane[size_t(r * kPitch + c)] = c < 8 + 8 ? 100 : 120;
    deblockPlane(kPitch, kPitch / 8, kRows / 8, plane.data(), work.data(), 100);
    // Six of the seven pairs around the edge are equal: each of the four
    // samples on either side becomes (2 s + its three neighbours each side
    // + 4) / 8. The rows stay alike, so the horizontal edges change nothing.
    const int expected[kW] = {100, 100, 100, 100, 100, 103, 105, 108, 113, 115, 118, 120,
                              120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120, 120};
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            ASSERT_EQ(plane[size_t((y + 8) * kPitch + x + 8)], expected[x]) << x << "," << y;
}

}  // namespace
}  // namespace jpegtest
}  // namespace tuvo
