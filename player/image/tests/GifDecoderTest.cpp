// The GIF decoder against giflib: fixtures written by giflib's encoder
// (plain and interlaced, with global and local colour tables and graphic
// control extensions) decode to the indices giflib's own decoder reads;
// hand-packed LZW streams and patched bytes cover what an encoder does not
// write (a full code table, undefined codes, truncations, bad versions).
#include "player/image/GifDecoder.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "player/image/tests/ImageFixtures.h"

namespace tuvo {
namespace {

using test::Bytes;
using test::nextRandom;


// One image of a fixture: its rectangle, its indices in natural row order,
// and optionally a local colour table and a graphic control extension.
struct GifFrame {
    // The rectangle is in screen coordinates, and fixtures written through writeGif keep it inside
    // the screen because giflib's encoder expects that.
    int left = 0, top = 0, width = 0, height = 0;
    bool interlaced = false;
    int localColors = 0;       // 0: use the global table
    int transparent = -1;      // -1: no graphic control extension
    // Set this to write a graphic control extension whose transparency flag is off. It overrides
    // transparent when both are given.
    bool gceWithoutTransparency = false;
    // Row-major and unpadded: writeGif takes line y from offset y * width, so this must hold width
    // * height indices, whatever order the lines are written in.
    Bytes pixels;
    // Lines are written in this order when given (else natural or the
    // interlaced order giflib expects).
    std::vector<int> lineOrder;
};

// The background is a colour index, not a colour. A frame without a local table needs globalColors
// to be non-zero, since its indices would otherwise have no palette to refer to.
struct GifFixture {
    int width = 0, height = 0;
    int globalColors = 0;  // 0: no global table
    int background = 0;
    std::vector<GifFrame> frames;
};

// giflib's write callback. UserData is the Bytes pointer handed to EGifOpen, and returning the
// full length tells giflib that the write succeeded.
int writeGifBytes(GifFileType* gif, const GifByteType* bytes, int length) {
    auto* out = static_cast<Bytes*>(gif->UserData);
    out->insert(out->end(), bytes, bytes + length);
    return length;
}

// The count must be a power of two, or GifMakeMapObject returns null. It copies the colours, so
// the local vector may go out of scope; the caller frees the map. The seed is passed by value, so
// the same count and seed give the same table.
ColorMapObject* makeColors(int count, uint32_t seed) {
    std::vector<GifColorType> colors(static_cast<size_t>(count));
    for (GifColorType& c : colors) {
        uint32_t r = nextRandom(seed);
        c.Red = GifByteType(r);
        c.Green = GifByteType(r >> 8);
        c.Blue = GifByteType(r >> 16);
    }
    return GifMakeMapObject(count, colors.data());
}

// Lists rows in the four GIF passes: every 8th from 0, every 8th from 4, every 4th from 2, every
// 2nd from 1. A pass whose start is past the last row adds nothing, so a height of 2 gives 0, 1,
// and a height of 10 gives 0, 8, 4, 2, 6, 1, 3, 5, 7, 9.
std::vector<int> interlacedOrder(int height) {
    std::vector<int> order;
    const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
    for (int pass = 0; pass < 4; ++pass)
        for (int row = start[pass]; row < height; row += step[pass])
            order.push_back(row);
    return order;
}

// Writes the fixture with giflib's encoder.
Bytes writeGif(const GifFixture& fixture) {
    Bytes out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, writeGifBytes, &error);
    // The checks here are EXPECT, not ASSERT, because gtest's ASSERT macros return without a value
    // and so cannot be used in a function that returns Bytes. The null case therefore needs its
    // own return.
    EXPECT_NE(gif, nullptr);
    if (!gif)
        return out;
    // This must come before EGifPutScreenDesc, which writes the signature. It selects GIF89a, the
    // version that defines graphic control extensions.
    EGifSetGifVersion(gif, true);
    ColorMapObject* global = fixture.globalColors ? makeColors(fixture.globalColors, 0x1234567u) : nullptr;
    EXPECT_EQ(EGifPutScreenDesc(gif, fixture.width, fixture.height, 8, fixture.background, global), GIF_OK);
    uint32_t seed = 99;
    for (const GifFrame& f : fixture.frames) {
        // The extension goes out before the image descriptor because a graphic control extension
        // applies to the image that follows it.
        if (f.transparent >= 0 || f.gceWithoutTransparency) {
            GraphicsControlBlock gcb{};
            gcb.DisposalMode = DISPOSAL_UNSPECIFIED;
            gcb.TransparentColor = f.gceWithoutTransparency ? NO_TRANSPARENT_COLOR : f.transparent;
            GifByteType ext[4];
            EGifGCBToExtension(&gcb, ext);
            EXPECT_EQ(EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, 4, ext), GIF_OK);
        }
        ColorMapObject* local = f.localColors ? makeColors(f.localColors, nextRandom(seed)) : nullptr;
        // The interlaced argument sets the flag in the descriptor and nothing more. giflib does
        // not reorder lines while encoding, so the loop below has to supply them in pass order.
        EXPECT_EQ(EGifPutImageDesc(gif, f.left, f.top, f.width, f.height, f.interlaced, local), GIF_OK);
        // An explicit lineOrder wins over both defaults, which lets a test state the order itself
        // instead of relying on interlacedOrder.
        std::vector<int> order = f.lineOrder;
        if (order.empty()) {
            if (f.interlaced)
                order = interlacedOrder(f.height);
            else
                for (int y = 0; y < f.height; ++y)
                    order.push_back(y);
        }
        // The lines are stored in the file in this sequence, while y still selects the row of the
        // picture. The cast is there because EGifPutLine takes a non-const line.
        for (int y : order)
            EXPECT_EQ(EGifPutLine(gif, const_cast<GifPixelType*>(&f.pixels[size_t(y) * size_t(f.width)]), f.width),
                      GIF_OK);
        // EGifPutImageDesc made its own copy of the map, so this one still belongs to the function
        // and is freed for each frame.
        if (local)
            GifFreeMapObject(local);
    }
    // Closing writes the trailer byte and frees gif, so the output is complete after this call and
    // not before.
    EXPECT_EQ(EGifCloseFile(gif, &error), GIF_OK);
    if (global)
        GifFreeMapObject(global);
    return out;
}

