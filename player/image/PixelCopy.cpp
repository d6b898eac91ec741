#include "player/image/PixelCopy.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "player/base/RowBands.h"
#include "player/image/BitmapSourceView.h"
#include "player/image/PixelBuffer.h"
#include "player/render/gl/PixelSurface.h"

namespace tuvo {

namespace {

// Ordered dither added before a channel loses its low three bits, by row
// y & 3 and column x & 3.
constexpr uint8_t kDither[4][4] = {{7, 0, 5, 1}, {2, 6, 4, 3}, {4, 3, 7, 2}, {0, 6, 1, 5}};

uint32_t quantize5(uint32_t value, uint32_t dither) { return std::min<uint32_t>((value + dither) >> 3, 31); }

uint16_t pack555(uint32_t pixel, uint32_t dither) {
    return uint16_t(quantize5((pixel >> 16) & 0xFF, dither) << 10 | quantize5((pixel >> 8) & 0xFF, dither) << 5 |
                    quantize5(pixel & 0xFF, dither));
}

void copy16(const PixelRowJob& job) { std::memmove(job.dest, job.source, size_t(job.count) * 2); }

void copy32(const PixelRowJob& job) { std::memmove(job.dest, job.source, size_t(job.count) * 4); }

void expand555(const PixelRowJob& job) {
    auto* out = static_cast<uint32_t*>(job.dest);
    const auto* in = static_cast<const uint16_t*>(job.source);
    for (int32_t i = 0; i < job.count; ++i)
        out[i] = argbOf555(in[i]);
}

void forceAlpha(const PixelRowJob& job) {
    auto* out = static_cast<uint32_t*>(job.dest);
    const auto* in = static_cast<const uint32_t*>(job.source);
    for (int32_t i = 0; i < job.count; ++i)
        out[i] = in[i] | 0xFF000000u;
}

// Source over destination, both premultiplied, two channels per multiply:
// the destination is scaled by 256 - alpha and shifted down by 8.
void blendOver32(const PixelRowJob& job) {
    auto* out = static_cast<uint32_t*>(job.dest);
    const auto* in = static_cast<const uint32_t*>(job.source);
    for (int32_t i = 0; i < job.count; ++i) {
        uint32_t s = in[i];
        if (s > 0xFEFFFFFFu) {
            out[i] = s;
            continue;
        }
        uint32_t a = s >> 24;
        if (a == 0)
            continue;
        uint32_t c = 256 - a, d = out[i];
        uint32_t rb = (s & 0x00FF00FFu) + (((d & 0x00FF00FFu) * c >> 8) & 0x00FF00FFu);
        uint32_t ag = (s & 0xFF00FF00u) + ((((d >> 8) & 0x00FF00FFu) * c) & 0xFF00FF00u);
        out[i] = ag + rb;
    }
}

void pack32To555(const PixelRowJob& job) {
    auto* out = static_cast<uint16_t*>(job.dest);
    const auto* in = static_cast<const uint32_t*>(job.source);
    const uint8_t* dither = kDither[job.y & 3];
    for (int32_t i = 0; i < job.count; ++i)
        out[i] = pack555(in[i], dither[(job.x + i) & 3]);
}

void blendOver555(const PixelRowJob& job) {
    auto* out = static_cast<uint16_t*>(job.dest);
    const auto* in = static_cast<const uint32_t*>(job.source);
    const uint8_t* dither = kDither[job.y & 3];
    for (int32_t i = 0; i < job.count; ++i) {
        uint32_t s = in[i], a = s >> 24, d = dither[(job.x + i) & 3];
        if (a == 0)
            continue;
        if (a == 255) {
            out[i] = pack555(s, d);
            continue;
        }
        uint32_t c = 256 - a, packed = 0;
        for (int shift = 0; shift < 3; ++shift) {
            uint32_t dc = expand5To8((out[i] >> (5 * shift)) & 31);
            uint32_t sc = (s >> (8 * shift)) & 0xFF;
            packed |= quantize5((dc * c >> 8) + sc, d) << (5 * shift);
        }
        out[i] = uint16_t(packed);
    }
}

// By destination format x 3 + source format. A premultiplied destination
// takes every source through the expansion: converted to 32-bit words and
// blended over it (the plain copy of a premultiplied source replaces it).
PixelRowProcedure conversionTable[9];
PixelRowProcedure expansionTable[3];
std::once_flag rowProceduresInstalled;

}  // namespace

void installRowProcedures() {
    std::call_once(rowProceduresInstalled, [] {
        expansionTable[kPixels555] = expand555;
        expansionTable[kPixels32] = forceAlpha;
        expansionTable[kPixels32Alpha] = blendOver32;
        const PixelRowProcedure to555[3] = {copy16, pack32To555, blendOver555};
        const PixelRowProcedure to32[3] = {expand555, copy32, blendOver32};
        for (int32_t s = 0; s < 3; ++s) {
            conversionTable[kPixels555 * 3 + s] = to555[s];
            conversionTable[kPixels32 * 3 + s] = to32[s];
            conversionTable[kPixels32Alpha * 3 + s] = expansionTable[s];
        }
    });
}

PixelRowProcedure conversionRowProcedure(int32_t destFormat, int32_t sourceFormat) {
    installRowProcedures();
    if (destFormat < 0 || destFormat > 2 || sourceFormat < 0 || sourceFormat > 2)
        return nullptr;
    return conversionTable[destFormat * 3 + sourceFormat];
}

PixelRowProcedure expansionRowProcedure(int32_t sourceFormat) {
    installRowProcedures();
    return sourceFormat >= 0 && sourceFormat <= 2 ? expansionTable[sourceFormat] : nullptr;
}

uint8_t* bitmapBitsAddress(const PixelBuffer& bits, int32_t x, int32_t y, int32_t* rowStride) {
    int32_t bytes = bits.format() == PixelFormat::Argb32 ? 4 : bits.format() == PixelFormat::Rgb555 ? 2 : 0;
    if (!bits.bits() || bytes == 0 || x < 0 || y < 0 || x >= bits.width() || y >= bits.height())
        return nullptr;
    *rowStride = bits.rowBytes();
    return bits.bits() + int64_t(y) * bits.rowBytes() + int64_t(x) * bytes;
}

void multiplyRowByAlpha(uint32_t* row, const uint32_t* maskRow, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        uint32_t a = maskRow[i] >> 24;
        if (a == 255)
            continue;
        if (a == 0) {
            row[i] = 0;
            continue;
        }
        // Two channels at a time: red and blue, then alpha and green.
        uint32_t p = row[i];
        row[i] = ((((p >> 8) & 0x00FF00FFu) * a) & 0xFF00FF00u) | (((p & 0x00FF00FFu) * a >> 8) & 0x00FF00FFu);
    }
}

