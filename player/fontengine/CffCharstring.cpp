#include "player/fontengine/CffCharstring.h"

#include <cstring>

#include "player/fontengine/FixedPoint.h"

namespace tuvo {

void CffGlyphPath::device(int64_t x, int64_t y, int32_t* dx, int32_t* dy) const {
    int32_t cx = saturate32(x), cy = saturate32(y);
    int32_t u = saturate32(int64_t(fixedMul(xScale, cx)) + fixedMul(skew, cy));
    int32_t v = current ? HintMap::mapY(current, cy) : fixedMul(yScale, cy);
    *dx = saturate32(int64_t(fixedMul(r00, u)) + fixedMul(r10, v) + tx);
    *dy = saturate32(int64_t(fixedMul(r01, u)) + fixedMul(r11, v) + ty);
}

// A new hint mask takes effect from the next segment on; the first move
// makes a mask that was never set cover every stem.
void CffGlyphPath::refreshMap(bool atMove) {
    if (!current) return;
    if (atMove && !mask->valid) {
        for (uint8_t& b : mask->bytes) b = 0xFF;
        mask->valid = true;
        mask->isNew = true;
    }
    if ((atMove && !current->valid) || mask->isNew) HintMap::build(current, initial, stems, mask, false, zones);
}

// The move itself waits for the contour's first segment, so a move that
// another move follows leaves no empty contour behind.
void CffGlyphPath::moveTo(int64_t x, int64_t y) {
    closeContour();
    refreshMap(true);
    startX = saturate32(x);
    startY = saturate32(y);
    device(x, y, &startDeviceX, &startDeviceY);
    deviceX = startDeviceX;
    deviceY = startDeviceY;
    movePending = true;
}

void CffGlyphPath::emitPendingMove() {
    if (!movePending) {
        if (!open) moveTo(0, 0);
        else return;
    }
    movePending = false;
    open = true;
    PathSegment s = {deviceX, deviceY, deviceX, deviceY, 0, 0, 0, 0, kSegmentMove};
    sink->moveTo(sink, &s);
}

void CffGlyphPath::lineTo(int64_t x, int64_t y) {
    emitPendingMove();
    refreshMap(false);
    if (++segments > kMaxCffSegments) {
        recordEngineError(err, kCharstringTooManySegments);
        return;
    }
    int32_t dx, dy;
    device(x, y, &dx, &dy);
    PathSegment s = {deviceX, deviceY, dx, dy, 0, 0, 0, 0, kSegmentLine};
    sink->lineTo(sink, &s);
    deviceX = dx;
    deviceY = dy;
}

void CffGlyphPath::curveTo(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3) {
    emitPendingMove();
    refreshMap(false);
    if (++segments > kMaxCffSegments) {
        recordEngineError(err, kCharstringTooManySegments);
        return;
    }
    PathSegment s;
    s.x0 = deviceX;
    s.y0 = deviceY;
    device(x1, y1, &s.x1, &s.y1);
    device(x2, y2, &s.x2, &s.y2);
    device(x3, y3, &s.x3, &s.y3);
    s.kind = kSegmentCubic;
    sink->cubicTo(sink, &s);
    deviceX = s.x3;
    deviceY = s.y3;
}

void CffGlyphPath::closeContour() {
    movePending = false;
    if (!open) return;
    open = false;
    if (deviceX != startDeviceX || deviceY != startDeviceY) {
        PathSegment s = {deviceX, deviceY, startDeviceX, startDeviceY, 0, 0, 0, 0, kSegmentLine};
        sink->lineTo(sink, &s);
        deviceX = startDeviceX;
        deviceY = startDeviceY;
    }
}

namespace {

constexpr int kMaxReaders = 11;

struct Interpreter {
    CffFont* font;
    int32_t* err;
    CffGlyphPath* path;
    DictOperandStack stack;
    CffRange readers[kMaxReaders];
    int depth;
    int64_t x, y;  // wide: hostile deltas may add up beyond 32 bits
    int32_t width;
    bool widthSeen;
    GrowableArray hstems, vstems;
    bool maskValid;
    uint32_t budget;