// A read cursor over bytes it does not own; the vector must outlive the giflib handle that reads
// through it.
struct GifReader {
    const Bytes* bytes;
    size_t at = 0;
};

// giflib's read callback. The request is clamped to what is left, so at the end of the bytes it
// returns a short count or 0, which giflib takes as the end of the data, and the copy stays inside
// the vector.
int readGifBytes(GifFileType* gif, GifByteType* out, int length) {
    auto* r = static_cast<GifReader*>(gif->UserData);
    int n = int(std::min<size_t>(size_t(length), r->bytes->size() - r->at));
    std::memcpy(out, r->bytes->data() + r->at, size_t(n));
    r->at += size_t(n);
    return n;
}

// What giflib makes of the same bytes: the screen's indices (the first
// image over the background index) and the first image's palette in the
// buffer's form, its transparent entry transparent black.
struct GifOracle {
    int width = 0, height = 0;
    Bytes indices;
    std::vector<uint32_t> palette;
    bool transparent = false;
};

// Expects a file with at least one image and a colour table, local or global. DGifSlurp reads all
// the images, but the result is built from the first alone, to match decodeFirstImage.
GifOracle decodeWithGiflib(const Bytes& bytes) {
    GifOracle o;
    GifReader reader{&bytes};
    int error = 0;
    GifFileType* gif = DGifOpen(&reader, readGifBytes, &error);
    EXPECT_NE(gif, nullptr);
    if (!gif)
        return o;
    // DGifSlurp also puts interlaced lines back in natural order, so RasterBits can be indexed by
    // y below without regard to the passes.
    EXPECT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_GE(gif->ImageCount, 1);
    o.width = gif->SWidth;
    o.height = gif->SHeight;
    // The whole screen starts as the background index; the image is then copied over it, so pixels
    // outside its rectangle keep that index.
    o.indices.assign(size_t(o.width) * size_t(o.height), uint8_t(gif->SBackGroundColor));
    const SavedImage& image = gif->SavedImages[0];
    const GifImageDesc& d = image.ImageDesc;
    // A local table replaces the global one for its image, it does not extend it.
    const ColorMapObject* map = d.ColorMap ? d.ColorMap : gif->SColorMap;
    // Word 0 holds the colour count and colour i sits in word i + 1. Words past the last colour
    // stay zero, and the tests compare them too.
    o.palette.assign(PixelBuffer::kPaletteWords, 0);
    o.palette[0] = uint32_t(map->ColorCount);
    for (int i = 0; i < map->ColorCount; ++i) {
        const GifColorType& c = map->Colors[i];
        o.palette[size_t(i) + 1] = 0xFF000000u | uint32_t(c.Red) << 16 | uint32_t(c.Green) << 8 | c.Blue;
    }
    GraphicsControlBlock gcb{};
    // Looks up the graphic control block saved with image 0. The call fails when there is none,
    // and a block without the transparency flag yields NO_TRANSPARENT_COLOR; both leave the
    // palette opaque.
    if (DGifSavedExtensionToGCB(gif, 0, &gcb) == GIF_OK && gcb.TransparentColor != NO_TRANSPARENT_COLOR) {
        o.transparent = true;
        o.palette[size_t(gcb.TransparentColor) + 1] = 0;
    }
    // Clips the image to the right and bottom edges of the screen. Source rows are d.Width apart
    // and destination rows o.width apart.
    for (int y = 0; y < d.Height; ++y)
        for (int x = 0; x < d.Width; ++x)
            if (d.Left + x < o.width && d.Top + y < o.height)
                o.indices[size_t(d.Top + y) * size_t(o.width) + size_t(d.Left + x)] =
                    image.RasterBits[size_t(y) * size_t(d.Width) + size_t(x)];
    DGifCloseFile(gif, &error);
    return o;
}

