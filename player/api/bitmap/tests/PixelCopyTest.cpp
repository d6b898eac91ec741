// Copies between pixel surfaces of every format, plain, blended and through
// a mask, checked against pixman's composite of the same pixels; the
// clipping of copy rectangles against a mask and a surface; pixel
// addresses of rows stored either way up.
#include <gtest/gtest.h>
#include <pixman.h>

#include <cstring>
#include <random>
#include <vector>

#include "player/base/BackgroundThreadPool.h"
#include "player/image/BitmapSourceView.h"
#include "player/image/PixelConversions.h"
#include "player/image/PixelCopy.h"
#include "player/render/gl/PixelSurface.h"

namespace tuvo {
namespace {

// A surface over memory of its own, rows top-down unless asked otherwise.
class TestMemorySurface final : public PixelSurface {
public:
    // The base class is built before memory_ exists, so it first gets a null pointer and the body
    // hands it the memory once the vector is filled. The type of the fourth argument selects the
    // constructor: a bool is the row order, an int is a stride.
    TestMemorySurface(int32_t width, int32_t height, int32_t format, bool bottomUp = false)
        : PixelSurface(nullptr, width, height, format, 0), bottomUp_(bottomUp) {
        // Rows are padded to a multiple of 4 bytes, which pixman requires of a stride. 23 pixels
        // of 5-5-5 take 46 bytes and get a row of 48, while 4-byte formats need no padding.
        int32_t rowBytes = (width * pixelFormatBytes(format) + 3) & ~3;
        memory_.assign(size_t(rowBytes) * size_t(height), 0);
        // The surface keeps a raw pointer into the vector, which is never resized after this, so
        // the pointer holds for the life of the object.
        setPixelMemory(memory_.data(), rowBytes);
    }
    // Claims a size without memory behind it beyond one row: for address
    // arithmetic only.
    TestMemorySurface(int32_t width, int32_t height, int32_t format, int32_t rowBytes)
        : PixelSurface(nullptr, width, height, format, 0), memory_(size_t(rowBytes)) {
        // The stride is taken as given, so height times stride may go far beyond the memory held.
        // Only the first row may be read or written through such a surface.
        setPixelMemory(memory_.data(), rowBytes);
    }
    // Only the reported order changes; the memory is laid out the same. When this is true, row 0
    // of the surface is the last row in memory.
    bool isBottomUp() const override { return bottomUp_; }
    uint8_t* memory() { return memory_.data(); }

private:
    std::vector<uint8_t> memory_;
    bool bottomUp_ = false;
};

// Draws one random number per pixel whatever the format, so a given seed and order of fills
// reproduces the same pixels. Rows are filled in memory order, and padding bytes keep their zeros.
void fillRandomPixels(TestMemorySurface& surface, std::mt19937& rng) {
    int32_t rowBytes = surface.rowBytes();
    for (int32_t y = 0; y < surface.height(); ++y) {
        uint8_t* row = surface.memory() + size_t(y) * size_t(rowBytes);
        for (int32_t x = 0; x < surface.width(); ++x) {
            uint32_t color = rng();
            if (surface.format() == kPixels555) {
                // The top bit of a 5-5-5 pixel carries no channel, so it is kept clear.
                uint16_t v = uint16_t(color & 0x7FFF);
                std::memcpy(row + 2 * x, &v, 2);
                continue;
            }
            // A few fully opaque and fully transparent pixels among the rest.
            uint32_t a = color >> 24;
            // Draws of 0 to 19 become 0 and 236 to 255 become 255, about one pixel in thirteen
            // each; 128 stays 128. Without this the two extreme alphas would turn up only once in
            // 256 pixels each.
            a = a < 20 ? 0 : a > 235 ? 255 : a;
            // Opaque pixels get an alpha byte of 255. The others are scaled by their alpha,
            // because pixman's a8r8g8b8 operators take colours to be premultiplied.
            uint32_t p = surface.format() == kPixels32 ? (color | 0xFF000000u)
                                                        : premultiplyPixel(color | 0xFF000000u, a);
            std::memcpy(row + 4 * x, &p, 4);
        }
    }
}

// Any format other than the two tested falls through to premultiplied a8r8g8b8.
pixman_format_code_t pixmanFormat(int32_t format) {
    return format == kPixels555 ? PIXMAN_x1r5g5b5 : format == kPixels32 ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8;
}

// The image borrows memory rather than copying it: pixman reads and writes the vector directly, so
// the vector must outlive the image and keep its size. Dimensions and stride come from the surface
// whose bytes were copied into it.
pixman_image_t* pixmanImageOf(std::vector<uint8_t>& memory, const PixelSurface& like) {
    return pixman_image_create_bits(pixmanFormat(like.format()), like.width(), like.height(),
                                    reinterpret_cast<uint32_t*>(memory.data()), like.rowBytes());
}

// The largest difference of one channel between two rows of pixels in
// format, in that format's own units (5 bits for 5-5-5); alpha only for the
// premultiplied format.
int32_t channelDifference(const uint8_t* a, const uint8_t* b, int32_t format) {
    // Shifts 0, 5 and 10 visit the three channels and leave out bit 15. For 0x7FFF against 0x7BFF
    // the channel at shift 10 is 31 against 30, so the result is 1.
    if (format == kPixels555) {
        uint16_t va, vb;
        std::memcpy(&va, a, 2);
        std::memcpy(&vb, b, 2);
        int32_t worst = 0;
        for (int shift = 0; shift < 15; shift += 5)
            worst = std::max(worst, std::abs(int32_t((va >> shift) & 31) - int32_t((vb >> shift) & 31)));
        return worst;
    }
    uint32_t va, vb;
    std::memcpy(&va, a, 4);
    std::memcpy(&vb, b, 4);
    int32_t worst = 0;
    // For the opaque format the loop ends at shift 16, since the top byte of x8r8g8b8 is no
    // channel to pixman. 0xFF102030 against 0x00102033 gives 3.
    for (int shift = 0; shift < (format == kPixels32Alpha ? 32 : 24); shift += 8)
        worst = std::max(worst, std::abs(int32_t((va >> shift) & 255) - int32_t((vb >> shift) & 255)));
    return worst;
}

// One row of the table below: a copy, the formats on either side and how far a channel may stray
// from pixman's result.
struct SurfaceCopyCase {
    const char* name;
    // The table writes formats as numbers; going by its case names, 0 is 5-5-5, 1 is opaque and 2
    // is premultiplied.
    int32_t destFormat, sourceFormat;
    bool plain, masked;
    // SRECT lists xmin, xmax, ymin, ymax, and the upper bounds are exclusive: {3, 20, 2, 15} is 17
    // by 13 pixels.
    SRECT sourceRect;
    // The point is where the rectangle's upper left corner lands in the destination, and the mask
    // position is the mask pixel lying over that same corner. Both belong to the unclipped corner
    // and may be negative.
    int32_t pointX, pointY, maskX, maskY;
    // The rounding our blends and expansions differ from pixman's by: the
    // blend scales by (256 - alpha) / 256 where pixman divides by 255, the
    // mask multiplies by alpha / 256, 5-5-5 expands to 8v + 7 where pixman
    // repeats the high bits, and 5-5-5 packing adds a dither of up to 7;
    // a blend onto 5-5-5 or through a mask adds two of these.
    int32_t tolerance;
};

TEST(PixelCopy, SurfaceCopiesMatchPixman) {
    const SurfaceCopyCase cases[] = {
        {"premultiplied, plain", 2, 2, true, false, {3, 20, 2, 15}, 5, 4, 0, 0, 0},
        {"premultiplied, blended", 2, 2, false, false, {1, 22, 1, 16}, 2, -3, 0, 0, 1},
        {"opaque source into premultiplied", 2, 1, false, false, {0, 23, 0, 17}, -4, 6, 0, 0, 0},
        {"premultiplied onto opaque", 1, 2, false, false, {1, 22, 1, 16}, 7, 1, 0, 0, 1},
        {"opaque copy", 1, 1, true, false, {-10, 40, -5, 30}, 2, 1, 0, 0, 0},
        {"5-5-5 expanded to opaque", 1, 0, true, false, {2, 18, 0, 12}, 0, 0, 0, 0, 7},
        {"5-5-5 expanded to premultiplied", 2, 0, true, false, {2, 18, 0, 12}, 3, 3, 0, 0, 7},
        {"opaque packed to 5-5-5", 0, 1, true, false, {0, 23, 0, 17}, 1, 2, 0, 0, 1},
        {"premultiplied blended onto 5-5-5", 0, 2, false, false, {0, 23, 0, 17}, -2, 0, 0, 0, 2},
        {"5-5-5 copy", 0, 0, true, false, {4, 21, 3, 9}, 6, 7, 0, 0, 0},
        {"masked, plain", 2, 2, true, true, {2, 18, 0, 12}, 0, 0, 3, 1, 2},
        {"masked, blended", 2, 2, false, true, {2, 18, 0, 12}, 9, 5, 1, 4, 2},
        {"masked opaque onto opaque", 1, 1, false, true, {0, 23, 0, 17}, 4, 2, -3, 2, 3},
        {"masked, cut by the mask on every side", 2, 2, true, true, {0, 23, 0, 17}, 3, 1, -2, -1, 2},
    };
    // The three surfaces differ in both dimensions, so a stride or bound taken from the wrong one
    // shows up in the result.
    const int32_t sw = 23, sh = 17, dw = 29, dh = 19, mw = 14, mh = 11;
    for (const SurfaceCopyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same seed, so its pixels do not depend on which cases ran
        // before it.
        std::mt19937 rng(11);
        TestMemorySurface source(sw, sh, c.sourceFormat), dest(dw, dh, c.destFormat), mask(mw, mh, kPixels32Alpha);
        fillRandomPixels(source, rng);
        fillRandomPixels(dest, rng);
        fillRandomPixels(mask, rng);
        // Snapshots taken before the copy give pixman the same starting pixels, and the
        // destination's matter too because a blend reads them.
        std::vector<uint8_t> expected(dest.memory(), dest.memory() + size_t(dest.rowBytes()) * dh);
        std::vector<uint8_t> sourceCopy(source.memory(), source.memory() + size_t(source.rowBytes()) * sh);
        std::vector<uint8_t> maskCopy(mask.memory(), mask.memory() + size_t(mask.rowBytes()) * mh);

        BitmapSourceView view = BitmapSourceView::fromSurface(&source);
        SRECT changed;
        bool copied = copyPixelsToSurface(view, &dest, c.sourceRect, c.pointX, c.pointY, c.masked ? &mask : nullptr,
                                          c.maskX, c.maskY, c.plain, &changed);
        // The changed rectangle is read below, so a failed copy ends the test here.
        ASSERT_TRUE(copied);

        // pixman composites the part of the rectangle inside the source (and
        // the mask): outside them our copy writes nothing, where pixman
        // would read transparent pixels.
        int32_t left = std::max(c.sourceRect.xmin, 0), top = std::max(c.sourceRect.ymin, 0);
        int32_t right = std::min(c.sourceRect.xmax, sw), bottom = std::min(c.sourceRect.ymax, sh);
        if (c.masked) {
            // Mask column m lies over source column xmin - maskX + m, which turns the mask's
            // bounds into source coordinates. In the last case maskX is -2 and the mask is 14
            // wide, so only source columns 2 to 15 remain; maskY of -1 leaves rows 1 to 11.
            left = std::max(left, c.sourceRect.xmin - c.maskX);
            top = std::max(top, c.sourceRect.ymin - c.maskY);
            right = std::min(right, c.sourceRect.xmin - c.maskX + mw);
            bottom = std::min(bottom, c.sourceRect.ymin - c.maskY + mh);
        }
        // The target moves by as much as was trimmed from the upper left. The opaque copy starts
        // at column -10 and row -5 with its point at (2, 1), so source pixel (0, 0) lands at (12,
        // 6).
        int32_t dx = c.pointX + left - c.sourceRect.xmin, dy = c.pointY + top - c.sourceRect.ymin;
        // The mask position shifts by the same trim: -2 + 2 - 0 = 0 in the last case, the mask's
        // first column.
        int32_t mx = c.maskX + left - c.sourceRect.xmin, my = c.maskY + top - c.sourceRect.ymin;
        pixman_image_t* ps = pixmanImageOf(sourceCopy, source);
        pixman_image_t* pd = pixmanImageOf(expected, dest);
        pixman_image_t* pm = c.masked ? pixmanImageOf(maskCopy, mask) : nullptr;
        // A plain copy replaces only premultiplied destinations; the other
        // formats take the source over them.
        bool replace = c.plain && (c.destFormat == kPixels32Alpha || c.sourceFormat != kPixels32Alpha) && !c.masked;
        // With a mask, PIXMAN_OP_SRC stores source times mask and drops the old destination, so a
        // mask alpha of 0 leaves a transparent pixel. That is what a plain masked copy into a
        // premultiplied surface is held to; other masked copies composite over.
        if (c.masked)
            replace = c.plain && c.destFormat == kPixels32Alpha;
        // The area may still reach past the destination, where pixman clips it: the opaque copy
        // spans columns 12 to 34 of a surface 29 wide.
        pixman_image_composite32(replace ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, ps, pm, pd, left, top, mx, my, dx, dy,
                                 right - left, bottom - top);
        // Releasing the images leaves the borrowed vectors alone, so expected still holds the
        // composite for the comparison.
        pixman_image_unref(ps);
        pixman_image_unref(pd);
        if (pm)
            pixman_image_unref(pm);

        // The destination cuts a negative corner to 0. The second case is placed at row -3, so its
        // changed rectangle begins at row 0.
        EXPECT_EQ(changed.xmin, std::max(dx, 0));
        EXPECT_EQ(changed.ymin, std::max(dy, 0));
        int32_t bytes = pixelFormatBytes(c.destFormat), worst = 0, outsideChanged = 0;
        for (int32_t y = 0; y < dh; ++y) {
            for (int32_t x = 0; x < dw; ++x) {
                size_t at = size_t(y) * dest.rowBytes() + size_t(x) * bytes;
                int32_t difference = channelDifference(dest.memory() + at, expected.data() + at, c.destFormat);
                // Rounding is tolerated only within the reported rectangle. Outside it, any
                // channel that differs from pixman's buffer counts as a failure.
                bool inside = x >= changed.xmin && x < changed.xmax && y >= changed.ymin && y < changed.ymax;
                if (inside)
                    worst = std::max(worst, difference);
                else
                    outsideChanged += difference != 0;
            }
        }
        EXPECT_LE(worst, c.tolerance);
        EXPECT_EQ(outsideChanged, 0);
    }
}

// The 5-5-5 expansion and the dithered packing, value by value.
TEST(PixelCopy, FiveBitChannelsExpandAndPackWithTheOrderedDither) {
    // Zero stays 0 instead of following 8v + 7, so black remains black; 1 gives 15 and 31 gives
    // 255.
    struct Case {
        uint32_t fiveBit, eightBit;
    } expansions[] = {{0, 0}, {1, 15}, {2, 23}, {16, 135}, {30, 247}, {31, 255}};
    for (const Case& c : expansions) {
        // All three channels hold the same value, so a single product checks them together: 1 is
        // packed as 0x0421 and must expand to 0xFF0F0F0F.
        uint16_t in = uint16_t(c.fiveBit << 10 | c.fiveBit << 5 | c.fiveBit);
        uint32_t out = 0;
        conversionRowProcedure(kPixels32, kPixels555)({&out, &in, 1, 0, 0});
        EXPECT_EQ(out, 0xFF000000u | c.eightBit * 0x010101u) << c.fiveBit;
    }
    // Red 0x7B (123) with each dither value of row 1 (2, 6, 4, 3): 125 >> 3,
    // 129 >> 3, 127 >> 3, 126 >> 3; 255 saturates at 31 whatever the dither.
    uint32_t in[4] = {0xFF7B00FFu, 0xFF7B00FFu, 0xFF7B00FFu, 0xFF7B00FFu};
    uint16_t out[4];
    // The destination format comes first and the source second. The 5 is the row, which takes the
    // values of dither row 1, so the pattern repeats down the surface.
    conversionRowProcedure(kPixels555, kPixels32)({out, in, 4, 5, 0});
    const uint32_t reds[4] = {15, 16, 15, 15};
    for (int i = 0; i < 4; ++i) {
        // The shift has no mask after it, so this also demands that bit 15 be clear: a stray top
        // bit would turn 15 into 47.
        EXPECT_EQ(uint32_t(out[i]) >> 10, reds[i]) << i;
        // 255 plus a dither of 2 is 257, and 257 >> 3 is 32, which would carry into the next
        // channel if it were not held at 31.
        EXPECT_EQ(out[i] & 31u, 31u) << i;
    }
    // Format numbers outside the known ones yield no procedure rather than a default one.
    EXPECT_EQ(conversionRowProcedure(3, 1), nullptr);
    EXPECT_EQ(expansionRowProcedure(-1), nullptr);
}

// Each area is paired with a second rectangle that has to be trimmed by the same amounts. In the
// fourth case b loses 2 columns on the right and 2 rows at the top, so db goes from {0, 7, 0, 6}
// to {0, 5, 2, 6}.
TEST(PixelCopy, ReconcileCopyRectsLetsTheInnerEdgeWin) {
    struct Case {
        const char* name;
        SRECT a, da, b, db;
        bool ok;
        SRECT a2, da2, b2, db2;
    } cases[] = {
        {"equal areas stay", {0, 10, 0, 10}, {5, 15, 5, 15}, {0, 10, 0, 10}, {1, 11, 2, 12}, true,
         {0, 10, 0, 10}, {5, 15, 5, 15}, {0, 10, 0, 10}, {1, 11, 2, 12}},
        {"b inside a on every edge", {0, 10, 0, 10}, {5, 15, 5, 15}, {2, 7, 3, 8}, {0, 5, 0, 5}, true,
         {2, 7, 3, 8}, {7, 12, 8, 13}, {2, 7, 3, 8}, {0, 5, 0, 5}},
        {"a inside b", {4, 6, 4, 6}, {0, 2, 0, 2}, {0, 10, 0, 10}, {10, 20, 10, 20}, true,
         {4, 6, 4, 6}, {0, 2, 0, 2}, {4, 6, 4, 6}, {14, 16, 14, 16}},
        {"each wins on two edges", {0, 8, 2, 10}, {0, 8, 2, 10}, {3, 10, 0, 6}, {0, 7, 0, 6}, true,
         {3, 8, 2, 6}, {3, 8, 2, 6}, {3, 8, 2, 6}, {0, 5, 2, 6}},
        {"areas that do not meet", {0, 4, 0, 4}, {0, 4, 0, 4}, {6, 9, 0, 4}, {0, 3, 0, 4}, false,
         {6, 4, 0, 4}, {6, 4, 0, 4}, {6, 4, 0, 4}, {0, -2, 0, 4}},
        {"areas touching at an edge", {0, 5, 0, 4}, {0, 5, 0, 4}, {5, 9, 0, 4}, {0, 4, 0, 4}, false,
         {5, 5, 0, 4}, {5, 5, 0, 4}, {5, 5, 0, 4}, {0, 0, 0, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SRECT a = c.a, da = c.da, b = c.b, db = c.db;
        // The rectangles are rewritten even when the answer is false: columns 0 to 4 against 6 to
        // 9 leave the inverted {6, 4}. Callers must go by the result and not use the rectangles
        // after a failure.
        EXPECT_EQ(reconcileCopyRects(&a, &da, &b, &db), c.ok);
        // The first element is spelled out as std::pair so that the type of the whole list can be
        // deduced from it.
        for (auto [got, want] : {std::pair{a, c.a2}, {da, c.da2}, {b, c.b2}, {db, c.db2}}) {
            EXPECT_EQ(got.xmin, want.xmin);
            EXPECT_EQ(got.xmax, want.xmax);
            EXPECT_EQ(got.ymin, want.ymin);
            EXPECT_EQ(got.ymax, want.ymax);
        }
    }
}

// Both cuts add up. In the fourth case the 30 by 12 source trims s to {0, 30, 0, 12} and d to {-4,
// 26, -2, 10}; the 20 by 10 surface then trims those to {4, 24, 2, 12} and {0, 20, 0, 10}.
TEST(PixelCopy, ClipCopyRectsToSurfaceCutsBothSides) {
    TestMemorySurface surface(20, 10, kPixels32Alpha);
    struct Case {
        const char* name;
        SRECT s, d;
        bool ok;
        SRECT s2, d2;
    } cases[] = {
        {"inside both", {1, 5, 1, 5}, {10, 14, 2, 6}, true, {1, 5, 1, 5}, {10, 14, 2, 6}},
        {"cut by the source", {-3, 5, -2, 5}, {0, 8, 0, 7}, true, {0, 5, 0, 5}, {3, 8, 2, 7}},
        {"cut by the surface", {0, 8, 0, 8}, {16, 24, 6, 14}, true, {0, 4, 0, 4}, {16, 20, 6, 10}},
        {"cut on every side", {-2, 40, -1, 30}, {-6, 36, -3, 28}, true, {4, 24, 2, 12}, {0, 20, 0, 10}},
        {"outside the surface", {0, 4, 0, 4}, {25, 29, 0, 4}, false, {0, 4, 0, 4}, {25, 29, 0, 4}},
        {"outside the source", {40, 44, 0, 4}, {0, 4, 0, 4}, false, {40, 44, 0, 4}, {0, 4, 0, 4}},
        {"empty source", {3, 3, 0, 4}, {0, 4, 0, 4}, false, {3, 3, 0, 4}, {0, 4, 0, 4}},
        {"scaled, so of two sizes", {0, 4, 0, 4}, {0, 8, 0, 8}, false, {0, 4, 0, 4}, {0, 8, 0, 8}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SRECT s = c.s, d = c.d;
        // Unlike the reconciling above, a refusal here leaves both rectangles as they were, as the
        // last four cases expect.
        EXPECT_EQ(clipCopyRectsToSurface(30, 12, surface, &s, &d), c.ok);
        for (auto [got, want] : {std::pair{s, c.s2}, {d, c.d2}}) {
            EXPECT_EQ(got.xmin, want.xmin);
            EXPECT_EQ(got.xmax, want.xmax);
            EXPECT_EQ(got.ymin, want.ymin);
            EXPECT_EQ(got.ymax, want.ymax);
        }
    }
}

TEST(PixelCopy, PixelAddressesOfRowsStoredEitherWayUp) {
    TestMemorySurface topDown(6, 5, kPixels555), bottomUp(6, 5, kPixels32Alpha, true);
    // Addresses are given out only while the surface is locked; the final check shows null after
    // the unlock.
    ASSERT_TRUE(topDown.lock(nullptr, 0));
    ASSERT_TRUE(bottomUp.lock(nullptr, 0));
    int32_t stride = 0;
    EXPECT_EQ(topDown.pixelAddress(3, 2, &stride), topDown.memory() + 2 * 12 + 3 * 2);
    EXPECT_EQ(stride, 12);
    // Row 0 is the last of five 24-byte rows in memory, and the stride is negative so that adding
    // it still steps to the next row down.
    EXPECT_EQ(bottomUp.pixelAddress(3, 0, &stride), bottomUp.memory() + 4 * 24 + 3 * 4);
    EXPECT_EQ(stride, -24);
    EXPECT_EQ(bottomUp.pixelAddress(0, 4, &stride), bottomUp.memory());
    // Column 6 is one past the last column of a surface 6 wide.
    EXPECT_EQ(topDown.pixelAddress(6, 0, &stride), nullptr);
    EXPECT_EQ(topDown.pixelAddress(0, -1, &stride), nullptr);
    // Past 2^31 bytes from the first pixel.
    TestMemorySurface huge(1024, 1 << 20, kPixels32Alpha, 4096);
    ASSERT_TRUE(huge.lock(nullptr, 0));
    // This row starts at 2^31 - 4096 bytes. The next one starts at exactly 2^31 and is refused,
    // although the surface claims twice as many rows. The pointers are compared, never followed.
    EXPECT_NE(huge.pixelAddress(0, (1 << 19) - 1, &stride), nullptr);
    EXPECT_EQ(huge.pixelAddress(0, 1 << 19, &stride), nullptr);
    huge.unlock(0);
    topDown.unlock(0);
    bottomUp.unlock(0);
    // Unmapped: no address.
    EXPECT_EQ(topDown.pixelAddress(0, 0, &stride), nullptr);
}

// A copy of more than 65,536 pixels shares its rows with the idle threads
// and writes what one thread does, masked or not; a copy moving pixels down
// within one surface reads every row before it is written over.
TEST(PixelCopy, LargeCopiesInBandsEqualOneThreadsCopy) {
    // Declared before the pool that is given its address, so it is destroyed after it.
    SpinLock claims;
    BackgroundThreadPool pool(&claims, false);
    for (bool masked : {false, true}) {
        SCOPED_TRACE(masked ? "masked" : "plain");
        std::mt19937 rng(3);
        TestMemorySurface source(330, 320, kPixels32Alpha), mask(330, 320, kPixels32Alpha);
        TestMemorySurface banded(330, 320, kPixels555), alone(330, 320, kPixels555);
        fillRandomPixels(source, rng);
        fillRandomPixels(mask, rng);
        fillRandomPixels(banded, rng);
        // The copies blend onto what is there, so both destinations have to begin with identical
        // pixels.
        std::memcpy(alone.memory(), banded.memory(), size_t(banded.rowBytes()) * 320);
        BitmapSourceView view = BitmapSourceView::fromSurface(&source);
        // 300 by 300 is 90,000 pixels, and nothing is clipped by the source, mask or destination.
        // The 5-5-5 destination brings in the dither, which depends on the row, so a band has to
        // use its rows' true positions to match.
        ASSERT_TRUE(copyPixelsToSurface(view, &banded, {4, 304, 2, 302}, 13, 9, masked ? &mask : nullptr, 1, 3,
                                        false, nullptr, &pool));
        ASSERT_TRUE(copyPixelsToSurface(view, &alone, {4, 304, 2, 302}, 13, 9, masked ? &mask : nullptr, 1, 3,
                                        false, nullptr, nullptr));
        EXPECT_EQ(std::memcmp(banded.memory(), alone.memory(), size_t(banded.rowBytes()) * 320), 0);
    }
    TestMemorySurface one(40, 30, kPixels32Alpha);
    std::mt19937 rng(9);
    fillRandomPixels(one, rng);
    // The copy overwrites part of its own source, so the original rows are kept for comparison.
    std::vector<uint8_t> before(one.memory(), one.memory() + size_t(one.rowBytes()) * 30);
    BitmapSourceView view = BitmapSourceView::fromSurface(&one);
    // Rows 0 to 19 move to rows 5 to 24. Copied from the top, row 0 would overwrite row 5 before
    // that row was read, and its pixels would then turn up again in row 10.
    ASSERT_TRUE(copyPixelsToSurface(view, &one, {0, 30, 0, 20}, 3, 5, nullptr, 0, 0, true, nullptr, &pool));
    int32_t wrong = 0;
    // The 12 is three pixels of 4 bytes, the column the rows were moved to.
    for (int32_t y = 0; y < 20; ++y)
        wrong += std::memcmp(one.memory() + size_t(y + 5) * one.rowBytes() + 12,
                             before.data() + size_t(y) * one.rowBytes(), 30 * 4) != 0;
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace tuvo
