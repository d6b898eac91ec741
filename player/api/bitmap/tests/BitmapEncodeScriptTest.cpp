// BitmapData.encode from ActionScript: the error table in its order of
// checks, the files' signatures and their place in the target ByteArray,
// and the pixels of the PNG and JPEG files as libpng and libjpeg read them.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// libjpeg's header needs size_t and FILE first.
#include <jpeglib.h>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Runs ActionScript on a launched player and compares the lines it traces with expected text. The
// run method puts a prelude of helpers before the test's own source, so a script can dump bytes
// with hex and turn a thrown error into one line with attempt. Encoded files come back to C++ as
// hex text, and fromHex makes bytes of them again for libpng and libjpeg. After a test the host is
// torn down first and the shell heap shut down second; that shutdown must return 0.
class BitmapEncodeScript : public testing::LaunchedHost {
protected:
    void TearDown() override {
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    Lines run(const std::string& source) {
        // The class is traced beside the errorID because one number serves several classes: 2006
        // is an ArgumentError for an empty rectangle and a RangeError for a quality of 101. hex
        // stops at the end of the array, so a file that is too short shows up as a shorter string,
        // not as a script error.
        return LaunchedHost::run(
            "import zarvel.display.*;\nimport zarvel.geom.*;\nimport zarvel.utils.*;\n"
            "function hex(b:ByteArray, from:int, count:int):String { var s:String = ''; "
            "for (var i:int = from; i < from + count && i < b.length; ++i) "
            "s += (b[i] < 16 ? '0' : '') + b[i].toString(16).toUpperCase(); return s; }\n"
            "function kind(e:Error):String { return e is RangeError ? 'RangeError' : e is TypeError ? 'TypeError' : "
            "e is ArgumentError ? 'ArgumentError' : 'Error'; }\n"
            "function attempt(name:String, f:Function):void { try { f(); trace(name + ' ok'); } "
            "catch (e:Error) { trace(name + ' ' + kind(e) + ' ' + e.errorID); } }\n" +
            source);
    }
};

// Takes two digits at a time, so FFD8 gives 0xFF and 0xD8. An odd last digit is dropped, empty
// text gives no bytes, and std::stoul throws on a pair it cannot convert.
std::vector<uint8_t> fromHex(const std::string& hex) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(uint8_t(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST_F(BitmapEncodeScript, ErrorsInTheirOrder) {
    // Several cases carry two faults, and the error reported shows which check comes first. The
    // disposed bitmap gets null for both arguments and still reports 2015. The rectangle at x = 4
    // lies just past a bitmap 4 wide and wins over quality 101, which also shows that the options'
    // constructor accepts 101. Quantization 101 wins over a null colour space. A trim of 16 passes
    // the range check, then fails with 3699 on the opaque bitmap but not on the transparent one.
    // The JPEG width limit looks at the bitmap's 65501 pixels, although the rectangle is 8 wide.
    EXPECT_EQ(run("var b:BitmapData = new BitmapData(4, 4, true, 0x80FF0000);\n"
                  "var o:BitmapData = new BitmapData(4, 4, false, 0x123456);\n"
                  "var r:Rectangle = b.rect;\n"
                  "attempt('null rect', function():void { b.encode(null, new PNGEncoderOptions()); });\n"
                  "attempt('null compressor', function():void { b.encode(r, null); });\n"
                  "attempt('undefined compressor', function():void { b.encode(r, undefined); });\n"
                  "attempt('empty', function():void { b.encode(new Rectangle(1, 1, 0, 2), new PNGEncoderOptions()); });\n"
                  "attempt('outside', function():void { b.encode(new Rectangle(4, 0, 3, 3), new JPEGEncoderOptions(101)); });\n"
                  "attempt('quality', function():void { b.encode(r, new JPEGEncoderOptions(101)); });\n"
                  "attempt('quality 100', function():void { b.encode(r, new JPEGEncoderOptions(100)); });\n"
                  "attempt('quantization', function():void { b.encode(r, new JPEGXREncoderOptions(101)); });\n"
                  "attempt('trim', function():void { b.encode(r, new JPEGXREncoderOptions(20, 'auto', 256)); });\n"
                  "attempt('colour space null', function():void { b.encode(r, new JPEGXREncoderOptions(20, null)); });\n"
                  "attempt('colour space', function():void { b.encode(r, new JPEGXREncoderOptions(20, '4:1:1')); });\n"
                  "attempt('range before colour space', function():void { b.encode(r, new JPEGXREncoderOptions(101, null)); });\n"
                  "attempt('object', function():void { b.encode(r, {quality: 50}); });\n"
                  "attempt('number', function():void { b.encode(r, 5); });\n"
                  "var shared:ByteArray = new ByteArray(); shared.shareable = true;\n"
                  "attempt('shareable', function():void { b.encode(r, new PNGEncoderOptions(), shared); });\n"
                  "attempt('refused by the encoder', function():void { o.encode(r, new JPEGXREncoderOptions(20, 'auto', 16)); });\n"
                  "attempt('trim on transparent', function():void { b.encode(r, new JPEGXREncoderOptions(20, 'auto', 16)); });\n"
                  "var wide:BitmapData = new BitmapData(65501, 1);\n"
                  "attempt('wider than JPEG allows', function():void { wide.encode(new Rectangle(0, 0, 8, 1), new JPEGEncoderOptions()); });\n"
                  "attempt('wide as PNG', function():void { wide.encode(new Rectangle(0, 0, 8, 1), new PNGEncoderOptions()); });\n"
                  "var d:BitmapData = new BitmapData(2, 2); d.dispose();\n"
                  "attempt('disposed', function():void { d.encode(null, null); });\n"),
              (Lines{"null rect TypeError 2007", "null compressor TypeError 2007", "undefined compressor TypeError 2007",
                     "empty ArgumentError 2006", "outside ArgumentError 2006", "quality RangeError 2006",
                     "quality 100 ok", "quantization RangeError 2006", "trim RangeError 2006",
                     "colour space null TypeError 2007", "colour space ArgumentError 2004",
                     "range before colour space RangeError 2006", "object ArgumentError 2004",
                     "number ArgumentError 2004", "shareable ArgumentError 3735", "refused by the encoder Error 3699",
                     "trim on transparent ok", "wider than JPEG allows Error 3699", "wide as PNG ok",
                     "disposed ArgumentError 2015"}));
}

// Each encoder writes its file at the target's position; the result is the
// target itself, its position after the file.
TEST_F(BitmapEncodeScript, FilesGoAtTheTargetsPosition) {
    // The PNG starts at offset 4, so its 8 signature bytes end at 12, the chunk length at 16 and
    // the chunk name IHDR at 20. The ten bytes from 20 are width 7, height 8, bit depth 8 and
    // colour type 2. On a 20 x 10 bitmap the rectangle's columns -5 to 6 leave 0 to 6, and its
    // rows from 2 on leave 2 to 9.
    Lines lines = run(
        "var b:BitmapData = new BitmapData(20, 10, false, 0x336699);\n"
        "var t:ByteArray = new ByteArray(); t.writeUTFBytes('headtail'); t.position = 4;\n"
        "var png:ByteArray = b.encode(new Rectangle(-5, 2, 12, 30), new PNGEncoderOptions(), t);\n"
        "trace((png == t) + ' ' + hex(t, 0, 4) + ' ' + hex(t, 4, 8) + ' ' + hex(t, 16, 4) + ' ' + hex(t, 20, 10) + ' '"
        " + (t.position == t.length) + ' ' + hex(t, t.length - 8, 8));\n"
        "var j:ByteArray = b.encode(b.rect, new JPEGEncoderOptions());\n"
        "trace((j.position == j.length) + ' ' + (j.length > 100) + ' ' + hex(j, 0, 3) + ' ' + hex(j, j.length - 2, 2));\n"
        "var x:ByteArray = b.encode(b.rect, new JPEGXREncoderOptions());\n"
        "trace((x.position == x.length) + ' ' + hex(x, 0, 4));\n"
        "var w:BitmapData = new BitmapData(3, 3, true, 0xFFFFFFFF);\n"
        "var fast:ByteArray = w.encode(w.rect, new PNGEncoderOptions(true));\n"
        "var slow:ByteArray = w.encode(w.rect, new PNGEncoderOptions());\n"
        "w.setPixel32(1, 1, 0xFEFFFFFF);\n"
        "var translucent:ByteArray = w.encode(w.rect, new PNGEncoderOptions());\n"
        "trace(hex(fast, 25, 1) + ' ' + hex(slow, 25, 1) + ' ' + hex(translucent, 25, 1));\n");
    ASSERT_EQ(lines.size(), 4u);
    // The rectangle is clipped to 7 x 8 pixels; the file replaces "tail".
    EXPECT_EQ(lines[0], "true 68656164 89504E470D0A1A0A 49484452 00000007000000080802 true 49454E44AE426082");
    // FFD8 opens a JPEG stream and FFD9 closes it, so both ends of the file are known to be
    // written.
    EXPECT_EQ(lines[1], "true true FFD8FF FFD9");
    EXPECT_EQ(lines[2], "true 4949BC01");
    // Byte 25 of a PNG is its colour type: 6 has alpha, 2 is plain RGB. Fast compression keeps
    // alpha for a transparent bitmap even when all its pixels are opaque. The default looks at the
    // pixels: it drops alpha for nine opaque ones and keeps it once a single alpha is 0xFE.
    EXPECT_EQ(lines[3], "06 02 06");
}

// libpng and libjpeg read the files back: straight colour of the clipped
// rectangle (PNG), the picture's colour within JPEG's error (JPEG).
TEST_F(BitmapEncodeScript, ReferenceDecodersReadThePixels) {
    // Alpha is either 0 or 255 here, so premultiplying loses nothing and the PNG can be compared
    // exactly. The JPEG picture is one flat colour, which keeps edges and colour subsampling out
    // of the error.
    Lines lines = run(
        "var b:BitmapData = new BitmapData(5, 4, true, 0);\n"
        "for (var y:int = 0; y < 4; ++y) for (var x:int = 0; x < 5; ++x)\n"
        "    b.setPixel32(x, y, (x + y) % 3 == 0 ? 0 : 0xFF000000 | (x * 50) << 16 | (y * 60) << 8 | 0x80);\n"
        "var png:ByteArray = b.encode(new Rectangle(1, 1, 10, 10), new PNGEncoderOptions());\n"
        "trace(hex(png, 0, png.length));\n"
        "var o:BitmapData = new BitmapData(16, 16, false, 0x4080C0);\n"
        "var jpeg:ByteArray = o.encode(o.rect, new JPEGEncoderOptions(90));\n"
        "trace(hex(jpeg, 0, jpeg.length));\n");
    ASSERT_EQ(lines.size(), 2u);

    std::vector<uint8_t> png = fromHex(lines[0]);
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified reader wants the structure zeroed and its version set before the first
    // call.
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size()));
    // Set after the header is read, since that call fills in the file's own format; the pixels are
    // then converted to RGBA. PNG_IMAGE_SIZE depends on this format too: 4 x 3 pixels of 4 bytes
    // make 48.
    image.format = PNG_FORMAT_RGBA;
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    ASSERT_EQ(image.width, 4u);
    ASSERT_EQ(image.height, 3u);
    for (uint32_t y = 0; y < 3; ++y)
        for (uint32_t x = 0; x < 4; ++x) {
            // Back to the bitmap's coordinates, as the rectangle began at (1, 1). Output pixel (0,
            // 0) is bitmap (1, 1), opaque with red 50 and green 60; output (1, 0) is bitmap (2,
            // 1), whose sum 3 makes it clear.
            uint32_t bx = x + 1, by = y + 1;
            const uint8_t* p = &rgba[(y * 4 + x) * 4];
            bool clear = (bx + by) % 3 == 0;
            EXPECT_EQ(p[3], clear ? 0 : 255) << x << ", " << y;
            if (!clear) {
                EXPECT_EQ(p[0], bx * 50);
                EXPECT_EQ(p[1], by * 60);
                EXPECT_EQ(p[2], 0x80);
            }
        }

    std::vector<uint8_t> jpeg = fromHex(lines[1]);
    jpeg_decompress_struct d;
    jpeg_error_mgr errors;
    // The error manager must be in place before the decoder is created, because creation can
    // already report through it.
    d.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&d);
    // libjpeg reads straight from this vector, so it has to stay alive and unchanged until
    // decoding ends.
    jpeg_mem_src(&d, jpeg.data(), (unsigned long)jpeg.size());
    ASSERT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
    // Reading the header resets the output settings to defaults, so the colour space is chosen
    // after it and before decompression starts.
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    EXPECT_EQ(d.output_width, 16u);
    EXPECT_EQ(d.output_height, 16u);
    std::vector<uint8_t> row(16 * 3);
    while (d.output_scanline < d.output_height) {
        JSAMPROW rows[1] = {row.data()};
        jpeg_read_scanlines(&d, rows, 1);
        for (int x = 0; x < 16; ++x) {
            EXPECT_NEAR(row[x * 3], 0x40, 3);
            EXPECT_NEAR(row[x * 3 + 1], 0x80, 3);
            EXPECT_NEAR(row[x * 3 + 2], 0xC0, 3);
        }
    }
    // Finishing is an error while scanlines are still unread; the loop above has taken them all.
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
}

}  // namespace
}  // namespace tuvo
