// perlinNoise and pixelDissolve against python programs written from the
// published algorithms: the SVG 1.1 turbulence generator (Perlin's
// gradient noise with a minimal-standard random source) with per-octave
// offsets, and the plain shift-register walk of the dissolve, run step by
// step.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "player/api/bitmap/BitmapGenerators.h"
#include "player/image/BitmapDataCore.h"
#include "player/movie/swf/tests/PythonOracle.h"

namespace tuvo {
namespace {

// Checks the two generators against Python models, which get one request per line on standard
// input and answer in the same order. A test writes all its cases into one text, runs Python once,
// then walks the same cases again, generating each bitmap and reading its answer. Requests and
// answers must therefore stay in step. This first model prints one eight-digit ARGB word per
// pixel, with colours clamped to alpha as premultiplied pixels need. The edge cases at the end are
// checked without Python.
constexpr const char* kPerlinOracle = R"PY(
import math, sys

def rnd(s):
    r = 16807 * (s % 127773) - 2836 * (s // 127773)
    return r + 2147483647 if r < 1 else r

def rint(v):
    return float(round(v))  # ties to even, as C's rint

def noise_image(w, h, bx, by, octaves, seed, stitch, fractal, channels, grey, transparent, offs):
    s = seed
    if s <= 0:
        s = -int(math.fmod(s, 2147483646)) + 1
    s = min(s, 2147483646)
    lattice = list(range(256)) + [0] * 258
    grad = [[(0.0, 0.0)] * 514 for _ in range(4)]
    for k in range(4):
        for i in range(256):
            lattice[i] = i
            v = []
            for j in range(2):
                s = rnd(s)
                v.append(((s % 512) - 256) / 256.0)
            n = math.sqrt(v[0] * v[0] + v[1] * v[1])
            grad[k][i] = (v[0] / n, v[1] / n) if n else (v[0], v[1])
    for i in range(255, 0, -1):
        s = rnd(s)
        j = s % 256
        lattice[i], lattice[j] = lattice[j], lattice[i]
    for i in range(258):
        lattice[256 + i] = lattice[i]
        for k in range(4):
            grad[k][256 + i] = grad[k][i]
    fx0 = 0.0 if bx == 0 else 1.0 / abs(bx)
    fy0 = 0.0 if by == 0 else 1.0 / abs(by)
    if stitch:
        def fit(f, size):
            if f == 0:
                return f
            lo = math.floor(f * size) / size
            hi = math.ceil(f * size) / size
            return lo if f / lo < hi / f else hi
        fx0 = fit(fx0, w)
        fy0 = fit(fy0, h)
        sw0 = int(rint(fx0 * w))
        sh0 = int(rint(fy0 * h))
    alpha = (channels & 8) != 0 and transparent
    colours = 1 if grey else sum(1 for b in (1, 2, 4) if channels & b)
    count = colours + (1 if alpha else 0)
    s_curve = lambda t: t * t * (3 - 2 * t)
    lerp = lambda t, a, b: a + t * (b - a)
    out = []
    for y in range(h):
        for x in range(w):
            sums = [0.0] * 4
            if stitch:
                sw, sh = sw0, sh0
                wx, wy = sw + 4096, sh + 4096
            fx, fy, amp = fx0, fy0, 255.0
            for o in range(octaves):
                tx = fx * (offs[o][0] + x) + 4096
                ty = fy * (offs[o][1] + y) + 4096
                bx0 = int(math.floor(tx)); by0 = int(math.floor(ty))
                rx0 = tx - bx0; ry0 = ty - by0
                rx1 = rx0 - 1; ry1 = ry0 - 1
                bx1 = bx0 + 1; by1 = by0 + 1
                if stitch:
                    if bx0 >= wx: bx0 -= sw
                    if bx1 >= wx: bx1 -= sw
                    if by0 >= wy: by0 -= sh
                    if by1 >= wy: by1 -= sh
                bx0 &= 255; bx1 &= 255; by0 &= 255; by1 &= 255
                i = lattice[bx0]; j = lattice[bx1]
                b00 = lattice[i + by0]; b10 = lattice[j + by0]
                b01 = lattice[i + by1]; b11 = lattice[j + by1]
                sx = s_curve(rx0); sy = s_curve(ry0)
                for c in range(count):
                    g = grad[c]
                    u = rx0 * g[b00][0] + ry0 * g[b00][1]
                    v = rx1 * g[b10][0] + ry0 * g[b10][1]
                    a = lerp(sx, u, v)
                    u = rx0 * g[b01][0] + ry1 * g[b01][1]
                    v = rx1 * g[b11][0] + ry1 * g[b11][1]
                    b = lerp(sx, u, v)
                    val = lerp(sy, a, b)
                    sums[c] += (val if fractal else abs(val)) * amp
                if stitch:
                    sw *= 2; sh *= 2
                    wx = 2 * wx - 4096; wy = 2 * wy - 4096
                fx *= 2; fy *= 2; amp /= 2
            vals = [(int(rint(sums[c] + 255)) >> 1) if fractal else int(rint(sums[c])) for c in range(count)]
            r = g_ = b_ = 0
            a = 255
            k = 0
            if grey:
                r = g_ = b_ = vals[0]; k = 1
            else:
                if channels & 1: r = vals[k]; k += 1
                if channels & 2: g_ = vals[k]; k += 1
                if channels & 4: b_ = vals[k]; k += 1
            if alpha:
                a = vals[k]
            a = min(max(a, 0), 255)
            r, g_, b_ = (min(max(v, 0), a) for v in (r, g_, b_))
            out.append("%08x" % (a << 24 | r << 16 | g_ << 8 | b_))
    return " ".join(out)

for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    w, h = int(f[0]), int(f[1])
    bx, by = float(f[2]), float(f[3])
    octaves, seed = int(f[4]), int(f[5])
    stitch, fractal, channels, grey, transparent = int(f[6]), int(f[7]), int(f[8]), int(f[9]), int(f[10])
    offs = [(float(f[11 + 2 * o]), float(f[12 + 2 * o])) for o in range(octaves)]
    print(noise_image(w, h, bx, by, octaves, seed, stitch, fractal, channels, grey, transparent, offs))
)PY";

// One request to the noise model. The test writes the fields in the order in which the script
// reads them by position, so a new field has to be added in both places.
struct PerlinCase {
    int32_t width, height;
    // Size of a noise cell in pixels; the frequency is its inverse. Zero stands for frequency 0,
    // so the noise does not vary with pixel position along that axis.
    double baseX, baseY;
    uint32_t octaves;
    // The model folds seeds into the random source's range: 0 becomes 1, -7 becomes 8, and
    // 2147483647 is cut to 2147483646.
    int32_t seed;
    bool stitch, fractal;
    // Bits 1, 2, 4 and 8 select red, green, blue and alpha. Selected channels take successive
    // gradient tables, so with 14 green uses the first, blue the second and alpha the third.
    uint32_t channels;
    // Grey computes one noise value for all three colours whatever their bits say. The alpha bit
    // counts just on a transparent bitmap; otherwise alpha is 255.
    bool grey, transparent;
};

// One offset per octave: -2, 1.5, 5 and so on for x, and 0, -1.25, -2.5 for y. The request and the
// call under test both take their offsets from here, so they cannot differ. With no octaves the
// result is empty.
std::vector<double> offsetsOf(const PerlinCase& c, int axis) {
    std::vector<double> v;
    for (uint32_t o = 0; o < c.octaves; ++o)
        v.push_back(axis == 0 ? 3.5 * o - 2 : -1.25 * o);
    return v;
}

TEST(BitmapGenerators, PerlinNoiseMatchesTheTurbulenceAlgorithm) {
    // The cases cover zero, negative and largest seeds, grey, a zero base and stitching with sizes
    // that do not divide the bitmap. For width 17 and base 6.3 the frequency 1/6.3 lies between
    // 2/17 and 3/17; the ratios are about 1.35 and 1.11, so the nearer 3/17 is taken and the
    // pattern wraps after 3 cells. The case without octaves leaves the sums at 0, so fractal noise
    // gives 255 >> 1 = 127 in each of its four channels.
    const PerlinCase cases[] = {
        {24, 16, 10, 7, 1, 1, false, true, 7, false, true},
        {24, 16, 9.5, 13, 3, 12345, false, false, 15, false, true},
        {20, 20, 8, 8, 2, -7, true, true, 7, true, false},
        {17, 11, 6.3, 4.1, 4, 99, true, false, 9, false, true},
        {16, 8, 0, 5, 2, 0, false, true, 14, false, true},
        {12, 12, 4, 4, 0, 3, false, true, 15, false, true},
        {12, 9, 30, 30, 5, 2147483647, false, true, 15, true, true},
    };
    std::string requests;
    for (const PerlinCase& c : cases) {
        std::ostringstream line;
        // Seventeen significant digits bring a double such as 6.3 back to exactly the same value
        // in Python. The bools are written as 0 and 1, which the script reads as integers.
        line.precision(17);
        line << c.width << ' ' << c.height << ' ' << c.baseX << ' ' << c.baseY << ' ' << c.octaves << ' ' << c.seed
             << ' ' << c.stitch << ' ' << c.fractal << ' ' << c.channels << ' ' << c.grey << ' ' << c.transparent;
        // The offsets follow the eleven fixed fields as x, y pairs, and the script uses the octave
        // count to know how many to read.
        std::vector<double> xs = offsetsOf(c, 0), ys = offsetsOf(c, 1);
        for (uint32_t o = 0; o < c.octaves; ++o)
            line << ' ' << xs[o] << ' ' << ys[o];
        requests += line.str() + "\n";
    }
    bool ok = false;
    std::vector<uint8_t> output = test::runPython(kPerlinOracle, std::vector<uint8_t>(requests.begin(), requests.end()), &ok);
    ASSERT_TRUE(ok);
    std::istringstream answers(std::string(output.begin(), output.end()));
    for (const PerlinCase& c : cases) {
        std::string line;
        ASSERT_TRUE(std::getline(answers, line));
        std::istringstream words(line);
        auto* core = new BitmapDataCore();
        ASSERT_TRUE(core->construct(c.width, c.height, c.transparent, 0));
        std::vector<double> xs = offsetsOf(c, 0), ys = offsetsOf(c, 1);
        PerlinOptions o;
        o.baseX = c.baseX;
        o.baseY = c.baseY;
        o.octaves = c.octaves;
        o.seed = c.seed;
        o.stitch = c.stitch;
        o.fractal = c.fractal;
        o.channels = c.channels;
        o.grey = c.grey;
        // The options hold bare pointers into the vectors, so xs and ys must live until
        // perlinNoise returns.
        o.offsetX = xs.data();
        o.offsetY = ys.data();
        ASSERT_TRUE(perlinNoise(*core, o));
        // The largest channel difference of the whole case is gathered first, so a wrong image
        // gives one failure and not hundreds.
        int32_t worst = 0;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                std::string word;
                words >> word;
                uint32_t expected = uint32_t(std::strtoul(word.c_str(), nullptr, 16));
                uint32_t ours = core->row(y)[x];
                // Channels are compared one by one as signed numbers; subtracting whole words
                // would let a borrow in one channel disturb the next.
                for (int shift = 0; shift < 32; shift += 8)
                    worst = std::max(worst, std::abs(int32_t(ours >> shift & 0xff) - int32_t(expected >> shift & 0xff)));
            }
        // Lattice points may round either way in the last bit.
        EXPECT_LE(worst, 1) << "case seed " << c.seed << " octaves " << c.octaves;
        core->release();
    }
}

// Models the dissolve as a shift register whose low xb bits are x and whose remaining bits are y;
// states outside the rectangle are skipped and not counted. State 0 is not part of the cycle, so
// pixel (0, 0) is written up front, also uncounted. For 2 x 2, seed 0 and count 3 the mask 3 is
// the first state: it writes (1, 1), then 2 writes (0, 1) and 1 writes (1, 0). The state is then 3
// again, which is the seed returned. Each answer is that seed, then the last write order per pixel
// or -1.
constexpr const char* kDissolveOracle = R"PY(
import sys
MASKS = [0, 0, 0x3, 0x6, 0xC, 0x14, 0x30, 0x60, 0xB8, 0x110, 0x240, 0x500, 0xCA0, 0x1B00, 0x3500, 0x6000,
         0xB400, 0x12000, 0x20400, 0x72000, 0x90000, 0x140000, 0x300000, 0x420000, 0xD80000, 0x1200000,
         0x3880000, 0x7200000, 0x9000000, 0x14000000, 0x32800000, 0x48000000, 0xA3000000]
for line in sys.stdin:
    f = line.split()
    if not f:
        continue
    w, h, seed, count = int(f[0]), int(f[1]), int(f[2]), int(f[3])
    xb, yb = (w - 1).bit_length(), (h - 1).bit_length()
    mask = MASKS[xb + yb]
    written = [(0, 0)]
    state = (seed & 0xffffffff) or mask
    n = 0
    while n < count:
        x, y = state & ((1 << xb) - 1), state >> xb
        if x < w and y < h:
            written.append((x, y)); n += 1
        state = (state >> 1) ^ (mask if state & 1 else 0)
    order = {}
    for i, p in enumerate(written):
        order[p] = i  # last write wins
    s = state - (1 << 32) if state >= 1 << 31 else state
    print(s, " ".join("%d" % order.get((x, y), -1) for y in range(h) for x in range(w)))
)PY";

