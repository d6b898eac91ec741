/*
 * Turns path text into edges in twips, and writes edges and styles as the bit-packed shape data of
 * a SWF file. Text passes through a scanner into absolute edges, which the record writer turns
 * into deltas from a running pen position. Styles are written separately, and the records refer to
 * them by index, in fields whose width follows from the number of styles. Edges too long for a
 * record are halved while writing, so morph shapes are checked beforehand, as their two sides must
 * keep matching edges. Bounds are computed from the same absolute edges, once with the stroke and
 * once without.
 */
#include "tools/moviec/ShapeEncoder.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tuvo::moviec {

namespace {

// Reads the numbers and commands of a path text.
class PathScanner {
public:
    // Keeps references to the word and its text, so the word must outlive the scanner.
    explicit PathScanner(const Word& word) : word_(word), text_(word.text) {}

    bool atEnd() {
        skip();
        return at_ >= text_.size();
    }
    // Tells parsePathText() whether the previous command goes on with more numbers or a new letter
    // is due. It looks only at the next character and consumes nothing but separators.
    bool nextIsNumber() {
        skip();
        if (at_ >= text_.size())
            return false;
        char c = text_[at_];
        return std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.';
    }
    // Call it only when atEnd() has returned false, since it reads the next character without a
    // check of its own.
    char command() {
        skip();
        // Taken after the separators are skipped, so that failAtCommand() points at the letter
        // itself.
        commandAt_ = at_;
        char c = text_[at_];
        if (!std::strchr("MmLlHhVvQqCcZz", c))
            fail("expected a path command (M, L, H, V, Q, C or Z)");
        ++at_;
        return c;
    }
    // A number of pixels, in twips.
    int32_t twips() {
        skip();
        size_t start = at_;
        if (at_ < text_.size() && (text_[at_] == '-' || text_[at_] == '+'))
            ++at_;
        bool digits = false;
        // A sign is accepted only in front, so "10-5" reads as 10 and then -5 without a separator.
        // Exponents are not read.
        while (at_ < text_.size() && (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.')) {
            digits = true;
            ++at_;
        }
        if (!digits) {
            // Steps back over a lone sign so that the error points at the start of the number.
            at_ = start;
            fail("expected a number");
        }
        double v = std::strtod(text_.substr(start, at_ - start).c_str(), nullptr);
        // There are 20 twips to a pixel, so 1.5 pixels become 30. The limit of 1e9 twips is
        // 50000000 pixels; it keeps the cast in range, and a value at the limit still fits the
        // 31-bit field of a move record.
        double t = std::nearbyint(v * 20);
        if (std::fabs(t) > 1e9) {
            at_ = start;
            fail("expected a coordinate within 50000000 pixels");
        }
        return static_cast<int32_t>(t);
    }
    [[noreturn]] void fail(const std::string& what) const { failAt(at_, what); }
    // At the last command letter read.
    [[noreturn]] void failAtCommand(const std::string& what) const { failAt(commandAt_, what); }

private:
    const Word& word_;
    const std::string& text_;
    size_t at_ = 0;
    size_t commandAt_ = 0;

    [[noreturn]] void failAt(size_t at, const std::string& what) const {
        // Moves the column from the start of the word to the character at fault, counting the
        // opening quote and, for an attribute, its key and the equals sign.
        SourceLocation where = word_.where;
        where.column += static_cast<int>(at) + (word_.quoted ? 1 : 0) +
                        static_cast<int>(word_.key.empty() ? 0 : word_.key.size() + 1);
        throw DescriptionError(where, what);
    }

    // Commas and blanks are equal here, so "10,20" and "10 20" read the same. Line breaks are not
    // separators.
    void skip() {
        while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == ',' || text_[at_] == '\t'))
            ++at_;
    }
};

