/*
 * Decides how each macroblock of an inter picture is coded by comparing source luma with the
 * reference picture through sums of absolute differences (SAD). chooseMacroblockModes scans
 * whole-pixel positions, refines to half pixels, repeats this for the four 8x8 blocks, then weighs
 * the results against intra coding. Types, vectors and refresh counters are left in the
 * SparkEncoder; the counters, spread out by seedIntraRefreshCounters, force intra macroblocks from
 * time to time. Both picture kinds can also yield a figure from 0 to 100, taken from the
 * macroblock that changed most.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "player/codecs/spark/SparkBlock.h"
#include "player/codecs/spark/SparkEncoder.h"

namespace tuvo {

namespace {

// A result below limit is exact. One at or above it may be a partial sum, as the loop stops
// between rows, and means only that the candidate is no better. For a limit of 0 or less the
// answer 0 still fails the callers' strict s < best test.
template <int Size>
int sad(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int limit)
{
    if (limit <= 0) {
        return 0;
    }
    int sum = 0;
    for (int r = 0; r < Size; r++) {
        if (sum >= limit) {
            break;
        }
        for (int i = 0; i < Size; i++) {
            sum += std::abs(a[r * aStride + i] - b[r * bStride + i]);
        }
    }
    return sum;
}

// Tries the eight half-pixel neighbours of integer position (bx, by) whose
// integer counterpart lies inside the window; answers the best half-pixel
// position (absolute, in half pixels) and updates best.
template <int Size>
void refineHalfPel(const uint8_t* src, int srcStride, const uint8_t* ref, int refStride, int bx, int by, int minX,
                   int maxX, int minY, int maxY, int& best, int& hx, int& hy)
{
    hx = 2 * bx;
    hy = 2 * by;
    uint8_t block[Size * Size];
    for (int i = -1; i <= 1; i++) {
        for (int j = -1; j <= 1; j++) {
            if (i == 0 && j == 0) {
                continue;
            }
            // Interpolation also reads the neighbouring whole pixel, so that pixel must lie inside
            // the window: with bx == maxX, j = 1 would average columns maxX and maxX + 1.
            if (bx + j < minX || bx + j > maxX || by + i < minY || by + i > maxY) {
                continue;
            }
            // With the block placed at 0, 0 the vector arguments act as an absolute position in
            // half pixels.
            predictBlockSized(ref, refStride, 0, 0, 2 * bx + j, 2 * by + i, block, Size, Size);
            int s = sad<Size>(src, srcStride, block, Size, best);
            if (s < best) {
                best = s;
                hx = 2 * bx + j;
                hy = 2 * by + i;
            }
        }
    }
}

// The precision a motion figure is worked out in.
enum class Precision : uint8_t { Single, Double };

// Less change gives a higher figure: d = 0 gives 100. With d = 16320 of 65280, e is 75, and at 30
// frames per second m is floor(75 + 4.2 * 25 / 30) = 78. Rates under 10 count as 10. Because of
// the floors, float and double can give different integers, so each caller must keep its own
// precision.
int motionMeasure(double d, double fullScale, int framesPerSecond, Precision precision)
{
    double m;
    if (precision == Precision::Double) {
        double e = std::floor(100.0 * (1.0 - d / fullScale));
        m = std::floor(e + 0.14 * 30 * (100 - e) / std::max(framesPerSecond, 10));
    } else {
        float e = std::floor(100.0f * (1.0f - static_cast<float>(d) / static_cast<float>(fullScale)));
        m = std::floor(e + 0.14f * 30.0f * (100.0f - e) / static_cast<float>(std::max(framesPerSecond, 10)));
    }
    // d can exceed the 56064 scale, since a 16x16 SAD reaches 65280; e is then -17 and m can fall
    // below 0.
    return static_cast<int>(std::clamp(m, 0.0, 100.0));
}

}  // namespace

int sad16x16(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int limit)
{
    return sad<16>(a, aStride, b, bStride, limit);
}

int sad8x8(const uint8_t* a, int aStride, const uint8_t* b, int bStride, int limit)
{
    return sad<8>(a, aStride, b, bStride, limit);
}

int blockActivity(const uint8_t* p, int stride)
{
    int sum = 0;
    for (int r = 0; r < 8; r++) {
        for (int i = 0; i < 8; i++) {
            sum += p[r * stride + i];
        }
    }
    // Adding 32 rounds the mean of the 64 pixels to nearest.
    int mean = (sum + 32) >> 6;
    int activity = 0;
    for (int r = 0; r < 8; r++) {
        for (int i = 0; i < 8; i++) {
            activity += std::abs(p[r * stride + i] - mean);
        }
    }
    return activity;
}

void seedIntraRefreshCounters(SparkEncoder& e)
{
    for (int i = 0; i < e.sizes.count; i++) {
        // Counters already running are kept. A draw may itself be 0, and a later call then draws
        // again for that macroblock.
        if (e.refreshCounters[i] == 0) {
            // A linear congruential generator (the classic C library
            // recurrence), seeded with 0 when the encoder is created.
            e.randomState = e.randomState * 1103515245u + 12345u;
            double r = static_cast<double>((e.randomState >> 1) & 0x7FFFFFFF);
            // Maps the draw to 0..131; the largest one rounds to 132 and wraps to 0. Different
            // starting values keep the forced intra macroblocks from all falling in one picture.
            e.refreshCounters[i] = static_cast<int32_t>(std::floor(r / 2147483647.0 * 132 + 0.5)) % 132;
        }
    }
}

int measureKeyPictureMotion(SparkEncoder& e, const uint8_t* const source[3], int framesPerSecond)
{
    const SparkReferenceGeometry& g = e.geometry;
    // This compares with the planes at currentIndex, whereas chooseMacroblockModes reads the other
    // set.
    const uint8_t* recon = e.planes[e.currentIndex][0];
    int pw = e.sizes.paddedWidth;
    int d = 0;
    for (int mby = 0; mby < e.sizes.rows; mby++) {
        for (int mbx = 0; mbx < e.sizes.columns; mbx++) {
            int s = sad16x16(source[0] + (16 * mby) * pw + 16 * mbx, pw,
                             recon + static_cast<ptrdiff_t>(16 * mby) * g.lumaStride + 16 * mbx, g.lumaStride, 131072);
            d = std::max(d, s);
        }
    }
    return motionMeasure(d, 65280.0, framesPerSecond, Precision::Double);
}

void chooseMacroblockModes(SparkEncoder& e, const uint8_t* const source[3], int framesPerSecond, int* motionOut)
{
    const SparkReferenceGeometry& g = e.geometry;
    const uint8_t* ref = e.planes[e.currentIndex ^ 1][0];
    int pw = e.sizes.paddedWidth;
    int ls = g.lumaStride;
    int d = 0;
    for (int mby = 0; mby < e.sizes.rows; mby++) {
        for (int mbx = 0; mbx < e.sizes.columns; mbx++) {
            int index = mby * e.sizes.columns + mbx;
            int x = 16 * mbx, y = 16 * mby;
            const uint8_t* src = source[0] + y * pw + x;
            MacroblockVectors& v = e.vectors[index];
            v = MacroblockVectors{};
            int counter = e.refreshCounters[index]++;
            // A counter runs through 0..131, so a macroblock goes at most 131 inter pictures in a
            // row without being coded intra.
            if (counter == 131) {
                e.refreshCounters[index] = 0;
                e.types[index] = 3;
                if (motionOut) {
                    d = std::max(d, sad16x16(src, pw, ref + static_cast<ptrdiff_t>(y) * ls + x, ls, 131072));
                }
                continue;
            }
            // The limit 131072 is above the largest possible SAD, 256 * 255 = 65280, so s0 is
            // always exact.
            int s0 = sad16x16(src, pw, ref + static_cast<ptrdiff_t>(y) * ls + x, ls, 131072);
            // The zero vector gets a head start of 100: another position must beat s0 - 100. When
            // s0 is 100 or less, a is not positive and no candidate can win.
            int a = s0 - 100;
            int b = INT_MAX;
            bool fourVectors = false;
            if (!e.noMotionSearch) {
                int bx = x, by = y;
                // Whole-pixel offsets run from -4 to 3, cut to the bounds in g, so the vector
                // stays within -8..6 half pixels.
                int x0 = std::max(g.minX, x - 4), x1 = std::min(x + 3, g.maxX);
                int y0 = std::max(g.minY, y - 4), y1 = std::min(y + 3, g.maxY);
                for (int cy = y0; cy <= y1; cy++) {
                    for (int cx = x0; cx <= x1; cx++) {
                        if (cx == x && cy == y) {
                            continue;
                        }
                        int s = sad16x16(src, pw, ref + static_cast<ptrdiff_t>(cy) * ls + cx, ls, a);
                        if (s < a) {
                            a = s;
                            bx = cx;
                            by = cy;
                        }
                    }
                }
                int hx, hy;
                refineHalfPel<16>(src, pw, ref, ls, bx, by, x0, x1, y0, y1, a, hx, hy);
                v.x = hx - 2 * x;
                v.y = hy - 2 * y;
                int sum = 0;
                for (int k = 0; k < 4; k++) {
                    int kx = x + 8 * (k & 1), ky = y + 8 * (k >> 1);
                    // Each 8x8 search starts from the whole-pixel winner, not the refined one, and
                    // tries only that position and one pixel left and up.
                    int sx = kx + (bx - x), sy = ky + (by - y);
                    const uint8_t* ks = src + 8 * (k >> 1) * pw + 8 * (k & 1);
                    int best = INT_MAX, ix = sx, iy = sy;
                    // An 8x8 block is 8 pixels smaller than the macroblock, so its upper bounds
                    // lie 8 further out.
                    int wx0 = std::max(g.minX, sx - 1), wx1 = std::min(g.maxX + 8, sx);
                    int wy0 = std::max(g.minY, sy - 1), wy1 = std::min(g.maxY + 8, sy);
                    for (int cy = wy0; cy <= wy1; cy++) {
                        for (int cx = wx0; cx <= wx1; cx++) {
                            int s = sad8x8(ks, pw, ref + static_cast<ptrdiff_t>(cy) * ls + cx, ls, best);
                            if (s < best) {
                                best = s;
                                ix = cx;
                                iy = cy;
                            }
                        }
                    }
                    int khx, khy;
                    refineHalfPel<8>(ks, pw, ref, ls, ix, iy, wx0, wx1, wy0, wy1, best, khx, khy);
                    v.block[k][0] = khx - 2 * kx;
                    v.block[k][1] = khy - 2 * ky;
                    sum += best;
                }
                b = sum;
                // Four vectors must save more than 100 over one: with a = 900, b has to be below
                // 800.
                fourVectors = b < a - 100;
            }
            int activity = 0;
            for (int k = 0; k < 4; k++) {
                activity += blockActivity(src + 8 * (k >> 1) * pw + 8 * (k & 1), pw);
            }
            // Intra wins only if the deviation from the block means is over 500 below the best
            // inter SAD: with a = 900, activity must be under 400. The refresh counter then
            // restarts, as the macroblock has just been renewed.
            if (activity < (fourVectors ? b : a) - 500) {
                e.types[index] = 3;
                v = MacroblockVectors{};
                e.refreshCounters[index] = 0;
            } else if (fourVectors) {
                e.types[index] = 2;
            } else {
                e.types[index] = 0;
                // Copying the single vector into all four slots lets block[k] be read the same way
                // for types 0 and 2.
                for (auto& block : v.block) {
                    block[0] = v.x;
                    block[1] = v.y;
                }
            }
            // Uses the SAD at zero displacement, so motion that the search compensates still
            // counts as change.
            d = std::max(d, s0);
        }
    }
    if (motionOut) {
        *motionOut = motionMeasure(d, 56064.0, framesPerSecond, Precision::Single);
    }
}

}  // namespace tuvo
