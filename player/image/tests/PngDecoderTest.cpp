// The PNG decoder against libpng: fixtures of every colour type and bit
// depth, plain and Adam7, with every row filter and with tRNS and gAMA
// chunks, written by libpng, decode to libpng's own 8-bit RGBA of the same
// bytes, premultiplied c * a >> 8. Damaged files are made by rewriting
// the chunks (bad CRCs, cut data, malformed chunk lengths).
#include "player/image/PngDecoder.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <csetjmp>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/image/tests/ImageFixtures.h"

namespace tuvo {
namespace {

using test::Bytes;
using test::nextRandom;

// decodePng passes this version unless a test names one; the tests where the result depends on the
// version pass 9, 10, 12 or 13 themselves.
constexpr int32_t kCurrentSwf = 51;

// A fixture: the rows in the PNG's own sample layout (packed from the most
// significant bit, 16-bit samples big-endian), written by libpng.
struct PngFixture {
    int width = 0, height = 0, colorType = 0, bitDepth = 8;
    bool interlaced = false;
    // A mask of libpng's filter bits. With several bits set libpng picks a filter row by row; with
    // one set the rows use that one.
    int filters = PNG_ALL_FILTERS;
    // Has to be set before fillRandom for colour type 3, since the random indices are taken modulo
    // this number.
    int paletteSize = 0;
    Bytes paletteAlpha;  // tRNS of a palette image
    bool colorKey = false;
    // Grey fixtures use only the gray field and RGB fixtures only red, green and blue. The numbers
    // are at the fixture's own bit depth, not scaled to 8 bits.
    png_color_16 key{};
    uint32_t gamma = 0;      // gAMA value, 0 for none
    size_t idatBytes = 0;    // libpng's compression buffer: the size of each IDAT
    // Always whole rows from top to bottom, also for an interlaced fixture: png_write_image picks
    // the pixels of the Adam7 passes itself.
    std::vector<Bytes> rows;
};

// Types 0 and 3 fall through to one channel: a grey level or a palette index.
int channelsOfType(int colorType) {
    return colorType == 6 ? 4 : colorType == 4 ? 2 : colorType == 2 ? 3 : 1;
}

// Counts bits and rounds up to whole bytes. 13 grey pixels at depth 1 are 13 bits, (13 + 7) / 8 =
// 2 bytes; 13 RGB pixels at depth 16 are 624 bits, 78 bytes.
size_t pngRowBytes(const PngFixture& s) {
    return (size_t(s.width) * size_t(channelsOfType(s.colorType)) * size_t(s.bitDepth) + 7) / 8;
}

// The index counts samples, not pixels, so a caller passes x * channels + c. Depths below 8 are
// OR-ed in: the row must start zeroed, a sample may be written only once, and the value must fit
// the depth or it spills into its neighbours.
void setSample(Bytes& row, int index, int depth, uint32_t value) {
    if (depth == 16) {
        row[size_t(index) * 2] = uint8_t(value >> 8);
        row[size_t(index) * 2 + 1] = uint8_t(value);
    } else if (depth == 8) {
        row[size_t(index)] = uint8_t(value);
    } else {
        int perByte = 8 / depth;
        // The first sample of a byte takes its highest bits. At depth 2, sample 5 is the second of
        // byte 1: the shift is 8 - 2 * (1 + 1) = 4, bits 5 and 4.
        int shift = 8 - depth * (index % perByte + 1);
        row[size_t(index / perByte)] |= uint8_t(value << shift);
    }
}

// Random samples; palette indices stay inside the palette. With a colour
// key, every fifth pixel is the key, and a pixel whose high bytes match the
// key's is made the key exactly (the decoder compares high bytes, libpng all
// 16 bits).
void fillRandom(PngFixture& s, uint32_t seed) {
    // Reads the size, type, depth, palette size and key of the fixture, so those are set first.
    // The other fields matter only to writePng and may change afterwards.
    const int channels = channelsOfType(s.colorType);
    const uint32_t limit = s.colorType == 3 ? uint32_t(s.paletteSize) : 1u << s.bitDepth;
    // The zero fill is needed because setSample only adds bits at depths below 8.
    s.rows.assign(size_t(s.height), Bytes(pngRowBytes(s), 0));
    for (int y = 0; y < s.height; ++y) {
        Bytes& row = s.rows[size_t(y)];
        for (int x = 0; x < s.width; ++x) {
            uint32_t v[4];
            for (int c = 0; c < channels; ++c)
                v[c] = nextRandom(seed) % limit;
            if (s.colorKey) {
                // For grey only the first entry is compared and copied, as channels is 1 there.
                uint32_t key[3] = {s.key.gray, 0, 0};
                if (s.colorType == 2)
                    key[0] = s.key.red, key[1] = s.key.green, key[2] = s.key.blue;
                // With the key 0x12AB a random 0x12CD would be transparent to the decoder and
                // opaque to libpng. Turning it into 0x12AB lets the two results be compared
                // exactly.
                bool near = true;
                for (int c = 0; c < channels; ++c)
                    near &= s.bitDepth == 16 ? (v[c] >> 8) == (key[c] >> 8) : v[c] == key[c];
                // The sum of x and y puts the forced keys on diagonals and makes pixel (0, 0) one
                // of them, so even a 1 x 1 fixture contains its key.
                if (near || (x + y) % 5 == 0)
                    for (int c = 0; c < channels; ++c)
                        v[c] = key[c];
            }
            for (int c = 0; c < channels; ++c)
                setSample(row, x * channels + c, s.bitDepth, v[c]);
        }
    }
}

// libpng's write callback. The io pointer is the output vector that writePng handed to
// png_set_write_fn.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Memory needs no flush, but a null callback would make libpng fall back to its stdio one, which
// takes the io pointer for a FILE.
void flushNothing(png_structp) {}

Bytes writePng(const PngFixture& s) {
    Bytes out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // At least one entry, so that the vector is never empty. The red values i * 37 + 11 wrap at
    // 256 yet differ for all 256 indices, as 37 is odd, so a wrong index shows up as a wrong
    // colour.
    std::vector<png_color> colors(size_t(std::max(s.paletteSize, 1)));
    for (size_t i = 0; i < colors.size(); ++i)
        colors[i] = {png_byte(i * 37 + 11), png_byte(255 - i * 13), png_byte(i * 91)};
    std::vector<png_bytep> rows;
    for (const Bytes& r : s.rows)
        rows.push_back(const_cast<png_bytep>(r.data()));
    // A libpng error in the calls below jumps back here. The vectors are constructed above this
    // point, so the jump passes over no constructor or destructor, and png and info keep their
    // values from before it.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        ADD_FAILURE() << "libpng could not write the fixture";
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, flushNothing);
    if (s.idatBytes)
        png_set_compression_buffer_size(png, s.idatBytes);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, s.filters);
    // The header comes before the other chunks because libpng checks those against the colour type
    // and depth.
    png_set_IHDR(png, info, png_uint_32(s.width), png_uint_32(s.height), s.bitDepth, s.colorType,
                 s.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (s.colorType == 3)
        png_set_PLTE(png, info, colors.data(), s.paletteSize);
    // One libpng call serves both kinds of tRNS: a palette image passes a list of alphas, which
    // may be shorter than the palette, while grey and RGB images pass a single key colour.
    if (!s.paletteAlpha.empty())
        png_set_tRNS(png, info, s.paletteAlpha.data(), int(s.paletteAlpha.size()), nullptr);
    if (s.colorKey)
        png_set_tRNS(png, info, nullptr, 0, &s.key);
    // The value is in hundred-thousandths, so 100000 means a gamma of 1.0.
    if (s.gamma)
        png_set_gAMA_fixed(png, info, png_fixed_point(s.gamma));
    png_write_info(png, info);
    png_write_image(png, rows.data());
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

// A read position in bytes owned by the caller, which must outlive the libpng read.
struct PngReadState {
    const Bytes* bytes;
    size_t at = 0;
};

// png_error does not return; it jumps to the setjmp in decodeWithLibpng, so the copy below is
// never reached with too little data.
void readBytes(png_structp png, png_bytep out, png_size_t length) {
    auto* r = static_cast<PngReadState*>(png_get_io_ptr(png));
    if (r->at + length > r->bytes->size())
        png_error(png, "read past the end");
    std::memcpy(out, r->bytes->data() + r->at, length);
    r->at += length;
}

// libpng's decode of the same bytes as straight 8-bit RGBA words
// 0xAARRGGBB, premultiplied the decoder's way: each colour c · a >> 8.
std::vector<uint32_t> decodeWithLibpng(const Bytes& bytes) {
    // The vectors, like those in writePng, are constructed before setjmp, so that an error jump
    // does not cross their construction.
    std::vector<uint32_t> pixels;
    PngReadState state{&bytes};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes image;
    std::vector<png_bytep> rows;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        ADD_FAILURE() << "libpng could not read the fixture";
        return {};
    }
    png_set_read_fn(png, &state, readBytes);
    png_read_info(png, info);
    // Turns palette indices into RGB, widens grey below 8 bits (a 2-bit 1 becomes 0x55) and turns
    // a tRNS chunk into an alpha channel.
    png_set_expand(png);
    // Keeps the high byte of a 16-bit sample without rounding: 0x13AB becomes 0x13.
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Adds opaque alpha only where there is none yet, so that after the expansion all colour types
    // come out as four bytes a pixel.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    // Asked for before the info update, so that png_read_image runs the Adam7 passes and merges
    // them into full rows.
    png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    EXPECT_EQ(png_get_rowbytes(png, info), size_t(w) * 4);
    image.resize(size_t(w) * size_t(h) * 4);
    for (png_uint_32 y = 0; y < h; ++y)
        rows.push_back(image.data() + size_t(y) * size_t(w) * 4);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    for (size_t i = 0; i < image.size(); i += 4) {
        uint32_t r = image[i], g = image[i + 1], b = image[i + 2], a = image[i + 3];
        // Alpha 255 has its own branch because the shift would lose a step: 200 * 255 >> 8 is 199.
        // Alpha 0 gives a zero word whatever the colour was.
        if (a == 0)
            pixels.push_back(0);
        else if (a == 255)
            pixels.push_back(0xFF000000u | r << 16 | g << 8 | b);
        else
            pixels.push_back(a << 24 | (r * a >> 8) << 16 | (g * a >> 8) << 8 | (b * a >> 8));
    }
    return pixels;
}

// Gives an empty vector when the buffer has no pixels, which is how a decode without image data
// looks to the tests. Assumes four bytes a pixel.
std::vector<uint32_t> pixelsOf(PixelBuffer& buffer) {
    std::vector<uint32_t> out;
    PixelLock lock(buffer, PixelAccess::Read);
    if (!buffer.published())
        return out;
    for (int y = 0; y < buffer.height(); ++y) {
        // Steps by rowBytes rather than by 4 * width, so padding at the end of a row is left out.
        const uint8_t* row = buffer.published() + size_t(y) * size_t(buffer.rowBytes());
        for (int x = 0; x < buffer.width(); ++x) {
            uint32_t word;
            std::memcpy(&word, row + 4 * size_t(x), 4);
            out.push_back(word);
        }
    }
    return out;
}

// The chunks of a PNG, to damage or rearrange them.
struct Chunk {
    std::string type;
    // Length and CRC are not kept: pngOf works them out from the data as it then stands, so an
    // edited chunk is still well formed around its new contents.
    Bytes data;
    bool badCrc = false;
};

// Expects a whole file such as writePng makes, since the stored lengths are followed as they are.
// The walk starts after the 8-byte signature, and a chunk takes 12 bytes besides its data: length,
// type and CRC of 4 each.
std::vector<Chunk> chunksOf(const Bytes& png) {
    std::vector<Chunk> chunks;
    for (size_t at = 8; at + 12 <= png.size();) {
        uint32_t length = uint32_t(png[at]) << 24 | uint32_t(png[at + 1]) << 16 | uint32_t(png[at + 2]) << 8 |
                          png[at + 3];
        Chunk c;
        c.type.assign(reinterpret_cast<const char*>(&png[at + 4]), 4);
        c.data.assign(png.begin() + long(at + 8), png.begin() + long(at + 8 + length));
        chunks.push_back(c);
        at += 12 + length;
    }
    return chunks;
}

void appendU32(Bytes& out, uint32_t v) {
    out.insert(out.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)});
}

