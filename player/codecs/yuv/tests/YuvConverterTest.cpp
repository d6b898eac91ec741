/*
 * Checks colour conversion in both directions against expectations worked out in the tests.
 * formulaPixel computes pixels in floating point and anchors the chain: single-pixel yuvToArgb
 * results are held to it over a grid of samples, and whole pictures and spans are then compared
 * with single-pixel results. Picture supplies planes that a VideoCodecHandle borrows, while
 * ConverterPtr owns the tables used by both. Output buffers are mostly prefilled with a value no
 * correct result has, so a skipped or overrun write shows up. The encoder direction is checked
 * separately, with its own integer-rounded formulas.
 */
#include "player/codecs/yuv/VideoCodecHandle.h"
#include "player/codecs/yuv/YuvConverter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

using namespace tuvo;

namespace {

// Lets unique_ptr release the converter through destroyYuvConverter, also when a failed ASSERT
// returns from a test early. A handle given c.get() merely borrows it, so the ConverterPtr has to
// outlive the handle's use.
struct ConverterDeleter {
    void operator()(YuvConverter* c) const { destroyYuvConverter(c); }
};
using ConverterPtr = std::unique_ptr<YuvConverter, ConverterDeleter>;

// The formula the tables stand for: BT.601-style matrix by number, video or
// full range, each contribution rounded at 1/256 before the sum is clamped.
uint32_t formulaPixel(int matrix, bool full, int y, int u, int v)
{
    // kr and kb are the red and blue weights in luma; green takes the remainder, 1 - kr - kb.
    // Matrix numbers not tested below keep these two starting values, which is why 0 and 7 must
    // give identical pixels.
    double kr = 0.299, kb = 0.114;
    if (matrix == 1) {
        kr = 0.2126, kb = 0.0722;
    } else if (matrix == 2) {
        kr = 0.212, kb = 0.087;
    } else if (matrix == 3) {
        kr = 0.3, kb = 0.11;
    }
    // Video range stretches 219 luma steps and 224 chroma steps to 255. Full range uses scale 1
    // and no black offset, but the sample clamps below still apply, so there luma 255 becomes 235
    // rather than 255.
    double black = full ? 0 : 16, ys = full ? 1 : 255.0 / 219, cs = full ? 1 : 255.0 / 224;
    // 256x + 128 truncated toward zero, then divided by 256 rounding down.
    auto rnd = [](double x) { return static_cast<int>(std::floor(std::trunc(256 * x + 128) / 256)); };
    // The truncation in rnd matters just below zero: for x = -0.502, 256x + 128 is -0.512, which
    // truncates to 0 and gives 0, where rounding to nearest would give -1. Replacing it with a
    // plain round would make the reference disagree with tables built on this rule.
    int yy = rnd((std::clamp(y, 16, 235) - black) * ys);
    // Samples 0 to 16 all become -112 and samples 240 to 255 all become 112, so the extremes of a
    // chroma plane are flat.
    int cr = std::clamp(v - 128, -112, 112), cb = std::clamp(u - 128, -112, 112);
    int r = yy + rnd(cr * (2 - 2 * kr) * cs);
    // Green comes from solving the luma equation for it, hence the division by 1 - kr - kb. The
    // two parts are rounded separately because the converter keeps them in separate tables,
    // crGreen and cbGreen; rounding their sum once could differ by one.
    int g = yy + rnd(-cr * kr * (2 - 2 * kr) * cs / (1 - kr - kb)) + rnd(-cb * kb * (2 - 2 * kb) * cs / (1 - kr - kb));
    int b = yy + rnd(cb * (2 - 2 * kb) * cs);
    auto c = [](int x) { return static_cast<uint32_t>(std::clamp(x, 0, 255)); };
    return 0xFF000000u | c(r) << 16 | c(g) << 8 | c(b);
}

}  // namespace

