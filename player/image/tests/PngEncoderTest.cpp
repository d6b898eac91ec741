// The PNG encoder against libpng (the decoded pixels) and zlib (the filter
// bytes of the inflateAll IDAT data): colour type choice, straight colour from
// premultiplied pixels, the minimal-sum filter of every row, fast mode, the
// chunk layout and CRCs, and writers that refuse bytes.
#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/image/PngEncoder.h"
#include "player/image/tests/ImageFixtures.h"

namespace tuvo {
namespace {

using test::Bytes;
using test::MemoryImageWriter;
using test::RgbaImage;

// Encodes small surfaces in memory and takes the resulting bytes apart again by separate means.
// Words from the generators go into a FramedSurface, encodePng writes it to a MemoryImageWriter,
// and pngChunksOf cuts the file into chunks. Two checks then work on that file: the pixels readPng
// returns are compared with expectedStraight, and the filter bytes unpacked by inflateAll with the
// choice of minimalSumFilter. The second check is fed the decoded pixels, so it relies on the
// first having passed. The last test instead limits how many bytes the writer accepts.
uint32_t bigEndian32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct PngChunk {
    std::string type;
    Bytes data;
};

// Splits a file into its chunks, checking the signature and every CRC with
// zlib's crc32.
::testing::AssertionResult pngChunksOf(const Bytes& png, std::vector<PngChunk>& chunks) {
    const uint8_t signature[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    if (png.size() < 8 || !std::equal(signature, signature + 8, png.begin()))
        return ::testing::AssertionFailure() << "no PNG signature";
    size_t at = 8;
    while (at < png.size()) {
        // A chunk takes at least 12 bytes: 4 of length, 4 of type and 4 of CRC. Once this holds,
        // the subtraction of 12 in the next check cannot wrap below zero.
        if (png.size() - at < 12)
            return ::testing::AssertionFailure() << "truncated chunk at " << at;
        uint32_t length = bigEndian32(&png[at]);
        if (png.size() - at - 12 < length)
            return ::testing::AssertionFailure() << "chunk past the end at " << at;
        PngChunk c{std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8),
                Bytes(png.begin() + long(at) + 8, png.begin() + long(at) + 8 + length)};
        // The CRC covers the type and the data but not the length field, hence the start at +4 and
        // the 4 extra bytes: for the 13 data bytes of an IHDR it runs over 17.
        uLong crc = crc32(0, &png[at + 4], uInt(length + 4));
        if (crc != bigEndian32(&png[at + 8 + length]))
            return ::testing::AssertionFailure() << "bad CRC of " << c.type;
        chunks.push_back(std::move(c));
        at += 12 + length;
    }
    return ::testing::AssertionSuccess();
}

// Unpacks a zlib stream whose size the caller knows. The buffer has one byte to spare, so a stream
// one byte too long still unpacks and shows up in the size the caller compares, while a longer one
// makes uncompress fail. The spare byte also gives zlib a real buffer when expected is 0.
Bytes inflateAll(const Bytes& data, size_t expected) {
    Bytes out(expected + 1);
    uLongf size = uLongf(out.size());
    EXPECT_EQ(uncompress(out.data(), &size, data.data(), uLong(data.size())), Z_OK);
    out.resize(size);
    return out;
}

// Picks the neighbour nearest to a + b - c, with ties going to a, then b, then c. For a = 10, b =
// 10, c = 4 the estimate is 16, the distances are 6, 6 and 12, and a wins the tie.
int paethOf(int a, int b, int c) {
    int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// The filter the minimal-sum rule picks for a row of raw bytes under the
// previous raw row (ties to the lower number).
int minimalSumFilter(const uint8_t* raw, const uint8_t* above, size_t n, size_t bpp) {
    long best = -1;
    int chosen = 0;
    for (int f = 0; f < 5; ++f) {
        long sum = 0;
        for (size_t i = 0; i < n; ++i) {
            // Neighbours left of the first pixel count as 0. The step back is bpp bytes, so a red
            // byte is predicted from a red byte, and the prediction uses raw bytes rather than
            // filtered ones.
            int a = i >= bpp ? raw[i - bpp] : 0, b = above[i], c = i >= bpp ? above[i - bpp] : 0;
            int predicted = f == 0 ? 0 : f == 1 ? a : f == 2 ? b : f == 3 ? (a + b) / 2 : paethOf(a, b, c);
            // The difference wraps to a byte and is then measured as a signed one: raw 2 under a
            // prediction of 5 is stored as 253, which counts as 3 and not as 253.
            sum += std::abs(int(int8_t(uint8_t(raw[i] - predicted))));
        }
        if (best < 0 || sum < best) {
            best = sum;
            chosen = f;
        }
    }
    return chosen;
}

// Straight colour of a stored pixel as the encoder must write it.
uint32_t expectedStraight(uint32_t stored, bool rgba) {
    uint32_t a = stored >> 24;
    if (!rgba)
        return 0xFF000000u | (stored & 0xFFFFFF);
    // Returning here for alpha 0 also keeps the division below from dividing by zero.
    if (a == 0 || a == 255)
        return stored;
    // The factor is 256, not 255, so the result needs the cap. For 0x80402010 alpha is 128 and the
    // colours 64, 32 and 16 become 128, 64 and 32; a colour equal to its alpha of 128 would give
    // 256 and is held at 255.
    auto c = [&](int shift) { return std::min<uint32_t>(255, (stored >> shift & 0xFF) * 256 / a) << shift; };
    return a << 24 | c(16) | c(8) | c(0);
}

// Pixels of a bitmap with a one-pixel frame around the encoded rectangle,
// so that rows have a stride larger than the rectangle.
struct FramedSurface {
    std::vector<uint32_t> words;
    int32_t width, height;
    bool transparent;

    // Expects w * h words in inner. The frame keeps the opaque word 0xFF123456, so an encoder that
    // ignores the stride or starts in the wrong place picks up a colour that the comparison can
    // notice.
    FramedSurface(const std::vector<uint32_t>& inner, int32_t w, int32_t h, bool transparentBitmap)
        : words(size_t(w + 2) * size_t(h + 2), 0xFF123456u), width(w), height(h), transparent(transparentBitmap) {
        for (int32_t y = 0; y < h; ++y)
            std::copy(inner.begin() + long(y) * w, inner.begin() + long(y + 1) * w,
                      words.begin() + long(y + 1) * (w + 2) + 1);
    }
    // Points at the first inner pixel, past one frame row of width + 2 words and one frame word on
    // the left: for width 5 that is word 8, with a stride of 28 bytes. The pointer leads into
    // words, so the surface must outlive the encoding.
    EncoderPixels pixels() const {
        return {reinterpret_cast<const uint8_t*>(words.data() + width + 3), ptrdiff_t(width + 2) * 4, width, height,
                transparent};
    }
    uint32_t at(int32_t x, int32_t y) const { return words[size_t(y + 1) * size_t(width + 2) + size_t(x + 1)]; }
};

std::vector<uint32_t> flatWords(int32_t w, int32_t h, uint32_t word) {
    return std::vector<uint32_t>(size_t(w) * size_t(h), word);
}

std::vector<uint32_t> gradientWords(int32_t w, int32_t h, bool transparent) {
    return test::storedPixels(test::gradientImage(w, h, transparent), transparent);
}

// Random words whose colour never exceeds alpha (premultiplied), with some
// fully transparent and fully opaque pixels.
std::vector<uint32_t> noisyWords(int32_t w, int32_t h) {
    std::vector<uint32_t> words;
    uint32_t state = 99;
    for (int32_t i = 0; i < w * h; ++i) {
        uint32_t r = test::nextRandom(state);
        // The low two bits of r decide: 0 gives a transparent pixel, 1 an opaque one, and 2 or 3
        // take alpha from the next byte. The modulo by a + 1 below then keeps each colour between
        // 0 and alpha.
        uint32_t a = (r & 3) == 0 ? 0 : (r & 3) == 1 ? 255 : (r >> 8) & 0xFF;
        uint32_t c = test::nextRandom(state);
        auto part = [&](int shift) { return a ? ((c >> shift) & 0xFF) % (a + 1) << shift : 0; };
        words.push_back(a << 24 | part(16) | part(8) | part(0));
    }
    return words;
}

std::vector<uint32_t> withOnePixel(std::vector<uint32_t> words, size_t index, uint32_t word) {
    words[index] = word;
    return words;
}

struct PngCase {
    const char* name;
    int32_t width, height;
    bool transparent;
    PngCompression compression;
    std::vector<uint32_t> words;
    uint8_t colorType;
};

// GoogleTest finds this by name and prints the case's name in failures instead of the bytes of the
// struct.
void PrintTo(const PngCase& c, std::ostream* out) { *out << c.name; }

std::vector<PngCase> pngCases() {
    using enum PngCompression;
    // The transparent 9 x 5 cases pin down the colour type. All pixels opaque gives RGB in normal
    // mode but RGBA in fast mode, and a single pixel of alpha 0xFE is enough to need RGBA. That
    // pixel is index 31, so column 4 of row 3, away from the corners.
    return {
        {"opaque-gradient", 23, 17, false, Normal, gradientWords(23, 17, false), kPngColorRgb},
        {"opaque-gradient-fast", 23, 17, false, Fast, gradientWords(23, 17, false), kPngColorRgb},
        {"transparent-all-opaque", 9, 5, true, Normal, gradientWords(9, 5, false), kPngColorRgb},
        {"transparent-one-fe-pixel", 9, 5, true, Normal, withOnePixel(gradientWords(9, 5, false), 31, 0xFE7F3F1Fu),
         kPngColorRgba},
        {"transparent-all-opaque-fast", 9, 5, true, Fast, gradientWords(9, 5, false), kPngColorRgba},
        {"transparent-gradient", 31, 12, true, Normal, gradientWords(31, 12, true), kPngColorRgba},
        {"transparent-noise", 40, 30, true, Normal, noisyWords(40, 30), kPngColorRgba},
        {"transparent-noise-fast", 40, 30, true, Fast, noisyWords(40, 30), kPngColorRgba},
        {"premultiplied-half", 1, 1, true, Normal, flatWords(1, 1, 0x80402010u), kPngColorRgba},
        {"flat-colour", 6, 4, false, Normal, flatWords(6, 4, 0xFF405060u), kPngColorRgb},
        {"one-column", 1, 9, true, Normal, noisyWords(1, 9), kPngColorRgba},
    };
}

class PngEncoding : public ::testing::TestWithParam<PngCase> {};

TEST_P(PngEncoding, LibpngReadsTheStraightPixelsAndEveryRowHasTheRightFilter) {
    const PngCase& c = GetParam();
    FramedSurface surface(c.words, c.width, c.height, c.transparent);
    MemoryImageWriter writer;
    ASSERT_TRUE(encodePng(surface.pixels(), writer, c.compression));
    EXPECT_TRUE(writer.begun && writer.finished);

    std::vector<PngChunk> chunks;
    ASSERT_TRUE(pngChunksOf(writer.bytes, chunks));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].type, "IHDR");
    EXPECT_EQ(chunks[1].type, "IDAT");
    EXPECT_EQ(chunks[2].type, "IEND");
    EXPECT_TRUE(chunks[2].data.empty());
    const Bytes& ihdr = chunks[0].data;
    ASSERT_EQ(ihdr.size(), 13u);
    EXPECT_EQ(bigEndian32(&ihdr[0]), uint32_t(c.width));
    EXPECT_EQ(bigEndian32(&ihdr[4]), uint32_t(c.height));
    EXPECT_EQ(ihdr[8], 8);
    EXPECT_EQ(ihdr[9], c.colorType);
    // Compression method, filter method and interlacing, which must all be 0.
    EXPECT_EQ(ihdr[10] | ihdr[11] | ihdr[12], 0);

