#include "player/text/FontGlyphShapes.h"

#include <cmath>
#include <vector>

#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/MeshBuilder.h"
#include "player/render/gpu/VectorMesh.h"
#include "player/text/EmbeddedFont.h"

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
    auto& slot = shapes_[glyph];
    slot = std::move(shape);
    return slot.get();
}

VectorMesh* FontGlyphShapes::shapeOf(EmbeddedFont& font, int32_t glyph) {
    FontGlyphShapes& shapes = font.glyphShapes();
    VectorMesh* known = nullptr;
    if (shapes.find(glyph, &known))
        return known;
    const std::vector<OutlineEdge>* edges = font.outlineOf(glyph);
    if (!edges || edges->empty() || font.emSquare() <= 0)
        return shapes.store(glyph, nullptr);
    double unit = double(kUnitsPerEm) / font.emSquare();
    auto at = [unit](float v) { return int32_t(std::lround(double(v) * unit)); };
    MeshBuilder builder;
    builder.begin(1, 0);
    builder.setSingleFill(true);
    builder.setFill1(1, MeshBuilder::EvenOdd::Yes);
    // A contour starts wherever an edge does not begin at the pen.
    bool started = false;
    int32_t penX = 0, penY = 0;
    for (const OutlineEdge& e : *edges) {
        int32_t x0 = at(e.x0), y0 = at(e.y0), x1 = at(e.x1), y1 = at(e.y1);
        if (!started || x0 != penX || y0 != penY)
            builder.moveTo(x0, y0);
        started = true;
        if (e.straight)
            builder.lineTo(x1, y1);
        else
            builder.curveTo(at(e.cx), at(e.cy), x1, y1);
        penX = x1;
        penY = y1;
    }
    std::unique_ptr<VectorMesh> mesh(builder.finish());
    if (!mesh || mesh->isEmpty())
        return shapes.store(glyph, nullptr);
    auto* paint = new SolidColorPaint();
    mesh->setFillStyle(1, paint);
    return shapes.store(glyph, std::move(mesh));
}

}  // namespace tuvo
