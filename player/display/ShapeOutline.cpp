#include "player/display/ShapeOutline.h"

#include "player/display/MorphLerp.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/swf/SwfReader.h"
#include "player/movie/swf/SwfTags.h"
#include "player/render/geom/SMATRIX.h"

namespace tuvo {

namespace {

enum class StyleKind : uint8_t { Shape, Morph };

struct StyleReader {
    SwfReader& r;
    uint16_t tagCode;
    StyleKind kind;

    bool extendedCounts() const { return kind == StyleKind::Morph || tagCode != kTagDefineShape; }
    bool withAlpha() const {
        return kind == StyleKind::Morph || tagCode == kTagDefineShape3 || tagCode == kTagDefineShape4;
    }
    bool lineStyle2() const {
        return (kind == StyleKind::Shape && tagCode == kTagDefineShape4) ||
               (kind == StyleKind::Morph && tagCode == kTagDefineMorphShape2);
    }

    uint32_t count() {
        uint32_t n = r.readU8();
        if (n == 0xff && extendedCounts())
            n = r.readU16();
        return n;
    }
    void color() {
        r.readU8();
        r.readU8();
        r.readU8();
        if (withAlpha())
            r.readU8();
    }
    void matrix() {
        SMATRIX m;
        r.readMatrix(m);
        r.initBits();
    }
    void fillStyle() {
        uint32_t type = r.readU8();
        int sides = kind == StyleKind::Morph ? 2 : 1;
        if (type == 0x00) {
            for (int i = 0; i < sides; ++i)
                color();
        } else if (type == 0x10 || type == 0x12 || type == 0x13) {
            for (int i = 0; i < sides; ++i)
                matrix();
            uint32_t stops = r.readU8() & 0x0f;
            for (uint32_t i = 0; i < stops && !r.error; ++i) {
                for (int s = 0; s < sides; ++s) {
                    r.readU8();
                    color();
                }
            }
            if (type == 0x13)
                r.readU16();  // focal point
        } else if (type >= 0x40 && type <= 0x43) {
            r.readU16();
            for (int i = 0; i < sides; ++i)
                matrix();
        } else {
            r.error = 1;
        }
    }
    // Returns the width (the start width of a morph line; the end width
    // into *endWidth).
    int32_t lineStyle(int32_t* endWidth) {
        int32_t width = static_cast<int32_t>(r.readU16());
        *endWidth = width;
        if (kind == StyleKind::Morph)
            *endWidth = static_cast<int32_t>(r.readU16());
        int sides = kind == StyleKind::Morph ? 2 : 1;
        if (!lineStyle2()) {
            for (int i = 0; i < sides; ++i)
                color();
            return width;
        }
        uint32_t flags = r.readU16();
        bool hasFill = (flags & 0x0800) != 0;
        uint32_t join = (flags >> 12) & 3;
        if (join == 2)
            r.readU16();  // miter limit
        if (hasFill) {
            fillStyle();
        } else {
            for (int i = 0; i < sides; ++i) {
                r.readU8();
                r.readU8();
                r.readU8();
                r.readU8();
            }
        }
        return width;
    }
};

// Reads the shape records from the reader's position; the style arrays of
// new-style records go through `styles`, whose fill and line counts extend
// the numbering.
struct RecordWalker {
    SwfReader& r;
    StyleReader& styles;
    ShapeOutline& out;
    std::vector<int32_t>* endWidths;  // morph line widths at the end shape
    uint32_t fillBase = 0;
    uint32_t lineBase = 0;
    uint32_t fillCount = 0;
    uint32_t lineCount = 0;
    uint32_t fillBits = 0;
    uint32_t lineBits = 0;

