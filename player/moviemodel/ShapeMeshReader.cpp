/*
 * Turns the shape, morph shape and glyph records of a movie into meshes for the renderer. The two
 * enter methods step over a record's header and choose the colour and line style forms that the
 * later reads depend on, so they run first on the same reader. readShape alternates between a
 * block of styles and a run of outline records, with at most one mesh for each block, while
 * readMorphShape walks the start and end outlines with two readers side by side. Styles wait in
 * fills_ and lines_, which own them until a finished mesh or morph shape takes them over.
 */
#include "player/moviemodel/ShapeMeshReader.h"

#include "player/movie/swf/SwfReader.h"
#include "player/movie/swf/SwfTags.h"
#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/MeshBuilder.h"
#include "player/render/gpu/MorphShape.h"
#include "player/render/gpu/RenderCache.h"
#include "player/render/gpu/VectorMesh.h"

namespace tuvo {

namespace {

// A first byte of 0xff is an escape for a 16-bit count: the bytes FF 2C 01 give 300, while 05
// alone gives 5.
uint32_t readCount(SwfReader& r) {
    uint32_t n = r.readU8();
    return n == 0xff ? r.readU16() : n;
}

uint32_t readColor(ShapeParseContext& c) { return c.reader->readColor(c.colors); }

FixedMatrix readFixedMatrix(SwfReader& r) {
    SMATRIX m;
    r.readMatrix(m);
    return toFixedMatrix(m);
}

// The top two bits choose the spread: 0x40 reflects, 0x80 repeats, and both 0x00 and 0xC0 pad.
uint32_t spreadOf(uint32_t header) {
    switch (header >> 6) {
    case 1:
        return kSpreadReflect;
    case 2:
        return kSpreadRepeat;
    default:
        return kSpreadPad;
    }
}

// Passes over a rectangle of four fields whose width is in its first five bits. A width of 15
// takes 5 + 60 = 65 bits, so 9 bytes once aligned again.
void skipRect(SwfReader& r) {
    r.initBits();
    int n = static_cast<int>(r.getBits(5));
    for (int i = 0; i < 4; ++i)
        r.getBits(n);
    r.syncBits();
}

}  // namespace

// On success the reader stands at the first fill style, where readShape begins. Another tag code
// returns false before anything is read or set.
bool ShapeMeshReader::enterShapeBody(SwfReader& r, int tagCode, ShapeParseContext& context, LineStyleKind& lines) {
    if (tagCode != kTagDefineShape && tagCode != kTagDefineShape2 && tagCode != kTagDefineShape3 &&
        tagCode != kTagDefineShape4)
        return false;
    r.readU16();
    skipRect(r);
    // Colours carry an alpha byte only from DefineShape3 on. With the wrong choice here every
    // colour would be read at the wrong length and the rest of the record would be out of step.
    context.colors =
        tagCode == kTagDefineShape3 || tagCode == kTagDefineShape4 ? Alpha::With : Alpha::Without;
    lines = LineStyleKind::Basic;
    context.evenOdd = true;
    if (tagCode == kTagDefineShape4) {
        skipRect(r);
        uint32_t flags = r.readU8();
        // Bit 2: the fills use the non-zero winding rule.
        context.evenOdd = !(flags & 4);
        lines = LineStyleKind::Extended;
    }
    return !r.error;
}

// Leaves the reader at the 32-bit offset that readMorphShape reads first. The winding rule in the
// context is not touched, as the morph path does not use it.
bool ShapeMeshReader::enterMorphBody(SwfReader& r, int tagCode, ShapeParseContext& context, LineStyleKind& lines) {
    if (tagCode != kTagDefineMorphShape && tagCode != kTagDefineMorphShape2)
        return false;
    r.readU16();
    // Two rectangles, for the start and the end outline. DefineMorphShape2 adds another such pair
    // and a flags byte, which is read only to get past it.
    skipRect(r);
    skipRect(r);
    context.colors = Alpha::With;
    lines = LineStyleKind::Basic;
    if (tagCode == kTagDefineMorphShape2) {
        skipRect(r);
        skipRect(r);
        r.readU8();
        lines = LineStyleKind::Extended;
    }
    return !r.error;
}

// Deletes only styles that no mesh has taken: after a hand-over both vectors are cleared without
// deleting, so nothing is freed twice.
void ShapeMeshReader::discardStyles() {
    for (GpuPaint* p : fills_)
        delete p;
    for (GpuLineStyle* l : lines_)
        delete l;
    fills_.clear();
    lines_.clear();
}

// The caller owns the result. Null means an unknown fill type, whose length can't be known, so the
// callers give up the whole shape.
GpuPaint* ShapeMeshReader::readFillStyle(ShapeParseContext& c) {
    SwfReader& r = *c.reader;
    uint32_t type = r.readU8();
    if (type == 0x00) {
        auto* solid = new SolidColorPaint();
        solid->setColor(readColor(c));
        return solid;
    }
    if (type == 0x10 || type == 0x12 || type == 0x13) {
        auto* g = new GradientPaint(type == 0x10 ? kGradientLinear : type == 0x12 ? kGradientRadial : kGradientFocal);
        g->setMatrix(readFixedMatrix(r));
        // One byte packs three values. 0x53 means 3 records (low four bits), interpolation 1 (bits
        // 4 and 5) and a reflecting spread (top two bits).
        uint32_t header = r.readU8();
        uint32_t n = header & 15;
        // The count comes from four bits, so it is at most 15 and fits these arrays.
        uint32_t colors[16];
        uint8_t ratios[16];
        for (uint32_t i = 0; i < n; ++i) {
            ratios[i] = static_cast<uint8_t>(r.readU8());
            colors[i] = readColor(c);
        }
        g->setRecords(n, colors, ratios);
        g->setSpread(spreadOf(header));
        // Only the value 1 selects interpolation 1; 2 and 3 fall back to 0.
        g->setInterpolation(((header >> 4) & 3) == 1 ? 1 : 0);
        // Only type 0x13 has this extra field after its records. It is a signed value with 8
        // fraction bits, so a raw 128 gives about 0.5.
        if (type == 0x13)
            g->setFocalPoint(r.error ? 0.0f : static_cast<float>(r.readS16()) * 256.0f / 65535.0f);
        g->rehash();
        return g;
    }
    if (type >= 0x40 && type <= 0x43) {
        uint16_t id = static_cast<uint16_t>(r.readU16());
        // Read before the bitmap is looked up, so that the reader stands after the whole fill even
        // when the plain colour is returned instead.
        FixedMatrix m = readFixedMatrix(r);
        bool translucent = false;
        GpuTextureSource* image = c.bitmaps ? c.bitmaps->bitmapFor(id, translucent) : nullptr;
        if (!image) {
            // A bitmap fill naming no bitmap paints opaque red.
            auto* red = new SolidColorPaint();
            red->setColor(0xffff0000u);
            return red;
        }
        auto* b = new BitmapPaint();
        b->image = image;
        b->translucent = translucent ? 1 : 0;
        b->setMatrix(m);
        // The low two bits turn things off: 0x40 repeats and smooths, 0x41 only smooths, 0x42 only
        // repeats, and 0x43 does neither unless forceSmoothing is set.
        b->repeat = (type & 1) == 0 ? 1 : 0;
        b->smooth = ((type & 2) == 0 || c.forceSmoothing) ? 1 : 0;
        return b;
    }
    return nullptr;
}

GpuLineStyle* ShapeMeshReader::readLineStyle(ShapeParseContext& c, LineStyleKind kind) {
    SwfReader& r = *c.reader;
    auto* style = new GpuLineStyle();
    style->setWidth(r.readU16());
    if (kind == LineStyleKind::Extended) {
        uint32_t flags = r.readU8();
        uint32_t second = r.readU8();
        // For flags 0x98 the start cap is 2, the join is 1, and bit 3 announces a fill in place of
        // a colour.
        style->startCap = flags >> 6;
        style->join = (flags >> 4) & 3;
        style->scaleFlags = flags & 6;
        style->endCap = second & 3;
        // The limit is in the data only for a miter join. Reading it for another join would take
        // two bytes of the fill or colour that follows.
        style->setMiterLimit(style->join == kJoinMiter ? static_cast<uint16_t>(r.readU16()) : 0);
        if (flags & 8) {
            GpuPaint* fill = readFillStyle(c);
            if (!fill) {
                delete style;
                return nullptr;
            }
            style->setFill(fill);
            return style;
        }
    }
    auto* solid = new SolidColorPaint();
    solid->setColor(readColor(c));
    style->setFill(solid);
    return style;
}

// Replaces the current styles with the next block. On failure the styles read so far stay in the
// vectors until the next discardStyles.
bool ShapeMeshReader::readStyles(ShapeParseContext& c, LineStyleKind lines) {
    discardStyles();
    SwfReader& r = *c.reader;
    uint32_t n = readCount(r);
    for (uint32_t i = 0; i < n && !r.error; ++i) {
        GpuPaint* p = readFillStyle(c);
        if (!p)
            return false;
        fills_.push_back(p);
    }
    uint32_t m = readCount(r);
    for (uint32_t i = 0; i < m && !r.error; ++i) {
        GpuLineStyle* l = readLineStyle(c, lines);
        if (!l)
            return false;
        lines_.push_back(l);
    }
    return !r.error;
}

// Reads one run of records up to the end record, a change of styles or a reader error. endReached
// tells readShape whether to stop or to read another block of styles.
VectorMesh* ShapeMeshReader::readShapeRecords(MeshBuilder& builder, ShapeParseContext& c, bool& endReached) {
    SwfReader& r = *c.reader;
    MeshBuilder::EvenOdd rule = c.evenOdd ? MeshBuilder::EvenOdd::Yes : MeshBuilder::EvenOdd::No;
    r.initBits();
    uint32_t bits = r.getBits(8);
    // Bit widths of the style indices in this run: 0x21 means 2 bits for a fill and 1 bit for a
    // line. They are read anew after each block of styles.
    int fillBits = static_cast<int>(bits >> 4), lineBits = static_cast<int>(bits & 15);
    builder.begin(static_cast<uint32_t>(fills_.size()), static_cast<uint32_t>(lines_.size()));
    builder.moveTo(0, 0);
    int32_t x = 0, y = 0;
    // With both widths zero no style can be selected, so edges only move the current point and are
    // not passed on.
    bool passEdges = fillBits != 0 || lineBits != 0;
    while (!r.error) {
        uint32_t f = r.getBits(6);
        if (f >= 32) {
            // The low four bits hold the field width less 2. For f = 51 (binary 110011) the record
            // is a straight edge with fields of 3 + 2 = 5 bits.
            int n = static_cast<int>(f & 15) + 2;
            if (f & 16) {
                // A first bit of 1 gives both distances. Otherwise the second bit picks a vertical
                // (1) or a horizontal (0) line, which stores one distance only.
                if (r.getBit()) {
                    x += r.getSignedBits(n);
                    y += r.getSignedBits(n);
                } else if (r.getBit()) {
                    y += r.getSignedBits(n);
                } else {
                    x += r.getSignedBits(n);
                }
                if (passEdges && !r.error)
                    builder.lineTo(x, y);
            } else {
                // Every distance counts from the point before it: the control from the current
                // point, the anchor from the control. The two declarators are evaluated in order,
                // so x is read before y.
                int32_t cx = x + r.getSignedBits(n), cy = y + r.getSignedBits(n);
                x = cx + r.getSignedBits(n);
                y = cy + r.getSignedBits(n);
                if (passEdges && !r.error)
                    builder.curveTo(cx, cy, x, y);
            }
            continue;
        }
        if (f == 0) {
            r.syncBits();
            endReached = true;
            return builder.finish();
        }
        // Move values are positions from the shape's origin, not distances. They are held back
        // until it is known that no new styles follow.
        int32_t mx = x, my = y;
        if (f & 1) {
            int n = static_cast<int>(r.getBits(5));
            mx = r.getSignedBits(n);
            my = r.getSignedBits(n);
        }
        uint32_t fill0 = (f & 2) ? r.getBits(fillBits) : 0, fill1 = (f & 4) ? r.getBits(fillBits) : 0;
        uint32_t line = (f & 8) ? r.getBits(lineBits) : 0;
        if (f & 16) {
            // New styles follow; this record's move and selections are not
            // applied.
            r.syncBits();
            // False tells readShape to read the next block of styles. After a reader error it is
            // true, which ends the loop there.
            endReached = r.error != 0;
            return builder.finish();
        }
        // Index 0 means no fill and index 1 is fills_[0], so an index equal to the size is still
        // valid. With 3 fills, 3 is kept and 4 becomes 0.
        if (f & 2)
            builder.setFill0(fill0 <= fills_.size() ? fill0 : 0, rule);
        if (f & 4)
            builder.setFill1(fill1 <= fills_.size() ? fill1 : 0, rule);
        if (f & 8)
            builder.setLine(line <= lines_.size() ? line : 0);
        if (f & 1) {
            x = mx, y = my;
            builder.moveTo(x, y);
        }
    }
    // Reached only by a reader error. readShape then finds that error and drops the meshes it has
    // gathered.
    r.syncBits();
    endReached = true;
    return builder.finish();
}

ShapeCacheEntry* ShapeMeshReader::readShape(MeshBuilder& builder, ShapeParseContext& c, LineStyleKind lines,
                                            CoordinateRange range) {
    builder.setLargeCoordinates(range == CoordinateRange::Large);
    ShapeCacheEntry* entry = nullptr;
    // Each pass handles one block of styles and the outline drawn with it. If the styles can't be
    // read, the loop ends and the earlier meshes are deleted with the entry.
    while (readStyles(c, lines)) {
        bool endReached = false;
        VectorMesh* mesh = readShapeRecords(builder, c, endReached);

        if (mesh) {
            // Mesh styles are numbered from 1, as in the records, since 0 stands for none.
            for (uint32_t i = 0; i < fills_.size(); ++i)
                mesh->setFillStyle(i + 1, fills_[i]);
            for (uint32_t i = 0; i < lines_.size(); ++i)
                mesh->setLineStyle(i + 1, lines_[i]);
            // The mesh holds the styles now. They must be out of the vectors before the next
            // readStyles, which deletes what it finds there.
            fills_.clear();
            lines_.clear();
            if (!entry)
                entry = new ShapeCacheEntry();
            entry->addMesh(mesh);
        }
        if (endReached) {
            if (c.reader->error) {
                delete entry;
                return nullptr;
            }
            // Still null when no block gave a mesh, so a null result does not by itself mean
            // broken data.
            return entry;
        }
    }
    delete entry;
    return nullptr;
}

// Glyph outlines have no style lists and start directly with the index widths. The empty slot
// makes fill index 1 pass the range check in readShapeRecords, while any higher index becomes 0.
VectorMesh* ShapeMeshReader::readGlyph(MeshBuilder& builder, ShapeParseContext& c, CoordinateRange range) {
    builder.setLargeCoordinates(range == CoordinateRange::Large);
    discardStyles();
    fills_.push_back(nullptr);  // one fill slot the caller paints
    bool endReached = false;
    c.evenOdd = true;
    VectorMesh* mesh = readShapeRecords(builder, c, endReached);
    fills_.clear();
    return mesh;
}

// Works like readFillStyle, but the values come in start and end pairs. Type 0x13 is not accepted
// here and gives null, which makes readMorphShape fail.
GpuPaint* ShapeMeshReader::readMorphFillStyle(ShapeParseContext& c) {
    SwfReader& r = *c.reader;
    uint32_t type = r.readU8();
    if (type == 0x00) {
        auto* solid = new MorphSolidPaint();
        solid->startColor = readColor(c);
        solid->endColor = readColor(c);
        solid->setRatio(0.0f);
        return solid;
    }
    if (type == 0x10 || type == 0x12) {
        auto* g = new MorphGradientPaint(type == 0x10 ? kGradientLinear : kGradientRadial);
        g->startMatrix = readFixedMatrix(r);
        g->endMatrix = readFixedMatrix(r);
        uint32_t header = r.readU8();
        uint32_t n = header & 15;
        uint32_t sc[16], ec[16];
        uint8_t sr[16], er[16];
        // Each record interleaves the two sides: start ratio, start colour, end ratio, end colour.
        // They go into separate arrays because setRecords takes them apart.
        for (uint32_t i = 0; i < n; ++i) {
            sr[i] = static_cast<uint8_t>(r.readU8());
            sc[i] = readColor(c);
            er[i] = static_cast<uint8_t>(r.readU8());
            ec[i] = readColor(c);
        }
        g->setRecords(n, sc, sr, ec, er);
        // Bit 6 is tested first, so a header of 0xC0 reflects here, whereas spreadOf pads for it.
        g->setSpread((header & 0x40) ? kSpreadReflect : (header & 0x80) ? kSpreadRepeat : kSpreadPad);
        g->setRatio(0.0f);
        return g;
    }
    if (type >= 0x40 && type <= 0x43) {
        uint16_t id = static_cast<uint16_t>(r.readU16());
        FixedMatrix start = readFixedMatrix(r), end = readFixedMatrix(r);
        bool translucent = false;
        GpuTextureSource* image = c.bitmaps ? c.bitmaps->bitmapFor(id, translucent) : nullptr;
        if (!image) {
            // A morph bitmap fill naming no bitmap paints opaque blue.
            auto* blue = new MorphSolidPaint();
            blue->startColor = blue->endColor = 0xff0000ffu;
            blue->setRatio(0.0f);
            return blue;
        }
        auto* b = new MorphBitmapPaint();
        b->image = image;
        b->translucent = translucent ? 1 : 0;
        b->startMatrix = start;
        // Up to version 7 the bitmap keeps its start matrix throughout the morph. The end matrix
        // has been read all the same, to keep the reader in step.
        b->endMatrix = c.swfVersion > 7 ? end : start;
        b->repeat = (type & 1) == 0 ? 1 : 0;
        b->smooth = (type & 2) == 0 ? 1 : 0;
        b->setRatio(0.0f);
        return b;
    }
    return nullptr;
}

// Both widths come before the flags, and one set of caps, join and miter limit serves both ends of
// the morph.
GpuLineStyle* ShapeMeshReader::readMorphLineStyle(ShapeParseContext& c, LineStyleKind kind) {
    SwfReader& r = *c.reader;
    auto* style = new MorphLineStyle();
    style->startWidth = static_cast<uint16_t>(r.readU16());
    style->endWidth = static_cast<uint16_t>(r.readU16());
    if (kind == LineStyleKind::Extended) {
        uint32_t flags = r.readU8();
        uint32_t second = r.readU8();
        style->startCap = flags >> 6;
        style->join = (flags >> 4) & 3;
        style->endCap = second & 3;
        style->setMiterLimit(style->join == kJoinMiter ? static_cast<uint16_t>(r.readU16()) : 0);
        if (flags & 8) {
            GpuPaint* fill = readMorphFillStyle(c);
            if (!fill) {
                delete style;
                return nullptr;
            }
            style->setFill(fill);
            style->setRatio(0.0f);
            return style;
        }
    }
    auto* solid = new MorphSolidPaint();
    solid->startColor = readColor(c);
    solid->endColor = readColor(c);
    solid->setRatio(0.0f);
    style->setFill(solid);
    style->setRatio(0.0f);
    return style;
}

namespace {

// One edge of a morph shape: the control and anchor after it. A straight
// edge becomes a curve with its control at the middle.
bool readMorphEdge(SwfReader& r, int32_t& x, int32_t& y, int32_t& cx, int32_t& cy) {
    // The caller has already taken the bit that marks an edge, so five bits remain: the straight
    // flag and the width less 2. Binary 10001 is a straight edge with 3-bit fields.
    uint32_t head = r.getBits(5);
    int n = static_cast<int>(head & 15) + 2;
    if (head & 16) {
        int32_t nx = x, ny = y;
        if (r.getBit()) {
            nx += r.getSignedBits(n);
            ny += r.getSignedBits(n);
        } else if (r.getBit()) {
            ny += r.getSignedBits(n);
        } else {
            nx += r.getSignedBits(n);
        }
        // The middle is rounded down: from x = 10 to 15 the control is 25 >> 1 = 12. It lets a
        // straight edge on one side pair with a curve on the other.
        cx = (x + nx) >> 1;
        cy = (y + ny) >> 1;
        x = nx, y = ny;
        return false;
    }
    cx = x + r.getSignedBits(n);
    cy = y + r.getSignedBits(n);
    x = cx + r.getSignedBits(n);
    y = cy + r.getSignedBits(n);
    return true;
}

}  // namespace

// Returns null for an unknown style, a bad offset or an outline that yields no shape. Styles not
// handed over stay in the vectors for the next discardStyles.
MorphCacheEntry* ShapeMeshReader::readMorphShape(MorphRecorder& recorder, ShapeParseContext& c, LineStyleKind lines,
                                                 CoordinateRange range) {
    SwfReader& s = *c.reader;
    uint32_t offset = s.readU32();
    // The offset counts from the byte after its own field: with the reader at 40 after the field
    // and an offset of 100, the end outline begins at 140.
    int32_t endStart = s.position + static_cast<int32_t>(offset);
    discardStyles();
    uint32_t n = readCount(s);
    for (uint32_t i = 0; i < n && !s.error; ++i) {
        GpuPaint* p = readMorphFillStyle(c);
        if (!p)
            return nullptr;
        fills_.push_back(p);
    }
    uint32_t m = readCount(s);
    for (uint32_t i = 0; i < m && !s.error; ++i) {
        GpuLineStyle* l = readMorphLineStyle(c, lines);
        if (!l)
            return nullptr;
        lines_.push_back(l);
    }
    // Checked after the styles, when s.position is where the start outline begins. The end outline
    // may not begin before that point or past the data.
    if (s.error || endStart < s.position || endStart > s.length())
        return nullptr;
    SwfReader e;
    e.initShared(s.block, endStart, s.end > 0 ? s.end : -1);
    recorder.setLargeCoordinates(range == CoordinateRange::Large);
    s.initBits();
    e.initBits();
    uint32_t bits = s.getBits(8);
    // Read only to bring the end reader to its first record. The widths of the start outline are
    // used for both sides.
    e.getBits(8);
    int fillBits = static_cast<int>(bits >> 4), lineBits = static_cast<int>(bits & 15);
    recorder.begin(static_cast<uint32_t>(fills_.size()), static_cast<uint32_t>(lines_.size()));
    recorder.moveTo(0, 0, 0, 0);
    int32_t sx = 0, sy = 0, ex = 0, ey = 0;
    // A move on either side is held until both sides reach an edge, so that one moveTo carries
    // both points. A side without a move keeps its current point.
    bool movePending = false;
    // The type bit of the next record is read ahead on each side, so one side can wait at an edge
    // while the other works through its style changes.
    uint32_t sType = s.getBit(), eType = e.getBit();
    while (!s.error && !e.error) {
        // Start records go first and alone set the fills and the line. The end side waits until
        // the start side is at an edge.
        if (sType == 0) {
            uint32_t flags = s.getBits(5);
            // An end record and a change of styles both finish the outline: a morph has a single
            // block of styles.
            if (flags == 0 || (flags & 16))
                break;
            if (flags & 1) {
                int k = static_cast<int>(s.getBits(5));
                sx = s.getSignedBits(k);
                sy = s.getSignedBits(k);
                movePending = true;
            }
            if (flags & 2)
                recorder.setFill0(s.getBits(fillBits));
            if (flags & 4)
                recorder.setFill1(s.getBits(fillBits));
            if (flags & 8)
                recorder.setLine(s.getBits(lineBits));
            sType = s.getBit();
            continue;
        }
        if (eType == 1) {
            if (movePending)
                recorder.moveTo(sx, sy, ex, ey);
            int32_t scx, scy, ecx, ecy;
            bool sCurved = readMorphEdge(s, sx, sy, scx, scy);
            bool eCurved = readMorphEdge(e, ex, ey, ecx, ecy);
            // One curved side is enough for a curve, since readMorphEdge has given the straight
            // side a control point as well. With both widths zero nothing is recorded, but both
            // points still advance.
            if (bits != 0) {
                if (sCurved || eCurved)
                    recorder.curveTo(scx, scy, sx, sy, ecx, ecy, ex, ey);
                else
                    recorder.lineTo(sx, sy, ex, ey);
            }
            sType = s.getBit();
            eType = e.getBit();
            movePending = false;
            continue;
        }
        uint32_t flags = e.getBits(5);
        if (flags == 0 || (flags & 16))
            break;
        if (flags & 1) {
            int k = static_cast<int>(e.getBits(5));
            ex = e.getSignedBits(k);
            ey = e.getSignedBits(k);
            movePending = true;
        }
        // Selections on the end side are read past and dropped. Skipping the reads would leave the
        // end reader in the middle of the record.
        if (flags & 2)
            e.getBits(fillBits);
        if (flags & 4)
            e.getBits(fillBits);
        if (flags & 8)
            e.getBits(lineBits);
        eType = e.getBit();
    }
    MorphShape* shape = recorder.finish();
    if (!shape)
        return nullptr;
    // Same numbering from 1 as in readShape. The vectors are cleared afterwards because the shape
    // holds the styles from here on.
    for (uint32_t i = 0; i < fills_.size(); ++i)
        shape->setFillStyle(i + 1, fills_[i]);
    for (uint32_t i = 0; i < lines_.size(); ++i)
        shape->setLineStyle(i + 1, lines_[i]);
    fills_.clear();
    lines_.clear();
    auto* entry = new MorphCacheEntry();
    entry->addShape(shape);
    return entry;
}

}  // namespace tuvo
