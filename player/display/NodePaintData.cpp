/*
 * Turns what a display node draws into edges and fills for the rasterizer and keeps the result on
 * the node. A build first hands content, bitmaps and video to their own builders, then compares
 * the inputs recorded in the node's paint data with the present ones: equal inputs return the data
 * as it is, a pure shift can move its edges, and anything else rebuilds it. A rebuild from shape
 * records collects edges and strokes, joins them into one chain and links the fills in style
 * order, in that sequence. A separate path feeds only the filled outlines to a caller's edge
 * builder and leaves the node's data alone.
 */
#include "player/display/NodePaintData.h"

#include <algorithm>
#include <utility>

#include "player/base/geom/SCURVE.h"
#include "player/core/CorePlayer.h"
#include "player/display/BitmapNode.h"
#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/NodeContent.h"
#include "player/display/ShapeRecordWalk.h"
#include "player/display/VideoNode.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/CharacterPixels.h"
#include "player/moviemodel/ShapeRasterFills.h"
#include "player/moviemodel/ShapeReader.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/render/raster/RasterContext.h"

namespace tuvo {

namespace {

// Exchanges the end points and keeps the control point, so the same curve is run from its other
// end.
SCURVE reversedCurveOf(const ShapeCurve& c) {
    ShapeCurve r = c;
    std::swap(r.x1, r.x2);
    std::swap(r.y1, r.y2);
    return curveOfShapeEdge(r);
}

// A definition without a movie counts as version 51 and so passes the version tests for 8 and 10
// below. The definition must not be null.
int32_t versionOf(const CharacterDef* def) { return def->owner ? def->owner->swfVersion() : 51; }

// Colour transform and scale-9 mapping keep their defaults here; buildPaintData sets them itself,
// while addFilledOutlines needs only geometry.
ShapeWalkSetup walkSetup(const CharacterDef* def, const SMATRIX& matrix, int32_t aaFactor) {
    ShapeWalkSetup setup;
    setup.movie = def->owner;
    setup.matrix = matrix;
    setup.antiAliasFactor = aaFactor;
    return setup;
}

}  // namespace

// Version 7 selects the older rules, version 8 the newer ones. The bitmap source is left for the
// caller to set.
ShapeFillSetup fillSetupFor(const SMATRIX& render, int32_t swfVersion, int32_t aaFactor) {
    ShapeFillSetup setup;
    setup.matrices.render = render;
    setup.matrices.swfVersion = swfVersion;
    setup.matrices.antiAliasFactor = aaFactor;
    setup.matrices.rules = swfVersion >= 8 ? PlayerRules::Swf8 : PlayerRules::BeforeSwf8;
    return setup;
}

// For a straight edge the record's control point is not read.
SCURVE curveOfShapeEdge(const ShapeCurve& c) {
    SCURVE out;
    if (c.straight)
        makeLineCurve(out, {c.x1, c.y1}, {c.x2, c.y2});
    else
        out.set({c.x1, c.y1}, {c.cx, c.cy}, {c.x2, c.y2});
    return out;
}

namespace {

// Matrices are compared bit by bit, the outer, the inner and those of the nine cells, because one
// differing cell would place edges differently.
bool sameMapping(const Scale9Mapping& a, const Scale9Mapping& b) {
    if (!(a.grid == b.grid) || !sameMatrixBits(a.outer, b.outer) || !sameMatrixBits(a.inner, b.inner))
        return false;
    for (int i = 0; i < 9; ++i)
        if (!sameMatrixBits(a.cells[i], b.cells[i]))
            return false;
    return true;
}

// Compares each bitmap's present raster with the one noted at build time, by pointer; a replaced
// raster makes the data unfit for reuse.
bool bitmapsUnchanged(const NodePaintData& p) {
    if (!p.bitmaps)
        return true;
    for (const auto& [core, raster] : *p.bitmaps)
        if (core->rasterBitmap() != raster)
            return false;
    return true;
}

// Sub-pixel coordinates this far from the origin leave room for the sums
// of the edge builder: no step of a build wraps.
constexpr int64_t kShiftLimit = int64_t{1} << 29;

// Both ends are exclusive: 536870911 passes, 536870912 does not.
bool withinShiftLimit(int64_t v) { return v > -kShiftLimit && v < kShiftLimit; }

// Moves the fill edges of data built under `p.matrix` to what a build under
// `matrix` would make, when the two differ by their translation alone: a
// point's translation is added after its linear part is rounded, and every
// later step of the edge builder (splits at extremes, halves, averages of
// points) commutes with adding one whole number of sub-pixels to all of
// them. Strokes (snapped to the pixel grid) and fills whose pixels follow the
// matrix (gradients, bitmaps) are not moved: false, nothing changed.
bool moveByTranslation(NodePaintData& p, const SMATRIX& matrix) {
    const SMATRIX& old = p.matrix;
    if (old.a != matrix.a || old.b != matrix.b || old.c != matrix.c || old.d != matrix.d || old.mode != matrix.mode)
        return false;
    if ((p.strokes && p.strokes->edgeCount() != 0) || p.scale9 || (p.bitmaps && !p.bitmaps->empty()))
        return false;
    for (const auto& f : p.fills)
        if (f->kind != kFillSolid)
            return false;
    if (!withinShiftLimit(old.tx) || !withinShiftLimit(old.ty) || !withinShiftLimit(matrix.tx) ||
        !withinShiftLimit(matrix.ty))
        return false;
    // Both translations lie within 2^29, so each difference stays below 2^30 and the casts to 32
    // bits further down lose nothing. With old.tx 100 and matrix.tx 140, dx is 40 and an x1 of 25
    // becomes 65.
    int64_t dx = int64_t{matrix.tx} - old.tx;
    int64_t dy = int64_t{matrix.ty} - old.ty;
    // Every coordinate and its moved value lie inside the limit when the
    // extremes do.
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    // The range starts at a real point, not at 0: edges from 500 to 900 would otherwise be tested
    // as 0 to 900, and a large shift could be refused for a point no edge has.
    if (const RasterEdge* e = p.firstEdge) {
        left = right = e->x1;
        top = bottom = e->y1;
    }
    auto widen = [](int32_t v, int32_t& low, int32_t& high) {
        low = v < low ? v : low;
        high = v > high ? v : high;
    };
    for (const RasterEdge* e = p.firstEdge; e; e = e->next) {
        widen(e->x1, left, right);
        widen(e->cx, left, right);
        widen(e->x2, left, right);
        widen(e->y1, top, bottom);
        widen(e->cy, top, bottom);
        widen(e->y2, top, bottom);
    }
    // Tests the range before and after the shift in 64 bits. A high of 536870000 moved by 1000
    // gives 536871000, past the limit, so the data is rebuilt instead.
    auto movable = [](int64_t low, int64_t high, int64_t by) {
        return withinShiftLimit(low) && withinShiftLimit(high) && withinShiftLimit(low + by) &&
               withinShiftLimit(high + by);
    };
    if (p.firstEdge && (!movable(left, right, dx) || !movable(top, bottom, dy)))
        return false;
    // Writing starts only after the last test that can refuse, so the edges are never left half
    // moved.
    for (RasterEdge* e = p.firstEdge; e; e = e->next) {
        e->x1 += static_cast<int32_t>(dx);
        e->cx += static_cast<int32_t>(dx);
        e->x2 += static_cast<int32_t>(dx);
        e->y1 += static_cast<int32_t>(dy);
        e->cy += static_cast<int32_t>(dy);
        e->y2 += static_cast<int32_t>(dy);
    }
    // The next shift is measured from this matrix; with the old one left in place the same
    // distance would be added again.
    p.matrix = matrix;
    return true;
}

}  // namespace

// Tells whether existing paint data may stay on the node through a change, to be checked against
// its recorded inputs by the next buildPaintData. Nodes with their own content and nodes that own
// their definition are refused.
bool paintDataSurvivesChange(const DisplayNode* node) {
    return !node->content && !(node->flags & DisplayNode::kOwnsDefinition) &&
           (node->graphics() || hasShapeRecords(node->def));
}

// Deletes the node's previous data, so pointers to it, its edges or its fills end here. Only
// matrix, colour transform and factor are recorded; the caller must fill in the other inputs that
// buildPaintData compares.
NodePaintData* renewPaintData(DisplayNode* node, const SMATRIX& matrix, const SCXFORM& colorTransform,
                              int32_t aaFactor) {
    delete node->paintData;
    auto* p = new NodePaintData();
    node->paintData = p;
    p->matrix = matrix;
    p->colorTransform = colorTransform;
    p->aaFactor = aaFactor;
    return p;
}

// Returns null when the node has nothing to draw. For drawings, static text and shape records the
// node owns the result: callers must not delete it, and it lasts only until a later call rebuilds
// it.
NodePaintData* buildPaintData(DisplayNode* node, const SMATRIX& matrix, const SCXFORM& colorTransform,
                              RasterContext* context, const Scale9Mapping* scale9) {
    if (node->content)
        return node->content->paintData(matrix, colorTransform, context);
    const CharacterDef* def = node->def;
    if (def && def->kind == kCharBitmapWrapper)
        return buildBitmapPaintData(node, matrix, colorTransform, context);
    if (def && def->kind == kCharVideo)
        return buildVideoPaintData(node, matrix, colorTransform, context);
    GraphicsRecorder* drawing = node->graphics();
    bool staticText = def && def->kind == kCharStaticText && def->data && def->dataLength > 0 &&
                      def->dataLength != CharacterDef::kLengthUnknown;
    if (!drawing && !staticText && !hasShapeRecords(def))
        return nullptr;
    // The same commands can replay differently under other rules or another content version, so
    // both count as inputs beside the drawing's revision.
    int32_t drawingRules = 0, drawingVersion = 0;
    if (drawing) {
        drawingRules = node->rules() == PlayerRules::Swf8 ? 8 : 7;
        drawingVersion = GraphicsRecorder::contentVersion(node);
    }
    if (NodePaintData* p = node->paintData) {
        // Without a drawing, data stamped with a nonzero revision by an earlier drawing is not
        // taken for the definition's.
        bool sameDrawing = drawing ? p->drawingRevision == drawing->revision() && p->drawingRules == drawingRules &&
                                         p->drawingVersion == drawingVersion
                                   : p->drawingRevision == 0;
        // The definition is compared by address and also by its data pointer and length, so new
        // data under the same definition forces a rebuild. The test that both or neither have a
        // scale-9 mapping must come before sameMapping, which dereferences both.
        bool sameInputs = sameDrawing && p->def == def &&
                          (!def || (p->defData == def->data && p->defLength == def->dataLength)) &&
                          p->colorTransform == colorTransform && p->ratio == node->ratio() &&
                          p->aaFactor == context->aaFactor && bitmapsUnchanged(*p) &&
                          (p->scale9 != nullptr) == (scale9 != nullptr) &&
                          (!scale9 || sameMapping(*p->scale9, *scale9));
        if (sameInputs && sameMatrixBits(p->matrix, matrix))
            return p;
        // A solid shape that only changed its position gets its edges shifted here instead of
        // having its records walked again.
        if (sameInputs && !staticText && p->pointsFollowTranslation && moveByTranslation(*p, matrix))
            return p;
    }
    NodePaintData* p = renewPaintData(node, matrix, colorTransform, context->aaFactor);
    p->def = def;
    if (def) {
        p->defData = def->data;
        p->defLength = def->dataLength;
    }
    p->ratio = node->ratio();
    // Must be set before any stroke is built, and must live in the data: the stroke builder is
    // given its address.
    p->strokeDisplay = StrokeDisplay{context->aaFactor, 0, 0};
    if (scale9)
        p->scale9 = std::make_unique<Scale9Mapping>(*scale9);

    // Drawings and static text return from their own branches; the joining and linking at the end
    // of this function serve shape records only.
    if (drawing) {
        p->drawingRevision = drawing->revision();
        p->drawingRules = drawingRules;
        p->drawingVersion = drawingVersion;
        replayDrawing(*drawing, *p, drawingRules, drawingVersion);
        drawing->trimToCommands();
        return p;
    }
    if (staticText) {
        // A failed text raises the content error, yet the data is still returned with whatever was
        // built.
        if (!buildStaticText(def, *p, node->extras().textSelection) && def->owner && def->owner->player)
            def->owner->player->contentError().raise();
        return p;
    }
    int32_t version = versionOf(def);
    ShapeFillSetup fills = fillSetupFor(matrix, version, context->aaFactor);
    fills.bitmaps = characterBitmapSource();
    // One raster fill per style the edges use, found by the style's id.
    std::vector<std::pair<int32_t, RasterFill*>> made;
    // Runs parallel to p->fills: order[i] is the style id of fill i, which linkFillsInOrder sorts
    // by.
    std::vector<int32_t> order;
    // Makes a fill at the first edge that uses its style, so unused styles cost nothing. The
    // returned pointer stays good while p->fills grows, since each fill is allocated on its own.
    auto fillFor = [&](const ShapeFillStyle* style) -> RasterFill* {
        if (!style)
            return nullptr;
        for (auto& m : made)
            if (m.first == style->id)
                return m.second;
        // A style whose matrix cannot be inverted draws transparent.
        auto fill = std::make_unique<RasterFill>();
        prepareFill(*style, fills, *fill);
        RasterFill* f = fill.get();
        p->fills.push_back(std::move(fill));
        order.push_back(style->id);
        made.emplace_back(style->id, f);
        return f;
    };
    // All conditions must hold for the winding rule; a DefineShape4 with the flag in a version 9
    // movie still fills even-odd.
    bool nonZero = def->kind == kCharShape && def->tagCode == kTagDefineShape4 &&
                   (def->payload.shape.shapeFlags & 0x04) && version >= 10;
    // True while a stroke path is open. The path spans consecutive edges, so that they are joined
    // rather than capped one by one.
    bool stroking = false;
    ShapeWalkSetup setup = walkSetup(def, matrix, context->aaFactor);
    setup.colorTransform = colorTransform;
    setup.scale9 = scale9;
    bool ok = walkDefinitionRecords(def, node->ratio(), setup,
                                    [&](int result, const ShapeCurve& curve, const ShapeReader& reader) {
        // A record that changes fills alone leaves the stroke path open.
        if (result != kShapeRecordEdge) {
            // A move or a change of line style ends the stroke's path.
            if (stroking && (result & (kChangeMoveTo | kChangeLine | kChangeNewStyles)))
                p->strokeBuilder().endStroke(), stroking = false;
            return;
        }
        RasterFill* f0 = fillFor(reader.fill0());
        RasterFill* f1 = fillFor(reader.fill1());
        if (f0 && f1) {
            // Between two fills both toggle; between a fill and itself
            // nothing changes.
            if (f0 != f1) {
                p->edges.setFill(f0, f1, kRuleTwoFills);
                p->edges.addCurve(curveOfShapeEdge(curve));
            }
        } else if (f0 || f1) {
            // Under the winding rule the filled side counts: edges with
            // their fill on the right run the other way.
            p->edges.setFill(f0 ? f0 : f1, nullptr, nonZero ? kRuleNonZero : kRuleEvenOdd);
            // Under the winding rule an edge from (0,0) to (10,0) with only fill1 is entered from
            // (10,0) to (0,0). Even-odd ignores direction, so there it stays as read.
            p->edges.addCurve(f0 || !nonZero ? curveOfShapeEdge(curve) : reversedCurveOf(curve));
        }
        if (reader.lineIndex() != 0) {
            const LineStyleEntry& line = reader.currentLine();
            if (RasterFill* stroke = fillFor(line.stroke)) {
                // Flags, miter limit and width are read only when a path opens; that suffices
                // because a change of line style closes the path.
                if (!stroking) {
                    p->strokeBuilder().initStroke(&p->strokeDisplay, line.flags, line.miterLimit);
                    // A line of width 0 is stroked with width 1.
                    p->strokeBuilder().beginStroke(std::max<int32_t>(line.width, 1), stroke);
                    stroking = true;
                }
                p->strokeBuilder().addStrokeSegment(curveOfShapeEdge(curve));
            }
        }
    });
    // The records may end with a path still open; it has to be closed before the stroke edges are
    // joined to the others.
    if (stroking)
        p->strokeBuilder().endStroke();
    joinStrokeEdges(*p);
    // After a failed walk the edges read so far are kept and linked, and the error is raised
    // besides.
    if (!ok && def->owner && def->owner->player)
        def->owner->player->contentError().raise();
    // Styles draw in the order of their ids: later style arrays and the
    // strokes of an array above its fills.
    linkFillsInOrder(*p, order);
    return p;
}

// Makes one chain of fill edges followed by stroke edges; either part may be empty. Run it once
// per build: a second run would walk on into the strokes and tie their end to their own head.
void joinStrokeEdges(NodePaintData& data) {
    RasterEdge* strokes = data.strokeEdges();
    RasterEdge* last = data.edges.edges();
    if (!last) {
        data.firstEdge = strokes;
        return;
    }
    data.firstEdge = last;
    while (last->next)
        last = last->next;
    last->next = strokes;
}

// With two or more fills, order needs an entry for each. It is not rearranged itself, so
// afterwards it no longer matches data.fills.
void linkFillsInOrder(NodePaintData& data, const std::vector<int32_t>& order) {
    NodePaintData* p = &data;
    if (p->fills.size() > 1) {
        std::vector<size_t> index(p->fills.size());
        for (size_t i = 0; i < index.size(); ++i)
            index[i] = i;
        // Sorts positions, not fills: ids {5, 2, 9} give the index {1, 0, 2}, so the fill of style
        // 2 comes first. Equal ids keep their order.
        std::stable_sort(index.begin(), index.end(), [&](size_t a, size_t b) { return order[a] < order[b]; });
        p->fills.reorder(index);
    }
    RasterFill** link = &p->firstFill;
    uint32_t rank = 0;
    for (RasterFill* f : p->fills) {
        // The key is the fill's rank in 16 bits, so rank 65536 gets key 0 again.
        f->depthKey = rank++ & 0xffff;
        *link = f;
        link = &f->nextFill;
    }
    *link = nullptr;
}

// After joinStrokeEdges the fill edges run on into the strokes, so the loop stops at the first
// stroke edge. An edge with a negative direction is turned round to run as it was drawn.
void addFillEdges(NodePaintData& data, ShapeEdgeBuilder& builder) {
    for (const RasterEdge* e = data.edges.edges(); e && e != data.strokeEdges(); e = e->next) {
        SCURVE c;
        if (e->direction >= 0)
            c.set({e->x1, e->y1}, {e->cx, e->cy}, {e->x2, e->y2});
        else
            c.set({e->x2, e->y2}, {e->cx, e->cy}, {e->x1, e->y1});
        builder.addCurve(c);
    }
}

// Adds the node's filled area to the caller's builder under one fill and the winding rule,
// whatever fills the node itself uses. Strokes are left out, and a node with neither drawing, text
// nor shape records adds nothing.
void addFilledOutlines(DisplayNode* node, const SMATRIX& matrix, int32_t aaFactor, ShapeEdgeBuilder& builder,
                       RasterFill* fill) {
    const CharacterDef* def = node->def;
    GraphicsRecorder* drawing = node->graphics();
    builder.setFill(fill, nullptr, kRuleNonZero);
    if (drawing || (def && def->kind == kCharStaticText && def->data && def->dataLength > 0 &&
                    def->dataLength != CharacterDef::kLengthUnknown)) {
        // Drawings and texts: their filled outlines as built for painting,
        // the strokes left out, each edge in the direction it was drawn:
        // paths drawn the same way round (as the drawing API's shapes are)
        // unite.
        NodePaintData outlines;
        // These outlines are local and die with this block, so the node's own paint data remains
        // valid for painting.
        outlines.matrix = matrix;
        outlines.aaFactor = aaFactor;
        outlines.strokeDisplay = StrokeDisplay{aaFactor, 0, 0};
        if (drawing)
            replayDrawing(*drawing, outlines, node->rules() == PlayerRules::Swf8 ? 8 : 7,
                          GraphicsRecorder::contentVersion(node));
        else
            buildStaticText(def, outlines);
        addFillEdges(outlines, builder);
        return;
    }
    if (!hasShapeRecords(def))
        return;
    walkDefinitionRecords(def, node->ratio(), walkSetup(def, matrix, aaFactor),
                          [&](int result, const ShapeCurve& curve, const ShapeReader& reader) {
        if (result != kShapeRecordEdge)
            return;
        // Equality also drops edges with no fill on either side, which carry strokes only.
        bool left = reader.fill0() != nullptr, right = reader.fill1() != nullptr;
        // Edges between two fills lie inside the outline.
        if (left == right)
            return;
        // Turning the edges filled on the right puts the filled side on the left everywhere, so
        // neighbouring areas wind the same way and add up instead of cancelling.
        builder.addCurve(left ? curveOfShapeEdge(curve) : reversedCurveOf(curve));
    });
}

}  // namespace tuvo