    void readStyleArrays() {
        uint32_t fills = styles.count();
        for (uint32_t i = 0; i < fills && !r.error; ++i)
            styles.fillStyle();
        uint32_t lines = styles.count();
        for (uint32_t i = 0; i < lines && !r.error; ++i) {
            int32_t endWidth = 0;
            out.lineWidths.push_back(styles.lineStyle(&endWidth));
            if (endWidths)
                endWidths->push_back(endWidth);
        }
        fillBase += fillCount;
        lineBase += lineCount;
        fillCount = fills;
        lineCount = lines;
    }
    void readBits() {
        r.initBits();
        fillBits = r.getBits(4);
        lineBits = r.getBits(4);
    }
    uint32_t fillId(uint32_t index) const {
        return index == 0 || index > fillCount ? 0 : fillBase + index;
    }
    uint32_t lineId(uint32_t index) const {
        return index == 0 || index > lineCount ? 0 : lineBase + index;
    }
};

// One record of a shape: an edge, a style change or the end.
struct Record {
    enum Kind : uint8_t { End, Edge, Style } kind = End;
    // Style change.
    bool moveTo = false;
    SPOINT moveToPoint{0, 0};
    bool hasFill0 = false, hasFill1 = false, hasLine = false, newStyles = false;
    uint32_t fill0 = 0, fill1 = 0, line = 0;
    // Edge (deltas).
    bool straight = true;
    int32_t cdx = 0, cdy = 0, adx = 0, ady = 0;
};

Record readRecord(SwfReader& r, RecordWalker& w, StyleKind kind, uint16_t tagCode) {
    Record rec;
    if (r.error)
        return rec;
    if (r.getBit()) {
        rec.kind = Record::Edge;
        if (r.getBit()) {
            int n = static_cast<int>(r.getBits(4)) + 2;
            if (r.getBit()) {
                rec.adx = r.getSignedBits(n);
                rec.ady = r.getSignedBits(n);
            } else if (r.getBit()) {
                rec.ady = r.getSignedBits(n);
            } else {
                rec.adx = r.getSignedBits(n);
            }
        } else {
            rec.straight = false;
            int n = static_cast<int>(r.getBits(4)) + 2;
            rec.cdx = r.getSignedBits(n);
            rec.cdy = r.getSignedBits(n);
            rec.adx = r.getSignedBits(n);
            rec.ady = r.getSignedBits(n);
        }
        return rec;
    }
    uint32_t flags = r.getBits(5);
    if (flags == 0)
        return rec;
    rec.kind = Record::Style;
    if (flags & 0x01) {
        rec.moveTo = true;
        int n = static_cast<int>(r.getBits(5));
        rec.moveToPoint.x = r.getSignedBits(n);
        rec.moveToPoint.y = r.getSignedBits(n);
    }
    if (flags & 0x02) {
        rec.hasFill0 = true;
        rec.fill0 = r.getBits(static_cast<int>(w.fillBits));
    }
    if (flags & 0x04) {
        rec.hasFill1 = true;
        rec.fill1 = r.getBits(static_cast<int>(w.fillBits));
    }
    if (flags & 0x08) {
        rec.hasLine = true;
        rec.line = r.getBits(static_cast<int>(w.lineBits));
    }
    // New style arrays: only DefineShape2 and later, never in morph shapes.
    if ((flags & 0x10) && kind == StyleKind::Shape && tagCode != kTagDefineShape) {
        rec.newStyles = true;
        r.syncBits();
        r.initBits();
        w.readStyleArrays();
        w.readBits();
    }
    return rec;
}

// The walk state of one shape's records: the pen and the current styles.
struct Pen {
    SPOINT at{0, 0};
    uint32_t fill0 = 0, fill1 = 0, line = 0;