bool clipCopyRects(int32_t sourceWidth, int32_t sourceHeight, int32_t destWidth, int32_t destHeight,
                   const SRECT& sourceRect, int32_t pointX, int32_t pointY, SRECT* sourceArea, SRECT* destArea) {
    if (sourceRect.isEmpty())
        return false;
    // 64-bit sums: every input is 32 bits, so nothing here can wrap, and the
    // results are clipped to the bitmaps.
    int64_t left = std::min(sourceRect.xmin, sourceRect.xmax), right = std::max(sourceRect.xmin, sourceRect.xmax);
    int64_t top = std::min(sourceRect.ymin, sourceRect.ymax), bottom = std::max(sourceRect.ymin, sourceRect.ymax);
    int64_t sl = std::max<int64_t>(left, 0), sr = std::min<int64_t>(right, sourceWidth);
    int64_t st = std::max<int64_t>(top, 0), sb = std::min<int64_t>(bottom, sourceHeight);
    int64_t dx = int64_t(pointX) - left, dy = int64_t(pointY) - top;
    int64_t dl = sl + dx, dr = sr + dx, dt = st + dy, db = sb + dy;
    int64_t cl = std::max<int64_t>(dl, 0), cr = std::min<int64_t>(dr, destWidth);
    int64_t ct = std::max<int64_t>(dt, 0), cb = std::min<int64_t>(db, destHeight);
    sl += cl - dl;
    sr -= dr - cr;
    st += ct - dt;
    sb -= db - cb;
    if (sr <= sl || sb <= st)
        return false;
    *sourceArea = {int32_t(sl), int32_t(sr), int32_t(st), int32_t(sb)};
    *destArea = {int32_t(cl), int32_t(cr), int32_t(ct), int32_t(cb)};
    return true;
}