// Copies the first width() bytes of each row and skips the rest of rowBytes(), so the result can
// be compared with unpadded index arrays. This is right for one byte per pixel, that is Indexed8.
// The read lock is held for the whole copy.
Bytes gifScreenOf(PixelBuffer& buffer) {
    Bytes out;
    PixelLock lock(buffer, PixelAccess::Read);
    for (int y = 0; y < buffer.height(); ++y)
        out.insert(out.end(), buffer.published() + size_t(y) * size_t(buffer.rowBytes()),
                   buffer.published() + size_t(y) * size_t(buffer.rowBytes()) + buffer.width());
    return out;
}

// Reducing modulo colors keeps each index inside the table, so colors must be non-zero and no
// larger than the table the frame will use.
GifFrame randomFrame(int left, int top, int width, int height, int colors, uint32_t seed) {
    GifFrame f;
    f.left = left;
    f.top = top;
    f.width = width;
    f.height = height;
    f.pixels.resize(size_t(width) * size_t(height));
    for (uint8_t& p : f.pixels)
        p = uint8_t(nextRandom(seed) % uint32_t(colors));
    return f;
}

// Feeds the same bytes to giflib and to GifDecoder, then compares size, indices, the whole palette
// block and the alpha flag. It calls readHeader before decodeFirstImage to check the screen size
// early; other tests here call decodeFirstImage directly.
TEST(GifDecoder, DecodesWhatGiflibDecodes) {
    struct Case {
        const char* name;
        int screenW, screenH, globalColors, background;
        int left, top, w, h, localColors;
        bool interlaced;
        int transparent;
    };
    // The numbers follow the field order above. "inset image keeps the background", for example,
    // is a 20 x 12 screen with 8 global colours and background 3, holding a 7 x 6 image at (5, 2)
    // with no local table.
    const Case cases[] = {
        {"full screen, 4 colours", 16, 9, 4, 0, 0, 0, 16, 9, 0, false, -1},
        {"two colours", 13, 7, 2, 1, 0, 0, 13, 7, 0, false, -1},
        {"interlaced 10 rows", 10, 10, 16, 0, 0, 0, 10, 10, 0, true, -1},
        {"interlaced 17 rows", 5, 17, 8, 0, 0, 0, 5, 17, 0, true, -1},
        {"interlaced 2 rows", 6, 2, 8, 0, 0, 0, 6, 2, 0, true, -1},
        {"inset image keeps the background", 20, 12, 8, 3, 5, 2, 7, 6, 0, false, -1},
        {"inset interlaced image", 20, 12, 8, 7, 3, 4, 9, 5, 0, true, -1},
        {"transparent index 5", 9, 9, 8, 0, 0, 0, 9, 9, 0, false, 5},
        {"local colour table", 11, 6, 4, 2, 1, 1, 8, 4, 32, false, 7},
        {"local table without a global one", 8, 8, 0, 0, 0, 0, 8, 8, 16, false, -1},
        // Noise in 256 colours fills the code table many times over.
        {"256-colour noise", 96, 96, 256, 0, 0, 0, 96, 96, 0, false, -1},
        {"256-colour interlaced noise", 64, 40, 256, 0, 0, 0, 64, 40, 0, true, 200},
    };
    uint32_t seed = 7;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GifFixture fixture{c.screenW, c.screenH, c.globalColors, c.background, {}};
        // Indices are drawn from the range of the table that applies to the image. With a local
        // table of 32 and a global one of 4, they may go up to 31.
        int colors = c.localColors ? c.localColors : c.globalColors;
        // The | 1 makes the seed odd, so it cannot be zero.
        GifFrame f = randomFrame(c.left, c.top, c.w, c.h, colors, nextRandom(seed) | 1);
        f.interlaced = c.interlaced;
        f.localColors = c.localColors;
        f.transparent = c.transparent;
        fixture.frames.push_back(f);
        Bytes gif = writeGif(fixture);
        GifOracle expected = decodeWithGiflib(gif);

        PixelBuffer buffer;
        GifDecoder decoder(gif.data(), int32_t(gif.size()), &buffer);
        ASSERT_TRUE(decoder.readHeader());
        EXPECT_EQ(decoder.screenWidth(), c.screenW);
        EXPECT_EQ(decoder.screenHeight(), c.screenH);
        ASSERT_TRUE(decoder.decodeFirstImage());
        EXPECT_EQ(buffer.format(), PixelFormat::Indexed8);
        // The sizes are ASSERTs because the comparisons after them make sense only when both
        // screens have the same shape.
        ASSERT_EQ(buffer.width(), expected.width);
        ASSERT_EQ(buffer.height(), expected.height);
        EXPECT_EQ(gifScreenOf(buffer), expected.indices);
        ASSERT_NE(buffer.paletteWords(), nullptr);
        EXPECT_EQ(std::vector<uint32_t>(buffer.paletteWords(), buffer.paletteWords() + PixelBuffer::kPaletteWords),
                  expected.palette);
        EXPECT_EQ(buffer.hasAlpha(), expected.transparent);
    }
}

