// Bitmaps of a movie painted by the software renderer: a JPEG and a PNG
// filling shapes one pixel per pixel, and the JPEG placed directly, against
// libjpeg's and libpng's own pictures of the files moviec put in the movie.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/display/tests/StagePainting.h"
#include "player/image/tests/ImageFixtures.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

TEST(MovieBitmaps, ShapeFillsAndPlacedBitmapsPaintTheDecodedPixels) {
    char folder[] = "/tmp/tuvo-movie-bitmaps-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    std::string jpg = std::string(folder) + "/photo.jpg", png = std::string(folder) + "/pic.png";
    test::RgbaImage picture = test::gradientImage(12, 10, false);
    std::vector<uint8_t> jpeg = test::writeJpeg(picture, 80);
    ASSERT_TRUE(writeFile(jpg, jpeg));
    ASSERT_TRUE(writeFile(png, test::writePng(picture, false)));
    int32_t w = 0, h = 0;
    std::vector<uint32_t> decoded = test::readJpeg(jpeg, w, h);
    ASSERT_EQ(w * h, 120);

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
    std::system((std::string("rm -rf ") + folder).c_str());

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
                uint32_t expected = r.jpegPixels ? decoded[size_t(y) * 12 + size_t(x)] : picture.at(x, y);
                uint32_t got = out[size_t(r.top + y) * 40 + size_t(r.left + x)];
                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max(worst, std::abs(int32_t((got >> shift) & 0xff) - int32_t((expected >> shift) & 0xff)));
            }
        }
        EXPECT_LE(worst, 1);
    }
    // Beside the bitmaps: the white stage.
    EXPECT_EQ(out[size_t(12) * 40 + 35], 0xFFFFFFFFu);
}

}  // namespace
}  // namespace tuvo