// A cubic curve as two quadratic curves meeting at its midpoint; each
// quadratic's control is where the tangents at its ends meet,
// approximated by the standard 3/4 rule.
void addCubic(std::vector<PathEdge>& out, double x0, double y0, double x1, double y1, double x2, double y2, double x3,
              double y3) {
    // Split at t = 1/2.
    double ax = (x0 + x1) / 2, ay = (y0 + y1) / 2;
    double bx = (x1 + x2) / 2, by = (y1 + y2) / 2;
    double cx = (x2 + x3) / 2, cy = (y2 + y3) / 2;
    double abx = (ax + bx) / 2, aby = (ay + by) / 2;
    double bcx = (bx + cx) / 2, bcy = (by + cy) / 2;
    double mx = (abx + bcx) / 2, my = (aby + bcy) / 2;
    // Takes the four points of one half of the cubic and puts the control at (3(p1+p2)-p0-p3)/4.
    // Rounding waits until this point, so the halving above loses nothing. For x values 0, 0, 60,
    // 60 the split is at 30 and the controls come out as 3.75 and 56.25, stored as 4 and 56.
    auto quad = [&](double px0, double py0, double px1, double py1, double px2, double py2, double px3, double py3) {
        PathEdge e;
        e.kind = PathEdge::Curve;
        e.cx = static_cast<int32_t>(std::lround((3 * (px1 + px2) - px0 - px3) / 4));
        e.cy = static_cast<int32_t>(std::lround((3 * (py1 + py2) - py0 - py3) / 4));
        e.x = static_cast<int32_t>(std::lround(px3));
        e.y = static_cast<int32_t>(std::lround(py3));
        out.push_back(e);
    };
    quad(x0, y0, ax, ay, abx, aby, mx, my);
    quad(mx, my, bcx, bcy, cx, cy, x3, y3);
}

// The number of bits up to the highest one set: 0 for 0, 2 for 3, and 3 for 4.
int significant(uint64_t magnitude) {
    int n = 0;
    while (magnitude) {
        ++n;
        magnitude >>= 1;
    }
    return n;
}

// Bits of a signed field holding every value given (at least `least`).
int fieldBits(std::initializer_list<int64_t> values, int least) {
    // One bit is added for the sign: 5 needs 4 bits, and 65535 needs 17. The widest value sets the
    // size, because all fields of a record share one width.
    int n = least;
    for (int64_t v : values)
        n = std::max(n, significant(static_cast<uint64_t>(v < 0 ? -v : v)) + 1);
    return n;
}

// Edge deltas fit 17-bit fields (NumBits is 4 bits, plus 2).
constexpr int64_t kEdgeLimit = 65535;

// Writes one edge as deltas from the pen and moves the pen to its end. An edge too long for one
// record is cut in two and each half written by a recursive call, which may cut again.
void writeEdge(SwfWriter& w, int32_t& penX, int32_t& penY, const PathEdge& e) {
    if (e.kind == PathEdge::Line) {
        int64_t dx = static_cast<int64_t>(e.x) - penX, dy = static_cast<int64_t>(e.y) - penY;
        if (std::llabs(dx) > kEdgeLimit || std::llabs(dy) > kEdgeLimit) {
            // A line of 100000 twips becomes two of 50000. The first call moves the pen to the
            // middle, so the second can take the unchanged edge and still end exactly on its end
            // point.
            PathEdge half = e;
            half.x = static_cast<int32_t>(penX + dx / 2);
            half.y = static_cast<int32_t>(penY + dy / 2);
            writeEdge(w, penX, penY, half);
            writeEdge(w, penX, penY, e);
            return;
        }
        int n = fieldBits({dx, dy}, 2);
        w.putBits(1, 1);
        w.putBits(1, 1);
        // The width is stored less 2, which is why fieldBits() is asked for at least 2. The widest
        // allowed, 17, is stored as 15 and just fills the four bits.
        w.putBits(static_cast<uint32_t>(n - 2), 4);
        // A general line carries both deltas. Otherwise one more bit tells vertical from
        // horizontal and only the delta that may differ from zero is written.
        if (dx != 0 && dy != 0) {
            w.putBits(1, 1);
            w.putSignedBits(static_cast<int32_t>(dx), n);
            w.putSignedBits(static_cast<int32_t>(dy), n);
        } else {
            w.putBits(0, 1);
            bool vertical = dx == 0;
            w.putBits(vertical, 1);
            w.putSignedBits(static_cast<int32_t>(vertical ? dy : dx), n);
        }
    } else {
        int64_t cdx = static_cast<int64_t>(e.cx) - penX, cdy = static_cast<int64_t>(e.cy) - penY;
        // The end point is stored relative to the control point, not to the pen.
        int64_t adx = static_cast<int64_t>(e.x) - e.cx, ady = static_cast<int64_t>(e.y) - e.cy;
        if (std::max({std::llabs(cdx), std::llabs(cdy), std::llabs(adx), std::llabs(ady)}) > kEdgeLimit) {
            // Halve the curve at t = 1/2.
            double x0 = penX, y0 = penY;
            // The middle of a quadratic is (p0+2c+p2)/4, and the controls of its halves are the
            // midpoints of the two control legs. Both halves use the same rounded middle, so no
            // gap opens between them.
            double mx = (x0 + 2.0 * e.cx + e.x) / 4, my = (y0 + 2.0 * e.cy + e.y) / 4;
            PathEdge first{PathEdge::Curve, static_cast<int32_t>(std::lround((x0 + e.cx) / 2)),
                           static_cast<int32_t>(std::lround((y0 + e.cy) / 2)), static_cast<int32_t>(std::lround(mx)),
                           static_cast<int32_t>(std::lround(my))};
            PathEdge second{PathEdge::Curve, static_cast<int32_t>(std::lround((e.cx + static_cast<double>(e.x)) / 2)),
                            static_cast<int32_t>(std::lround((e.cy + static_cast<double>(e.y)) / 2)), e.x, e.y};
            writeEdge(w, penX, penY, first);
            writeEdge(w, penX, penY, second);
            return;
        }
        int n = fieldBits({cdx, cdy, adx, ady}, 2);
        w.putBits(1, 1);
        w.putBits(0, 1);
        w.putBits(static_cast<uint32_t>(n - 2), 4);
        w.putSignedBits(static_cast<int32_t>(cdx), n);
        w.putSignedBits(static_cast<int32_t>(cdy), n);
        w.putSignedBits(static_cast<int32_t>(adx), n);
        w.putSignedBits(static_cast<int32_t>(ady), n);
    }
    penX = e.x;
    penY = e.y;
}