    void apply(const Record& rec, const RecordWalker& w) {
        if (rec.newStyles)
            fill0 = fill1 = line = 0;
        if (rec.moveTo)
            at = rec.moveToPoint;
        if (rec.hasFill0)
            fill0 = w.fillId(rec.fill0);
        if (rec.hasFill1)
            fill1 = w.fillId(rec.fill1);
        if (rec.hasLine)
            line = w.lineId(rec.line);
    }
    ShapeSegment edge(const Record& rec) {
        ShapeSegment s;
        s.start = at;
        s.straight = rec.straight;
        if (rec.straight) {
            s.end = {at.x + rec.adx, at.y + rec.ady};
            s.control = {static_cast<int32_t>((static_cast<int64_t>(s.start.x) + s.end.x) / 2),
                         static_cast<int32_t>((static_cast<int64_t>(s.start.y) + s.end.y) / 2)};
        } else {
            s.control = {at.x + rec.cdx, at.y + rec.cdy};
            s.end = {s.control.x + rec.adx, s.control.y + rec.ady};
        }
        s.fill0 = fill0;
        s.fill1 = fill1;
        s.line = line;
        at = s.end;
        return s;
    }
};

}  // namespace

ShapeOutline readShapeOutline(const uint8_t* data, int32_t length, uint16_t tagCode, uint8_t shapeFlags) {
    ShapeOutline out;
    out.nonZero = tagCode == kTagDefineShape4 && (shapeFlags & 0x04);
    SwfReader r;
    r.init(data, 0, length);
    StyleReader styles{r, tagCode, StyleKind::Shape};
    RecordWalker w{r, styles, out, nullptr};
    w.readStyleArrays();
    w.readBits();
    Pen pen;
    for (;;) {
        Record rec = readRecord(r, w, StyleKind::Shape, tagCode);
        if (r.error || rec.kind == Record::End)
            break;
        if (rec.kind == Record::Style)
            pen.apply(rec, w);
        else
            out.segments.push_back(pen.edge(rec));
    }
    r.syncBits();
    out.error = r.error || r.position > length;
    return out;
}

ShapeOutline readMorphOutline(const uint8_t* data, int32_t length, uint16_t tagCode, uint16_t ratio) {
    ShapeOutline out;
    if (length < 4) {
        out.error = true;
        return out;
    }
    uint32_t offset = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                      static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    if (offset > static_cast<uint32_t>(length - 4)) {
        out.error = true;
        return out;
    }
    SwfReader r;
    r.init(data, 4, length);
    SwfReader endReader;
    endReader.init(data, static_cast<int32_t>(4 + offset), length);
    StyleReader styles{r, tagCode, StyleKind::Morph};
    std::vector<int32_t> endWidths;
    RecordWalker w{r, styles, out, &endWidths};
    w.readStyleArrays();
    w.readBits();
    ShapeOutline endShape;
    StyleReader endStyles{endReader, tagCode, StyleKind::Morph};
    RecordWalker ew{endReader, endStyles, endShape, nullptr};
    ew.readBits();
    int32_t t = ratio == 0xffff ? 0x10000 : ratio;
    for (size_t i = 0; i < out.lineWidths.size() && i < endWidths.size(); ++i)
        out.lineWidths[i] = lerpValue(out.lineWidths[i], endWidths[i], t);
    Pen pen, endPen;
    for (;;) {
        Record rec = readRecord(r, w, StyleKind::Morph, tagCode);
        if (r.error || rec.kind == Record::End)
            break;
        if (rec.kind == Record::Style) {
            pen.apply(rec, w);
            continue;
        }
        // The paired end edge; a style record of the end shape between two
        // edges only moves its pen.
        Record endRec = readRecord(endReader, ew, StyleKind::Morph, tagCode);
        while (!endReader.error && endRec.kind == Record::Style) {
            if (endRec.moveTo)
                endPen.at = endRec.moveToPoint;
            endRec = readRecord(endReader, ew, StyleKind::Morph, tagCode);
        }
        if (endReader.error || endRec.kind != Record::Edge) {
            r.error = 1;
            break;
        }
        ShapeSegment a = pen.edge(rec);
        ShapeSegment b = endPen.edge(endRec);
        ShapeSegment s = a;
        s.straight = a.straight && b.straight;
        s.start = {lerpValue(a.start.x, b.start.x, t), lerpValue(a.start.y, b.start.y, t)};
        s.control = {lerpValue(a.control.x, b.control.x, t), lerpValue(a.control.y, b.control.y, t)};
        s.end = {lerpValue(a.end.x, b.end.x, t), lerpValue(a.end.y, b.end.y, t)};
        out.segments.push_back(s);
    }
    out.error = r.error != 0;
    return out;
}

ShapeOutline outlineOfDefinition(const CharacterDef* def, uint16_t ratio) {
    if (!def || !def->data || def->dataLength <= 0 || def->dataLength == CharacterDef::kLengthUnknown)
        return {};
    if (def->kind == kCharShape)
        return readShapeOutline(def->data, def->dataLength, def->tagCode, def->payload.shape.shapeFlags);
    if (def->kind == kCharMorphShape)
        return readMorphOutline(def->data, def->dataLength, def->tagCode, ratio);
    return {};
}

}  // namespace tuvo
