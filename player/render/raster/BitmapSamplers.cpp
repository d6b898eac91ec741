// The area-averaging sampler of shrunk high-quality bitmaps and the two
// perspective samplers.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "player/base/geom/FixedPoint.h"
#include "player/render/raster/BitmapFetchers.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterTables.h"

namespace tuvo {

namespace {

int32_t wrapInto(int32_t v, int32_t size) {
    v %= size;
    return v < 0 ? v + size : v;
}

// The colour of a texel for averaging: formats without own pixels count as
// transparent black.
uint64_t areaTexel(const BitmapFetchState& s, int32_t column, int32_t row) {
    const uint8_t* r = s.pixels + static_cast<intptr_t>(s.rowBytes) * row;
    switch (s.format) {
    case kBitmapIndexed8:
        return lanesOfWord(s.palette[r[column]]);
    case kBitmap555: {
        uint16_t p;
        std::memcpy(&p, r + 2 * column, 2);
        return kExpand5To8[p & 31] | uint64_t(kExpand5To8[(p >> 5) & 31]) << 16 |
               uint64_t(kExpand5To8[(p >> 10) & 31]) << 32 | uint64_t(255) << 48;
    }
    case kBitmap8888: {
        uint32_t p;
        std::memcpy(&p, r + 4 * column, 4);
        return lanesOfWord(p);
    }
    default:
        return 0;
    }
}

}  // namespace

void sampleBitmapArea(const BitmapFetchState& s, int32_t* px, int32_t* py, int32_t count, SpanPixel* out) {
    int32_t W = std::max(std::abs(s.a), std::abs(s.c));
    int32_t H = std::max(std::abs(s.b), std::abs(s.d));
    if (W <= 0x10000 && H <= 0x10000)
        return;
    if (s.width <= 0 || s.height <= 0 || !s.pixels) {
        std::memset(out, 0, sizeof(SpanPixel) * static_cast<size_t>(count));
        return;
    }
    int32_t x = *px, y = *py;
    for (int32_t i = 0; i < count; ++i) {
        int32_t c0 = x >> 16, c1 = wrapAdd(x, W) >> 16;
        int32_t r0 = y >> 16, r1 = wrapAdd(y, H) >> 16;
        uint64_t sum[4] = {0, 0, 0, 0};
        uint64_t total = 0;
        for (int32_t r = r0; r <= r1; ++r) {
            uint32_t rowWeight = 256;
            if (r == r0)
                rowWeight = 255 - ((static_cast<uint32_t>(y) >> 8) & 0xff);
            else if (r == r1)
                rowWeight = (static_cast<uint32_t>(wrapAdd(y, H)) >> 8) & 0xff;
            int32_t row = s.clamp ? std::clamp(r, 0, s.height - 1) : wrapInto(r, s.height);
            for (int32_t c = c0; c <= c1; ++c) {
                uint32_t weight = 256;
                if (c == c0)
                    weight = 255 - ((static_cast<uint32_t>(x) >> 8) & 0xff);
                else if (c == c1)
                    weight = (static_cast<uint32_t>(wrapAdd(x, W)) >> 8) & 0xff;
                weight = weight * rowWeight >> 8;
                int32_t column = s.clamp ? std::clamp(c, 0, s.width - 1) : wrapInto(c, s.width);
                uint64_t t = areaTexel(s, column, row);
                if (s.opaque && (t >> 48) == 0)
                    continue;
                sum[0] += (t & 0xffff) * weight;
                sum[1] += ((t >> 16) & 0xffff) * weight;
                sum[2] += ((t >> 32) & 0xffff) * weight;
                sum[3] += (t >> 48) * weight;
                total += weight;
            }
        }
        if (sum[3] == 0) {
            if (total == 0 || s.opaque) {
                int32_t cx = std::clamp(c0, 0, s.width - 1), cy = std::clamp(r0, 0, s.height - 1);
                out[i] = pixelOfLanes(areaTexel(s, cx, cy));
            } else {
                out[i] = spanPixel(0, 0, 0, 0);
            }
        } else {
            uint32_t lane[4];
            if (total < 65536) {
                uint64_t reciprocal = (uint64_t(1) << 24) / total;
                for (int k = 0; k < 4; ++k)
                    lane[k] = static_cast<uint32_t>((sum[k] * reciprocal) >> 24) & 0xff;
            } else {
                for (int k = 0; k < 4; ++k)
                    lane[k] = static_cast<uint32_t>(std::min<uint64_t>(sum[k] / total, 255));
            }
            out[i] = spanPixel(lane[0], lane[1], lane[2], lane[3]);
        }
        x = wrapAdd(x, s.a);
        y = wrapAdd(y, s.b);
    }
    *px = x;
    *py = y;
}

namespace {

// The 16.16 texel coordinates of the current (u, v, w).
void perspectiveCoordinates(const PerspectiveSampler& st, SampleWrap wrap, int32_t* c, int32_t* r) {
    int32_t iu = rintToInt32(st.u / st.w);
    int32_t iv = rintToInt32(st.v / st.w);
    if (wrap == SampleWrap::Repeat) {
        *c = wrapMul(st.scaleX, iu & 0xffff);
        *r = wrapMul(st.scaleY, iv & 0xffff);
    } else {
        *c = std::clamp(iu, 0, st.scaleX);
        *r = std::clamp(iv, 0, st.scaleY);
    }
}

// A texel index kept inside the bitmap: wrapped when repeating, clamped
// otherwise.
int32_t texelIndex(int32_t i, int32_t size, SampleWrap wrap) {
    if (wrap == SampleWrap::Repeat)
        return wrapInto(i, size);
    return std::clamp(i, 0, size - 1);
}

}  // namespace

void sampleBitmapPerspective(PerspectiveSampler& st, const uint8_t* pixels, int32_t rowBytes, int32_t count,
                             SpanPixel* out, SampleFilter filter, SampleWrap wrap, const uint8_t* end) {
    if (st.width <= 0 || st.height <= 0)
        return;
    auto at = [&](int32_t column, int32_t row, uint32_t* word) {
        const uint8_t* p = pixels + static_cast<intptr_t>(rowBytes) * row + 4 * column;
        if (rowBytes >= 0 ? p + 4 > end : p < end)
            return false;
        std::memcpy(word, p, 4);
        return true;
    };
    for (int32_t i = 0; i < count; ++i) {
        int32_t c, r;
        perspectiveCoordinates(st, wrap, &c, &r);
        if (filter == SampleFilter::Nearest) {
            int32_t column = texelIndex(wrapAdd(c, 0x7fff) >> 16, st.width, wrap);
            int32_t row = texelIndex(wrapAdd(r, 0x7fff) >> 16, st.height, wrap);
            uint32_t p;
            if (!at(column, row, &p))
                break;
            out[i] = pixelOfLanes(lanesOfWord(p));
        } else {
            int32_t fx = (c >> 8) & 0xff, fy = (r >> 8) & 0xff;
            int32_t c0 = texelIndex(c >> 16, st.width, wrap), c1 = texelIndex((c >> 16) + 1, st.width, wrap);
            int32_t r0 = texelIndex(r >> 16, st.height, wrap), r1 = texelIndex((r >> 16) + 1, st.height, wrap);
            uint32_t tl, tr, bl, br;
            if (!at(c0, r0, &tl) || !at(c1, r0, &tr) || !at(c0, r1, &bl) || !at(c1, r1, &br))
                break;
            uint32_t result = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                int32_t l = (tl >> shift) & 0xff, rr = (tr >> shift) & 0xff;
                int32_t lb = (bl >> shift) & 0xff, rb = (br >> shift) & 0xff;
                int32_t top = fx * (rr - l) + 256 * l;
                int32_t bottom = fx * (rb - lb) + 256 * lb;
                int32_t v = ((bottom - top) * fy + 256 * top) >> 16;
                result |= static_cast<uint32_t>(v & 0xff) << shift;
            }
            out[i] = pixelOfLanes(lanesOfWord(result));
        }
        st.u += st.du;
        st.v += st.dv;
        st.w += st.dw;
    }
}

void sampleBitmapPerspective555(PerspectiveSampler& st, const uint8_t* pixels, int32_t rowBytes, int32_t count,
                                SpanPixel* out, SampleFilter, SampleWrap wrap, const uint8_t* end) {
    if (st.width <= 0 || st.height <= 0)
        return;
    for (int32_t i = 0; i < count; ++i) {
        int32_t c, r;
        perspectiveCoordinates(st, wrap, &c, &r);
        int32_t column = texelIndex(wrapAdd(c, 0x7fff) >> 16, st.width, wrap);
        int32_t row = texelIndex(wrapAdd(r, 0x7fff) >> 16, st.height, wrap);
        const uint8_t* p = pixels + static_cast<intptr_t>(rowBytes) * row + 2 * column;
        if (rowBytes >= 0 ? p + 2 > end : p < end)
            break;
        uint16_t v;
        std::memcpy(&v, p, 2);
        out[i] = spanPixel(kExpand5To8[v & 31], kExpand5To8[(v >> 5) & 31], kExpand5To8[(v >> 10) & 31], 255);
        st.u += st.du;
        st.v += st.dv;
        st.w += st.dw;
    }
}

}  // namespace tuvo
