// The filters run over pictures: the fractional box blur against a python
// program that sums each window from its definition (no running sums), the
// colour matrix's three paths against the worked values of its definition,
// and the reach of the shadow family.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "player/display/FilterPixels.h"
#include "player/image/ShaderKernel.h"
#include "player/image/ShaderTranslator.h"
#include "player/image/tests/ShaderAssembler.h"
#include "player/display/tests/FilterCases.h"
#include "player/movie/swf/tests/PythonOracle.h"

namespace tuvo {
namespace {

// A blur reads its first three values as horizontal size, vertical size and number of passes; the
// rest of the record keeps its defaults.
FilterRecord blurFilter(double x, double y, double quality) {
    FilterRecord f;
    f.kind = FilterKind::Blur;
    f.values[0] = x;
    f.values[1] = y;
    f.values[2] = quality;
    return f;
}

TEST(FilterPixels, ABoxBlurRowWeighsItsPartialEdgePixels) {
    // Width 4: a = 16, c = 1, d = 8 of a total weight 64.
    std::vector<uint32_t> row(12, 0), out(12, 0);
    // With all four bytes at 255 the channels blur alike, so one expected number times 0x01010101
    // describes a whole pixel.
    row[6] = 0xFFFFFFFFu;
    boxBlurRows(row.data(), 12, out.data(), 1, 12, 1, 1, 4.0);
    // The centre weight gives 255 * 16 / 64 = 63.75, cut to 63, and the edge weight 255 * 8 / 64 =
    // 31.875, cut to 31. The results are truncated, not rounded.
    const uint32_t expected[12] = {0, 0, 0, 0, 31, 63, 63, 63, 31, 0, 0, 0};
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(out[i], expected[i] * 0x01010101u) << i;
}

// Each window has 2c + 1 pixels of weight a and one of weight d at either end, with the edge pixel
// repeated outside the row. The size is limited to 254 and to half the row: size 10 on 6 pixels
// becomes 3, so a = 16, c = 1, d = 0 and the total is 48. The reciprocal is rounded up by adding
// 1, since without it a full 255 would come out as 254 there. All row passes run before the column
// passes, and each pass truncates, so this order affects the result.
constexpr const char* kBlurOracle = R"PY(
import math, sys

def params(L, w):
    m = min(w, 254.0, L / 2.0)
    if not m > 1:
        return None
    shift = 0
    if m < 128:
        for i in range(7):
            if m < 2 ** (i + 1):
                shift = 6 - i
                break
    a = 1 << shift
    c = math.floor(m / 2 - 0.5)
    d = int(a * (m / 2 - 0.5) - a * c)
    g = a * (2 * c + 1) + 2 * d
    return a, c, d, (1 << 24) // g + 1

def blur_row(p, w, passes):
    L = len(p)
    prm = params(L, w)
    if prm is None:
        return list(p)
    a, c, d, R = prm
    for _ in range(passes):
        q = []
        for i in range(L):
            px = []
            for lane in range(4):
                at = lambda k: p[min(max(k, 0), L - 1)][lane]
                s = a * sum(at(k) for k in range(i - c, i + c + 1)) + d * (at(i - c - 1) + at(i + c + 1))
                px.append((s * R) >> 24)
            if px[3] == 0:
                px = [0, 0, 0, 0]
            q.append(px)
        p = q
    return p

for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    w, h, bx, by, quality = int(f[0]), int(f[1]), float(f[2]), float(f[3]), int(f[4])
    px = [int(v, 16) for v in f[5:]]
    img = [[[(v >> s) & 255 for s in (0, 8, 16, 24)] for v in px[y * w:(y + 1) * w]] for y in range(h)]
    rows = [blur_row(r, bx, quality) for r in img]
    cols = [blur_row([rows[y][x] for y in range(h)], by, quality) for x in range(w)]
    print(" ".join("%08x" % (cols[x][y][0] | cols[x][y][1] << 8 | cols[x][y][2] << 16 | cols[x][y][3] << 24)
                   for y in range(h) for x in range(w)))
)PY";

TEST(FilterPixels, TheBlurMatchesItsDefinitionSummedWindowByWindow) {
    // The sizes include the special cases: 1 leaves the rows as they are, 10 on 6 pixels and 40 on
    // 5 rows hit the half-length limit, and fractional sizes give uneven edge weights.
    struct Case {
        int32_t width, height;
        double blurX, blurY, quality;
    } cases[] = {{16, 12, 4, 4, 1}, {20, 9, 7.5, 2.25, 2}, {9, 14, 1, 6, 3}, {6, 6, 10, 10, 1}, {30, 5, 3.3, 40, 15}};
    std::string requests;
    std::vector<std::vector<uint32_t>> inputs;
    uint32_t seed = 12345;
    for (const Case& c : cases) {
        std::vector<uint32_t> px(size_t(c.width * c.height));
        std::ostringstream line;
        // The oracle parses the quality with int(), which works because a whole double such as 15
        // is printed without a decimal point.
        line << c.width << ' ' << c.height << ' ' << c.blurX << ' ' << c.blurY << ' ' << c.quality;
        for (uint32_t& v : px) {
            // A fixed seed and wrapping unsigned arithmetic produce the same pictures on every
            // run.
            seed = seed * 1103515245u + 12345u;
            // About a third of the pixels are forced to be transparent, so that windows with zero
            // alpha occur too.
            uint32_t a = (seed >> 16) % 3 == 0 ? 0 : (seed >> 8) & 0xff;
            // The remainder by a + 1 keeps each colour at or below its alpha, as premultiplied
            // pixels require; zero alpha gives zero colours.
            uint32_t r = a ? (seed >> 3) % (a + 1) : 0, g = a ? (seed >> 11) % (a + 1) : 0, b = a ? (seed >> 19) % (a + 1) : 0;
            v = a << 24 | r << 16 | g << 8 | b;
            char hex[16];
            std::snprintf(hex, sizeof hex, " %08x", v);
            line << hex;
        }
        inputs.push_back(px);
        // One line per case, in the order of the array: the answers are read back as a plain run
        // of words, so only this order ties them to their case.
        requests += line.str() + "\n";
    }
    bool ok = false;
    std::vector<uint8_t> output = test::runPython(kBlurOracle, std::vector<uint8_t>(requests.begin(), requests.end()), &ok);
    // Without answers the std::stoul below would throw on an empty word, so the test ends here.
    ASSERT_TRUE(ok);
    std::istringstream answers(std::string(output.begin(), output.end()));
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        // The filter overwrites its picture, so it gets a copy of the input.
        std::vector<uint32_t> px = inputs[i];
        ASSERT_TRUE(filterPicture(blurFilter(c.blurX, c.blurY, c.quality), px.data(), c.width, c.height,
                                  PictureAlpha::Transparent));
        for (size_t k = 0; k < px.size(); ++k) {
            std::string word;
            answers >> word;
            ASSERT_EQ(px[k], uint32_t(std::stoul(word, nullptr, 16))) << "case " << i << " pixel " << k;
        }
    }
}