// Each source pixel holds its own index: the destination shows which pixels
// were copied, and the write order decides nothing else.
TEST(BitmapGenerators, PixelDissolveWalksTheShiftRegisterSequence) {
    // Count 14 is exactly the rest of a 5 x 3 rectangle after its first pixel, while 200 and 1000
    // go round the cycle repeatedly. Count 0 still copies pixel (0, 0), and with seed 0 on 7 x 5
    // it returns the six-bit mask 0x30, or 48. Seeds 1234 and -5 have bits above the register,
    // which must be shifted out before a pixel is hit.
    struct Case {
        int32_t width, height, seed;
        uint32_t count;
    } cases[] = {{2, 2, 0, 3},  {5, 3, 0, 4},   {5, 3, 7, 14},     {5, 3, 9, 200},  {8, 8, 1234, 40},
                 {7, 5, 0, 0},  {3, 9, -5, 30}, {16, 16, 77, 255}, {6, 6, 11, 1000}};
    std::string requests;
    for (const Case& c : cases)
        requests += std::to_string(c.width) + " " + std::to_string(c.height) + " " + std::to_string(c.seed) + " " +
                    std::to_string(c.count) + "\n";
    bool ok = false;
    std::vector<uint8_t> output =
        test::runPython(kDissolveOracle, std::vector<uint8_t>(requests.begin(), requests.end()), &ok);
    ASSERT_TRUE(ok);
    std::istringstream answers(std::string(output.begin(), output.end()));
    for (const Case& c : cases) {
        auto* source = new BitmapDataCore();
        auto* dest = new BitmapDataCore();
        // The two bitmaps have different margins, so the source area starts at (2, 1) and the
        // destination at (3, 1). Mixing up the two origins would show as shifted indices.
        ASSERT_TRUE(source->construct(c.width + 2, c.height + 2, true, 0));
        ASSERT_TRUE(dest->construct(c.width + 3, c.height + 1, true, 0));
        // The pixels are opaque, so the index in the colour bits is stored unchanged by
        // premultiplying, and a copied pixel cannot equal the zero fill of the destination.
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x)
                source->row(y + 1)[x + 2] = 0xff000000u | uint32_t(y * c.width + x + 1);
        // The rectangle lists left, right, top, bottom, with right and bottom exclusive.
        int32_t next = dissolvePixels(*dest, *source, SRECT{2, 2 + c.width, 1, 1 + c.height}, 3, 1, c.seed, c.count, 0);
        int64_t expectedNext = 0;
        // The seed comes first in the answer and the orders follow row by row, so both loops must
        // read every value to keep the stream aligned for the next case.
        answers >> expectedNext;
        EXPECT_EQ(next, expectedNext) << c.width << "x" << c.height << " seed " << c.seed;
        for (int32_t y = 0; y < c.height; ++y)
            for (int32_t x = 0; x < c.width; ++x) {
                int32_t order = 0;
                answers >> order;
                // Just the sign of the order matters: -1 means the walk did not reach the pixel,
                // which keeps its initial 0.
                uint32_t expected = order < 0 ? 0u : 0xff000000u | uint32_t(y * c.width + x + 1);
                EXPECT_EQ(dest->row(y + 1)[x + 3], expected) << c.width << "x" << c.height << " at " << x << "," << y;
            }
        source->release();
        dest->release();
    }
}

// A rectangle one pixel wide changes nothing; within one bitmap the fill
// colour is written; a seed beyond the register still ends.
TEST(BitmapGenerators, PixelDissolveEdgeCases) {
    auto* core = new BitmapDataCore();
    ASSERT_TRUE(core->construct(4, 4, true, 0x11223344u));
    // Read back and not taken from the constructor's argument, since a translucent colour need not
    // be stored as it was given.
    uint32_t before = core->row(0)[0];
    EXPECT_EQ(dissolvePixels(*core, *core, SRECT{0, 1, 0, 4}, 0, 0, 42, 10, 0xff00ff00u), 42);
    EXPECT_EQ(core->row(0)[0], before);
    // A 4 x 4 area needs four bits, which have fifteen states other than zero. Fifteen counted
    // writes and the uncounted first pixel make all 16, so the whole bitmap must show the fill
    // colour.
    dissolvePixels(*core, *core, SRECT{0, 4, 0, 4}, 0, 0, 0x7fffffff, 15, 0xff00ff00u);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            EXPECT_EQ(core->row(y)[x], 0xff00ff00u) << x << "," << y;
    core->release();
}

}  // namespace
}  // namespace tuvo