    bool rgba = c.colorType == kPngColorRgba;
    RgbaImage decoded;
    ASSERT_TRUE(test::readPng(writer.bytes, decoded));
    ASSERT_EQ(decoded.width, c.width);
    ASSERT_EQ(decoded.height, c.height);
    for (int32_t y = 0; y < c.height; ++y)
        for (int32_t x = 0; x < c.width; ++x)
            ASSERT_EQ(decoded.at(x, y), expectedStraight(surface.at(x, y), rgba)) << "at " << x << ", " << y;

    // The filter bytes of the inflateAll data against the rule recomputed on
    // the raw bytes libpng gave back.
    size_t bpp = rgba ? 4 : 3, rowBytes = bpp * size_t(c.width);
    // Each row is one filter byte followed by its pixels: 23 RGB pixels make 70 bytes, and 17 such
    // rows 1190.
    Bytes data = inflateAll(chunks[1].data, (rowBytes + 1) * size_t(c.height));
    ASSERT_EQ(data.size(), (rowBytes + 1) * size_t(c.height));
    // The row above the first one counts as zeros, as the PNG filters define it.
    Bytes above(rowBytes, 0), raw(rowBytes);
    for (int32_t y = 0; y < c.height; ++y) {
        // The decoded image has four bytes a pixel whatever the file holds; with bpp 3 the loop
        // leaves out the alpha that the file does not store.
        for (int32_t x = 0; x < c.width; ++x)
            for (size_t k = 0; k < bpp; ++k)
                raw[size_t(x) * bpp + k] = decoded.rgba[(size_t(y) * size_t(c.width) + size_t(x)) * 4 + k];
        int expected =
            c.compression == PngCompression::Fast ? 0 : minimalSumFilter(raw.data(), above.data(), rowBytes, bpp);
        EXPECT_EQ(data[(rowBytes + 1) * size_t(y)], expected) << "row " << y;
        above = raw;
    }
}

// Test names may hold letters, digits and underscores, so the hyphens of the case names are
// replaced.
INSTANTIATE_TEST_SUITE_P(Cases, PngEncoding, ::testing::ValuesIn(pngCases()), [](const auto& info) {
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
});

// Five RGB pixels make rows of 16 bytes with the filter byte. On the first row Sub leaves just the
// first pixel, 64 + 80 + 96 = 240, against 1200 for None and Up; Paeth also reaches 240 and loses
// the tie. Below, Up and Paeth both reach 0 and Up has the lower number.
TEST(PngEncoder, FlatColourTakesSubOnTheFirstRowAndUpBelow) {
    FramedSurface surface(flatWords(5, 4, 0xFF405060u), 5, 4, false);
    MemoryImageWriter writer;
    ASSERT_TRUE(encodePng(surface.pixels(), writer, PngCompression::Normal));
    std::vector<PngChunk> chunks;
    ASSERT_TRUE(pngChunksOf(writer.bytes, chunks));
    Bytes data = inflateAll(chunks[1].data, 16 * 4);
    ASSERT_EQ(data.size(), 16u * 4);
    EXPECT_EQ(data[0], 1);
    for (size_t y = 1; y < 4; ++y)
        EXPECT_EQ(data[16 * y], 2) << "row " << y;
}

// Without rows no pixel calls for alpha, so even a transparent bitmap becomes RGB. The IDAT chunk
// must still hold a complete zlib stream that unpacks to nothing.
TEST(PngEncoder, NoRowsGiveRgbAndAnEmptyZlibStream) {
    FramedSurface surface({}, 7, 0, true);
    MemoryImageWriter writer;
    ASSERT_TRUE(encodePng(surface.pixels(), writer, PngCompression::Normal));
    std::vector<PngChunk> chunks;
    ASSERT_TRUE(pngChunksOf(writer.bytes, chunks));
    ASSERT_EQ(chunks.size(), 3u);
    EXPECT_EQ(chunks[0].data[9], kPngColorRgb);
    Bytes data = inflateAll(chunks[1].data, 0);
    EXPECT_TRUE(data.empty());
    EXPECT_FALSE(chunks[1].data.empty());
}

// A writer that refuses any write, wherever it comes (signature, header,
// compressed data, the patched length, the CRC, IEND), fails the encoding.
TEST(PngEncoder, RefusedWritesFailTheEncoding) {
    FramedSurface surface(noisyWords(64, 48), 64, 48, true);
    MemoryImageWriter complete;
    ASSERT_TRUE(encodePng(surface.pixels(), complete, PngCompression::Normal));
    size_t total = complete.bytes.size();
    // Keeps the fixed limits below well inside the file. Of these, 7 falls in the signature, 20 in
    // the IHDR chunk (bytes 8 to 32) and 40 in the length and type of the IDAT chunk (bytes 33 to
    // 40).
    ASSERT_GT(total, 4096u + 100);
    // Every write counts towards the limit, the patched IDAT header too, so
    // a limit of the file's size lets all but the last 8 bytes through.
    for (size_t limit : {size_t(0), size_t(7), size_t(20), size_t(40), size_t(4000), total / 2, total - 12, total})
        for (PngCompression mode : {PngCompression::Normal, PngCompression::Fast}) {
            MemoryImageWriter writer;
            writer.limit = limit;
            EXPECT_FALSE(encodePng(surface.pixels(), writer, mode)) << "limit " << limit;
        }
}

}  // namespace
}  // namespace tuvo