TEST(FilterPixels, ColourMatrixPaths) {
    // The matrix is four rows of five, for red, green, blue and alpha; each row holds the factors
    // of those four channels and then an offset.
    auto matrix = [](std::vector<double> m) {
        FilterRecord f;
        f.kind = FilterKind::ColorMatrix;
        f.lists[0] = std::move(m);
        return f;
    };
    std::vector<double> identity = {1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0};
    struct Case {
        const char* what;
        std::vector<double> m;
        uint32_t in, out;
    };
    std::vector<double> half = identity, offsets = identity, red20 = identity, swap = identity;
    // Index 18 is alpha's factor on itself. Stored colours are premultiplied, so they halve along
    // with it: 0x80 becomes 0x40.
    half[18] = 0.5;
    // The offsets are on the 0 to 255 scale. The alpha offset makes an empty pixel opaque, and the
    // others then show as 10, 20, 30, or 0A141E.
    offsets[4] = 10, offsets[9] = 20, offsets[14] = 30, offsets[19] = 255;
    // A red of 10 becomes 200, which is 0xC8, while 64 would become 1280 and has to stop at 255.
    red20[0] = 20;
    swap = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    Case cases[] = {
        {"alpha only", half, 0xFF804020u, 0x7F402010u},
        {"transparent source, offsets", offsets, 0x00000000u, 0xFF0A141Eu},
        {"fixed point: red and blue swapped", swap, 0xFF102030u, 0xFF302010u},
        {"float path: red times 20", red20, 0xFF0A0000u, 0xFFC80000u},
        {"float path saturates", red20, 0xFF400000u, 0xFFFF0000u},
    };
    for (const Case& c : cases) {
        uint32_t px = c.in;
        ASSERT_TRUE(filterPicture(matrix(c.m), &px, 1, 1, PictureAlpha::Transparent));
        EXPECT_EQ(px, c.out) << c.what;
    }
}