// The steps 3, 5 and 7 thin out the 256-cubed combinations while still reaching both clamped ends
// of each sample: y and u run to 255, and v ends at 252, beyond its limit of 240.
TEST(YuvConverter, EveryMatrixAndRangeFollowsTheFormula)
{
    for (int matrix : {0, 1, 2, 3, 7}) {
        for (int full : {0, 1}) {
            ConverterPtr c(createYuvConverter(matrix, full));
            int mismatches = 0;
            for (int y = 0; y < 256; y += 3) {
                for (int u = 0; u < 256; u += 5) {
                    for (int v = 0; v < 256; v += 7) {
                        // The counter goes up only on a mismatch, because && skips it otherwise.
                        // The first three are printed for each matrix and range; one is enough to
                        // fail the test, so the silent ones hide nothing.
                        if (yuvToArgb(c.get(), y, u, v) != formulaPixel(matrix, full, y, u, v) && mismatches++ < 3) {
                            ADD_FAILURE() << matrix << "/" << full << " " << y << "," << u << "," << v << ": "
                                          << std::hex << yuvToArgb(c.get(), y, u, v) << " vs "
                                          << formulaPixel(matrix, full, y, u, v);
                        }
                    }
                }
            }
        }
    }
}

// Whole pictures convert many samples at once from the tables' arithmetic
// (the luma fraction, the chroma steps): every matrix and range has one,
// and it gives each table entry exactly.
TEST(YuvConverter, EveryMatrixAndRangeHasExactArithmetic)
{
    for (int matrix : {0, 1, 2, 3}) {
        for (int full : {0, 1}) {
            ConverterPtr c(createYuvConverter(matrix, full));
            // Without these flags whole-picture conversion would fall back to reading the tables
            // per sample. Pixels could still be right, so the flags need a check of their own.
            ASSERT_TRUE(c->lumaExact) << "matrix " << matrix << " full " << full;
            ASSERT_TRUE(c->chromaExact) << "matrix " << matrix << " full " << full;
            // This order has to match the index order of chromaStep, chromaBelow and chromaRound.
            const int16_t* tables[4] = {c->crRed, c->crGreen, c->cbGreen, c->cbBlue};
            for (int t = 0; t < 4; t++)
                for (int i = 0; i < 256; i++) {
                    int ch = std::clamp(i - 128, -112, 112);
                    // The extra term applies to negative chroma alone, since >> 13 rounds towards
                    // minus infinity and the tables treat negative parts slightly differently.
                    int rounding = c->chromaRound[t] + (ch < 0 ? c->chromaBelow[t] : 0);
                    EXPECT_EQ((ch * c->chromaStep[t] + rounding) >> 13, tables[t][i])
                        << "matrix " << matrix << " full " << full << " table " << t << " sample " << i;
                }
        }
    }
}

TEST(YuvConverter, KnownPixels)
{
    ConverterPtr c(createYuvConverter(0, 0));
    EXPECT_EQ(yuvToArgb(c.get(), 16, 128, 128), 0xFF000000u);
    EXPECT_EQ(yuvToArgb(c.get(), 235, 128, 128), 0xFFFFFFFFu);
    EXPECT_EQ(yuvToArgb(c.get(), 0, 128, 128), 0xFF000000u);
    EXPECT_EQ(yuvToArgb(c.get(), 255, 128, 128), 0xFFFFFFFFu);
    // Luma clamps to 235 and gives 255; both chroma samples clamp to +112. Green is 255 - 91 - 44
    // = 120 = 0x78, while red and blue overflow and are cut to 255.
    EXPECT_EQ(yuvToArgb(c.get(), 255, 255, 255), 0xFFFF78FFu);
    // The mirror case: luma gives 0 and chroma is -112, so green is 0 + 91 + 44 = 135 = 0x87,
    // while red and blue go negative and are cut to 0.
    EXPECT_EQ(yuvToArgb(c.get(), 0, 0, 0), 0xFF008700u);
    // Reconfiguring with the stored values changes nothing; matrix 7 is 0.
    uint32_t before = c->crRed[200];
    configureYuvConverter(c.get(), 0, 0);
    EXPECT_EQ(c->crRed[200], before);
    ConverterPtr seven(createYuvConverter(7, 0));
    EXPECT_TRUE(std::equal(std::begin(c->crRed), std::end(c->crRed), std::begin(seven->crRed)));
}

