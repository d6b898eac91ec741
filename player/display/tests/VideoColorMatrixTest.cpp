// The YUV-to-RGB matrix of the GPU video paths: white stays white in every
// colour space and range; BT.709's matrix is the standard's published one,
// and BT.601's the published one carried from the EBU primaries to sRGB's
// by the primaries conversion derived here from the standards' chromaticity
// coordinates; and a frame of FFmpeg's test picture converted through the
// matrix matches FFmpeg's own conversion of it (carried to sRGB's
// primaries the same way for BT.601).
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/display/VideoDecoder.h"
#include "player/display/tests/DisplayFixtures.h"
#include "tools/tests/TestData.h"

namespace tuvo {
namespace {

using Matrix = std::array<double, 9>;

Matrix product(const Matrix& a, const Matrix& b) {
    Matrix r{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                r[size_t(i * 3 + j)] += a[size_t(i * 3 + k)] * b[size_t(k * 3 + j)];
    return r;
}

Matrix inverse(const Matrix& m) {
    double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                 m[2] * (m[3] * m[7] - m[4] * m[6]);
    Matrix r = {m[4] * m[8] - m[5] * m[7], m[2] * m[7] - m[1] * m[8], m[1] * m[5] - m[2] * m[4],
                m[5] * m[6] - m[3] * m[8], m[0] * m[8] - m[2] * m[6], m[2] * m[3] - m[0] * m[5],
                m[3] * m[7] - m[4] * m[6], m[1] * m[6] - m[0] * m[7], m[0] * m[4] - m[1] * m[3]};
    for (double& v : r)
        v /= det;
    return r;
}

// The RGB-to-XYZ matrix of primaries given by their chromaticity
// coordinates (x, y of red, green, blue) under the D65 white point.
Matrix rgbToXyz(const double (&xy)[3][2]) {
    Matrix p{};
    for (int c = 0; c < 3; ++c) {
        double x = xy[c][0], y = xy[c][1];
        p[size_t(c)] = x / y;
        p[size_t(3 + c)] = 1.0;
        p[size_t(6 + c)] = (1 - x - y) / y;
    }
    const double wx = 0.3127, wy = 0.3290;
    const double white[3] = {wx / wy, 1.0, (1 - wx - wy) / wy};
    Matrix inv = inverse(p);
    for (int c = 0; c < 3; ++c) {
        double s = inv[size_t(c * 3)] * white[0] + inv[size_t(c * 3 + 1)] * white[1] + inv[size_t(c * 3 + 2)] * white[2];
        for (int row = 0; row < 3; ++row)
            p[size_t(row * 3 + c)] *= s;
    }
    return p;
}

// EBU Tech. 3213 (BT.601's 625-line primaries) to sRGB / BT.709.
Matrix ebuToSrgb() {
    const double ebu[3][2] = {{0.64, 0.33}, {0.29, 0.60}, {0.15, 0.06}};
    const double srgb[3][2] = {{0.64, 0.33}, {0.30, 0.60}, {0.15, 0.06}};
    return product(inverse(rgbToXyz(srgb)), rgbToXyz(ebu));
}

// The published video-range matrices (rows R, G, B over Y - 16, Cb - 128,
// Cr - 128).
const Matrix kBt601 = {1.164384, 0, 1.596027, 1.164384, -0.391762, -0.812968, 1.164384, 2.017232, 0};
const Matrix kBt709 = {1.164384, 0, 1.792741, 1.164384, -0.213249, -0.532909, 1.164384, 2.112402, 0};

Matrix built(int32_t index, bool fullRange) {
    float m[9];
    buildYuvToRgbMatrix(index, fullRange, m);
    Matrix r;
    std::copy(m, m + 9, r.begin());
    return r;
}

void apply(const Matrix& m, double y, double cb, double cr, double out[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = m[size_t(i * 3)] * y + m[size_t(i * 3 + 1)] * cb + m[size_t(i * 3 + 2)] * cr;
}

TEST(VideoColorMatrix, WhiteStaysWhiteAndBlackBlack) {
    for (int32_t index : {0, 1, 2, 3, 7}) {
        for (bool full : {false, true}) {
            Matrix m = built(index, full);
            double offset = full ? 0 : 16, whiteLuma = full ? 255 : 235;
            double white[3], grey[3], black[3];
            apply(m, whiteLuma - offset, 0, 0, white);
            apply(m, (whiteLuma - offset) / 2, 0, 0, grey);
            apply(m, 0, 0, 0, black);
            for (int c = 0; c < 3; ++c) {
                EXPECT_NEAR(white[c], 255.0, 0.5) << "index " << index << " full " << full << " channel " << c;
                EXPECT_NEAR(grey[c], 127.5, 0.25) << "index " << index << " full " << full << " channel " << c;
                EXPECT_EQ(black[c], 0.0);
            }
        }
    }
}

TEST(VideoColorMatrix, MatchesTheStandardsPublishedMatrices) {
    // BT.709's primaries are sRGB's: the matrix is the standard's.
    Matrix m709 = built(1, false);
    // BT.601's is carried from the EBU primaries.
    Matrix m601 = product(ebuToSrgb(), kBt601);
    Matrix ours601 = built(0, false);
    for (size_t i = 0; i < 9; ++i) {
        EXPECT_NEAR(m709[i], kBt709[i], 0.002) << "BT.709 element " << i;
        EXPECT_NEAR(ours601[i], m601[i], 0.004) << "BT.601 element " << i;
    }
    // Full range: the same matrix without the range's stretch.
    Matrix full709 = built(1, true);
    EXPECT_NEAR(full709[0], 1.0, 0.002);
    EXPECT_NEAR(full709[2], kBt709[2] * 224.0 / 255.0, 0.002);
    EXPECT_NEAR(full709[7], kBt709[7] * 224.0 / 255.0, 0.002);
    // The primaries: BT.709's red, green and blue encoded by the standard
    // come back as themselves.
    const double primaries[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (const auto& rgb : primaries) {
        double y = 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
        double cb = (rgb[2] - y) / 1.8556, cr = (rgb[0] - y) / 1.5748;
        double out[3];
        apply(m709, 219 * y, 224 * cb, 224 * cr, out);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(out[c], 255 * rgb[c], 0.6) << c;
    }
}

std::vector<uint8_t> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// FFmpeg's coloured test picture as video-range 4:4:4 planes (no chroma
// resampling), and FFmpeg's own conversion of it to RGB in both matrices.
TEST(VideoColorMatrix, ConvertsAFrameAsFfmpegDoes) {
    const int w = 64, h = 48;
    std::string yuv = testing::displayFixture("matrix_frame.yuv",
                              "-f lavfi -i testsrc2=size=64x48:rate=1 -frames:v 1 -pix_fmt yuv444p -f rawvideo");
    std::vector<uint8_t> planes = bytesOf(yuv);
    ASSERT_EQ(planes.size(), size_t(w * h * 3));
    const Matrix toSrgb[2] = {ebuToSrgb(), {1, 0, 0, 0, 1, 0, 0, 0, 1}};
    const char* names[2] = {"bt601", "bt709"};
    for (int32_t index : {0, 1}) {
        std::string rgbPath =
            testing::displayFixture(std::string("matrix_frame_") + names[index] + ".rgb",
                    "-f rawvideo -pix_fmt yuv444p -s 64x48 -i '" + yuv + "' -vf scale=in_color_matrix=" + names[index] +
                        ":in_range=tv:flags=accurate_rnd+full_chroma_int+bitexact,format=rgb24 -f rawvideo");
        std::vector<uint8_t> rgb = bytesOf(rgbPath);
        ASSERT_EQ(rgb.size(), size_t(w * h * 3)) << names[index];
        Matrix m = built(index, false);
        int worst = 0;
        for (int i = 0; i < w * h; ++i) {
            double out[3];
            apply(m, planes[size_t(i)] - 16.0, planes[size_t(w * h + i)] - 128.0, planes[size_t(2 * w * h + i)] - 128.0,
                  out);
            double theirs[3];
            const uint8_t* t = &rgb[size_t(i) * 3];
            apply(toSrgb[index], t[0], t[1], t[2], theirs);
            for (int c = 0; c < 3; ++c) {
                int ours = int(std::clamp(std::nearbyint(out[c]), 0.0, 255.0));
                int expected = int(std::clamp(std::nearbyint(theirs[c]), 0.0, 255.0));
                worst = std::max(worst, std::abs(ours - expected));
            }
        }
        // FFmpeg's fixed-point conversion rounds within a level; clamping
        // before the primaries conversion adds one for colours outside it.
        EXPECT_LE(worst, index == 1 ? 1 : 3) << names[index];
    }
}

}  // namespace
}  // namespace tuvo