Bytes pngOf(const std::vector<Chunk>& chunks) {
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    for (const Chunk& c : chunks) {
        appendU32(out, uint32_t(c.data.size()));
        // An index, not a pointer, because the inserts that follow may move the vector's storage.
        size_t typeAt = out.size();
        out.insert(out.end(), c.type.begin(), c.type.end());
        out.insert(out.end(), c.data.begin(), c.data.end());
        // The CRC covers the type and the data but not the length, so the type must be exactly
        // four characters.
        uint32_t crc = uint32_t(crc32(0, &out[typeAt], uInt(4 + c.data.size())));
        // Flipping one bit guarantees a mismatch, whatever the right CRC is.
        appendU32(out, c.badCrc ? crc ^ 1 : crc);
    }
    return out;
}

// nth counts from 0 and goes down only on a chunk of the right type, because && stops early
// otherwise. The reference points into the vector, so an insert or erase invalidates it. If
// nothing matches, the test fails and the first chunk is returned, so the vector may not be empty.
Chunk& chunkNamed(std::vector<Chunk>& chunks, const char* type, int nth = 0) {
    for (Chunk& c : chunks)
        if (c.type == type && nth-- == 0)
            return c;
    ADD_FAILURE() << "no chunk " << type;
    return chunks.front();
}

