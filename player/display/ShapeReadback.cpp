#include "player/display/ShapeReadback.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/ShapeRecordWalk.h"
#include "player/image/BitmapDataCore.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/CharacterPixels.h"
#include "player/moviemodel/ShapeReader.h"
#include "player/moviemodel/SwfMovie.h"

namespace tuvo {

namespace {

// What a style draws with, copied out of the reader while its records are
// read.
struct StyleCopy {
    bool line = false;
    int32_t width = 0;  // a line's, twips
    uint8_t kind = kShapeFillSolid;
    uint8_t type = kFillTypeSolid;
    uint32_t argb = 0;  // solid: not premultiplied
    SMATRIX matrix{};   // gradient: the gradient square to shape twips
    uint8_t spread = kShapeSpreadPad;
    uint8_t interpolation = 0;
    int16_t focalPoint = 0;
    uint8_t stopCount = 0;
    uint8_t ratios[ShapeFillStyle::kMaxStops] = {};
    uint32_t stopColors[ShapeFillStyle::kMaxStops] = {};
    const CharacterDef* bitmap = nullptr;  // a bitmap fill's definition
};

struct Edge {
    SPOINT start, control, end;
    bool straight;
    int32_t fill0, fill1, line;
    bool used[2] = {false, false};  // fill0's and fill1's path took it
    bool lineUsed = false;
};

uint32_t unpremultiplied(const Color16& c) {
    uint32_t a = c.alpha & 0xff;
    auto channel = [&](uint16_t v) -> uint32_t {
        if (a == 0)
            return 0;
        if (a == 255)
            return v & 0xff;
        // The middle of the channel values that premultiply to v.
        uint32_t p = v & 0xff;
        return p == 0 ? 0 : std::min<uint32_t>(255, uint32_t(std::lround((p + 0.5) * 256.0 / (a + 1))));
    };
    return a << 24 | channel(c.red) << 16 | channel(c.green) << 8 | channel(c.blue);
}

StyleCopy copyOf(const ShapeFillStyle& s, FillTarget target, int32_t width) {
    StyleCopy c;
    c.line = target == FillTarget::Line;
    c.width = width;
    c.kind = s.kind;
    c.type = s.type;
    c.argb = unpremultiplied(s.color);
    c.matrix = s.matrix;
    c.spread = s.spread;
    c.interpolation = s.interpolation;
    c.focalPoint = s.focalPoint;
    c.stopCount = std::min<uint8_t>(s.stopCount, ShapeFillStyle::kMaxStops);
    std::copy(s.ratios, s.ratios + c.stopCount, c.ratios);
    std::copy(s.stopColors, s.stopColors + c.stopCount, c.stopColors);
    c.bitmap = s.kind == kShapeFillBitmap ? s.bitmap : nullptr;
    return c;
}

double percentOf(uint32_t alpha) { return (alpha + 0.5) * 100.0 / 255.0; }

// Starts the style in the recorder; false for a style that cannot be
// given back (a bitmap fill whose pixels cannot be decoded here).
bool beginStyle(GraphicsRecorder& out, DisplayNode* node, const StyleCopy& s) {
    FillTarget target = s.line ? FillTarget::Line : FillTarget::Fill;
    if (s.line)
        out.lineStyle(node, s.width / 20.0, s.argb, 0, 3, percentOf(s.argb >> 24));
    if (s.kind == kShapeFillSolid) {
        if (!s.line)
            out.beginFill(node, s.argb & 0xffffff, percentOf(s.argb >> 24));
        return true;
    }
    if (s.kind == kShapeFillBitmap) {
        // A new bitmap of the library bitmap's pixels, held by the
        // recorded fill; the matrix takes bitmap pixels (20 twips each) to
        // shape twips, as a script's bitmap fill records it.
        BitmapDataCore* pixels = coreFromLibraryBitmap(s.bitmap);
        if (!pixels)
            return false;
        out.beginBitmapFill(node, pixels, s.matrix, (s.type & 1) ? BitmapRepeat::Clip : BitmapRepeat::Repeat,
                            (s.type & 2) ? BitmapSmoothing::Off : BitmapSmoothing::On, target);
        return true;
    }
    if (s.kind != kShapeFillGradient)
        return false;
    uint32_t ratios[ShapeFillStyle::kMaxStops];
    uint32_t colours[ShapeFillStyle::kMaxStops];
    double alphas[ShapeFillStyle::kMaxStops];
    for (int i = 0; i < s.stopCount; ++i) {
        ratios[i] = s.ratios[i];
        colours[i] = s.stopColors[i] & 0xffffff;
        alphas[i] = percentOf(s.stopColors[i] >> 24);
    }
    int32_t flags = (int32_t(std::lround(s.focalPoint * 255.0 / 256.0)) & kGradientFocalMask) |
                    (s.interpolation ? kGradientLinearRgb : 0) |
                    (s.spread == kShapeSpreadReflect ? kGradientSpreadReflect : 0) |
                    (s.spread == kShapeSpreadRepeat ? kGradientSpreadRepeat : 0);
    GradientShapeKind shape = s.type == kFillTypeLinear ? GradientShapeKind::Linear : GradientShapeKind::Radial;
    out.beginGradientFill(node, shape, s.stopCount, ratios, alphas, colours, s.matrix, flags, target);
    return true;
}

void addEdge(GraphicsRecorder& out, DisplayNode* node, SPOINT control, SPOINT end, bool straight) {
    if (straight)
        out.lineTo(node, end.x, end.y);
    else
        out.curveTo(node, control.x, control.y, end.x, end.y);
}

// The closed paths of one fill: edges chained end to start, each oriented
// with the fill on its first side.
void recordFill(GraphicsRecorder& out, DisplayNode* node, std::vector<Edge>& edges, int32_t id) {
    auto sideOf = [&](const Edge& e) { return e.fill0 == id && !e.used[0] ? 0 : e.fill1 == id && !e.used[1] ? 1 : -1; };
    for (;;) {
        size_t first = edges.size();
        for (size_t i = 0; i < edges.size() && first == edges.size(); ++i)
            if (sideOf(edges[i]) >= 0)
                first = i;
        if (first == edges.size())
            return;
        // Walk from the first free edge; fill1 edges run backwards.
        size_t at = first;
        int side = sideOf(edges[at]);
        SPOINT start = side == 0 ? edges[at].start : edges[at].end;
        out.moveTo(node, start.x, start.y);
        SPOINT pen = start;
        for (;;) {
            Edge& e = edges[at];
            e.used[side] = true;
            SPOINT to = side == 0 ? e.end : e.start;
            addEdge(out, node, e.control, to, e.straight);
            pen = to;
            size_t next = edges.size();
            int nextSide = -1;
            for (size_t i = 0; i < edges.size() && next == edges.size(); ++i) {
                int s = sideOf(edges[i]);
                if (s < 0)
                    continue;
                SPOINT from = s == 0 ? edges[i].start : edges[i].end;
                if (from == pen) {
                    next = i;
                    nextSide = s;
                }
            }
            if (next == edges.size())
                break;
            at = next;
            side = nextSide;
        }
    }
}

// The lines of one line style: each chain of connected edges from where it
// starts.
void recordLine(GraphicsRecorder& out, DisplayNode* node, std::vector<Edge>& edges, int32_t id) {
    auto free = [&](const Edge& e) { return e.line == id && !e.lineUsed; };
    for (;;) {
        size_t at = edges.size();
        for (size_t i = 0; i < edges.size() && at == edges.size(); ++i)
            if (free(edges[i]))
                at = i;
        if (at == edges.size())
            return;
        // Back to where the line begins: an unused edge that ends where this
        // one starts (the walk stops when it comes round to its start).
        for (size_t steps = 0; steps < edges.size(); ++steps) {
            size_t before = edges.size();
            for (size_t i = 0; i < edges.size() && before == edges.size(); ++i)
                if (i != at && free(edges[i]) && edges[i].end == edges[at].start)
                    before = i;
            if (before == edges.size())
                break;
            at = before;
        }
        out.moveTo(node, edges[at].start.x, edges[at].start.y);
        for (;;) {
            Edge& e = edges[at];
            e.lineUsed = true;
            addEdge(out, node, e.control, e.end, e.straight);
            size_t next = edges.size();
            for (size_t i = 0; i < edges.size() && next == edges.size(); ++i)
                if (free(edges[i]) && edges[i].start == e.end)
                    next = i;
            if (next == edges.size())
                break;
            at = next;
        }
    }
}

}  // namespace

bool recordShapeAsDrawing(DisplayNode* node, GraphicsRecorder& out) {
    const CharacterDef* def = node ? node->def : nullptr;
    if (!def || (def->kind != kCharShape && def->kind != kCharMorphShape) || !hasShapeRecords(def))
        return false;
    std::vector<Edge> edges;
    std::map<int32_t, StyleCopy> styles;
    ShapeWalkSetup setup;
    setup.movie = def->owner;
    setup.antiAliasFactor = 20;  // raster units are twips
    bool read = walkDefinitionRecords(def, node->ratio(), setup, [&](int result, const ShapeCurve& c,
                                                                    const ShapeReader& r) {
        if (result != kShapeRecordEdge)
            return;
        Edge e{{c.x1, c.y1}, {c.cx, c.cy}, {c.x2, c.y2}, c.straight != 0, 0, 0, 0};
        if (const ShapeFillStyle* f = r.fill0()) {
            e.fill0 = f->id;
            styles.try_emplace(f->id, copyOf(*f, FillTarget::Fill, 0));
        }
        if (const ShapeFillStyle* f = r.fill1()) {
            e.fill1 = f->id;
            styles.try_emplace(f->id, copyOf(*f, FillTarget::Fill, 0));
        }
        const LineStyleEntry& line = r.currentLine();
        if (r.lineIndex() != 0 && line.stroke) {
            e.line = line.stroke->id;
            styles.try_emplace(line.stroke->id, copyOf(*line.stroke, FillTarget::Line, line.width));
        }
        // An edge with the same fill on both sides bounds nothing.
        if (e.fill0 == e.fill1)
            e.fill0 = e.fill1 = 0;
        if (e.fill0 || e.fill1 || e.line)
            edges.push_back(e);
    });
    if (!read)
        return false;
    bool savedInvalidate = out.autoInvalidate;
    out.autoInvalidate = false;
    for (const auto& [id, style] : styles) {
        if (!beginStyle(out, node, style))
            continue;
        if (style.line) {
            recordLine(out, node, edges, id);
            out.lineStyle(node, std::nan(""), 0, 0, 3, 100);
        } else {
            recordFill(out, node, edges, id);
            out.endFill(node);
        }
    }
    out.autoInvalidate = savedInvalidate;
    return true;
}

}  // namespace tuvo
