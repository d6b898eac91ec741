// The layout of bitmap records: the alpha offset of DefineBitsJPEG3/4 counts
// the image bytes only, as the published format writes it.

#include "player/movie/swf/BitmapRecordLayout.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "player/movie/swf/SwfTags.h"
#include "player/movie/swf/tests/PythonOracle.h"
#include "player/movie/swf/tests/MovieTestSupport.h"

namespace tuvo {
namespace {

// A file that cannot be opened gives an empty vector rather than an error.
std::vector<uint8_t> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One picture is compiled twice, without and with deblocking, so that one description yields both
// record kinds for the loop below.
TEST(BitmapRecordLayout, JpegWithAlphaWrittenThePublishedWay) {
    char folder[] = "/tmp/tuvo_bitmap_XXXXXX";
    // mkdtemp writes the chosen name over the X's, so the template must be a writable array.
    std::string dir = mkdtemp(folder);
    std::vector<uint8_t> none;
    ASSERT_EQ(test::runCommand("ffmpeg -v error -f lavfi -i testsrc=size=16x8:rate=1 -frames:v 1 -y " + dir + "/p.jpg",
                               {}, none),
              0);
    // Alpha X*16+Y runs from 0 to 15*16+7 = 247 and differs at each pixel, (3,2) giving 50, so a
    // swapped row or column would show.
    ASSERT_EQ(test::runCommand("ffmpeg -v error -f lavfi -i 'color=c=white:size=16x8,format=rgba,"
                               "geq=r=255:g=255:b=255:a=X*16+Y' -frames:v 1 -y " + dir + "/m.png",
                               {}, none),
              0);
    std::vector<uint8_t> alphaPlane;
    // The slice d[3::4] keeps the fourth byte of each RGBA pixel, which leaves the bare alpha
    // plane.
    ASSERT_EQ(test::runCommand("ffmpeg -v error -i " + dir + "/m.png -f rawvideo -pix_fmt rgba - | python3 -c "
                               "'import sys; d = sys.stdin.buffer.read(); sys.stdout.buffer.write(d[3::4])'",
                               {}, alphaPlane),
              0);
    std::vector<uint8_t> jpeg = readAll(dir + "/p.jpg");
    std::vector<uint8_t> swf = test::compileDescription("movie version=10\n"
                                                        "bitmap A file=" + dir + "/p.jpg alpha=" + dir + "/m.png\n"
                                                        "bitmap B file=" + dir + "/p.jpg alpha=" + dir + "/m.png deblock=0.5\n");
    // The folder can go now, because the JPEG, the alpha plane and the compiled movie are all in
    // memory.
    std::system(("rm -rf " + dir).c_str());
    std::vector<test::TagRecord> tags = test::walkTags(swf, test::readMovieHeader(swf).firstTag);
    for (int code : {kTagDefineBitsJpeg3, kTagDefineBitsJpeg4}) {
        SCOPED_TRACE(code);
        const test::TagRecord* tag = test::findTag(tags, code);
        ASSERT_NE(tag, nullptr);
        ASSERT_TRUE(tag->longHeader);
        // The layout reader takes the record from its header on, so the length is header plus
        // body: a body of 100 bytes after the 6-byte header gives 106.
        const uint8_t* record = swf.data() + tag->start;
        int32_t length = tag->bodyStart + tag->length - tag->start;
        BitmapRecordLayout layout;
        ASSERT_TRUE(readBitmapRecordLayout(record, length, layout));
        EXPECT_EQ(layout.code, code);
        // The strength is 8.8 fixed point: 0.5 * 256 = 128.
        EXPECT_EQ(layout.deblocking, code == kTagDefineBitsJpeg4 ? 128 : 0);
        // Comparing the exact range catches an offset that also counts the two deblocking bytes,
        // which would shift the image's end by two.
        EXPECT_EQ(std::vector<uint8_t>(record + layout.imageStart, record + layout.imageStart + layout.imageLength),
                  jpeg);
        std::vector<uint8_t> stream(record + layout.alphaStart, record + layout.alphaStart + layout.alphaLength);
        bool ok = false;
        std::vector<uint8_t> alpha = test::runPython(
            "import sys, zlib\nsys.stdout.buffer.write(zlib.decompress(sys.stdin.buffer.read()))\n", stream, &ok);
        ASSERT_TRUE(ok);
        EXPECT_EQ(alpha, alphaPlane);
    }
}

TEST(BitmapRecordLayout, OffsetsBeyondTheRecordAndOtherForms) {
    // DefineBitsJPEG4 whose offset passes the record's end: the image runs
    // to the end, without alpha.
    std::vector<uint8_t> r = {static_cast<uint8_t>(kTagDefineBitsJpeg4 << 6 | 63), static_cast<uint8_t>(kTagDefineBitsJpeg4 >> 2),
                              12, 0, 0, 0, 7, 0, 50, 0, 0, 0, 0x80, 0, 0xFF, 0xD8, 0xFF, 0xD9};
    BitmapRecordLayout layout;
    // The result is false, yet the layout is filled in and usable.
    EXPECT_FALSE(readBitmapRecordLayout(r.data(), static_cast<int32_t>(r.size()), layout));
    EXPECT_EQ(layout.id, 7);
    EXPECT_EQ(layout.imageStart, 14);
    EXPECT_EQ(layout.imageLength, 4);
    EXPECT_EQ(layout.alphaLength, 0);
    // A lossless record: format, size, palette size.
    std::vector<uint8_t> lossless = {static_cast<uint8_t>(kTagDefineBitsLossless << 6 | 9), static_cast<uint8_t>(kTagDefineBitsLossless >> 2),
                                     1, 0, 3, 4, 0, 2, 0, 15, 0x78, 0x9C};
    ASSERT_TRUE(readBitmapRecordLayout(lossless.data(), static_cast<int32_t>(lossless.size()), layout));
    EXPECT_EQ(layout.format, 3);
    EXPECT_EQ(layout.width, 4);
    EXPECT_EQ(layout.height, 2);
    // The byte 15 holds the palette size less one.
    EXPECT_EQ(layout.paletteSize, 16);
    // Short header 2, id 2, format 1, width 2, height 2 and palette size 1 add up to 10.
    EXPECT_EQ(layout.zlibStart, 10);
    // The record ends at 2 + 9 = 11, so the array's last byte is left out although the size passed
    // in covers it.
    EXPECT_EQ(layout.zlibLength, 1);
}

}  // namespace
}  // namespace tuvo