PngFixture randomFixture(int width, int height, int colorType, int depth, uint32_t seed) {
    PngFixture s;
    s.width = width;
    s.height = height;
    s.colorType = colorType;
    s.bitDepth = depth;
    // Depth 4 gives 16 colours and depth 8 gives 200, not 256, so 8-bit palette images also have
    // index values with no entry behind them.
    if (colorType == 3)
        s.paletteSize = std::min(1 << depth, 200);
    fillRandom(s, seed);
    return s;
}

struct Decoded {
    // ok can be true while hasPixels is false: a file that ends before its image data decodes
    // without error to nothing.
    bool header = false, ok = false;
    std::vector<uint32_t> pixels;
    bool hasAlpha = false, bufferAlpha = false, hasPixels = false;
    int width = 0, height = 0;
};

Decoded decodePng(const Bytes& png, int32_t swfVersion = kCurrentSwf) {
    Decoded d;
    // An exact-size copy, so that a read past the data is a read past the
    // allocation.
    std::unique_ptr<uint8_t[]> copy(new uint8_t[std::max<size_t>(png.size(), 1)]);
    // An empty vector may return a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (!png.empty())
        std::memcpy(copy.get(), png.data(), png.size());
    // Declared before the decoder that points at it, so it is destroyed after it.
    PixelBuffer buffer;
    PngDecoder decoder(copy.get(), int32_t(png.size()), &buffer, swfVersion);
    d.header = decoder.readHeader();
    // Read between readHeader and decode, so the tests require that the decoder already knows
    // about a tRNS chunk before any pixel is decoded.
    d.hasAlpha = decoder.hasAlpha();
    d.width = decoder.width();
    d.height = decoder.height();
    if (!d.header)
        return d;
    d.ok = decoder.decode();
    d.hasPixels = buffer.bits() != nullptr;
    d.bufferAlpha = buffer.hasAlpha();
    d.pixels = pixelsOf(buffer);
    return d;
}