TEST(FilterPixels, ReachOfBlursAndShadows) {
    FilterReach blur = filterReach(blurFilter(4, 4, 1));
    // Size 4 spreads a pixel two places to each side, as in the row test above.
    EXPECT_EQ(blur.left, 2);
    EXPECT_EQ(blur.bottom, 2);
    // Zero passes blur nothing, so the picture needs no extra room whatever the size.
    EXPECT_EQ(filterReach(blurFilter(2, 2, 0)).right, 0);
    FilterRecord shadow;
    shadow.kind = FilterKind::DropShadow;
    // Distance 4 at angle 0 moves the shadow right, and its blur of 4 adds 2 on each side: right
    // is 2 + 4 = 6, while left would be 2 - 4 and stops at 0.
    double values[] = {4, 0, 0, 1, 4, 4, 1, 1, 0, 0, 0};
    std::copy(std::begin(values), std::end(values), shadow.values);
    FilterReach r = filterReach(shadow);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 6);
    EXPECT_EQ(r.top, 2);
    EXPECT_EQ(r.bottom, 2);
}

TEST(FilterPixels, AShaderFilterReachesItsExtension) {
    FilterRecord shader;
    shader.kind = FilterKind::Shader;
    double values[] = {0, 2, 3, 4, 5};
    std::copy(std::begin(values), std::end(values), shader.values);
    FilterReach r = filterReach(shader);
    EXPECT_EQ(r.left, 2);
    EXPECT_EQ(r.right, 3);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(r.bottom, 5);
    // Without a program the picture is left as it was.
    uint32_t px = 0x80402010u;
    filterPicture(shader, &px, 1, 1, PictureAlpha::Transparent);
    EXPECT_EQ(px, 0x80402010u);
    FilterList twice{shader, shader};
    // Reaches add up along a list, because the second filter spreads what the first has already
    // spread: 5 + 5.
    EXPECT_EQ(filterReach(twice).bottom, 10);
}

}  // namespace
// A kernel that reads the pixel to the left with red and blue exchanged:
// the picture moves right by one (transparent comes in from the border) and
// equals the colour matrix filter's exchange of the same picture, moved.
TEST(FilterPixels, AShaderFilterRunsItsKernelOverThePicture) {
    std::shared_ptr<ShaderKernel> kernel = test::shiftedSwapKernel(-1, 0);
    ASSERT_NE(kernel, nullptr);
    FilterRecord shader;
    shader.kind = FilterKind::Shader;
    shader.shader = kernel;
    EXPECT_TRUE(filterRunsOnPictures(shader));
    const int32_t w = 9, h = 4;
    std::vector<uint32_t> picture(size_t(w * h));
    for (size_t i = 0; i < picture.size(); ++i) {
        uint32_t alpha = uint32_t(40 + 20 * i) & 0xFF;
        // Red takes a share of alpha from none to all of it and blue takes the remainder, so both
        // stay premultiplied. Pixel 1 has alpha 60, red 15, green 30 and blue 45.
        uint32_t c = alpha * uint32_t(i % 5) / 4;
        picture[i] = alpha << 24 | c << 16 | (alpha / 2) << 8 | (alpha - c);
    }
    std::vector<uint32_t> expected = picture;
    FilterRecord swap;
    swap.kind = FilterKind::ColorMatrix;
    swap.lists[0] = {0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 1, 0};
    ASSERT_TRUE(filterPicture(swap, expected.data(), w, h, PictureAlpha::Transparent));
    for (int32_t y = 0; y < h; ++y) {
        uint32_t* row = expected.data() + y * w;
        // The ranges overlap and move to higher addresses, so the copy must run from the end.
        // Working row by row drops the last column instead of carrying it into the next row.
        std::copy_backward(row, row + w - 1, row + w);
        row[0] = 0;
    }
    FilterList list{shader};  // a copy shares the kernel
    EXPECT_TRUE(sameFilters(list, FilterList{shader}));
    applyFilters(list, picture.data(), w, h);
    // The colour matrix works on unpremultiplied colours: its exchange may
    // round a channel by one where the kernel exchanges stored bytes.
    for (size_t i = 0; i < picture.size(); ++i)
        for (int s = 0; s < 32; s += 8)
            EXPECT_NEAR(int(picture[i] >> s & 0xFF), int(expected[i] >> s & 0xFF), 1) << "pixel " << i;
    // The border pixels must be exactly transparent; the comparison above would let them be off by
    // one.
    EXPECT_EQ(picture[0], 0u);
    EXPECT_EQ(picture[size_t(w)], 0u);
}

}  // namespace tuvo
