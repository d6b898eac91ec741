// The convolution filter over a picture: every pixel becomes the weighted
// sum of the matrixX x matrixY window around it, divided and offset, in
// straight colour. The object lies inside the picture at the filter's own
// reach (half the window each side); pixels outside it repeat its edge
// (clamp) or read the default colour.
#include <algorithm>
#include <cmath>
#include <vector>

#include "player/display/FilterKernels.h"
#include "player/image/PixelConversions.h"

namespace tuvo {

namespace {

int32_t windowSide(double v) { return std::isnan(v) ? 0 : int32_t(std::clamp(v, 0.0, 255.0)); }

}  // namespace

FilterReach convolutionReach(const FilterRecord& filter) {
    FilterReach r;
    r.left = r.right = windowSide(filter.values[0]) >> 1;
    r.top = r.bottom = windowSide(filter.values[1]) >> 1;
    return r;
}

bool runConvolution(const FilterRecord& filter, uint32_t* pixels, int32_t width, int32_t height, PictureAlpha alpha) {
    const double* v = filter.values;
    int32_t columns = windowSide(v[0]), rows = windowSide(v[1]);
    if (columns == 0 || rows == 0)
        return true;
    int32_t hx = columns >> 1, hy = rows >> 1;
    // The object's size and the readable area.
    int32_t W = width - 2 * hx, H = height - 2 * hy;
    const std::vector<double>& list = filter.lists[0];
    std::vector<float> matrix(size_t(columns) * size_t(rows), 0.0f);
    for (size_t i = 0; i < matrix.size() && i < list.size(); ++i)
        matrix[i] = float(list[i]);
    float divisor = std::isnan(v[3]) ? 1.0f : float(v[3]);
    float k = divisor == 0 ? 1.0f : 1.0f / divisor;
    float bias = std::isnan(v[4]) ? 0.0f : float(v[4]);
    bool preserveAlpha = v[5] != 0, clamp = v[6] != 0;
    // Straight, as stored.
    uint32_t defaultColor = filterAlphaByte(v[8]) << 24 | (filterColorWord(v[7]) & 0xFFFFFF);
    bool transparent = alpha == PictureAlpha::Transparent;

    // The object's pixels, straight.
    std::vector<uint32_t> object(size_t(std::max(W, 0)) * size_t(std::max(H, 0)));
    for (int32_t y = 0; y < H; ++y)
        for (int32_t x = 0; x < W; ++x) {
            uint32_t s = pixels[size_t(y + hy) * size_t(width) + size_t(x + hx)];
            object[size_t(y) * size_t(W) + size_t(x)] = transparent ? unpremultiplyPixel(s) : s;
        }
    auto fetch = [&](int32_t x, int32_t y) {
        if (W <= 0 || H <= 0)
            return defaultColor;
        if (clamp)
            return object[size_t(std::clamp(y, 0, H - 1)) * size_t(W) + size_t(std::clamp(x, 0, W - 1))];
        if (x < 0 || y < 0 || x >= W || y >= H)
            return defaultColor;
        return object[size_t(y) * size_t(W) + size_t(x)];
    };
    auto channel = [&](float sum) {
        float c = std::rint(std::fma(sum, k, bias - 0.499f));
        return uint32_t(std::clamp(c, 0.0f, 255.0f));
    };
    for (int32_t Y = 0; Y < height; ++Y) {
        for (int32_t X = 0; X < width; ++X) {
            // The window's corner in object pixels: the picture pixel is
            // the object's (X - hx, Y - hy).
            int32_t wx = X - hx - columns / 2, wy = Y - hy - rows / 2;
            float sums[4] = {0, 0, 0, 0};  // blue, green, red, alpha
            for (int32_t i = 0; i < rows; ++i)
                for (int32_t j = 0; j < columns; ++j) {
                    float m = matrix[size_t(i) * size_t(columns) + size_t(j)];
                    if (m == 0)
                        continue;
                    uint32_t s = fetch(wx + j, wy + i);
                    for (int c = 0; c < 4; ++c) {
                        float term = m * float((s >> (8 * c)) & 0xFF);
                        sums[c] += term;
                    }
                }
            uint32_t rgb = channel(sums[2]) << 16 | channel(sums[1]) << 8 | channel(sums[0]);
            uint32_t out;
            if (!transparent) {
                out = 0xFF000000u | rgb;
            } else {
                uint32_t outAlpha = preserveAlpha ? fetch(X - hx, Y - hy) >> 24 : channel(sums[3]);
                out = outAlpha == 255 ? 0xFF000000u | rgb : premultiplyPixel(0xFF000000u | rgb, outAlpha);
            }
            pixels[size_t(Y) * size_t(width) + size_t(X)] = out;
        }
    }
    return true;
}

}  // namespace tuvo
