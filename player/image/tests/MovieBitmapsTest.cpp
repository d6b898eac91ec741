// Bitmaps of a movie painted by the software renderer: a JPEG and a PNG
// filling shapes one pixel per pixel, and the JPEG placed directly, against
// libjpeg's and libpng's own pictures of the files moviec put in the movie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/display/tests/StagePainting.h"
#include "player/image/jpegxr/tests/JxrOracle.h"
#include "player/image/tests/ImageFixtures.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {

using jxrtest::writeFile;

TEST(MovieBitmaps, ShapeFillsAndPlacedBitmapsPaintTheDecodedPixels) {
    std::string folder = jxrtest::scratchDirectory("movie-bitmaps");
    std::string jpg = folder + "/photo.jpg", png = folder + "/pic.png";
    test::RgbaImage picture = test::gradientImage(12, 10, false);
    // The same JPEG bytes go into the file the movie embeds and into the reference decode below,
    // so both sides start from identical compressed data.
    std::vector<uint8_t> jpeg = test::writeJpeg(picture, 80);
    ASSERT_TRUE(writeFile(jpg, jpeg));
    ASSERT_TRUE(writeFile(png, test::writePng(picture, false)));
    int32_t w = 0, h = 0;
    std::vector<uint32_t> decoded = test::readJpeg(jpeg, w, h);
    // The comparison loop reads decoded up to entry 9 * 12 + 11 = 119, so a failed or differently
    // sized decode has to stop the test here.
    ASSERT_EQ(w * h, 120);

    // The three 12 x 10 pictures must not overlap: the second starts at column 14, past the first
    // one's last column 11, and the third is placed at the origin and then moved down to rows 15
    // to 24.
    std::string description =
        "movie width=40 height=30 version=10\n"
        "bitmap Photo file=" + jpg + "\n"
        "bitmap Pic file=" + png + "\n"
        "shape photo\n  fill f bitmap Photo clip nosmooth\n  path fill=f \"M 0 0 L 12 0 L 12 10 L 0 10 Z\"\nend\n"
        "shape pic\n  fill f bitmap Pic clip nosmooth\n  path fill=f \"M 0 0 L 12 0 L 12 10 L 0 10 Z\"\nend\n"
        "frame\n"
        "place photo depth=1\n"
        "place pic depth=2 x=14\n"
        "placebitmap Photo depth=3 rect=0,0,12,10\n"
        "move depth=3 x=0 y=15\n";
    test::MoviePlayer p;
    p.load(test::compileDescription(description));
    std::vector<uint32_t> out = test::paintStagePixels(p, 40, 30, 1);

    // The left and top values repeat the offsets given in the movie description, so the two have
    // to change together.
    struct Region {
        const char* name;
        int32_t left, top;
        bool jpegPixels;
    } regions[] = {{"JPEG fill", 0, 0, true}, {"PNG fill", 14, 0, false}, {"placed JPEG", 0, 15, true}};
    for (const Region& r : regions) {
        SCOPED_TRACE(r.name);
        int32_t worst = 0;
        for (int32_t y = 0; y < 10; ++y) {
            for (int32_t x = 0; x < 12; ++x) {
                // JPEG is lossy, so its fill is held against the decoded pixels; PNG is lossless,
                // so the source picture itself serves.
                uint32_t expected = r.jpegPixels ? decoded[size_t(y) * 12 + size_t(x)] : picture.at(x, y);
                uint32_t got = out[size_t(r.top + y) * 40 + size_t(r.left + x)];
                // All four bytes count here, alpha included. Each is widened to a signed value
                // before subtracting, so a smaller painted value does not wrap round.
                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max(worst, std::abs(int32_t((got >> shift) & 0xff) - int32_t((expected >> shift) & 0xff)));
            }
        }
        EXPECT_LE(worst, 1);
    }
    // Beside the bitmaps: the white stage.
    EXPECT_EQ(out[size_t(12) * 40 + 35], 0xFFFFFFFFu);
}

// A bitmap drawn at an eighth of its size reads its third mip level: each
// stage pixel is the mean of an 8 x 8 block, taken as three halvings.
TEST(MovieBitmaps, AReducedBitmapDrawsFromItsMipLevel) {
    std::string folder = jxrtest::scratchDirectory("movie-mips");
    std::string png = folder + "/noise.png";
    test::RgbaImage picture;
    // A side of 64 halves evenly three times, to 32, 16 and 8.
    picture.width = picture.height = 64;
    picture.rgba.resize(64 * 64 * 4);
    uint32_t state = 12345;
    // Every fourth byte is alpha and stays at 255, so premultiplying would leave the colours
    // unchanged. Noise makes neighbouring pixels differ, so reading single pixels instead of block
    // means would show.
    for (size_t i = 0; i < picture.rgba.size(); ++i)
        picture.rgba[i] = (i % 4 == 3) ? 255 : uint8_t(test::nextRandom(state));
    ASSERT_TRUE(writeFile(png, test::writePng(picture, false)));
    // The 0.125 scale maps the 64 pixel side onto 8 stage pixels, exactly the side of the path.
    std::string description =
        "movie width=20 height=20 version=10\n"
        "bitmap Noise file=" + png + "\n"
        "shape small\n  fill f bitmap Noise clip nosmooth matrix=0.125,0,0,0.125,0,0\n"
        "  path fill=f \"M 0 0 L 8 0 L 8 8 L 0 8 Z\"\nend\n"
        "frame\nplace small depth=1\n";
    test::MoviePlayer p;
    p.load(test::compileDescription(description));
    std::vector<uint32_t> out = test::paintStagePixels(p, 20, 20, 1);
    // Three halvings of the picture, each channel rounded down every time.
    std::vector<uint32_t> level(64 * 64);
    for (int32_t y = 0; y < 64; ++y)
        for (int32_t x = 0; x < 64; ++x)
            level[size_t(y) * 64 + size_t(x)] = picture.at(x, y);
    // Here size is the side of the level being made; the level it reads is twice as wide. With
    // size 32, pixel (3, 5) averages columns 6 and 7 of rows 10 and 11, starting at word 10 * 64 +
    // 6 = 646.
    for (int32_t size = 32; size >= 8; size /= 2) {
        std::vector<uint32_t> next(size_t(size) * size_t(size));
        for (int32_t y = 0; y < size; ++y)
            for (int32_t x = 0; x < size; ++x) {
                uint32_t word = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    uint32_t sum = 0;
                    for (int32_t dy = 0; dy < 2; ++dy)
                        for (int32_t dx = 0; dx < 2; ++dx)
                            sum += (level[size_t(2 * y + dy) * size_t(2 * size) + size_t(2 * x + dx)] >> shift) & 0xff;
                    // Four bytes sum to at most 1020, so the quotient fits in 8 bits and cannot
                    // spill into the next channel. Values 10, 11, 11, 11 sum to 43 and give 10.
                    word |= (sum / 4) << shift;
                }
                next[size_t(y) * size_t(size) + size_t(x)] = word;
            }
        // The next pass reads this result, so the roundings accumulate; a single mean over 64
        // pixels could come out higher.
        level = std::move(next);
    }
    int32_t worst = 0;
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) {
            // The stage has 20 words to a row, the last level only 8.
            uint32_t got = out[size_t(y) * 20 + size_t(x)], expected = level[size_t(y) * 8 + size_t(x)];
            for (int shift = 0; shift < 24; shift += 8)
                worst = std::max(worst, std::abs(int32_t((got >> shift) & 0xff) - int32_t((expected >> shift) & 0xff)));
        }
    EXPECT_LE(worst, 1);
}

}  // namespace
}  // namespace tuvo