    int32_t arg(int i) { return stack.peek16Dot16(i); }

    // The first stem, mask or move operator, or endchar, with an extra
    // operand takes it as the width.
    int takeWidth(bool hasExtra) {
        if (widthSeen) return 0;
        widthSeen = true;
        if (hasExtra) {
            width = font->nominalWidthX + arg(0);
            return 1;
        }
        return 0;
    }

    void addStems(GrowableArray* stems, int first) {
        int32_t edge = 0;
        for (int i = first; i + 1 < stack.depth; i += 2) {
            int32_t a = arg(i), b = arg(i + 1);
            CffStem s = {0, edge + a, edge + a + b, 0, 0};
            GrowableArray::append(stems, &s);
            edge = edge + a + b;
        }
    }

    void stemOperator(GrowableArray* stems) {
        int first = takeWidth(stack.depth % 2 == 1);
        if (!maskValid) addStems(stems, first);
    }

    void mask(bool isHintMask) {
        if (stack.depth >= 2 || !maskValid) {
            int first = takeWidth(stack.depth % 2 == 1);
            if (!maskValid) addStems(&vstems, first);
        } else {
            takeWidth(false);
        }
        uint64_t stems = hstems.count + vstems.count;
        if (stems > 96) {
            recordEngineError(err, kCharstringTooManyStems);
            return;
        }
        uint64_t bytes = (stems + 7) / 8;
        uint8_t read[12] = {0};
        for (uint64_t i = 0; i < bytes; i++) read[i] = uint8_t(readers[depth].readByte());
        maskValid = true;
        if (isHintMask && path->mask) {
            std::memcpy(path->mask->bytes, read, sizeof(read));
            path->mask->valid = true;
            path->mask->isNew = true;
        } else if (!isHintMask && path->current) {
            // A counter mask settles the positions of its stems as a hint
            // map would; the map is dropped, the stems remember where they
            // went, so later hint masks place them the same way.
            HintMask counter;
            std::memcpy(counter.bytes, read, sizeof(read));
            counter.valid = true;
            counter.isNew = true;
            HintMap map;
            map.count = 0;
            map.lastIndex = 0;
            map.valid = false;
            map.scale = path->current->scale;
            map.hinted = path->current->hinted;
            HintMap::build(&map, path->initial, path->stems, &counter, false, path->zones);
        }
    }

    void move(int own) {
        takeWidth(stack.depth > own);
        maskValid = true;
    }