TEST(PngDecoder, DecodesWhatLibpngDecodes) {
    struct Case {
        int colorType, depth;
        bool transparency;
    };
    const Case cases[] = {
        {0, 1, false}, {0, 2, false}, {0, 4, false}, {0, 8, false}, {0, 16, false},
        {0, 1, true},  {0, 2, true},  {0, 4, true},  {0, 8, true},  {0, 16, true},
        {2, 8, false}, {2, 16, false}, {2, 8, true}, {2, 16, true},
        {3, 1, false}, {3, 2, false}, {3, 4, false}, {3, 8, false},
        {3, 1, true},  {3, 2, true},  {3, 4, true},  {3, 8, true},
        {4, 8, false}, {4, 16, false}, {6, 8, false}, {6, 16, false},
    };
    const int filters[] = {PNG_FILTER_NONE, PNG_FILTER_SUB, PNG_FILTER_UP, PNG_FILTER_AVG, PNG_FILTER_PAETH,
                           PNG_ALL_FILTERS};
    // Odd sizes leave spare bits at the ends of packed rows and give the
    // Adam7 passes uneven widths; 1 x 1 is pass 1 alone.
    const int sizes[][2] = {{13, 11}, {1, 1}, {6, 3}, {33, 2}, {40, 21}};
    // A fixed seed makes a failing fixture come out the same on the next run.
    uint32_t seed = 12345;
    int n = 0;
    for (const Case& c : cases) {
        for (bool interlaced : {false, true}) {
            for (const auto& size : sizes) {
                ++n;
                SCOPED_TRACE(::testing::Message() << "type " << c.colorType << " depth " << c.depth
                                                << (c.transparency ? " tRNS" : "") << (interlaced ? " Adam7 " : " ")
                                                << size[0] << "x" << size[1]);
                PngFixture s;
                s.width = size[0];
                s.height = size[1];
                s.colorType = c.colorType;
                s.bitDepth = c.depth;
                s.interlaced = interlaced;
                // n moves through six filter settings while the sizes repeat every five, so all 30
                // pairs of size and filter come up within the 260 fixtures.
                s.filters = filters[n % 6];
                if (c.colorType == 3) {
                    s.paletteSize = std::min(1 << c.depth, 200);
                    // Only the first half of the palette gets an alpha, at least one entry, so the
                    // entries past the end of tRNS are tested too.
                    if (c.transparency)
                        for (int i = 0; i < std::max(1, s.paletteSize / 2); ++i)
                            s.paletteAlpha.push_back(uint8_t(nextRandom(seed)));
                } else if (c.transparency) {
                    s.colorKey = true;
                    // The keys are reduced to the sample range, 0 or 1 at depth 1 and up to 65535
                    // at depth 16, so that a sample can equal them. The shifts draw three further
                    // values from one random number.
                    uint32_t top = (1u << c.depth) - 1;
                    uint32_t r = nextRandom(seed);
                    s.key.gray = png_uint_16(r % (top + 1));
                    s.key.red = png_uint_16((r >> 3) % (top + 1));
                    s.key.green = png_uint_16((r >> 7) % (top + 1));
                    s.key.blue = png_uint_16((r >> 11) % (top + 1));
                }
                // Some fixtures spread their image data over many IDATs.
                s.idatBytes = n % 3 == 0 ? 64 : 0;
                // Setting the lowest bit keeps the seed from being 0.
                fillRandom(s, nextRandom(seed) | 1);
                Bytes png = writePng(s);
                std::vector<uint32_t> expected = decodeWithLibpng(png);
                Decoded d = decodePng(png);
                ASSERT_TRUE(d.header);
                EXPECT_EQ(d.width, s.width);
                EXPECT_EQ(d.height, s.height);
                // A tRNS chunk counts as alpha by being there, even if all pixels turn out opaque.
                bool alpha = c.colorType == 4 || c.colorType == 6 || c.transparency;
                EXPECT_EQ(d.hasAlpha, alpha);
                ASSERT_TRUE(d.ok);
                EXPECT_EQ(d.bufferAlpha, alpha);
                EXPECT_EQ(d.pixels, expected);
            }
        }
    }
}