namespace {

// Test picture that owns its planes. planes holds raw pointers into the vectors, so growing a
// vector, or using a copy after the source is gone, leaves them dangling. v is sized from u, which
// relies on u being declared first.
struct Picture {
    int width, height;
    std::vector<uint8_t> y, u, v, a;
    FramePlanes planes;
    Picture(int w, int h) : width(w), height(h), y(w * h), u(((w + 1) / 2) * ((h + 1) / 2)), v(u.size()), a(w * h)
    {
        for (size_t i = 0; i < y.size(); i++) {
            // Luma stays within 16..235, since the remainder is at most 219, so this pattern never
            // meets the luma clamp; chroma and alpha range over whole bytes.
            y[i] = static_cast<uint8_t>(16 + (i * 37) % 220);
            a[i] = static_cast<uint8_t>((i * 91) % 256);
        }
        for (size_t i = 0; i < u.size(); i++) {
            u[i] = static_cast<uint8_t>((i * 53 + 40) % 256);
            v[i] = static_cast<uint8_t>((i * 29 + 90) % 256);
        }
        planes.luma = y.data();
        planes.cb = u.data();
        planes.cr = v.data();
    }
    // Hands the handle borrowed pointers, so this picture and the converter must outlive its use.
    // Alpha is left out: a test that wants it sets planes.alpha and alphaStride itself. The chroma
    // stride rounds up, so a width of 3 has 2 chroma columns.
    void attach(VideoCodecHandle& h, YuvConverter* c)
    {
        h.converter = c;
        h.planes = &planes;
        h.width = width;
        h.height = height;
        h.lumaStride = width;
        h.chromaStride = (width + 1) / 2;
    }
};

}  // namespace

TEST(VideoCodecHandle, PictureConversionMatchesPixelReads)
{
    ConverterPtr c(createYuvConverter(0, 0));
    for (auto [w, h] : {std::pair{3, 3}, std::pair{16, 9}, std::pair{7, 2}}) {
        Picture pic(w, h);
        VideoCodecHandle handle;
        pic.attach(handle, c.get());
        for (int bottomUp : {0, 1}) {
            // The filler's top byte is not 0xFF, so a pixel left unwritten can never pass for an
            // opaque result.
            std::vector<uint32_t> out(w * h, 0x12345678);
            PixelTarget t;
            t.width = w;
            t.rows = h;
            t.stride = w * 4;
            t.bottomUp = bottomUp;
            // pixels is the lowest-addressed row in both directions; bottomUp changes which
            // picture row lands there, not the pointer.
            t.pixels = reinterpret_cast<uint8_t*>(out.data());
            ASSERT_EQ(videoHandleConvertFrame(&handle, &t), 0);
            for (int y = 0; y < h; y++) {
                for (int x = 0; x < w; x++) {
                    uint32_t expected;
                    videoHandleReadPixel(&handle, x, y, &expected);
                    int memoryRow = bottomUp ? h - 1 - y : y;
                    EXPECT_EQ(out[memoryRow * w + x], expected) << w << "x" << h << " " << x << "," << y;
                    // An odd last row or column has a chroma sample to itself: pixel (2, 2) of the
                    // 3 x 3 picture uses index 1 * 2 + 1 = 3, the last one.
                    EXPECT_EQ(expected, formulaPixel(0, false, pic.y[y * w + x], pic.u[(y / 2) * ((w + 1) / 2) + x / 2],
                                                     pic.v[(y / 2) * ((w + 1) / 2) + x / 2]));
                }
            }
        }
        uint32_t outside;
        // Column w is the first one past the right edge, and reading it gives opaque black.
        videoHandleReadPixel(&handle, w, 0, &outside);
        EXPECT_EQ(outside, 0xFF000000u);
    }
}