void growBox(SRECT& r, int64_t x, int64_t y, int64_t pad) {
    int32_t x0 = static_cast<int32_t>(x - pad), x1 = static_cast<int32_t>(x + pad);
    int32_t y0 = static_cast<int32_t>(y - pad), y1 = static_cast<int32_t>(y + pad);
    if (r.isEmpty()) {
        r = {x0, x1, y0, y1};
        return;
    }
    r.xmin = std::min(r.xmin, x0);
    r.xmax = std::max(r.xmax, x1);
    r.ymin = std::min(r.ymin, y0);
    r.ymax = std::max(r.ymax, y1);
}

// The extremum of a quadratic curve along one axis, when it lies inside.
bool quadExtremum(double p0, double p1, double p2, double& value) {
    double denominator = p0 - 2 * p1 + p2;
    if (denominator == 0)
        return false;
    // The curve turns where its derivative is zero. For 0, 100, 0 the denominator is -200, t is
    // 0.5 and the value 50, half as far out as the control point. A turn at or beyond an end adds
    // nothing, as the ends are counted separately.
    double t = (p0 - p1) / denominator;
    if (t <= 0 || t >= 1)
        return false;
    value = (1 - t) * (1 - t) * p0 + 2 * t * (1 - t) * p1 + t * t * p2;
    return true;
}

}  // namespace