TEST(GifDecoder, TransparentIndexClearsThatPaletteEntryOnly) {
    GifFixture fixture{6, 4, 8, 0, {randomFrame(0, 0, 6, 4, 8, 3)}};
    fixture.frames[0].transparent = 5;
    Bytes gif = writeGif(fixture);
    PixelBuffer buffer;
    GifDecoder decoder(gif.data(), int32_t(gif.size()), &buffer);
    ASSERT_TRUE(decoder.decodeFirstImage());
    EXPECT_TRUE(buffer.hasAlpha());
    EXPECT_EQ(decoder.transparentIndex(), 5);
    // The extra 1 skips the colour count in word 0, so index 5 lives in word 6.
    EXPECT_EQ(buffer.paletteWords()[1 + 5], 0u);
    for (int i = 0; i < 8; ++i) {
        if (i != 5) {
            EXPECT_EQ(buffer.paletteWords()[1 + i] >> 24, 0xFFu) << i;
        }
    }

    // A graphic control extension without the transparency flag is opaque.
    fixture.frames[0].transparent = -1;
    fixture.frames[0].gceWithoutTransparency = true;
    // The vector is refilled here, so the first decoder, built on its earlier contents, is not
    // used again; a new decoder and an empty buffer take over.
    gif = writeGif(fixture);
    PixelBuffer opaque;
    GifDecoder again(gif.data(), int32_t(gif.size()), &opaque);
    ASSERT_TRUE(again.decodeFirstImage());
    EXPECT_FALSE(opaque.hasAlpha());
    EXPECT_EQ(again.transparentIndex(), -1);
}