namespace {

enum class EdgeSide { Leading, Trailing };

// One edge of two source areas: the inner value wins (inward is the
// larger value for a leading edge, the smaller for a trailing one), and the
// destination of the area that gives way moves with it.
void reconcileEdge(int32_t SRECT::*edge, EdgeSide side, SRECT* a, SRECT* da, SRECT* b, SRECT* db) {
    const bool leading = side == EdgeSide::Leading;
    int32_t va = a->*edge, vb = b->*edge;
    if (va == vb)
        return;
    bool aWins = leading ? va > vb : va < vb;
    SRECT* loser = aWins ? b : a;
    SRECT* loserDest = aWins ? db : da;
    int32_t delta = (aWins ? va : vb) - loser->*edge;
    loser->*edge += delta;
    loserDest->*edge += delta;
}

bool hasArea(const SRECT& r) { return r.xmax > r.xmin && r.ymax > r.ymin; }

}  // namespace

bool reconcileCopyRects(SRECT* sourceA, SRECT* destA, SRECT* sourceB, SRECT* destB) {
    reconcileEdge(&SRECT::xmin, EdgeSide::Leading, sourceA, destA, sourceB, destB);
    reconcileEdge(&SRECT::xmax, EdgeSide::Trailing, sourceA, destA, sourceB, destB);
    reconcileEdge(&SRECT::ymin, EdgeSide::Leading, sourceA, destA, sourceB, destB);
    reconcileEdge(&SRECT::ymax, EdgeSide::Trailing, sourceA, destA, sourceB, destB);
    return hasArea(*sourceA) && hasArea(*destA) && hasArea(*sourceB) && hasArea(*destB);
}

namespace {

// Moves the edges of to by the amounts from's edges moved (before -> after),
// scaled by to's size over from's.
SRECT moveInProportion(const SRECT& before, const SRECT& after, const SRECT& to) {
    int64_t fw = int64_t(before.xmax) - before.xmin, fh = int64_t(before.ymax) - before.ymin;
    int64_t tw = int64_t(to.xmax) - to.xmin, th = int64_t(to.ymax) - to.ymin;
    auto scaled = [](int64_t delta, int64_t num, int64_t den) { return den ? delta * num / den : 0; };
    int64_t l = to.xmin + scaled(int64_t(after.xmin) - before.xmin, tw, fw);
    int64_t r = to.xmax + scaled(int64_t(after.xmax) - before.xmax, tw, fw);
    int64_t t = to.ymin + scaled(int64_t(after.ymin) - before.ymin, th, fh);
    int64_t b = to.ymax + scaled(int64_t(after.ymax) - before.ymax, th, fh);
    auto clamp32 = [](int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); };
    return {clamp32(l), clamp32(r), clamp32(t), clamp32(b)};
}

SRECT cutTo(const SRECT& r, int32_t width, int32_t height) {
    return {std::max(r.xmin, 0), std::min(r.xmax, width), std::max(r.ymin, 0), std::min(r.ymax, height)};
}

}  // namespace

bool clipCopyRectsToSurface(int32_t sourceWidth, int32_t sourceHeight, const PixelSurface& surface, SRECT* source,
                            SRECT* dest) {
    if (!hasArea(*source) || !hasArea(*dest))
        return false;
    SRECT s = cutTo(*source, sourceWidth, sourceHeight);
    if (!hasArea(s))
        return false;
    SRECT d = moveInProportion(*source, s, *dest);
    SRECT dCut = cutTo(d, surface.width(), surface.height());
    if (!hasArea(d) || !hasArea(dCut))
        return false;
    s = moveInProportion(d, dCut, s);
    if (!hasArea(s) || s.xmax - s.xmin != dCut.xmax - dCut.xmin || s.ymax - s.ymin != dCut.ymax - dCut.ymin)
        return false;
    *source = s;
    *dest = dCut;
    return true;
}