// Reads commands until the text ends and returns absolute edges in twips, the first of which is a
// move. The point reached so far is the base for relative commands, and the start of the current
// subpath is kept for Z.
std::vector<PathEdge> parsePathText(const Word& text) {
    PathScanner s(text);
    std::vector<PathEdge> out;
    int32_t x = 0, y = 0, startX = 0, startY = 0;
    bool started = false;
    char current = 0;
    while (!s.atEnd()) {
        // Numbers without a letter repeat the last command. "M 10 10 20 10 l 5 0" gives a move to
        // 200,200, a line to 400,200 and a line to 500,200.
        char c = s.nextIsNumber() ? current : s.command();
        if (c == 0)
            s.fail("expected a path command (M, L, H, V, Q, C or Z) before the numbers");
        bool relative = std::islower(static_cast<unsigned char>(c));
        char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (upper != 'M' && !started)
            s.failAtCommand("expected 'M' to start the path");
        // Lower-case commands count from the current point and upper-case ones from the origin.
        // The base stays fixed for all pairs of one command, so the control and the end of a curve
        // are both relative to where the curve starts.
        int32_t bx = relative ? x : 0, by = relative ? y : 0;
        PathEdge e;
        switch (upper) {
        case 'M':
            e.kind = PathEdge::Move;
            e.x = bx + s.twips();
            e.y = by + s.twips();
            startX = e.x;
            startY = e.y;
            started = true;
            // Further pairs after a move are lines.
            current = relative ? 'l' : 'L';
            break;
        case 'L':
            e.kind = PathEdge::Line;
            e.x = bx + s.twips();
            e.y = by + s.twips();
            current = c;
            break;
        case 'H':
            e.kind = PathEdge::Line;
            e.x = bx + s.twips();
            e.y = y;
            current = c;
            break;
        case 'V':
            e.kind = PathEdge::Line;
            e.x = x;
            e.y = by + s.twips();
            current = c;
            break;
        case 'Q':
            e.kind = PathEdge::Curve;
            e.cx = bx + s.twips();
            e.cy = by + s.twips();
            e.x = bx + s.twips();
            e.y = by + s.twips();
            current = c;
            break;
        case 'C': {
            double c1x = bx + s.twips(), c1y = by + s.twips();
            double c2x = bx + s.twips(), c2y = by + s.twips();
            double ex = bx + s.twips(), ey = by + s.twips();
            // Adds two edges by itself, so this case updates the current point and skips the
            // common push below.
            addCubic(out, x, y, c1x, c1y, c2x, c2y, ex, ey);
            x = static_cast<int32_t>(ex);
            y = static_cast<int32_t>(ey);
            current = c;
            continue;
        }
        case 'Z':
            e.kind = PathEdge::Line;
            e.x = startX;
            e.y = startY;
            // Nothing can repeat a close, so numbers straight after Z are an error.
            current = 0;
            // A subpath already back at its start needs no closing line, and adding one would
            // write an edge of no length.
            if (x == startX && y == startY)
                continue;
            break;
        }
        out.push_back(e);
        x = e.x;
        y = e.y;
    }
    // Reached only for a text with nothing but separators, since anything else has either added an
    // edge or failed.
    if (out.empty())
        s.fail("expected a path (\"M x y ...\")");
    return out;
}

bool FillStyle::hasAlpha() const {
    if (type == Solid)
        return (argb >> 24) != 0xff;
    for (const GradientStop& s : stops) {
        if ((s.argb >> 24) != 0xff)
            return true;
    }
    return false;
}

// True as soon as one feature is used that the plain record of a width and a color cannot carry.
bool LineStyle::needsLineStyle2() const {
    return startCap != 0 || endCap != 0 || join != 0 || noHorizontalScale || noVerticalScale || pixelHinting ||
           noClose || hasFill;
}

// The width of an index from 0 to count: three styles need 2 bits, four need 3, and no styles need
// none.
int indexBits(size_t count) { return significant(count); }

namespace {

// A style count byte, or the escape 0xFF and a 16-bit count.
void writeStyleCount(SwfWriter& w, size_t count) {
    // A count of 255 must take the escape too, because its byte would be read as the escape
    // itself. 254 is the largest count written in one byte.
    if (count >= 255) {
        w.putU8(0xFF);
        w.putU16(static_cast<uint32_t>(count));
    } else {
        w.putU8(static_cast<uint32_t>(count));
    }
}

}  // namespace

// Also used for the fill of a stroke. In a morph format every start value is followed directly by
// its end value, so the two sides are interleaved rather than written one after the other.
void writeFillStyle(SwfWriter& w, const ShapeFormat& format, const FillStyle& f) {
    w.putU8(f.type);
    Alpha alpha = format.alpha() ? Alpha::With : Alpha::Without;
    switch (f.type) {
    case FillStyle::Solid:
        w.putColor(f.argb, alpha);
        if (format.morph)
            w.putColor(f.argbEnd, alpha);
        break;
    case FillStyle::Linear:
    case FillStyle::Radial:
    case FillStyle::Focal:
        w.putMatrix(f.matrix);
        if (format.morph)
            w.putMatrix(f.matrixEnd);
        // Spread takes the top two bits, interpolation the next two, and the stop count the low
        // four, so a gradient must have at most 15 stops or the count would spill into the other
        // fields.
        w.putU8(static_cast<uint32_t>(f.spread << 6 | f.interpolation << 4 | static_cast<int>(f.stops.size())));
        for (const GradientStop& s : f.stops) {
            w.putU8(s.ratio);
            w.putColor(s.argb, alpha);
            if (format.morph) {
                w.putU8(s.ratioEnd);
                w.putColor(s.argbEnd, alpha);
            }
        }
        if (f.type == FillStyle::Focal) {
            w.putU16(static_cast<uint16_t>(f.focal));
            if (format.morph)
                w.putU16(static_cast<uint16_t>(f.focalEnd));
        }
        break;
    // Every type that is neither solid nor a gradient is written as a bitmap fill: the character
    // id, then the matrix.
    default:
        w.putU16(f.bitmapId);
        w.putMatrix(f.matrix);
        if (format.morph)
            w.putMatrix(f.matrixEnd);
        break;
    }
}