    void run();
};

void Interpreter::run() {
    for (;;) {
        if (*err) return;
        CffRange& r = readers[depth];
        uint32_t b;
        if (r.atEnd()) b = depth > 0 ? 11 : 14;
        else b = r.readByte();
        if (*err) return;
        if (--budget <= 1) {
            recordEngineError(err, kCharstringBudgetSpent);
            return;
        }
        if (b >= 32 && b <= 246) {
            stack.pushInteger(int32_t(b) - 139);
            continue;
        }
        if (b >= 247 && b <= 250) {
            stack.pushInteger((int32_t(b) - 247) * 256 + int32_t(r.readByte()) + 108);
            continue;
        }
        if (b >= 251 && b <= 254) {
            stack.pushInteger(-(int32_t(b) - 251) * 256 - int32_t(r.readByte()) - 108);
            continue;
        }
        if (b == 28) {
            int32_t hi = int32_t(r.readByte()), lo = int32_t(r.readByte());
            stack.pushInteger(int16_t(hi << 8 | lo));
            continue;
        }
        if (b == 255) {
            uint32_t v = 0;
            for (int i = 0; i < 4; i++) v = v << 8 | r.readByte();
            stack.push16Dot16(int32_t(v));
            continue;
        }
        int n = stack.depth;
        switch (b) {
        case 1: case 18: stemOperator(&hstems); break;
        case 3: case 23: stemOperator(&vstems); break;
        case 4:
            move(1);
            y += arg(n - 1);
            path->moveTo(x, y);
            break;
        case 21:
            move(2);
            x += arg(n - 2);
            y += arg(n - 1);
            path->moveTo(x, y);
            break;
        case 22:
            move(1);
            x += arg(n - 1);
            path->moveTo(x, y);
            break;
        case 5:
            for (int i = 0; i + 1 < n; i += 2) {
                x += arg(i);
                y += arg(i + 1);
                path->lineTo(x, y);
            }
            break;
        case 6: case 7: {
            bool horizontal = b == 6;
            for (int i = 0; i < n; i++) {
                if (horizontal) x += arg(i);
                else y += arg(i);
                path->lineTo(x, y);
                horizontal = !horizontal;
            }
            break;
        }
        case 8: case 24: {
            int i = 0;
            int curvesEnd = b == 24 ? n - 2 : n;
            for (; i + 6 <= curvesEnd; i += 6) {
                int64_t x1 = x + arg(i), y1 = y + arg(i + 1);
                int64_t x2 = x1 + arg(i + 2), y2 = y1 + arg(i + 3);
                x = x2 + arg(i + 4);
                y = y2 + arg(i + 5);
                path->curveTo(x1, y1, x2, y2, x, y);
            }
            if (b == 24 && i + 2 <= n) {
                x += arg(i);
                y += arg(i + 1);
                path->lineTo(x, y);
            }
            break;
        }
        case 25: {
            int i = 0;
            for (; i + 2 <= n - 6; i += 2) {
                x += arg(i);
                y += arg(i + 1);
                path->lineTo(x, y);
            }
            if (i + 6 <= n) {
                int64_t x1 = x + arg(i), y1 = y + arg(i + 1);
                int64_t x2 = x1 + arg(i + 2), y2 = y1 + arg(i + 3);
                x = x2 + arg(i + 4);
                y = y2 + arg(i + 5);
                path->curveTo(x1, y1, x2, y2, x, y);
            }
            break;
        }
        case 26: case 27: {
            // vvcurveto / hhcurveto: an odd count starts with the other
            // axis's first delta.
            bool vertical = b == 26;
            int i = 0;
            int32_t extra = 0;
            if (n % 4 == 1) extra = arg(i++);
            for (; i + 4 <= n; i += 4) {
                int64_t x1, y1;
                if (vertical) {
                    x1 = x + extra;
                    y1 = y + arg(i);
                } else {
                    x1 = x + arg(i);
                    y1 = y + extra;
                }
                int64_t x2 = x1 + arg(i + 1), y2 = y1 + arg(i + 2);
                if (vertical) {
                    x = x2;
                    y = y2 + arg(i + 3);
                } else {
                    x = x2 + arg(i + 3);
                    y = y2;
                }
                path->curveTo(x1, y1, x2, y2, x, y);
                extra = 0;
            }
            break;
        }
        case 30: case 31: {
            // vhcurveto / hvcurveto: curves alternate between starting
            // vertical and horizontal; a fifth operand ends the last one.
            bool startHorizontal = b == 31;
            int i = 0;
            while (i + 4 <= n) {
                bool withFinal = i + 5 == n;
                int32_t finalDelta = withFinal ? arg(i + 4) : 0;
                int64_t x1, y1, x2, y2;
                if (startHorizontal) {
                    x1 = x + arg(i);
                    y1 = y;
                    x2 = x1 + arg(i + 1);
                    y2 = y1 + arg(i + 2);
                    x = x2 + finalDelta;
                    y = y2 + arg(i + 3);
                } else {
                    x1 = x;
                    y1 = y + arg(i);
                    x2 = x1 + arg(i + 1);
                    y2 = y1 + arg(i + 2);
                    x = x2 + arg(i + 3);
                    y = y2 + finalDelta;
                }
                path->curveTo(x1, y1, x2, y2, x, y);
                startHorizontal = !startHorizontal;
                i += withFinal ? 5 : 4;
            }
            break;
        }
        case 10: case 29: {
            int32_t number = stack.popInteger();
            if (*err) return;
            if (depth + 1 >= kMaxReaders) {
                recordEngineError(err, kCharstringTooDeep);
                return;
            }
            // The open reports into a word of its own so that the run ends
            // with the subroutine's code, not the INDEX's.
            int32_t own = 0;
            font->err = &own;
            int failed = b == 10 ? font->openLocalSubr(number, &readers[depth + 1])
                                 : font->openGlobalSubr(number, &readers[depth + 1]);
            font->err = err;
            readers[depth + 1].err = err;
            if (failed || own) {
                readers[depth + 1].close();
                recordEngineError(err, b == 10 ? kCharstringLocalSubr : kCharstringGlobalSubr);
                return;
            }
            depth++;
            continue;  // the operands stay for the subroutine
        }
        case 11:
            if (depth == 0) {
                recordEngineError(err, kCharstringReturnAtTop);
                return;
            }
            readers[depth].close();
            depth--;
            continue;  // return keeps the operands too
        case 14: {
            bool hasWidth = n == 1 || n == 5;
            takeWidth(hasWidth);
            if (n - (hasWidth ? 1 : 0) >= 2) {  // the accented-character form
                recordEngineError(err, kCharstringEndcharOperands);
                return;
            }
            path->closeContour();
            return;
        }
        case 19: case 20: mask(b == 19); break;
        case 12: {
            uint32_t op = r.readByte();
            int32_t d[12] = {0};
            int64_t x0 = x, y0 = y;
            switch (op) {
            case 34:  // hflex
                d[0] = arg(0); d[2] = arg(1); d[3] = arg(2); d[4] = arg(3);
                d[6] = arg(4); d[8] = arg(5); d[10] = arg(6);
                d[9] = 0;
                d[11] = -(d[3]);  // y6 = y0
                break;
            case 35:  // flex
                for (int i = 0; i < 12; i++) d[i] = arg(i);
                break;
            case 36:  // hflex1
                d[0] = arg(0); d[1] = arg(1); d[2] = arg(2); d[3] = arg(3); d[4] = arg(4);
                d[6] = arg(5); d[8] = arg(6); d[9] = arg(7); d[10] = arg(8);
                d[11] = -(d[1] + d[3] + d[9]);
                break;
            case 37: {  // flex1
                for (int i = 0; i < 10; i++) d[i] = arg(i);
                int32_t sx = d[0] + d[2] + d[4] + d[6] + d[8];
                int32_t sy = d[1] + d[3] + d[5] + d[7] + d[9];
                int32_t ax = sx < 0 ? -sx : sx, ay = sy < 0 ? -sy : sy;
                if (ay < ax) {
                    d[10] = arg(10);
                    d[11] = -sy;
                } else {
                    d[10] = -sx;
                    d[11] = arg(10);
                }
                break;
            }
            default: op = 0; break;
            }
            if (op) {
                int64_t px[7], py[7];
                px[0] = x0;
                py[0] = y0;
                for (int i = 1; i <= 6; i++) {
                    px[i] = px[i - 1] + d[2 * (i - 1)];
                    py[i] = py[i - 1] + d[2 * (i - 1) + 1];
                }
                path->curveTo(px[1], py[1], px[2], py[2], px[3], py[3]);
                path->curveTo(px[4], py[4], px[5], py[5], px[6], py[6]);
                x = px[6];
                y = py[6];
            }
            break;
        }
        default: break;
        }
        stack.clear();
    }
}

}  // namespace

void runCharstring(CffFont* font, int32_t* err, CffRange* charstring, CffGlyphPath* path, int32_t* width) {
    Interpreter in;
    std::memset(static_cast<void*>(&in), 0, sizeof(in));
    in.font = font;
    in.err = err;
    in.path = path;
    in.stack.err = err;
    in.readers[0] = *charstring;
    in.width = font->defaultWidthX;
    in.budget = kCharstringBudget;
    GrowableArray::init(&in.hstems, font->allocator, err, sizeof(CffStem));
    GrowableArray::init(&in.vstems, font->allocator, err, sizeof(CffStem));
    if (path->current) path->stems = &in.hstems;
    in.run();
    *width = in.width;
    for (int i = 1; i <= in.depth; i++) in.readers[i].close();
    GrowableArray::reset(&in.hstems);
    GrowableArray::reset(&in.vstems);
}

}  // namespace tuvo