// Whole pictures in each chroma layout, every matrix and range, widths on
// both sides of the converter's 16-pixel groups and of its 2048-pixel
// sweeps, samples over the whole byte range: each pixel is the one pixel
// read gives (which follows the formula, above).
TEST(YuvConverter, PicturesOfEveryLayoutFollowTheFormula)
{
    enum Layout { Planar, WithAlpha, Interleaved };
    uint32_t seed = 12345;
    // Repeatable pseudo-random bytes. They are taken from bits 16 to 23 because the low bits of
    // such a generator repeat after very few steps. The seed runs on from case to case, so each
    // gets different samples.
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return static_cast<uint8_t>(seed >> 16);
    };
    for (int matrix : {0, 1, 2, 3}) {
        for (int full : {0, 1}) {
            ConverterPtr c(createYuvConverter(matrix, full));
            for (int w : {1, 2, 15, 16, 17, 33, 2047, 2051}) {
                for (Layout layout : {Planar, WithAlpha, Interleaved}) {
                    const int h = 3, columns = (w + 1) / 2, chromaRows = 2;
                    // Strides exceed the row widths by different amounts, so code that confuses
                    // width with stride, or luma stride with chroma stride, reads wrong samples.
                    // For width 17 there are 9 chroma columns, giving strides of 20 for luma, 14
                    // for planar chroma and 23 for interleaved.
                    const int lumaStride = w + 3, chromaStride = (layout == Interleaved ? 2 : 1) * columns + 5;
                    std::vector<uint8_t> y(lumaStride * h), a(lumaStride * h), cb(chromaStride * chromaRows),
                        cr(chromaStride * chromaRows);
                    for (auto* plane : {&y, &a, &cb, &cr})
                        for (uint8_t& b : *plane)
                            b = next();
                    // Each output row has one spare pixel at its end, checked below to catch
                    // group-wise writes that run past the width.
                    std::vector<uint32_t> out(size_t(w + 1) * h, 0x12345678);
                    PixelTarget t;
                    t.width = w;
                    t.rows = h;
                    t.stride = (w + 1) * 4;
                    t.bottomUp = layout == WithAlpha;
                    t.pixels = reinterpret_cast<uint8_t*>(out.data());
                    if (layout == Planar)
                        convertYuv420ToArgb(c.get(), y.data(), cb.data(), cr.data(), lumaStride, chromaStride, w, h, t);
                    else if (layout == WithAlpha)
                        convertYuva420ToArgb(c.get(), y.data(), cb.data(), cr.data(), a.data(), lumaStride,
                                             chromaStride, lumaStride, w, h, t);
                    else
                        convertYuvInterleavedToArgb(c.get(), y.data(), cr.data(), lumaStride, chromaStride, w, h, t);
                    int mismatches = 0;
                    for (int row = 0; row < h; row++) {
                        const uint32_t* got = out.data() + size_t(t.bottomUp ? h - 1 - row : row) * (w + 1);
                        for (int x = 0; x < w; x++) {
                            size_t at = size_t(row / 2) * chromaStride + x / 2;
                            int u = cb[at], v = cr[at];
                            if (layout == Interleaved) {
                                // Pairs start at even offsets: x = 5 gives 2 * 2 = 4, so Cr is at
                                // 4 and Cb at 5. Both come from the cr buffer; cb is not used in
                                // this layout.
                                at = size_t(row / 2) * chromaStride + 2 * (x / 2);
                                v = cr[at], u = cr[at + 1];
                            }
                            uint32_t expected = yuvToArgb(c.get(), y[row * lumaStride + x], u, v);
                            if (layout == WithAlpha) {
                                // Alpha caps each colour channel instead of multiplying it. With
                                // alpha 0x40, pixel 0xFF80FF20 becomes 0x40404020: red and green
                                // are cut to 0x40, and blue is already lower and stays.
                                uint32_t alpha = a[row * lumaStride + x], limited = alpha << 24;
                                for (int shift : {0, 8, 16})
                                    limited |= std::min((expected >> shift) & 0xFF, alpha) << shift;
                                expected = limited;
                            }
                            if (got[x] != expected && mismatches++ < 3)
                                ADD_FAILURE() << "matrix " << matrix << " full " << full << " width " << w
                                              << " layout " << layout << " at " << x << "," << row << ": "
                                              << std::hex << got[x] << " vs " << expected;
                        }
                        EXPECT_EQ(got[w], 0x12345678u) << "past the row, width " << w;
                    }
                }
            }
        }
    }
}

