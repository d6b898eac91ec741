#include "player/fontengine/ScanConverter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tuvo {

namespace {

int32_t floorPixel(int32_t v) { return v >> 16; }
int32_t ceilPixel(int32_t v) { return int32_t((int64_t(v) + 0xFFFF) >> 16); }

void scanMove(PathSink* sink, const PathSegment* s) {
    auto* c = reinterpret_cast<ScanConverter*>(sink);
    c->prevX = s->x1;
    c->prevY = s->y1;
}

void scanLine(PathSink* sink, const PathSegment* s) {
    auto* c = reinterpret_cast<ScanConverter*>(sink);
    sink->addToBox(s->x1, s->y1);
    if (s->y1 != c->prevY && !*c->errorWord) {
        GrowableArray::push(&c->lines, ScanLine{c->prevX, c->prevY, s->x1, s->y1});
    }
    c->prevX = s->x1;
    c->prevY = s->y1;
}

void scanQuad(PathSink* sink, const PathSegment* s) {
    PathSegment cubic = raiseQuadratic(*s);
    if (!flattenCubic(sink, cubic, 0))
        recordEngineError(reinterpret_cast<ScanConverter*>(sink)->errorWord, kScanQuadTooLarge);
}

void scanCubic(PathSink* sink, const PathSegment* s) {
    if (!flattenCubic(sink, *s, 0))
        recordEngineError(reinterpret_cast<ScanConverter*>(sink)->errorWord, kScanCubicTooLarge);
}

int32_t lowY(const ScanLine& l) { return l.y0 < l.y1 ? l.y0 : l.y1; }
int32_t highY(const ScanLine& l) { return l.y0 < l.y1 ? l.y1 : l.y0; }

// x of the line at height y (y within the line's extent), rounded.
int32_t xAt(const ScanLine& l, int32_t y) {
    if (y == l.y0) return l.x0;
    if (y == l.y1) return l.x1;
    int64_t num = (int64_t(y) - l.y0) * (int64_t(l.x1) - l.x0);
    int64_t den = int64_t(l.y1) - l.y0;
    int64_t q = (num >= 0) == (den > 0) ? (std::llabs(num) + std::llabs(den) / 2) / std::llabs(den)
                                        : -((std::llabs(num) + std::llabs(den) / 2) / std::llabs(den));
    return int32_t(l.x0 + q);
}

// A piece inside one pixel cell: its signed height dy and the mean of its x
// ends. The cell gets the part of dy to the right of the piece, the next
// cell the rest; prefix sums along the row then give every cell its area.
void addCellPiece(int64_t* acc, int32_t x0, int32_t col, int64_t xMid, int64_t dy) {
    int64_t local = xMid - (int64_t(col) << 16);
    if (local < 0) local = 0;
    if (local > 65536) local = 65536;
    acc[col - x0] += dy * (65536 - local);
    acc[col - x0 + 1] += dy * local;
}

void addRowPiece(int64_t* acc, int32_t x0, int32_t xs, int32_t xe, int64_t dy) {
    int32_t xl = xs < xe ? xs : xe, xr = xs < xe ? xe : xs;
    int32_t firstCol = floorPixel(xl);
    int32_t lastCol = ceilPixel(xr) - 1;
    if (lastCol < firstCol) lastCol = firstCol;
    if (firstCol == lastCol) {
        addCellPiece(acc, x0, firstCol, (int64_t(xs) + xe) / 2, dy);
        return;
    }
    // The height given to each column is proportional to the x run inside
    // it; cumulative rounding keeps the sum exactly dy.
    int64_t width = int64_t(xr) - xl;
    int64_t doneDy = 0;
    for (int32_t col = firstCol; col <= lastCol; col++) {
        int64_t a = col == firstCol ? xl : int64_t(col) << 16;
        int64_t b = col == lastCol ? xr : int64_t(col + 1) << 16;
        int64_t cum = (dy * (b - xl) + (dy >= 0 ? width / 2 : -width / 2)) / width;
        if (col == lastCol) cum = dy;
        addCellPiece(acc, x0, col, (a + b) / 2, cum - doneDy);
        doneDy = cum;
    }
}

}  // namespace

