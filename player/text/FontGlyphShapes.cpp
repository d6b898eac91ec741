/*
 * Builds fill meshes from glyph outlines and keeps each result, null included, so a store converts
 * a glyph once. Both shapeOf functions look in their map first, then feed the outline through
 * GlyphMeshPath, which rounds to mesh units and gives null for an empty mesh. Embedded outlines
 * come as separate edges whose y is used as it is; engine outlines come as moves, lines and curves
 * with y up, so meshOf negates y. The stores own the meshes and callers get plain pointers.
 */
#include "player/text/FontGlyphShapes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/MeshBuilder.h"
#include "player/render/gpu/VectorMesh.h"
#include "player/text/EmbeddedFont.h"
#include "player/text/EngineGlyphOutlines.h"
#include "player/text/GlyphPlacement.h"

namespace tuvo {

FontGlyphShapes::FontGlyphShapes() = default;
FontGlyphShapes::~FontGlyphShapes() = default;

bool FontGlyphShapes::find(int32_t glyph, VectorMesh** shape) const {
    auto found = shapes_.find(glyph);
    if (found == shapes_.end())
        return false;
    *shape = found->second.get();
    return true;
}

VectorMesh* FontGlyphShapes::store(int32_t glyph, std::unique_ptr<VectorMesh> shape) {
    // Replacing an entry destroys the mesh it held, and pointers handed out for that glyph with
    // it, so shapeOf stores only after find has missed. Adding other glyphs leaves existing meshes
    // where they are.
    auto& slot = shapes_[glyph];
    slot = std::move(shape);
    return slot.get();
}

namespace {

// A glyph's contours fed to the mesh builder in mesh units (rounded to
// whole units), made into a mesh of one fill by the even-odd rule whose
// paint (slot 1) the drawing recolours.
class GlyphMeshPath {
public:
    GlyphMeshPath() {
        builder_.begin(1, 0);
        builder_.setSingleFill(true);
        builder_.setFill1(1, MeshBuilder::EvenOdd::Yes);
    }
    void move(double x, double y) { builder_.moveTo(at(x), at(y)); }
    void line(double x, double y) { builder_.lineTo(at(x), at(y)); }
    void curve(double cx, double cy, double x, double y) { builder_.curveTo(at(cx), at(cy), at(x), at(y)); }
    std::unique_ptr<VectorMesh> finish() {
        std::unique_ptr<VectorMesh> mesh(builder_.finish());
        if (!mesh || mesh->isEmpty())
            return nullptr;
        mesh->setFillStyle(1, new SolidColorPaint());
        return mesh;
    }

private:
    static int32_t at(double v) { return int32_t(std::clamp(std::lround(v), -0x3FFFFFFFL, 0x3FFFFFFFL)); }
    MeshBuilder builder_;
};

}  // namespace

VectorMesh* FontGlyphShapes::shapeOf(EmbeddedFont& font, int32_t glyph) {
    FontGlyphShapes& shapes = font.glyphShapes();
    VectorMesh* known = nullptr;
    if (shapes.find(glyph, &known))
        return known;
    const std::vector<OutlineEdge>* edges = font.outlineOf(glyph);
    // The em square test also guards the division below.
    if (!edges || edges->empty() || font.emSquare() <= 0)
        return shapes.store(glyph, nullptr);
    double unit = double(kUnitsPerEm) / font.emSquare();
    GlyphMeshPath path;
    // A contour starts wherever an edge does not begin at the pen.
    bool started = false;
    float penX = 0, penY = 0;
    for (const OutlineEdge& e : *edges) {
        // Compared in font units, before rounding could make two nearby points equal. With the pen
        // at (100, 0), an edge from (100, 0) continues the contour and one from (300, 0) opens a
        // new one.
        if (!started || e.x0 != penX || e.y0 != penY)
            path.move(e.x0 * unit, e.y0 * unit);
        started = true;
        if (e.straight)
            path.line(e.x1 * unit, e.y1 * unit);
        else
            path.curve(e.cx * unit, e.cy * unit, e.x1 * unit, e.y1 * unit);
        penX = e.x1;
        penY = e.y1;
    }
    return shapes.store(glyph, path.finish());
}

EngineGlyphShapes::EngineGlyphShapes() = default;
EngineGlyphShapes::~EngineGlyphShapes() = default;

std::unique_ptr<VectorMesh> EngineGlyphShapes::meshOf(const CsmGlyphOutline& outline) {
    if (!(outline.emSize > 0) || outline.elements.empty())
        return nullptr;
    // y up to y down.
    double unit = double(FontGlyphShapes::kUnitsPerEm) / outline.emSize;
    GlyphMeshPath path;
    bool started = false;
    for (const OutlineElement& e : outline.elements) {
        // Without a leading move the first element supplies the start point: a first line to (5,
        // 5) moves there and adds a line of no length.
        if (e.kind == kElementMove || !started)
            path.move(e.x * unit, -e.y * unit);
        started = true;
        if (e.kind == kElementLine)
            path.line(e.x * unit, -e.y * unit);
        else if (e.kind == kElementCurve)
            path.curve(e.cx * unit, -e.cy * unit, e.x * unit, -e.y * unit);
    }
    return path.finish();
}

VectorMesh* EngineGlyphShapes::shapeOf(FontFile* face, uint32_t glyph) {
    if (!face)
        return nullptr;
    auto key = std::make_pair(face, glyph);
    auto found = shapes_.find(key);
    if (found != shapes_.end())
        return found->second.get();
    if (!outlines_)
        outlines_ = std::make_unique<EngineGlyphOutlines>();
    std::unique_ptr<CsmGlyphOutline> outline = outlines_->outlineOfGlyph(face, glyph);
    // The entry is made whether or not an outline came back, so a missing or stroke-flagged one
    // stays null and is not fetched again.
    std::unique_ptr<VectorMesh>& slot = shapes_[key];
    if (outline && !outline->strokeFlag)
        slot = meshOf(*outline);
    return slot.get();
}

}  // namespace tuvo