TEST(VideoCodecHandle, AlphaAndFormats)
{
    ConverterPtr c(createYuvConverter(0, 0));
    Picture pic(4, 2);
    pic.y.assign(8, 235);
    // Chroma 128 contributes nothing, so luma 235 makes each pixel pure white and the results
    // below show the alpha alone, for example 0x80808080 for alpha 128.
    pic.u.assign(pic.u.size(), 128);
    pic.v.assign(pic.v.size(), 128);
    pic.a = {0, 128, 255, 1, 128, 128, 128, 128};
    pic.planes.alpha = pic.a.data();
    VideoCodecHandle handle;
    pic.attach(handle, c.get());
    handle.alphaStride = 4;
    std::vector<uint32_t> out(8);
    PixelTarget t;
    t.width = 4;
    t.rows = 2;
    t.stride = 16;
    t.pixels = reinterpret_cast<uint8_t*>(out.data());
    ASSERT_EQ(videoHandleConvertFrame(&handle, &t), 0);
    EXPECT_EQ(out[0], 0u);
    EXPECT_EQ(out[1], 0x80808080u);
    EXPECT_EQ(out[2], 0xFFFFFFFFu);
    EXPECT_EQ(out[3], 0x01010101u);
    t.format = 4;
    EXPECT_EQ(videoHandleConvertFrame(&handle, &t), kVideoBadTargetFormat);
    // A target that is too small is left alone.
    t.format = PixelTarget::kFormat32;
    t.rows = 1;
    out.assign(8, 7);
    // The picture has two rows and the target now one. The call still answers 0, so a zero result
    // does not prove that pixels were written; the filler 7 shows that none were.
    EXPECT_EQ(videoHandleConvertFrame(&handle, &t), 0);
    EXPECT_EQ(out[0], 7u);
}