Bytes rgbaPng(const std::vector<std::array<uint8_t, 4>>& pixels) {
    PngFixture s;
    s.width = int(pixels.size());
    s.height = 1;
    s.colorType = 6;
    s.rows.assign(1, Bytes());
    for (const auto& p : pixels)
        s.rows[0].insert(s.rows[0].end(), p.begin(), p.end());
    return writePng(s);
}

TEST(PngDecoder, PremultipliesEachColourByAlphaOver256) {
    // For the first pixel 200 * 128 >> 8 is 100 (0x64), 100 gives 50 (0x32) and 50 gives 25
    // (0x19). In the last, 255 * 1 >> 8 is 0, so the colour vanishes but the alpha of 1 stays.
    Decoded d = decodePng(rgbaPng({{200, 100, 50, 128}, {200, 100, 50, 255}, {200, 100, 50, 0}, {255, 255, 255, 1}}));
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, (std::vector<uint32_t>{0x80643219u, 0xFFC86432u, 0u, 0x01000000u}));
}

TEST(PngDecoder, ColourKeys) {
    struct Case {
        const char* name;
        int colorType, depth;
        png_color_16 key;
        std::vector<uint32_t> samples;  // per pixel: grey, or red, green, blue
        std::vector<uint32_t> expected;
    };
    auto grey = [](png_uint_16 g) {
        png_color_16 k{};
        k.gray = g;
        return k;
    };
    auto rgb = [](png_uint_16 r, png_uint_16 g, png_uint_16 b) {
        png_color_16 k{};
        k.red = r;
        k.green = g;
        k.blue = b;
        return k;
    };
    // The expected words are written out because libpng would leave 0x12CD opaque under the key
    // 0x12AB. Small depths compare the raw sample and then widen it: the 4-bit 10 is not the key 9
    // and becomes 10 * 17 = 0xAA.
    const Case cases[] = {
        {"grey 8, key 0x00FF", 0, 8, grey(0x00FF), {255, 254, 0}, {0, 0xFFFEFEFEu, 0xFF000000u}},
        {"grey 16 keys on the high byte", 0, 16, grey(0x12AB), {0x12AB, 0x12CD, 0x13AB}, {0, 0, 0xFF131313u}},
        {"grey 2", 0, 2, grey(2), {2, 1, 3}, {0, 0xFF555555u, 0xFFFFFFFFu}},
        {"grey 1", 0, 1, grey(1), {1, 0}, {0, 0xFF000000u}},
        {"grey 4", 0, 4, grey(9), {9, 10}, {0, 0xFFAAAAAAu}},
        {"RGB 8", 2, 8, rgb(0x10, 0x20, 0x30), {0x10, 0x20, 0x30, 0x10, 0x20, 0x31}, {0, 0xFF102031u}},
        {"RGB 16 keys on the high bytes",
         2,
         16,
         rgb(0x1122, 0x2233, 0x3344),
         {0x1122, 0x2233, 0x3344, 0x11FF, 0x2200, 0x3301, 0x1222, 0x2233, 0x3344},
         {0, 0, 0xFF122233u}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PngFixture s;
        s.colorType = c.colorType;
        s.bitDepth = c.depth;
        s.colorKey = true;
        s.key = c.key;
        int channels = channelsOfType(c.colorType);
        // Samples are listed channel by channel, so nine samples of an RGB case make three pixels.
        // The row size below depends on this width.
        s.width = int(c.samples.size()) / channels;
        s.height = 1;
        s.rows.assign(1, Bytes(pngRowBytes(s), 0));
        for (size_t i = 0; i < c.samples.size(); ++i)
            setSample(s.rows[0], int(i), c.depth, c.samples[i]);
        Decoded d = decodePng(writePng(s));
        ASSERT_TRUE(d.ok);
        EXPECT_TRUE(d.bufferAlpha);
        EXPECT_EQ(d.pixels, c.expected);
    }
}

TEST(PngDecoder, ShortPaletteTransparencyKeepsTheOtherEntriesOpaque) {
    PngFixture s;
    s.width = 5;
    s.height = 1;
    s.colorType = 3;
    s.bitDepth = 4;
    s.paletteSize = 5;
    s.paletteAlpha = {0, 128, 255};
    s.rows.assign(1, Bytes(pngRowBytes(s), 0));
    for (int i = 0; i < 5; ++i)
        setSample(s.rows[0], i, 4, uint32_t(i));
    Bytes png = writePng(s);
    Decoded d = decodePng(png);
    ASSERT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, decodeWithLibpng(png));
    ASSERT_EQ(d.pixels.size(), 5u);
    // Entry 0 has the colour (11, 255, 0) in writePng's palette, yet an alpha of 0 clears the
    // whole word.
    EXPECT_EQ(d.pixels[0], 0u);
    EXPECT_EQ(d.pixels[1] >> 24, 128u);
    EXPECT_EQ(d.pixels[2] >> 24, 255u);
    EXPECT_EQ(d.pixels[3] >> 24, 255u);
    EXPECT_EQ(d.pixels[4] >> 24, 255u);
}