void ScanConverter::init(ScanConverter* c, const EngineAllocator* allocator, int32_t* errorWord) {
    std::memset(c, 0, sizeof(*c));
    c->allocator = allocator;
    c->errorWord = errorWord;
    c->sink.moveTo = scanMove;
    c->sink.lineTo = scanLine;
    c->sink.quadTo = scanQuad;
    c->sink.cubicTo = scanCubic;
    GrowableArray::init(&c->lines, allocator, errorWord, sizeof(ScanLine));
    c->lines.limit = kMaxScanLines;
    GrowableArray::init(&c->row, allocator, errorWord, sizeof(int64_t));
    GrowableArray::init(&c->active, allocator, errorWord, sizeof(uint32_t));
    reset(c);
}

void ScanConverter::reset(ScanConverter* c) {
    GrowableArray::clear(&c->lines);
    c->sink.emptyBox();
    c->sink.windingMomentum = 0;
    c->prevX = c->prevY = 0;
    c->x0 = c->y0 = c->x1 = c->y1 = 0;
}

void ScanConverter::finish(ScanConverter* c) {
    if (c->sink.boxIsEmpty()) return;
    c->x0 = floorPixel(c->sink.xMin);
    c->y0 = floorPixel(c->sink.yMin);
    c->x1 = ceilPixel(c->sink.xMax);
    c->y1 = ceilPixel(c->sink.yMax);
    if (c->x1 == c->x0) c->x1++;
    if (c->y1 == c->y0) c->y1++;
}

uint64_t ScanConverter::bytesNeeded(ScanConverter* c) {
    if (*c->errorWord) return 0;
    if (int64_t(c->x1) - c->x0 > kMaxBitmapSide || int64_t(c->y1) - c->y0 > kMaxBitmapSide) {
        recordEngineError(c->errorWord, kScanBitmapTooLarge);
        return 0;
    }
    return uint64_t(int64_t(c->x1) - c->x0) * uint64_t(int64_t(c->y1) - c->y0);
}

void ScanConverter::render(ScanConverter* c, uint8_t* pixels, uint64_t capacity, int32_t pitch) {
    if (*c->errorWord) return;
    int32_t width = c->x1 - c->x0, height = c->y1 - c->y0;
    if (width <= 0 || height <= 0) return;
    if (capacity < uint64_t(pitch) * uint64_t(height - 1) + uint64_t(width) || pitch < width) {
        recordEngineError(c->errorWord, kScanBufferTooSmall);
        return;
    }
    auto* lines = c->lines.items<ScanLine>();
    uint64_t n = c->lines.count;
    std::sort(lines, lines + n, [](const ScanLine& a, const ScanLine& b) { return lowY(a) < lowY(b); });
    GrowableArray::resize(&c->row, uint64_t(width) + 2);
    GrowableArray::clear(&c->active);
    if (*c->errorWord) return;
    uint64_t next = 0;
    for (int32_t r = 0; r < height; r++) {
        int32_t rowBottom = (c->y0 + r) * 65536, rowTop = rowBottom + 65536;
        int64_t* acc = c->row.items<int64_t>();
        std::memset(acc, 0, sizeof(int64_t) * (uint64_t(width) + 2));
        while (next < n && lowY(lines[next]) < rowTop) {
            GrowableArray::push(&c->active, uint32_t(next++));
        }
        if (*c->errorWord) return;
        auto* act = c->active.items<uint32_t>();
        uint64_t kept = 0;
        for (uint64_t i = 0; i < c->active.count; i++) {
            const ScanLine& l = lines[act[i]];
            if (highY(l) <= rowBottom) continue;  // finished: dropped from the active list
            act[kept++] = act[i];
            int32_t ylo = std::max(lowY(l), rowBottom), yhi = std::min(highY(l), rowTop);
            if (ylo >= yhi) continue;
            int32_t xs = xAt(l, ylo), xe = xAt(l, yhi);
            int64_t dy = l.y1 > l.y0 ? int64_t(yhi) - ylo : int64_t(ylo) - yhi;
            addRowPiece(acc, c->x0, xs, xe, dy);
        }
        c->active.count = kept;
        uint8_t* out = pixels + uint64_t(r) * uint64_t(pitch);
        int64_t sum = 0;
        for (int32_t x = 0; x < width; x++) {
            sum += acc[x];
            int64_t area = std::llabs(sum) >> 16;  // 1/65536 pixel
            if (area > 65536) area = 65536;
            out[x] = uint8_t((area - area / 256 + 128) >> 8);
        }
    }
}

void ScanConverter::release(ScanConverter* c) {
    GrowableArray::reset(&c->lines);
    GrowableArray::reset(&c->row);
    GrowableArray::reset(&c->active);
}

}  // namespace tuvo