TEST(VideoCodecHandle, SpansAnd16BitPixels)
{
    ConverterPtr c(createYuvConverter(0, 0));
    Picture pic(8, 4);
    VideoCodecHandle handle;
    pic.attach(handle, c.get());
    uint32_t span[4];
    // Span positions are 16.16 fixed point, hence the shifts, whereas videoHandleReadPixel takes
    // whole pixels.
    videoHandleReadSpan(&handle, 3 << 16, 1 << 16, 4, span);
    for (int i = 0; i < 4; i++) {
        uint32_t p;
        videoHandleReadPixel(&handle, 3 + i, 1, &p);
        EXPECT_EQ(span[i], p);
    }
    // The odd start column uses chroma column (3 - 1) / 2 = 1.
    EXPECT_EQ(span[0], formulaPixel(0, false, pic.y[8 + 3], pic.u[1], pic.v[1]));
    // The span covers columns 6 to 9 of an 8-pixel row, so its last entry lies outside.
    videoHandleReadSpan(&handle, 6 << 16, 0, 4, span);
    EXPECT_EQ(span[3], 0xFF000000u);
    uint16_t s16[2];
    videoHandleReadSpan16(&handle, 0, 0, 2, s16, kPixel565);
    uint32_t p;
    videoHandleReadPixel(&handle, 0, 0, &p);
    int r = (p >> 16) & 255, g = (p >> 8) & 255, b = p & 255;
    // Green keeps five bits here too, placed one position higher with bit 5 left clear, so white
    // is 0xFFDF rather than 0xFFFF.
    EXPECT_EQ(s16[0], ((r >> 3) << 11) | ((g >> 3) << 6) | (b >> 3));
    videoHandleReadPixel16(&handle, 0, 0, s16, kPixel555);
    EXPECT_EQ(s16[0], ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
    VideoCodecHandle empty;
    // The 99 shows that a handle with no picture still writes the output, as 0, rather than
    // leaving it untouched.
    s16[0] = 99;
    videoHandleReadSpan16(&empty, 0, 0, 1, s16, kPixel565);
    EXPECT_EQ(s16[0], 0);
}

// The row converter's spans against the pixel reads, every matrix and
// range: odd and even first columns, lengths on both sides of the 16- and
// 32-pixel groups, odd and even rows, a span to the right edge; a span
// reaching outside the picture is opaque black, as a read of it.
TEST(VideoCodecHandle, ConvertedSpansAreThePixelReads)
{
    Picture pic(83, 5);
    for (int matrix = 0; matrix < 4; matrix++) {
        for (bool full : {false, true}) {
            ConverterPtr c(createYuvConverter(matrix, full));
            VideoCodecHandle handle;
            pic.attach(handle, c.get());
            for (int row : {0, 1, 4}) {
                for (int x : {0, 1, 2, 15, 17, 50}) {
                    for (int count : {1, 2, 15, 16, 31, 32, 33, 83 - x}) {
                        if (x + count > 83)
                            continue;
                        std::vector<uint32_t> got(count + 1, 0x12345678), want(count);
                        // This call takes whole-pixel positions, unlike videoHandleReadSpan just
                        // below. The null last argument means no chroma parts are kept between
                        // calls.
                        videoHandleConvertSpan(&handle, x, row, count, got.data(), nullptr);
                        videoHandleReadSpan(&handle, x << 16, row << 16, count, want.data());
                        for (int i = 0; i < count; i++)
                            ASSERT_EQ(got[i], want[i]) << matrix << full << " row " << row << " x " << x << "+" << i;
                        EXPECT_EQ(got[count], 0x12345678u);
                    }
                }
            }
            // Kept chroma parts serve the other row of the pair, and a
            // span of other columns or of another pair makes its own.
            YuvSpanParts parts;
            // The order of these spans is the test, since parts carries over from one to the next:
            // same pair and columns, then other columns, another pair, fewer columns on that
            // pair's second row, and finally an odd start running to the right edge, 1 + 82 = 83.
            for (auto [row, x, count] : {std::tuple{0, 4, 40}, std::tuple{1, 4, 40}, std::tuple{1, 6, 40},
                                         std::tuple{2, 6, 40}, std::tuple{3, 6, 20}, std::tuple{4, 1, 82}}) {
                std::vector<uint32_t> got(count), want(count);
                videoHandleConvertSpan(&handle, x, row, count, got.data(), &parts);
                videoHandleReadSpan(&handle, x << 16, row << 16, count, want.data());
                ASSERT_EQ(got, want) << matrix << full << " row " << row << " x " << x << " count " << count;
            }
            std::vector<uint32_t> outside(4, 7);
            // Columns 81 and 82 are inside the picture but are black as well: a span that crosses
            // the edge is blacked out whole, not clipped.
            videoHandleConvertSpan(&handle, 81, 0, 4, outside.data(), nullptr);
            EXPECT_EQ(outside, std::vector<uint32_t>(4, 0xFF000000u));
        }
    }
}

TEST(RgbToYuv, FlatPicturesAndPadding)
{
    ConverterPtr c(createYuvConverter(0, 0));
    for (uint32_t colour : {0xFFFFFFFFu, 0xFF000000u}) {
        std::vector<uint32_t> src(17 * 17, colour);
        PixelTarget s;
        s.format = PixelTarget::kFormat32;
        s.width = 17;
        s.rows = 17;
        s.stride = 17 * 4;
        s.pixels = reinterpret_cast<uint8_t*>(src.data());
        // A 17 x 17 source is padded to 32 x 32. The planes start at 1, which is none of the
        // expected values, so padding that is never filled in fails the checks.
        std::vector<uint8_t> y(32 * 32, 1), u(16 * 16, 1), v(16 * 16, 1);
        uint8_t* planes[3] = {y.data(), u.data(), v.data()};
        ASSERT_EQ(convertBgra32ToYuv420(c.get(), s, 32, 32, planes), 0);
        // For white the rounded products are 16763 + 32910 + 6391 = 56064; shifted right by 8 that
        // is 219, and adding 16 gives 235.
        uint8_t expectedY = colour == 0xFFFFFFFFu ? 235 : 16;
        EXPECT_TRUE(std::all_of(y.begin(), y.end(), [&](uint8_t x) { return x == expectedY; }));
        EXPECT_TRUE(std::all_of(u.begin(), u.end(), [](uint8_t x) { return x == 128; }));
        EXPECT_TRUE(std::all_of(v.begin(), v.end(), [](uint8_t x) { return x == 128; }));
        // The source is still marked as 32-bit, so the 24-bit converter refuses it with 6.
        EXPECT_EQ(convertBgr24ToYuv420(c.get(), s, 32, 32, planes), 6);
    }
}

TEST(RgbToYuv, BottomUpSourceAndEdgeMeans)
{
    ConverterPtr c(createYuvConverter(0, 0));
    // 3 x 3 BGR source, bottom-up: memory row 2 is picture row 0.
    std::vector<uint8_t> src(3 * 3 * 3);
    for (int row = 0; row < 3; row++) {
        for (int x = 0; x < 3; x++) {
            uint8_t* p = &src[((2 - row) * 3 + x) * 3];
            p[0] = static_cast<uint8_t>(40 * x);        // B
            p[1] = static_cast<uint8_t>(60 * row);      // G
            p[2] = static_cast<uint8_t>(200 - 50 * x);  // R
        }
    }
    PixelTarget s;
    s.format = PixelTarget::kFormat24;
    s.width = 3;
    s.rows = 3;
    s.stride = 9;
    s.bottomUp = 1;
    s.pixels = src.data();
    std::vector<uint8_t> y(16 * 16), u(64), v(64);
    uint8_t* planes[3] = {y.data(), u.data(), v.data()};
    ASSERT_EQ(convertBgr24ToYuv420(c.get(), s, 16, 16, planes), 0);
    // Each product is rounded before the sum, and the shift then drops the fraction. For (200, 0,
    // 0): 13148 >> 8 = 51, plus 16 is 67.
    auto luma = [](int r, int g, int b) {
        return ((std::lround(65.738 * r) + std::lround(129.057 * g) + std::lround(25.064 * b)) >> 8) + 16;
    };
    // The sum is often negative and the shift rounds it down, so a division by 256 would not be
    // equivalent.
    auto cb = [](int r, int g, int b) {
        return (((std::lround(-37.945 * r) + std::lround(-74.494 * g) + std::lround(112.439 * b)) >> 8) + 128) & 255;
    };
    EXPECT_EQ(y[0], luma(200, 0, 0));
    EXPECT_EQ(y[2 * 16 + 1], luma(150, 120, 40));
    EXPECT_EQ(y[2 * 16 + 3], y[2 * 16 + 2]);  // padding repeats the last column
    EXPECT_EQ(y[5 * 16 + 1], y[2 * 16 + 1]);  // and the last row
    // Full 2x2 block: truncated means of four pixels.
    EXPECT_EQ(u[0], cb((200 + 150 + 200 + 150) >> 2, (0 + 0 + 60 + 60) >> 2, (0 + 40 + 0 + 40) >> 2));
    // Odd last column: vertical mean of two pixels; odd corner: one pixel.
    EXPECT_EQ(u[1], cb((100 + 100) >> 1, (0 + 60) >> 1, (80 + 80) >> 1));
    EXPECT_EQ(u[8 + 1], cb(100, 120, 80));
    // The odd last row has no partner below, so this is the horizontal mean of two pixels. The
    // chroma stride is 8, half the padded width.
    EXPECT_EQ(u[8 + 0], cb((200 + 150) >> 1, 120, (0 + 40) >> 1));
}
