// The Linux media stream encodes its picture on load: an opaque one as JPEG
// at quality 90, a transparent one as PNG. The bytes are checked against
// libjpeg's and libpng's own decoders (not ours) and against the player's
// encoders called directly; reads answer only within the encoded bytes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "platform/linux/player/LinuxMediaStream.h"
#include "player/image/JpegEncoder.h"
#include "player/image/PngEncoder.h"

namespace tuvo {
namespace {

constexpr int32_t kW = 40;
constexpr int32_t kH = 30;

// A smooth opaque gradient (JPEG keeps it close).
std::vector<uint32_t> gradient() {
    std::vector<uint32_t> p(size_t(kW) * kH);
    for (int32_t y = 0; y < kH; ++y)
        for (int32_t x = 0; x < kW; ++x)
            p[size_t(y) * kW + x] = 0xFF000000u | uint32_t(x * 6) << 16 | uint32_t(y * 8) << 8 | 0x80u;
    return p;
}

std::vector<uint8_t> readAll(LinuxMediaStream& s) {
    std::vector<uint8_t> out(s.length());
    EXPECT_TRUE(s.read(out.data(), 0, uint32_t(out.size())));
    return out;
}

EncoderPixels pixelsOf(const std::vector<uint32_t>& p, bool transparent) {
    EncoderPixels e;
    e.first = reinterpret_cast<const uint8_t*>(p.data());
    e.rowBytes = size_t(kW) * 4;
    e.width = kW;
    e.height = kH;
    e.transparent = transparent;
    return e;
}

TEST(LinuxMediaStreamTest, OpaquePictureIsJpegAtQuality90) {
    std::vector<uint32_t> pixels = gradient();
    LinuxMediaStream stream(kW, kH, pixels, false);
    EXPECT_FALSE(stream.isLoaded());
    EXPECT_EQ(stream.length(), 0u);
    ASSERT_TRUE(stream.load());
    std::vector<uint8_t> bytes = readAll(stream);

    std::vector<uint8_t> direct;
    EncodedBytesWriter directWriter(direct);
    ASSERT_TRUE(encodeJpeg(pixelsOf(pixels, false), 90, directWriter));
    EXPECT_EQ(bytes, direct);

    jpeg_decompress_struct d{};
    jpeg_error_mgr err{};
    d.err = jpeg_std_error(&err);
    jpeg_create_decompress(&d);
    jpeg_mem_src(&d, bytes.data(), static_cast<unsigned long>(bytes.size()));
    ASSERT_EQ(jpeg_read_header(&d, TRUE), JPEG_HEADER_OK);
    d.out_color_space = JCS_RGB;
    jpeg_start_decompress(&d);
    ASSERT_EQ(int32_t(d.output_width), kW);
    ASSERT_EQ(int32_t(d.output_height), kH);
    std::vector<uint8_t> row(size_t(kW) * 3);
    int64_t error = 0;
    for (int32_t y = 0; y < kH; ++y) {
        JSAMPROW r = row.data();
        jpeg_read_scanlines(&d, &r, 1);
        for (int32_t x = 0; x < kW; ++x) {
            uint32_t want = pixels[size_t(y) * kW + x];
            error += std::abs(int(row[size_t(x) * 3]) - int(want >> 16 & 0xFF)) +
                     std::abs(int(row[size_t(x) * 3 + 1]) - int(want >> 8 & 0xFF)) +
                     std::abs(int(row[size_t(x) * 3 + 2]) - int(want & 0xFF));
        }
    }
    jpeg_finish_decompress(&d);
    jpeg_destroy_decompress(&d);
    // Quality 90 on a smooth gradient: well under two levels per sample.
    EXPECT_LT(double(error) / (kW * kH * 3), 2.0);
}

TEST(LinuxMediaStreamTest, TransparentPictureIsPngWithStraightColour) {
    std::vector<uint32_t> pixels = gradient();
    pixels[0] = 0x00000000u;  // fully transparent
    pixels[1] = 0x80402010u;  // half alpha, premultiplied
    LinuxMediaStream stream(kW, kH, pixels, true);
    ASSERT_TRUE(stream.load());
    std::vector<uint8_t> bytes = readAll(stream);

    std::vector<uint8_t> direct;
    EncodedBytesWriter directWriter(direct);
    ASSERT_TRUE(encodePng(pixelsOf(pixels, true), directWriter, PngCompression::Normal));
    EXPECT_EQ(bytes, direct);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    image.format = PNG_FORMAT_RGBA;
    ASSERT_EQ(int32_t(image.width), kW);
    ASSERT_EQ(int32_t(image.height), kH);
    std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    EXPECT_EQ(rgba[3], 0);
    // 0x40 * 256 / 128 = 0x80 and so on: premultiplication undone.
    EXPECT_EQ(std::vector<uint8_t>(rgba.begin() + 4, rgba.begin() + 8), (std::vector<uint8_t>{0x80, 0x40, 0x20, 0x80}));
    size_t last = (size_t(kH) * kW - 1);
    uint32_t want = pixels[last];
    EXPECT_EQ(rgba[last * 4], want >> 16 & 0xFF);
    EXPECT_EQ(rgba[last * 4 + 1], want >> 8 & 0xFF);
    EXPECT_EQ(rgba[last * 4 + 2], want & 0xFF);
    EXPECT_EQ(rgba[last * 4 + 3], 0xFF);
}

TEST(LinuxMediaStreamTest, ReadsOnlyWithinTheEncodedBytes) {
    LinuxMediaStream stream(kW, kH, gradient(), false);
    uint8_t b[4] = {};
    EXPECT_FALSE(stream.read(b, 0, 1));
    ASSERT_TRUE(stream.load());
    uint32_t n = stream.length();
    ASSERT_GT(n, 4u);
    EXPECT_TRUE(stream.read(b, n - 4, 4));
    EXPECT_TRUE(stream.read(b, n, 0));
    EXPECT_FALSE(stream.read(b, n - 3, 4));
    EXPECT_FALSE(stream.read(b, 4, 0xFFFFFFFFu));
    EXPECT_FALSE(stream.read(b, n + 1, 0));
    uint8_t start[2] = {};
    ASSERT_TRUE(stream.read(start, 0, 2));
    EXPECT_EQ(start[0], 0xFF);
    EXPECT_EQ(start[1], 0xD8);
}

TEST(LinuxMediaStreamTest, PictureThatCannotBeEncodedStaysUnloaded) {
    LinuxMediaStream wrongSize(kW, kH, std::vector<uint32_t>(10), false);
    EXPECT_FALSE(wrongSize.load());
    EXPECT_FALSE(wrongSize.isLoaded());
    EXPECT_EQ(wrongSize.length(), 0u);
    LinuxMediaStream empty(0, 0, {}, true);
    EXPECT_FALSE(empty.load());
    EXPECT_FALSE(empty.isLoaded());
}

}  // namespace
}  // namespace tuvo