void writeFillStyles(SwfWriter& w, const ShapeFormat& format, const std::vector<FillStyle>& fills) {
    writeStyleCount(w, fills.size());
    for (const FillStyle& f : fills)
        writeFillStyle(w, format, f);
}

void writeLineStyles(SwfWriter& w, const ShapeFormat& format, const std::vector<LineStyle>& lines) {
    writeStyleCount(w, lines.size());
    Alpha alpha = format.alpha() ? Alpha::With : Alpha::Without;
    for (const LineStyle& l : lines) {
        w.putU16(l.width);
        if (format.morph)
            w.putU16(l.widthEnd);
        // The older record ends with the color. The newer one goes on with flags and may have a
        // fill in place of the color.
        if (!format.lineStyle2()) {
            w.putColor(l.argb, alpha);
            if (format.morph)
                w.putColor(l.argbEnd, alpha);
            continue;
        }
        // A start cap of 1 and a join of 2 with no flags set give 0x60. Join 2 is also the one
        // that is followed by a miter limit, so a reader needs this byte to know the length of the
        // record.
        w.putU8(static_cast<uint32_t>(l.startCap << 6 | l.join << 4 | l.hasFill << 3 | l.noHorizontalScale << 2 |
                                      l.noVerticalScale << 1 | l.pixelHinting));
        w.putU8(static_cast<uint32_t>(l.noClose << 2 | l.endCap));
        if (l.join == 2)
            w.putU16(l.miter);
        if (l.hasFill) {
            writeFillStyle(w, format, l.fill);
        } else {
            // This record carries alpha whatever the format says about its other colors.
            w.putColor(l.argb, Alpha::With);
            if (format.morph)
                w.putColor(l.argbEnd, Alpha::With);
        }
    }
}

// Writes all paths as one run of records with a single pen. Styles change only along with a move,
// so each path should begin with one, as the result of parsePathText() does; leading edges would
// be drawn with the styles of the path before.
void writeShapeRecords(SwfWriter& w, int fillBits, int lineBits, const std::vector<ShapePath>& paths,
                       RecordStyles styles) {
    bool stylesInRecords = styles == RecordStyles::Write;
    int32_t penX = 0, penY = 0;
    // No style has the index -1, so the first path states all its styles, including 0. After that
    // an index is written only when it differs from the one in force.
    int fill0 = -1, fill1 = -1, line = -1;
    for (const ShapePath& path : paths) {
        bool first = true;
        for (const PathEdge& e : path.edges) {
            if (e.kind != PathEdge::Move) {
                writeEdge(w, penX, penY, e);
                continue;
            }
            // Only the first move of a path can change styles; later moves start further subpaths
            // with the same ones.
            bool setFill0 = stylesInRecords && first && path.fill0 != fill0;
            bool setFill1 = stylesInRecords && first && path.fill1 != fill1;
            bool setLine = stylesInRecords && first && path.line != line;
            first = false;
            w.putBits(0, 1);
            w.putBits(0, 1);  // no new styles
            w.putBits(setLine, 1);
            w.putBits(setFill1, 1);
            w.putBits(setFill0, 1);
            w.putBits(1, 1);  // move to
            // Unlike an edge, a move stores an absolute position, and its width goes out as it is
            // in five bits. At least one bit is asked for, so a move to 0,0 has fields one bit
            // wide.
            int n = fieldBits({e.x, e.y}, 1);
            w.putBits(static_cast<uint32_t>(n), 5);
            w.putSignedBits(e.x, n);
            w.putSignedBits(e.y, n);
            // The order of the values is fixed by the format and is not that of the flags: fill0
            // comes first here, but its flag comes after those of line and fill1.
            if (setFill0)
                w.putBits(static_cast<uint32_t>(path.fill0), fillBits);
            if (setFill1)
                w.putBits(static_cast<uint32_t>(path.fill1), fillBits);
            if (setLine)
                w.putBits(static_cast<uint32_t>(path.line), lineBits);
            if (setFill0)
                fill0 = path.fill0;
            if (setFill1)
                fill1 = path.fill1;
            if (setLine)
                line = path.line;
            penX = e.x;
            penY = e.y;
        }
    }
    // A record of the non-edge type with no flag set ends the list. The flush then fills up the
    // last byte so that whatever follows starts on a byte boundary.
    w.putBits(0, 6);  // end of shape
    w.flushBits();
}