TEST(PngDecoder, GammaTableDependsOnTheContentVersion) {
    PngFixture s;
    s.width = 4;
    s.height = 1;
    s.colorType = 0;
    s.rows = {Bytes{0, 64, 128, 255}};
    // Also checks that the pixels are opaque, so the low byte is the grey level itself, not a
    // premultiplied one.
    auto greys = [](const Decoded& d) {
        std::vector<uint32_t> g;
        for (uint32_t p : d.pixels) {
            EXPECT_EQ(p >> 24, 0xFFu);
            g.push_back(p & 0xFF);
        }
        return g;
    };
    // Stored 0.45455 times a display gamma of 2.2 is 1.00001.
    s.gamma = 45455;
    Bytes png = writePng(s);
    // Close enough to 1: colours unchanged for current content.
    EXPECT_EQ(greys(decodePng(png, 13)), (std::vector<uint32_t>{0, 64, 128, 255}));
    // Earlier content maps through i / 256, so even 255 loses a step.
    EXPECT_EQ(greys(decodePng(png, 12)), (std::vector<uint32_t>{0, 63, 127, 254}));
    // A gamma of 1.0 stored (0.4545 after the display's 2.2) brightens the
    // middle and keeps the ends.
    s.gamma = 100000;
    // An exponent of 1 / 2.2 takes 64 to about 136 and 128 to about 186. The bounds of 104 and 168
    // show the brightening without fixing how the table rounds.
    std::vector<uint32_t> bright = greys(decodePng(writePng(s), 13));
    EXPECT_EQ(bright[0], 0u);
    EXPECT_GT(bright[1], 64u + 40);
    EXPECT_GT(bright[2], 128u + 40);
    EXPECT_EQ(bright[3], 255u);
    // A gAMA of 0 has no meaning and changes nothing, even where any table
    // would have changed 255.
    std::vector<Chunk> chunks = chunksOf(png);
    // pngOf gives the changed chunk a matching CRC, so the outcome depends on the zero alone.
    chunkNamed(chunks, "gAMA").data = {0, 0, 0, 0};
    EXPECT_EQ(greys(decodePng(pngOf(chunks), 12)), (std::vector<uint32_t>{0, 64, 128, 255}));
}

TEST(PngDecoder, DamagedImageDataLeavesTheRestTransparent) {
    // Opaque noise: a pixel the image data did not reach reads 0, which no
    // decoded pixel is.
    PngFixture s = randomFixture(24, 24, 2, 8, 777);
    // Unfiltered noise hardly compresses: 24 rows of 73 bytes are 1752 bytes, about nine IDATs of
    // 200 bytes, and the first holds between two and three rows.
    s.filters = PNG_FILTER_NONE;
    s.idatBytes = 200;
    Bytes png = writePng(s);
    const std::vector<uint32_t> expected = decodeWithLibpng(png);
    std::vector<Chunk> chunks = chunksOf(png);
    ASSERT_GE(std::count_if(chunks.begin(), chunks.end(), [](const Chunk& c) { return c.type == "IDAT"; }), 4);

    std::vector<Chunk> badCrc = chunks;
    chunkNamed(badCrc, "IDAT", 1).badCrc = true;
    Bytes cut = png;
    // Finds the offset of the second IDAT: the signature's 8 bytes, 12 + 13 for IHDR and 12 + 200
    // for a full first IDAT make 245.
    size_t idat2 = 8;
    for (int seen = 0; seen < 2; ++seen)
        idat2 += 12 + chunks[size_t(seen)].data.size();  // IHDR, the first IDAT
    ASSERT_EQ(chunks[2].type, "IDAT");
    // Keeps the chunk's length, its type and 92 bytes of its data, so the length promises more
    // than is left.
    cut.resize(idat2 + 100);
    struct Case {
        const char* name;
        Bytes bytes;
    };
    const Case cases[] = {{"second IDAT with a bad CRC", pngOf(badCrc)}, {"cut inside the second IDAT", cut}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Decoded d = decodePng(c.bytes);
        ASSERT_TRUE(d.ok);
        ASSERT_EQ(d.pixels.size(), expected.size());
        size_t reached = 0;
        // Measures the matching run from the start. It cannot run on into untouched pixels,
        // because the opaque expected words are never 0.
        while (reached < expected.size() && d.pixels[reached] == expected[reached])
            ++reached;
        // The first IDAT holds more than a row, and less than the image.
        EXPECT_GE(reached, size_t(s.width));
        EXPECT_LT(reached, expected.size() / 2);
        // Holds for the intact IDATs after the bad one as well: decoding must not pick up again
        // behind the damage.
        for (size_t i = reached; i < expected.size(); ++i)
            ASSERT_EQ(d.pixels[i], 0u) << i;
    }
}

