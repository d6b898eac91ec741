/*
 * Fills bitmaps with pseudo-random content: a dissolve that copies or fills pixels in scattered
 * order, and gradient noise summed over octaves. The dissolve walks a shift register whose states
 * name pixels, and hands the state back so that a later call can go on from there. The noise draws
 * its tables from a seeded generator before it touches a pixel, so equal seeds and options give
 * equal pictures. Both write straight into the bitmap's rows and give up early on an invalid
 * bitmap.
 */
#include "player/api/bitmap/BitmapGenerators.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "player/api/bitmap/BitmapOperations.h"
#include "player/image/BitmapDataCore.h"

namespace tuvo {

namespace {

// Feedback masks of maximal-length shift registers by their bit count.
constexpr uint32_t kDissolveMasks[33] = {
    0,         0,         0x3,       0x6,        0xC,        0x14,       0x30,       0x60,       0xB8,
    0x110,     0x240,     0x500,     0xCA0,      0x1B00,     0x3500,     0x6000,     0xB400,     0x12000,
    0x20400,   0x72000,   0x90000,   0x140000,   0x300000,   0x420000,   0xD80000,   0x1200000,  0x3880000,
    0x7200000, 0x9000000, 0x14000000, 0x32800000, 0x48000000, 0xA3000000};

// Bits needed to hold v: 0 for 0, 3 for 4 or 5.
int32_t bitLength(uint32_t v) {
    int32_t n = 0;
    while (v) {
        ++n;
        v >>= 1;
    }
    return n;
}

// The minimal-standard generator as perlinNoise seeds and draws it.
class ParkMiller {
public:
    // Brings every seed into 1 to 2147483646, the range in which the generator never sticks at 0.
    // Seed 0 becomes 1 and seed -5 becomes 6.
    explicit ParkMiller(int32_t seed) {
        int64_t s = seed;
        if (s <= 0)
            s = -(s % 2147483646) + 1;
        state_ = std::min<int64_t>(s, 2147483646);
    }
    int64_t next() {
        // This is 16807 * state modulo 2147483647 by Schrage's split, which avoids the large
        // product; a result below 1 is brought back by adding the modulus. State 1 gives 16807.
        int64_t r = 16807 * (state_ % 127773) - 2836 * (state_ / 127773);
        if (r < 1)
            r += 2147483647;
        state_ = r;
        return r;
    }

private:
    int64_t state_;
};

struct Gradient {
    double x, y;
};

}  // namespace

// Returns the register state to pass as the next seed, or the seed unchanged when nothing can be
// done.
int32_t dissolvePixels(BitmapDataCore& dest, const BitmapDataCore& source, const SRECT& sourceRect, int32_t pointX,
                       int32_t pointY, int32_t seed, uint32_t count, uint32_t storedFill) {
    if (!dest.isValid() || !source.isValid())
        return seed;
    SRECT s, d;
    if (!clipCopyRects(source.width(), source.height(), dest.width(), dest.height(), sourceRect, pointX, pointY, &s,
                      &d))
        return seed;
    int64_t width = int64_t(s.xmax) - s.xmin, height = int64_t(s.ymax) - s.ymin;
    if (width <= 1 || height <= 1)
        return seed;
    // The register's low xBits are the column and the bits above them the row. A 5 by 3 area needs
    // 3 + 2 bits, so the mask is 0x14; state 20 names column 4, row 2, while state 5 names column
    // 5 and is passed over.
    int32_t xBits = bitLength(uint32_t(width - 1)), yBits = bitLength(uint32_t(height - 1));
    int32_t n = xBits + yBits;
    if (n > 32)
        return seed;
    uint32_t mask = kDissolveMasks[n];
    bool same = &dest == &source;
    auto write = [&](int64_t x, int64_t y) {
        uint32_t* to = dest.row(int32_t(d.ymin + y)) + d.xmin + x;
        *to = same ? storedFill : source.row(int32_t(s.ymin + y))[s.xmin + x];
    };
    // A running register never holds 0, so the first pixel is written here, on every call that
    // gets this far and without counting towards count.
    write(0, 0);
    uint32_t xMask = (uint32_t(1) << xBits) - 1;
    uint64_t limit = n == 32 ? UINT64_C(0x100000000) : (uint64_t(1) << n);
    uint32_t state = seed == 0 ? mask : uint32_t(seed);
    auto step = [&](uint32_t v) { return (v >> 1) ^ ((v & 1) ? mask : 0); };
    uint32_t written = 0;
    // Writes the pixel the state names, if any; true when one was written.
    auto visit = [&](uint32_t v) {
        uint64_t x = v & xMask, y = uint64_t(v) >> xBits;
        if (x < uint64_t(width) && y < uint64_t(height)) {
            write(int64_t(x), int64_t(y));
            ++written;
            return true;
        }
        return false;
    };
    // A state beyond the register's bits names no pixel and shifts down
    // into it; one that shifts to 0 would stay there for ever, and
    // restarts at the mask as a seed of 0 does.
    while (written < count && uint64_t(state) >= limit) {
        visit(state);
        state = step(state);
    }
    if (state == 0)
        state = mask;
    // Needed because the loop below visits a pixel before it tests the count.
    if (written >= count)
        return int32_t(state);
    // Inside the register the sequence is periodic: one period from here,
    // then whole periods (which leave the state where it was) are skipped.
    uint32_t start = state;
    uint32_t perPeriod = 0;
    // The test comes last since state equals start on entry.
    do {
        if (visit(state))
            ++perPeriod;
        state = step(state);
    } while (written < count && state != start && state != 0);
    if (written >= count || state == 0 || perPeriod == 0)
        return int32_t(state);
    // Leaves 1 to perPeriod pixels, never 0, so the state ends just past the last pixel asked for.
    // With 14 pixels per period and 16 remaining, 2 are left to walk; with 28, 14 are.
    uint32_t remaining = count - written;
    remaining -= (remaining - 1) / perPeriod * perPeriod;
    uint32_t target = written + remaining;
    while (written < target) {
        visit(state);
        state = step(state);
    }
    return int32_t(state);
}

// Where offsetX or offsetY is given, it must hold an entry for each octave used, at most 255; null
// means no offset.
bool perlinNoise(BitmapDataCore& core, const PerlinOptions& o) {
    if (!core.isValid())
        return false;
    int32_t width = core.width(), height = core.height();
    ParkMiller random(o.seed);
    std::vector<int32_t> perm(514);
    std::vector<Gradient> gradients(4 * 514);
    auto table = [&](int32_t k) { return &gradients[size_t(k) * 514]; };
    // All four tables are filled and the shuffle drawn whatever the channels, so the options never
    // shift the random sequence. Changing the order of draws changes the picture for every seed.
    for (int32_t k = 0; k < 4; ++k) {
        Gradient* g = table(k);
        for (int32_t i = 0; i < 256; ++i) {
            perm[size_t(i)] = i;
            double x = double(random.next() % 512 - 256) / 256.0;
            double y = double(random.next() % 512 - 256) / 256.0;
            double length = std::sqrt(x * x + y * y);
            // A zero vector has no direction and stays as it is, which avoids dividing by 0.
            g[i] = length != 0 ? Gradient{x / length, y / length} : Gradient{x, y};
        }
    }
    for (int32_t i = 255; i >= 1; --i) {
        int32_t j = int32_t(random.next() % 256);
        std::swap(perm[size_t(i)], perm[size_t(j)]);
    }
    // The repeated entries let a permutation value plus a row index, at most 255 + 255, be looked
    // up without wrapping.
    for (int32_t i = 0; i < 258; ++i) {
        perm[size_t(256 + i)] = perm[size_t(i)];
        for (int32_t k = 0; k < 4; ++k)
            table(k)[256 + i] = table(k)[i];
    }
    // A base of 0 gives frequency 0, so the noise does not vary along that axis.
    double freqX = o.baseX == 0 ? 0 : 1 / std::fabs(o.baseX);
    double freqY = o.baseY == 0 ? 0 : 1 / std::fabs(o.baseY);
    bool stitch = o.stitch && width > 0 && height > 0;
    int64_t stitchWidth0 = 0, stitchHeight0 = 0;
    if (stitch) {
        // Picks the nearer frequency, by ratio, that puts whole cells across the bitmap. Base 30
        // on width 100 gives 3.33 cells; 0.03 beats 0.04, so 3 cells. Below one cell lo is 0, the
        // ratio is infinite and hi wins.
        auto fit = [](double f, double size) {
            if (f == 0)
                return f;
            double lo = std::floor(f * size) / size, hi = std::ceil(f * size) / size;
            return f / lo < hi / f ? lo : hi;
        };
        freqX = fit(freqX, width);
        freqY = fit(freqY, height);
        stitchWidth0 = int64_t(std::rint(freqX * width));
        stitchHeight0 = int64_t(std::rint(freqY * height));
    }
    bool transparent = core.transparent();
    bool alpha = (o.channels & 8) && transparent;
    // Tables go to the chosen channels in order, with alpha last, so blue alone uses the table red
    // alone would.
    int32_t colours = o.grey ? 1 : ((o.channels & 1) != 0) + ((o.channels & 2) != 0) + ((o.channels & 4) != 0);
    int32_t count = colours + (alpha ? 1 : 0);
    uint32_t octaves = std::min<uint32_t>(o.octaves, 255);
    auto lerp = [](double t, double a, double b) { return a + t * (b - a); };
    for (int32_t y = 0; y < height; ++y) {
        uint32_t* row = core.row(y);
        for (int32_t x = 0; x < width; ++x) {
            double sums[4] = {};
            int64_t stitchWidth = stitchWidth0, stitchHeight = stitchHeight0;
            int64_t wrapX = stitchWidth + 4096, wrapY = stitchHeight + 4096;
            double fx = freqX, fy = freqY, amplitude = 255;
            for (uint32_t k = 0; k < octaves; ++k) {
                double ox = o.offsetX ? o.offsetX[k] : 0, oy = o.offsetY ? o.offsetY[k] : 0;
                double tx = fx * (ox + x) + 4096, ty = fy * (oy + y) + 4096;
                // Acts as floor, except that with half-to-even rounding an odd whole number falls
                // to the cell below with fraction 1. The blend then picks the same lattice point.
                double fbx = std::rint(tx - 0.5), fby = std::rint(ty - 0.5);
                double rx0 = tx - fbx, ry0 = ty - fby, rx1 = rx0 - 1, ry1 = ry0 - 1;
                // Lattice coordinates beyond any table are only their low
                // bits; out-of-range doubles are held first.
                int64_t bx0 = int64_t(std::clamp(fbx, -4e18, 4e18)), by0 = int64_t(std::clamp(fby, -4e18, 4e18));
                int64_t bx1 = bx0 + 1, by1 = by0 + 1;
                // Cells past the far edge reuse those at the near one: with 3 cells wrapX is 4099,
                // and column 4099 becomes 4096. The 4096 bias is a multiple of 256, so it drops
                // out of the table index.
                if (stitch) {
                    if (bx0 >= wrapX)
                        bx0 -= stitchWidth;
                    if (bx1 >= wrapX)
                        bx1 -= stitchWidth;
                    if (by0 >= wrapY)
                        by0 -= stitchHeight;
                    if (by1 >= wrapY)
                        by1 -= stitchHeight;
                }
                int32_t ix0 = int32_t(bx0 & 255), ix1 = int32_t(bx1 & 255);
                int32_t iy0 = int32_t(by0 & 255), iy1 = int32_t(by1 & 255);
                int32_t i = perm[size_t(ix0)], j = perm[size_t(ix1)];
                int32_t b00 = perm[size_t(i + iy0)], b10 = perm[size_t(j + iy0)];
                int32_t b01 = perm[size_t(i + iy1)], b11 = perm[size_t(j + iy1)];
                // These weights are flat at 0 and 1, so neighbouring cells join smoothly.
                double sx = rx0 * rx0 * (3 - 2 * rx0), sy = ry0 * ry0 * (3 - 2 * ry0);
                for (int32_t c = 0; c < count; ++c) {
                    const Gradient* g = table(c);
                    double a = lerp(sx, rx0 * g[b00].x + ry0 * g[b00].y, rx1 * g[b10].x + ry0 * g[b10].y);
                    double b = lerp(sx, rx0 * g[b01].x + ry1 * g[b01].y, rx1 * g[b11].x + ry1 * g[b11].y);
                    double value = lerp(sy, a, b);
                    sums[c] += (o.fractal ? value : std::fabs(value)) * amplitude;
                }
                if (stitch) {
                    stitchWidth *= 2;
                    stitchHeight *= 2;
                    // Doubles the cell count but not the bias: 4099 becomes 4102, for 6 cells.
                    wrapX = 2 * wrapX - 4096;
                    wrapY = 2 * wrapY - 4096;
                }
                fx *= 2;
                fy *= 2;
                amplitude /= 2;
            }
            int32_t values[4];
            for (int32_t c = 0; c < count; ++c) {
                // Fractal sums are signed and centred: 0 becomes 127 and -255 becomes 0. Otherwise
                // absolute values were summed and need no shift.
                double v = o.fractal ? std::rint(sums[c] + 255) : std::rint(sums[c]);
                int64_t iv = int64_t(std::clamp(v, -1e9, 1e9));
                values[c] = int32_t(o.fractal ? (iv >> 1) : iv);
            }
            int32_t r = 0, g = 0, b = 0, a = 255;
            int32_t next = 0;
            if (o.grey) {
                r = g = b = values[next++];
            } else {
                if (o.channels & 1)
                    r = values[next++];
                if (o.channels & 2)
                    g = values[next++];
                if (o.channels & 4)
                    b = values[next++];
            }
            if (alpha)
                a = values[next];
            // Alpha is settled first because it caps the colours: red 180 under alpha 100 is
            // stored as 100.
            a = std::clamp(a, 0, 255);
            r = std::clamp(r, 0, a);
            g = std::clamp(g, 0, a);
            b = std::clamp(b, 0, a);
            row[x] = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
        }
    }
    return true;
}

}  // namespace tuvo