// The expected orders are written out by hand, so this test does not depend on interlacedOrder
// being right.
TEST(GifDecoder, InterlacedRowsLandInPassOrder) {
    // Each row's pixels hold the row number; the lines are written in the
    // order a decoder meets them.
    struct Case {
        int rows;
        std::vector<int> order;
    };
    // With 3 rows the first pass gives row 0, the second would start at row 4 and gives none, the
    // third gives row 2 and the last row 1.
    const Case cases[] = {
        {10, {0, 8, 4, 2, 6, 1, 3, 5, 7, 9}},
        {3, {0, 2, 1}},
        {4, {0, 2, 1, 3}},
        {2, {0, 1}},
        {1, {0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        GifFrame f;
        f.width = 3;
        f.height = c.rows;
        f.interlaced = true;
        f.lineOrder = c.order;
        for (int y = 0; y < c.rows; ++y)
            for (int x = 0; x < 3; ++x)
                f.pixels.push_back(uint8_t(y + 1));
        // The screen is one row taller than the image: that row keeps the
        // background.
        GifFixture fixture{3, c.rows + 1, 16, 15, {f}};
        Bytes gif = writeGif(fixture);
        PixelBuffer buffer;
        GifDecoder decoder(gif.data(), int32_t(gif.size()), &buffer);
        ASSERT_TRUE(decoder.decodeFirstImage());
        Bytes screen = gifScreenOf(buffer);
        // The loop runs one row past the image. Image rows hold 1 to 10 at most, so the background
        // index 15 cannot be mistaken for one of them.
        for (int y = 0; y <= c.rows; ++y)
            for (int x = 0; x < 3; ++x)
                EXPECT_EQ(screen[size_t(y) * 3 + size_t(x)], y < c.rows ? y + 1 : 15) << y << "," << x;
    }
}

TEST(GifDecoder, AnimatedGifShowsItsFirstFrameOnly) {
    GifFixture fixture{8, 8, 16, 0, {randomFrame(0, 0, 8, 8, 16, 5), randomFrame(2, 2, 4, 4, 16, 11)}};
    fixture.frames[1].transparent = 3;
    Bytes gif = writeGif(fixture);
    GifOracle expected = decodeWithGiflib(gif);
    PixelBuffer buffer;
    GifDecoder decoder(gif.data(), int32_t(gif.size()), &buffer);
    ASSERT_TRUE(decoder.decodeFirstImage());
    EXPECT_EQ(gifScreenOf(buffer), expected.indices);
    // The first frame covers the whole 8 x 8 screen, so its pixels are the expected screen as they
    // stand. Had the second frame been drawn, the 4 x 4 area at (2, 2) would differ.
    EXPECT_EQ(gifScreenOf(buffer), fixture.frames[0].pixels);
    // The second frame's graphic control extension comes after the first
    // image and is never read.
    EXPECT_FALSE(buffer.hasAlpha());
}

TEST(GifDecoder, ImagePastTheScreenWritesOnlyItsInsidePart) {
    // giflib keeps images inside the screen, so the screen descriptor is
    // shrunk after writing: 12 x 10 becomes 8 x 7 (rows without padding)
    // with the image at (4, 3) of size 8 x 7.
    GifFixture fixture{12, 10, 16, 2, {randomFrame(4, 3, 8, 7, 16, 17)}};
    Bytes gif = writeGif(fixture);
    // Bytes 6 to 7 and 8 to 9 hold the screen width and height, low byte first. Both sizes are
    // below 256, so changing the low bytes is enough.
    gif[6] = 8;
    gif[8] = 7;
    PixelBuffer buffer;
    GifDecoder decoder(gif.data(), int32_t(gif.size()), &buffer);
    ASSERT_TRUE(decoder.decodeFirstImage());
    ASSERT_EQ(buffer.width(), 8);
    ASSERT_EQ(buffer.height(), 7);
    Bytes screen = gifScreenOf(buffer);
    const GifFrame& f = fixture.frames[0];
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 8; ++x) {
            // The image covers columns 4 to 11 and rows 3 to 9, of which the 8 x 7 screen shows
            // columns 4 to 7 and rows 3 to 6. Elsewhere the background index 2 must remain.
            bool inside = x >= 4 && y >= 3;
            uint8_t expected = inside ? f.pixels[size_t(y - 3) * 8 + size_t(x - 4)] : 2;
            EXPECT_EQ(screen[size_t(y) * 8 + size_t(x)], expected) << x << "," << y;
        }
}

// Hand-made GIFs: codes packed at the widths a decoder reads them with.
Bytes packCodes(int minCodeSize, const std::vector<int>& codes) {
    // Tracks the table size a decoder would have after each code, without building any strings,
    // because the code width depends on that size alone. For minimum size 2, the codes 4, 1, 2, 3
    // take 3 bits each and the final 5 takes 4, which packs to 0x8C 0x56.
    Bytes data;
    const int clear = 1 << minCodeSize;
    // The code after clear is the end code, so the first free entry is clear + 2, which is 6 for a
    // minimum size of 2.
    int width = minCodeSize + 1, nextFree = clear + 2;
    bool havePrevious = false;
    uint32_t bits = 0;
    int count = 0;
    for (int code : codes) {
        // Codes are packed from the lowest bit up: new bits go above the pending ones and full
        // bytes leave from the bottom. Fewer than 8 bits are pending here, so 32 bits are ample.
        bits |= uint32_t(code) << count;
        count += width;
        while (count >= 8) {
            data.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
        // The clear code itself is written at the old width; the reset affects the codes after it.
        if (code == clear) {
            width = minCodeSize + 1;
            nextFree = clear + 2;
            havePrevious = false;
        } else if (code != clear + 1) {
            // The first code after a clear adds no entry, since an entry is made from the previous
            // string plus one more index. Entries stop at 4096, the limit of 12-bit codes.
            if (havePrevious && nextFree < 4096)
                ++nextFree;
            // With 3-bit codes, the width grows once entry 7 is taken and nextFree reaches 8. It
            // stays at 12 bits even when the table is full.
            if (nextFree >= (1 << width) && width < 12)
                ++width;
            havePrevious = true;
        }
    }
    // The last partial byte goes out with zeros in its upper bits.
    if (count > 0)
        data.push_back(uint8_t(bits));
    return data;
}

// Builds a file around raw LZW bytes, with one image covering the whole screen and background
// index 0. Nothing is validated, so a test can pass a code size or a stream that an encoder would
// refuse to write.
Bytes handMadeGif(int width, int height, int minCodeSize, const Bytes& lzw, const char* version = "GIF89a") {
    Bytes g(version, version + 6);
    g.insert(g.end(), {uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), 0x81, 0, 0});
    // Four colours: 0x80 + size 1.
    for (int i = 0; i < 4; ++i)
        g.insert(g.end(), {uint8_t(i * 60), uint8_t(i * 30), uint8_t(i * 10)});
    // 0x2C opens the image descriptor. The position is (0, 0), and the closing zero means no local
    // table and no interlacing.
    g.insert(g.end(),
             {0x2C, 0, 0, 0, 0, uint8_t(width), uint8_t(width >> 8), uint8_t(height), uint8_t(height >> 8), 0});
    g.push_back(uint8_t(minCodeSize));
    // Image data travels in sub-blocks of at most 255 bytes, each after its length byte. 600 bytes
    // become blocks of 255, 255 and 90.
    for (size_t at = 0; at < lzw.size(); at += 255) {
        size_t n = std::min<size_t>(255, lzw.size() - at);
        g.push_back(uint8_t(n));
        g.insert(g.end(), lzw.begin() + long(at), lzw.begin() + long(at + n));
    }
    // A zero length ends the image data, and 0x3B is the file's trailer.
    g.push_back(0);
    g.push_back(0x3B);
    return g;
}

// Pass a buffer to inspect the pixels or to start from one already allocated; without it the
// decode goes into a temporary that is dropped.
bool gifDecodes(const Bytes& gif, PixelBuffer* buffer = nullptr) {
    PixelBuffer own;
    GifDecoder decoder(gif.data(), int32_t(gif.size()), buffer ? buffer : &own);
    return decoder.decodeFirstImage();
}

TEST(GifDecoder, CodeTableFullWithoutClearCodeFails) {
    // Codes 2 from a clear code on: every code after the first adds an
    // entry, so 4091 of them fill the table (entries 6 to 4095).
    std::vector<int> full = {4};
    full.insert(full.end(), 4091, 2);
    std::vector<int> overflow = full;
    // One more data code with the table full and no clear code is what must make the decode fail.
    overflow.push_back(2);
    overflow.push_back(5);
    std::vector<int> cleared = full;
    // Same full table, but a clear code comes next, so the decode goes on with 1 and then the end
    // code.
    cleared.insert(cleared.end(), {4, 1, 5});
    EXPECT_FALSE(gifDecodes(handMadeGif(64, 64, 2, packCodes(2, overflow))));
    PixelBuffer buffer;
    EXPECT_TRUE(gifDecodes(handMadeGif(64, 64, 2, packCodes(2, cleared)), &buffer));
    Bytes screen = gifScreenOf(buffer);
    // Each code 2 yields one pixel, so the 4091 of them fill positions 0 to 4090. The 1 after the
    // clear code lands at 4091, and the last four pixels of the 64 x 64 screen are not written.
    EXPECT_EQ(screen[4090], 2);
    EXPECT_EQ(screen[4091], 1);
    EXPECT_EQ(screen[4092], 0);  // the background
}

TEST(GifDecoder, MalformedImageData) {
    struct Case {
        const char* name;
        int minCodeSize;
        std::vector<int> codes;
        bool ok;
        Bytes firstRow;
    };
    // In the KwKwK case, 6 is the entry about to be created: the previous string (1) plus its own
    // first index, so 1 and then 1, 1 come out. The fourth pixel of the expected rows is the
    // untouched background, index 0.
    const Case cases[] = {
        {"end code", 2, {4, 1, 2, 3, 5}, true, {1, 2, 3, 0}},
        {"terminator before the end code", 2, {4, 1, 2, 3}, true, {1, 2, 3, 0}},
        {"code defined by itself (KwKwK)", 2, {4, 1, 6, 5}, true, {1, 1, 1, 0}},
        {"undefined code with no previous code", 2, {4, 7, 5}, false, {}},
        {"no clear code first", 2, {2, 3, 5}, true, {2, 3, 0, 0}},
        {"minimum code size of 12", 12, {4096, 1, 4097}, false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBuffer buffer;
        Bytes gif = handMadeGif(4, 2, c.minCodeSize, packCodes(c.minCodeSize, c.codes));
        EXPECT_EQ(gifDecodes(gif, &buffer), c.ok);
        // A case that must fail has an empty firstRow, and its screen is not read.
        if (c.ok) {
            Bytes screen = gifScreenOf(buffer);
            EXPECT_EQ(Bytes(screen.begin(), screen.begin() + 4), c.firstRow);
        }
    }
    // Data that runs on past the image's last row writes nothing below it.
    PixelBuffer buffer;
    std::vector<int> codes = {4};
    // Twelve pixels are supplied for an image of 4 x 2, four more than fit.
    codes.insert(codes.end(), 12, 3);
    codes.push_back(5);
    Bytes gif = handMadeGif(4, 2, 2, packCodes(2, codes));
    gif[8] = 3;  // a screen of three rows, the image of two
    ASSERT_TRUE(gifDecodes(gif, &buffer));
    EXPECT_EQ(gifScreenOf(buffer), (Bytes{3, 3, 3, 3, 3, 3, 3, 3, 0, 0, 0, 0}));
}

TEST(GifDecoder, BadHeadersAndTruncatedFilesAreRejected) {
    GifFixture fixture{12, 10, 16, 0, {randomFrame(1, 1, 10, 8, 16, 23)}};
    fixture.frames[0].transparent = 2;
    const Bytes good = writeGif(fixture);
    // Shows that the unpatched file decodes, so each failure below comes from the change made to
    // it.
    ASSERT_TRUE(gifDecodes(good));

    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    // Works on a copy, so good stays intact for the cases and cuts that follow.
    auto patched = [&](size_t at, uint8_t value) {
        Bytes b = good;
        b[at] = value;
        return b;
    };
    cases.push_back({"version 88a", patched(4, '8')});
    cases.push_back({"not a GIF", patched(0, 'g')});
    // The graphic control extension follows the screen descriptor and the
    // 16-colour table: 13 + 48 bytes, then 0x21 0xF9 and the block length.
    ASSERT_EQ(good[61], 0x21);
    ASSERT_EQ(good[62], 0xF9);
    // Byte 63 is the length of the graphic control block, which the format fixes at 4.
    cases.push_back({"graphic control block of 5 bytes", patched(63, 5)});
    cases.push_back({"unknown block", patched(61, 0x22)});
    // Keeps the header, the screen descriptor and the colour table, then ends the file at once.
    Bytes trailerFirst(good.begin(), good.begin() + 61);
    trailerFirst.push_back(0x3B);
    cases.push_back({"trailer before any image", trailerFirst});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(gifDecodes(c.bytes));
    }
    // Every shorter copy fails, up to the one that lacks only the trailer.
    for (size_t n = 0; n + 1 < good.size(); ++n) {
        // Lengths run from 0 to two bytes short of the full file; the copy that is one byte short
        // is checked after the loop and must decode.
        Bytes cut(good.begin(), good.begin() + long(n));
        EXPECT_FALSE(gifDecodes(cut)) << n;
    }
    EXPECT_TRUE(gifDecodes(Bytes(good.begin(), good.end() - 1)));

    // A header-only read needs the descriptor and the whole colour table.
    for (size_t n : {size_t(5), size_t(12), size_t(60)}) {
        // The lengths stop inside the signature, one byte short of the 13-byte header and
        // descriptor, and one byte short of the 61 bytes that include the table.
        PixelBuffer buffer;
        GifDecoder decoder(good.data(), int32_t(n), &buffer);
        EXPECT_FALSE(decoder.readHeader()) << n;
    }
    PixelBuffer buffer;
    GifDecoder header(good.data(), 61, &buffer);
    EXPECT_TRUE(header.readHeader());
    // Reading the header allocates no pixels.
    EXPECT_EQ(buffer.bits(), nullptr);
}

TEST(GifDecoder, PixelsBeforeATruncationStay) {
    GifFixture fixture{40, 40, 256, 0, {randomFrame(0, 0, 40, 40, 256, 31)}};
    Bytes gif = writeGif(fixture);
    // The signature, descriptors, 256-colour table and code size byte take 792 bytes, and noise
    // compresses poorly, so the remaining half still reaches into the image data. The cut is made
    // before the decoder takes the pointer.
    gif.resize(gif.size() / 2);
    PixelBuffer buffer;
    GifDecoder decoder(gif.data(), int32_t(gif.size()), &buffer);
    // The decode reports failure, yet the buffer must keep the rows finished before the data ran
    // out. The first row of 40 is the one compared.
    EXPECT_FALSE(decoder.decodeFirstImage());
    Bytes screen = gifScreenOf(buffer);
    EXPECT_EQ(Bytes(screen.begin(), screen.begin() + 40), Bytes(fixture.frames[0].pixels.begin(),
                                                                  fixture.frames[0].pixels.begin() + 40));
}

TEST(GifDecoder, BufferThatAlreadyHasPixels) {
    GifFixture fixture{10, 6, 8, 4, {randomFrame(0, 0, 10, 6, 8, 41)}};
    Bytes gif = writeGif(fixture);
    // A smaller 8-bit buffer takes the part of the screen it covers.
    PixelBuffer small;
    ASSERT_TRUE(small.allocate(PixelFormat::Indexed8, 4, 3));
    ASSERT_TRUE(gifDecodes(gif, &small));
    // The buffer keeps its 4 x 3 size, and the picture is cropped, not scaled: buffer rows are 4
    // apart and source rows 10 apart in the comparison.
    Bytes screen = gifScreenOf(small);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(screen[size_t(y) * 4 + size_t(x)], fixture.frames[0].pixels[size_t(y) * 10 + size_t(x)]);
    // 32-bit pixels cannot take indices.
    PixelBuffer wide;
    // The size matches the GIF's screen exactly, so the pixel format is the reason for the
    // refusal.
    ASSERT_TRUE(wide.allocate(PixelFormat::Argb32, 10, 6));
    EXPECT_FALSE(gifDecodes(gif, &wide));
}

}  // namespace
}  // namespace tuvo
