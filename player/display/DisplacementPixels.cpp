// The displacement map filter over a picture: each pixel is read from the
// place a map bitmap moves it to (one channel of the map pixel for x,
// another for y, 128 moving nothing), bilinearly between pixels; places
// outside the object wrap, clamp, keep their own axis, or read the
// filter's colour. In colour mode the picture holds the largest
// displacement around the object, and what lies outside the object there
// starts as the colour.
#include <algorithm>
#include <cmath>
#include <vector>

#include "player/display/FilterKernels.h"
#include "player/base/PixelStore.h"
#include "player/image/PixelConversions.h"

namespace tuvo {

namespace {

enum class EdgeMode : uint8_t { Wrap = 0, Clamp = 1, Ignore = 2, Color = 3 };

// The byte of a straight 0xAARRGGBB word a channel code selects (1 red, 2
// green, 4 blue, 8 alpha); -1 for any other code.
int32_t channelShift(double code) {
    if (code == 1)
        return 16;
    if (code == 2)
        return 8;
    if (code == 4)
        return 0;
    if (code == 8)
        return 24;
    return -1;
}

struct DisplacementParams {
    // The map's pixels as the filter reads them (premultiplied when it is
    // transparent): drawn at the record's map scale, mapWidth x mapHeight.
    const PixelStore* map = nullptr;
    const uint8_t* mapPixels = nullptr;
    // From a map row to the next (negative for rows stored bottom-up).
    ptrdiff_t mapRowBytes = 0;
    int32_t mapWidth = 0, mapHeight = 0;
    bool mapTransparent = false;
    int32_t pointX = 0, pointY = 0;
    int32_t shiftX = -1, shiftY = -1;
    float scaleX = 0, scaleY = 0;
    EdgeMode mode = EdgeMode::Wrap;
    uint32_t color = 0;  // straight
    // The largest distance from 128 of the chosen channels over the map.
    int32_t maxX = 0, maxY = 0;
};

int32_t pointValue(double v) { return std::isnan(v) ? 0 : int32_t(std::clamp(v, -1073741824.0, 1073741823.0)); }

uint32_t mapPixel(const DisplacementParams& p, int32_t x, int32_t y) {
    uint32_t v = reinterpret_cast<const uint32_t*>(p.mapPixels + ptrdiff_t(y) * p.mapRowBytes)[x];
    return p.mapTransparent ? unpremultiplyPixel(v) : v;
}

// The map's size at a scale: each side times the scale, a fraction of a
// pixel above 0.01 counting whole; at least one pixel while the scale is
// positive, and the map's own size at any scale that is no number or not
// positive.
int32_t scaledMapSide(int32_t side, double scale) {
    if (!(scale > 0) || !std::isfinite(scale))
        return side;
    return int32_t(std::clamp(std::trunc(side * scale + 0.99), 1.0, 1073741823.0));
}

DisplacementParams paramsOf(const FilterRecord& r) {
    DisplacementParams p;
    const double* v = r.values;
    PixelStore* map = r.map();
    if (map && map->isValid() && map->width() > 0 && map->height() > 0 && map->pixels()) {
        p.map = map;
        p.mapPixels = map->pixels();
        p.mapRowBytes = map->rowStride();
        p.mapWidth = map->width();
        p.mapHeight = map->height();
        p.mapTransparent = map->transparent();
    }
    p.pointX = pointValue(v[1]);
    p.pointY = pointValue(r.pointY);
    p.shiftX = channelShift(v[2]);
    p.shiftY = channelShift(v[3]);
    auto scale = [](double s) { return std::isnan(s) ? 0.0f : float(std::clamp(s, -65535.0, 65535.0)); };
    p.scaleX = scale(v[4]);
    p.scaleY = scale(v[5]);
    p.mode = EdgeMode(std::isnan(v[6]) ? 0 : int32_t(std::clamp(v[6], 0.0, 3.0)));
    p.color = filterAlphaByte(v[8]) << 24 | (filterColorWord(v[7]) & 0xFFFFFF);
    if (p.map) {
        // The range of the map itself, whatever scale it is read at.
        for (int32_t y = 0; y < p.mapHeight; ++y)
            for (int32_t x = 0; x < p.mapWidth; ++x) {
                uint32_t c = mapPixel(p, x, y);
                if (p.shiftX >= 0)
                    p.maxX = std::max(p.maxX, std::abs(int32_t(c >> p.shiftX & 0xFF) - 128));
                if (p.shiftY >= 0)
                    p.maxY = std::max(p.maxY, std::abs(int32_t(c >> p.shiftY & 0xFF) - 128));
            }
        // A view scale reads the map drawn at it (its scaled copy, made
        // once and then only read, also by bands on other threads).
        int32_t w = scaledMapSide(p.mapWidth, r.mapScaleX), h = scaledMapSide(p.mapHeight, r.mapScaleY);
        if (w != p.mapWidth || h != p.mapHeight) {
            size_t rowBytes = 0;
            const uint8_t* scaled = map->scaledPixels(w, h, rowBytes);
            if (scaled) {
                p.mapPixels = scaled;
                p.mapRowBytes = ptrdiff_t(rowBytes);
                p.mapWidth = w;
                p.mapHeight = h;
            } else {
                p.map = nullptr;
            }
        }
    }
    return p;
}

// How far colour mode reaches beyond the object, in pixels.
void colorMargins(const DisplacementParams& p, int32_t& rx, int32_t& ry) {
    rx = ry = 0;
    if (p.mode != EdgeMode::Color)
        return;
    rx = int32_t(std::min(std::fabs(std::trunc(double(p.scaleX) * p.maxX / 256)), 1e6));
    ry = int32_t(std::min(std::fabs(std::trunc(double(p.scaleY) * p.maxY / 256)), 1e6));
}

}  // namespace

void prepareDisplacementMap(const FilterRecord& filter) { paramsOf(filter); }

FilterReach displacementReach(const FilterRecord& filter) {
    DisplacementParams p = paramsOf(filter);
    FilterReach r;
    colorMargins(p, r.left, r.top);
    r.right = r.left;
    r.bottom = r.top;
    return r;
}

bool runDisplacementMap(const FilterRecord& filter, uint32_t* pixels, int32_t width, int32_t height,
                        PictureAlpha alpha) {
    if (width <= 0 || height <= 0)
        return true;
    std::vector<uint32_t> source(pixels, pixels + size_t(width) * size_t(height));
    return runDisplacementRows(filter, source.data(), width, height, alpha, 0, height, pixels, width);
}

bool runDisplacementRows(const FilterRecord& filter, const uint32_t* pixels, int32_t width, int32_t height,
                         PictureAlpha alpha, int32_t rowFrom, int32_t rowTo, uint32_t* out, int32_t outStride) {
    rowFrom = std::max(rowFrom, 0);
    rowTo = std::min(rowTo, height);
    if (rowFrom >= rowTo || width <= 0)
        return true;
    auto at = [&](int64_t x, int64_t y) -> uint32_t& { return out[size_t(y - rowFrom) * size_t(outStride) + size_t(x)]; };
    DisplacementParams p = paramsOf(filter);
    int32_t rx, ry;
    colorMargins(p, rx, ry);
    // The object: the picture inside the reach.
    int32_t W = width - 2 * rx, H = height - 2 * ry;
    uint32_t fill = premultiplyPixel(p.color | 0xFF000000u, p.color >> 24);
    if (alpha == PictureAlpha::Opaque)
        fill |= 0xFF000000u;
    std::vector<uint32_t> object(size_t(std::max(W, 0)) * size_t(std::max(H, 0)));
    for (int32_t y = 0; y < H; ++y)
        std::copy(pixels + size_t(y + ry) * size_t(width) + size_t(rx),
                  pixels + size_t(y + ry) * size_t(width) + size_t(rx) + size_t(W), object.begin() + ptrdiff_t(y) * W);
    // Outside the object the picture takes the colour; inside, pixels the
    // map does not cover keep their own.
    for (int32_t y = rowFrom; y < rowTo; ++y)
        for (int32_t x = 0; x < width; ++x)
            at(x, y) = x < rx || y < ry || x >= rx + W || y >= ry + H ? fill : pixels[size_t(y) * size_t(width) + size_t(x)];
    if (!p.map || W <= 0 || H <= 0)
        return true;

    // The map's area in picture pixels, cut to the picture.
    int64_t mx0 = int64_t(rx) + p.pointX, my0 = int64_t(ry) + p.pointY;
    int64_t x0 = std::max<int64_t>(mx0, 0), y0 = std::max<int64_t>(my0, rowFrom);
    int64_t x1 = std::min<int64_t>(mx0 + p.mapWidth, width), y1 = std::min<int64_t>(my0 + p.mapHeight, rowTo);
    int32_t kx = int32_t(std::trunc(double(p.scaleX) * 256)), ky = int32_t(std::trunc(double(p.scaleY) * 256));

    auto wrap = [](int32_t v, int32_t n) { return ((v % n) + n) % n; };
    auto source = [&](int32_t x, int32_t y) -> uint32_t {
        switch (p.mode) {
        case EdgeMode::Wrap:
            return object[size_t(wrap(y, H)) * size_t(W) + size_t(wrap(x, W))];
        case EdgeMode::Color:
            if (x < 0 || y < 0 || x >= W || y >= H)
                return fill;
            return object[size_t(y) * size_t(W) + size_t(x)];
        default:
            return object[size_t(std::clamp(y, 0, H - 1)) * size_t(W) + size_t(std::clamp(x, 0, W - 1))];
        }
    };
    for (int64_t py = y0; py < y1; ++py) {
        for (int64_t px = x0; px < x1; ++px) {
            uint32_t c = mapPixel(p, int32_t(px - mx0), int32_t(py - my0));
            int32_t dx = p.shiftX >= 0 ? int32_t((int64_t(int32_t(c >> p.shiftX & 0xFF) - 128) * kx) >> 8) : 0;
            int32_t dy = p.shiftY >= 0 ? int32_t((int64_t(int32_t(c >> p.shiftY & 0xFF) - 128) * ky) >> 8) : 0;
            // The undisplaced place in the object, then the displaced one
            // (whole pixels are the floor of the 1/256 amounts).
            int32_t ux = int32_t(px) - rx, uy = int32_t(py) - ry;
            int32_t sx = ux + (dx >> 8), sy = uy + (dy >> 8);
            if (p.mode == EdgeMode::Ignore) {
                if (sx < 0 || sx >= W)
                    sx = ux;
                if (sy < 0 || sy >= H)
                    sy = uy;
            }
            int32_t fx = dx & 255, fy = dy & 255;
            uint32_t value;
            if (fx == 0 && fy == 0) {
                value = source(sx, sy);
            } else {
                uint32_t q00 = source(sx, sy), q10 = source(sx + 1, sy), q01 = source(sx, sy + 1),
                         q11 = source(sx + 1, sy + 1);
                uint32_t w00 = uint32_t((256 - fy) * (256 - fx)) >> 8, w10 = uint32_t((256 - fy) * fx) >> 8,
                         w01 = uint32_t(fy * (256 - fx)) >> 8, w11 = uint32_t(fy * fx) >> 8;
                value = 0;
                for (int shift = 0; shift < 32; shift += 8) {
                    uint32_t sum = w00 * (q00 >> shift & 0xFF) + w10 * (q10 >> shift & 0xFF) +
                                   w01 * (q01 >> shift & 0xFF) + w11 * (q11 >> shift & 0xFF);
                    value |= (sum >> 8) << shift;
                }
            }
            at(px, py) = value;
        }
    }
    return true;
}

}  // namespace tuvo