TEST(PngDecoder, HeaderWithoutImageDataDecodesToNoPixels) {
    Bytes png = writePng(randomFixture(5, 4, 6, 8, 3));
    std::vector<Chunk> chunks = chunksOf(png);
    Bytes signatureAndHeader = pngOf({chunks[0]});
    Decoded d = decodePng(signatureAndHeader);
    EXPECT_TRUE(d.header);
    EXPECT_EQ(d.width, 5);
    EXPECT_TRUE(d.ok);
    EXPECT_FALSE(d.hasPixels);
    // A chunk whose length runs past the data ends the walk the same way.
    Bytes runsPast = signatureAndHeader;
    // Claims 1000 bytes of data, of which only three follow, with no CRC.
    appendU32(runsPast, 1000);
    runsPast.insert(runsPast.end(), {'I', 'D', 'A', 'T', 1, 2, 3});
    d = decodePng(runsPast);
    EXPECT_TRUE(d.ok);
    EXPECT_FALSE(d.hasPixels);
}

TEST(PngDecoder, RejectsMalformedFiles) {
    const Bytes grey = writePng(randomFixture(8, 6, 0, 8, 5));
    const Bytes rgb = writePng(randomFixture(8, 6, 2, 8, 6));
    const Bytes indexed = writePng(randomFixture(8, 6, 3, 8, 7));
    // Works on a copy, so the base images stay whole for the next case. The CRCs are made anew, so
    // a case fails for its edited field and not for a checksum, unless it sets badCrc.
    auto edit = [](const Bytes& png, const std::function<void(std::vector<Chunk>&)>& change) {
        std::vector<Chunk> chunks = chunksOf(png);
        change(chunks);
        return pngOf(chunks);
    };
    // The offsets count within IHDR's data: width at 0, height at 4, depth at 8, then colour type,
    // compression, filter method and interlace at 9 to 12, high bytes first.
    auto ihdr = [&](size_t at, uint8_t value) {
        return edit(grey, [=](std::vector<Chunk>& c) { c[0].data[at] = value; });
    };
    // Placed before the first IDAT, and so after PLTE, where tRNS and gAMA belong. The base images
    // have neither chunk, so the inserted one is the only one of its type.
    auto insertBeforeIdat = [&](const Bytes& png, const char* type, Bytes data) {
        return edit(png, [=](std::vector<Chunk>& c) {
            for (size_t i = 0; i < c.size(); ++i)
                if (c[i].type == "IDAT") {
                    c.insert(c.begin() + long(i), Chunk{type, data});
                    return;
                }
        });
    };
    struct Case {
        const char* name;
        Bytes bytes;
        bool header;  // readHeader answers this; decode then answers false
    };
    Bytes badSignature = grey;
    badSignature[1] = 'p';
    // Writing 0x80 to the top byte of the height turns 6 into 0x80000006, which is negative as a
    // signed 32-bit number. The cases marked true have a good header and must fail only in decode.
    std::vector<Case> cases = {
        {"bad signature", badSignature, false},
        {"IHDR with a bad CRC", edit(grey, [](auto& c) { c[0].badCrc = true; }), false},
        {"IHDR of 14 bytes", edit(grey, [](auto& c) { c[0].data.push_back(0); }), false},
        {"another chunk first", edit(grey, [](auto& c) { c[0].type = "IHDX"; }), false},
        {"width 0", edit(grey, [](auto& c) { std::fill(c[0].data.begin(), c[0].data.begin() + 4, 0); }), false},
        {"height 2^31", ihdr(4, 0x80), false},
        {"RGB at depth 4", edit(rgb, [](auto& c) { c[0].data[8] = 4; }), false},
        {"palette at depth 16", edit(indexed, [](auto& c) { c[0].data[8] = 16; }), false},
        {"colour type 5", ihdr(9, 5), false},
        {"compression 1", ihdr(10, 1), false},
        {"filter method 1", ihdr(11, 1), false},
        {"interlace 2", ihdr(12, 2), false},
        {"PLTE of 769 bytes", edit(indexed, [](auto& c) { chunkNamed(c, "PLTE").data.resize(769); }), true},
        {"PLTE of 10 bytes", edit(indexed, [](auto& c) { chunkNamed(c, "PLTE").data.resize(10); }), true},
        {"palette image without PLTE",
         edit(indexed, [](auto& c) { c.erase(c.begin() + (&chunkNamed(c, "PLTE") - c.data())); }), true},
        {"gAMA of 3 bytes", insertBeforeIdat(grey, "gAMA", {0, 0, 1}), true},
        {"grey tRNS of 3 bytes", insertBeforeIdat(grey, "tRNS", {0, 0, 1}), true},
        {"RGB tRNS of 4 bytes", insertBeforeIdat(rgb, "tRNS", {0, 0, 1, 2}), true},
        {"palette tRNS of 257 bytes", insertBeforeIdat(indexed, "tRNS", Bytes(257, 9)), true},
        {"zlib header damaged", edit(grey, [](auto& c) { chunkNamed(c, "IDAT").data[0] = 0; }), true},
        // The same image data under a header of half the rows.
        {"more image data than the image", ihdr(7, 3), true},
        {"empty IDAT before the stream ends", edit(grey, [](auto& c) {
             Chunk& idat = chunkNamed(c, "IDAT");
             Chunk tail{"IDAT", Bytes(idat.data.begin() + 10, idat.data.end())};
             idat.data.resize(10);
             // The index is taken before the insert, which may move the chunks and leave idat
             // dangling. The tail was likewise copied before the resize dropped those bytes.
             size_t at = size_t(&idat - c.data());
             c.insert(c.begin() + long(at) + 1, {Chunk{"IDAT", {}}, tail});
         }), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // decodePng stops after a refused header, so ok says something of its own only in the
        // cases whose header is accepted.
        Decoded d = decodePng(c.bytes);
        EXPECT_EQ(d.header, c.header);
        EXPECT_FALSE(d.ok);
    }
    // Without the empty chunk the split image data decodes.
    Bytes split = edit(grey, [](auto& c) {
        // The same cut after 10 bytes as in the last case, which shows that the empty chunk, not
        // the split, made that one fail.
        Chunk& idat = chunkNamed(c, "IDAT");
        Chunk tail{"IDAT", Bytes(idat.data.begin() + 10, idat.data.end())};
        idat.data.resize(10);
        c.insert(c.begin() + long(&idat - c.data()) + 1, tail);
    });
    Decoded d = decodePng(split);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, decodeWithLibpng(grey));
}