// Computes two boxes at once: edge encloses the bare outline, and shape adds half the stroke width
// on every side.
void pathBounds(const std::vector<ShapePath>& paths, const std::vector<LineStyle>& lines, SRECT& shape, SRECT& edge,
                LineWidth width) {
    shape.setEmpty();
    edge.setEmpty();
    for (const ShapePath& path : paths) {
        int64_t pad = 0;
        // Line indices count from 1 and 0 means no stroke. A path whose index is outside the list
        // is measured without padding.
        if (path.line > 0 && static_cast<size_t>(path.line) <= lines.size()) {
            const LineStyle& l = lines[static_cast<size_t>(path.line) - 1];
            pad = (width == LineWidth::End ? l.widthEnd : l.width) / 2;
        }
        int64_t px = 0, py = 0;
        for (const PathEdge& e : path.edges) {
            auto add = [&](double x, double y) {
                growBox(edge, std::llround(x), std::llround(y), 0);
                growBox(shape, std::llround(x), std::llround(y), pad);
            };
            // The control point itself is not counted, as the curve does not reach it. Each
            // extremum is paired with the other coordinate of the start point, which lies on the
            // curve, so the box does not grow on that axis.
            if (e.kind == PathEdge::Curve) {
                double v;
                if (quadExtremum(static_cast<double>(px), e.cx, e.x, v))
                    add(v, py);  // x extremum; its y is refined below
                if (quadExtremum(static_cast<double>(py), e.cy, e.y, v))
                    add(static_cast<double>(px), v);
            }
            add(e.x, e.y);
            if (e.kind != PathEdge::Move && (px != e.x || py != e.y || e.kind == PathEdge::Curve))
                add(static_cast<double>(px), static_cast<double>(py));
            px = e.x;
            py = e.y;
        }
    }
}

// Throws unless both sides have equally many edges and none that writeEdge() would halve, since a
// split on one side alone would shift every later pair.
void checkMorphPaths(const std::vector<ShapePath>& start, const std::vector<ShapePath>& end,
                     const SourceLocation& where) {
    size_t a = 0, b = 0;
    // Totals over all paths are compared, and moves count as edges.
    for (const ShapePath& p : start)
        a += p.edges.size();
    for (const ShapePath& p : end)
        b += p.edges.size();
    if (a != b)
        throw DescriptionError(where, "expected the end shape to have as many edges as the start shape (" +
                                          std::to_string(a) + "), not " + std::to_string(b));
    // Edges pair up one to one, so neither side may need splitting.
    for (const std::vector<ShapePath>* side : {&start, &end}) {
        int64_t px = 0, py = 0;
        for (const ShapePath& p : *side) {
            for (const PathEdge& e : p.edges) {
                // The same deltas that writeEdge() tests, so both agree on what is too long. The
                // limit of 65535 twips is 3276.75 pixels.
                int64_t reach = e.kind == PathEdge::Curve
                                    ? std::max({std::llabs(e.cx - px), std::llabs(e.cy - py), std::llabs(e.x - e.cx),
                                                std::llabs(e.y - e.cy)})
                                    : std::max(std::llabs(e.x - px), std::llabs(e.y - py));
                if (e.kind != PathEdge::Move && reach > kEdgeLimit)
                    throw DescriptionError(p.where, "expected morph edges shorter than 3276 pixels");
                // The position carries over from one path to the next, like the pen in
                // writeShapeRecords(), and starts again at 0 for the other side.
                px = e.x;
                py = e.y;
            }
        }
    }
}

}  // namespace tuvo::moviec