namespace {

// A copy's rows, relative to the clipped areas: the source view, the
// destination and the mask with their areas, and the procedure.
struct SurfaceCopy {
    const BitmapSourceView* view;
    PixelSurface* dest;
    PixelSurface* mask;
    SRECT source, target, maskArea;
    PixelRowProcedure procedure;
    // Whether rows go from the bottom up (a copy within one surface moving
    // its pixels down).
    bool bottomUp;
};

// Row y of the view from column x as the view's own format, in place when
// the pixels are stored so; a buffer of palette indices or video pixels is
// read into scratch as premultiplied words (formatOut 2).
const void* viewRow(const BitmapSourceView& view, int32_t x, int32_t y, int32_t count, uint32_t* scratch,
                    int32_t* formatOut) {
    int32_t stride = 0;
    *formatOut = view.format();
    if (PixelSurface* surface = view.surface())
        return surface->pixelAddress(x, y, &stride);
    if (const uint8_t* address = bitmapBitsAddress(*view.buffer(), x, y, &stride))
        return address;
    *formatOut = kPixels32Alpha;
    return view.row32(y, x, count, scratch);
}

void copySurfaceRows(void* context, int32_t firstRow, int32_t endRow) {
    const SurfaceCopy& copy = *static_cast<const SurfaceCopy*>(context);
    int32_t width = copy.source.xmax - copy.source.xmin;
    // The view's row (when it must be read through the buffer) and the row
    // multiplied by the mask, one of each per band.
    std::vector<uint32_t> scratch(static_cast<size_t>(width));
    std::vector<uint32_t> masked(copy.mask ? static_cast<size_t>(width) + 1 : 0);
    for (int32_t i = firstRow; i < endRow; ++i) {
        int32_t row = copy.bottomUp ? endRow - 1 - (i - firstRow) : i;
        int32_t dy = copy.target.ymin + row, stride = 0, format = 0;
        void* out = copy.dest->pixelAddress(copy.target.xmin, dy, &stride);
        const void* in = viewRow(*copy.view, copy.source.xmin, copy.source.ymin + row, width, scratch.data(), &format);
        if (!out || !in)
            continue;
        PixelRowProcedure procedure = copy.procedure;
        if (copy.mask) {
            PixelRowProcedure widen = format == kPixels32Alpha ? conversionRowProcedure(kPixels32, kPixels32)
                                                               : expansionRowProcedure(format);
            widen({masked.data(), in, width, dy, copy.target.xmin});
            const auto* maskRow = reinterpret_cast<const uint32_t*>(
                copy.mask->pixelAddress(copy.maskArea.xmin, copy.maskArea.ymin + row, &stride));
            if (!maskRow)
                continue;
            multiplyRowByAlpha(masked.data(), maskRow, width);
            in = masked.data();
        } else if (format != copy.view->format()) {
            // A palette or video buffer read as premultiplied words.
            procedure = conversionRowProcedure(copy.dest->format(), format);
        }
        procedure({out, in, width, dy, copy.target.xmin});
    }
}

}  // namespace

bool copyPixelsToSurface(const BitmapSourceView& view, PixelSurface* dest, const SRECT& sourceRect, int32_t pointX,
                         int32_t pointY, PixelSurface* mask, int32_t maskX, int32_t maskY, bool plainCopy,
                         SRECT* changed, BackgroundThreadPool* pool) {
    if (changed)
        *changed = SRECT::empty();
    if (!dest || !dest->isValid() || !view.isValid() || !hasArea(sourceRect))
        return false;
    if (mask && (!mask->isValid() || mask->format() != kPixels32Alpha))
        mask = nullptr;
    SRECT s, d, maskSource, maskArea;
    if (!clipCopyRects(view.width(), view.height(), dest->width(), dest->height(), sourceRect, pointX, pointY, &s, &d))
        return false;
    if (mask && (!clipCopyRects(view.width(), view.height(), mask->width(), mask->height(), sourceRect, maskX, maskY,
                                &maskSource, &maskArea) ||
                 !reconcileCopyRects(&s, &d, &maskSource, &maskArea)))
        return false;
    int32_t index = mask ? kPixels32Alpha : view.format();
    PixelRowProcedure procedure = conversionRowProcedure(dest->format(), index);
    if (plainCopy && dest->format() == kPixels32Alpha && index == kPixels32Alpha)
        procedure = conversionRowProcedure(kPixels32, kPixels32);
    if (!procedure)
        return false;

    PixelSurface* source = view.surface();
    bool locked = (!source || source->lock(&s, 0));
    bool destLocked = locked && dest->lock(&d, 0);
    bool maskLocked = destLocked && (!mask || mask->lock(&maskArea, 0));
    if (maskLocked) {
        // Within one surface rows moving down go from the bottom up, so
        // that each is read before it is written over; such a copy stays on
        // this thread.
        bool sameSurface = source == dest;
        SurfaceCopy copy{&view, dest, mask, s, d, maskArea, procedure, sameSurface && d.ymin > s.ymin};
        int64_t pixels = int64_t(d.xmax - d.xmin) * (d.ymax - d.ymin);
        runRowBands(pixels > kSurfaceCopyBandMinPixels && !sameSurface ? pool : nullptr, kTaskPixelCopyBand,
                    d.ymax - d.ymin, 15, ClaimScope::All, 1, copySurfaceRows, &copy);
        dest->markDirty(d);
        if (changed)
            *changed = d;
    }
    if (mask && maskLocked)
        mask->unlock(0);
    if (destLocked)
        dest->unlock(0);
    if (source && locked)
        source->unlock(0);
    return maskLocked;
}

}  // namespace tuvo