TEST(PngDecoder, SizeRuleFollowsTheContentVersion) {
    // One bit a pixel keeps the 3000-pixel row at 375 bytes. The test shows only that this width
    // is refused for version 9 and taken for version 10, not where the limits lie.
    PngFixture s = randomFixture(3000, 1, 0, 1, 9);
    Bytes png = writePng(s);
    EXPECT_FALSE(decodePng(png, 9).header);
    Decoded d = decodePng(png, 10);
    EXPECT_TRUE(d.header);
    EXPECT_TRUE(d.ok);
    EXPECT_EQ(d.pixels, decodeWithLibpng(png));
}

TEST(PngDecoder, BufferThatAlreadyHasPixelsIsLeftAlone) {
    Bytes png = writePng(randomFixture(4, 4, 6, 8, 21));
    PixelBuffer buffer;
    ASSERT_TRUE(buffer.allocate(PixelFormat::Argb32, 2, 2));
    {
        PixelLock lock(buffer, PixelAccess::Write);
        // 2 x 2 pixels of four bytes, a pattern the decoder would have to overwrite to leave a
        // trace.
        std::memset(buffer.published(), 0x5A, 16);
    }
    PngDecoder decoder(png.data(), int32_t(png.size()), &buffer, kCurrentSwf);
    ASSERT_TRUE(decoder.readHeader());
    // decode reports success although the 4 x 4 image goes nowhere: the buffer keeps its own size
    // and its pixels.
    EXPECT_TRUE(decoder.decode());
    EXPECT_EQ(buffer.width(), 2);
    EXPECT_EQ(pixelsOf(buffer), std::vector<uint32_t>(4, 0x5A5A5A5Au));
}

TEST(PngDecoder, EveryTruncationIsReadSafely) {
    PngFixture s = randomFixture(9, 7, 6, 8, 31);
    // Set after the rows are filled, which is fine as interlacing changes only how writePng stores
    // them.
    s.interlaced = true;
    s.idatBytes = 64;
    Bytes png = writePng(s);
    const std::vector<uint32_t> expected = decodeWithLibpng(png);
    // Runs from no bytes at all to the complete file, both included.
    for (size_t n = 0; n <= png.size(); ++n) {
        Decoded d = decodePng(Bytes(png.begin(), png.begin() + long(n)));
        // Signature 8, IHDR 25.
        EXPECT_EQ(d.header, n >= 33) << n;
        if (!d.header)
            continue;
        // Once the header is there a short file decodes what it holds.
        EXPECT_TRUE(d.ok) << n;
        if (d.hasPixels) {
            // A pixel is either still 0 or already final. An early Adam7 pass must therefore not
            // spread its colours over neighbours that later passes fill.
            for (size_t i = 0; i < expected.size(); ++i)
                if (d.pixels[i] != 0 && d.pixels[i] != expected[i])
                    ADD_FAILURE() << n << " pixel " << i;
        }
    }
    // The loop also accepts zeros, so the whole file is compared once more without that allowance.
    EXPECT_EQ(decodePng(png).pixels, expected);
}

}  // namespace
}  // namespace tuvo
