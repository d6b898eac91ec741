// Drawing-API content on the GPU path: a node's recorded commands replayed
// once (DrawingMeshSink is the path sink the drawing-command iterator hands
// them to) into vector meshes (fills and strokes through the mesh builder)
// and triangle meshes (drawTriangles with a bitmap fill), drawn in order
// with the node's render state until the recording changes.
//
// The meshes keep the layering of the software paint: every group opened
// while strokes are in the batch starts a new mesh, so strokes show above
// the fills drawn before them and below the fills drawn after; every
// drawPath (but one continuing its predecessor) and every drawTriangles
// starts one too, so its winding rule and paints stay its own, and the
// drawing after it starts another. A batch takes at most 513 fills or 513
// stroke-only subpaths, which bounds the work of one tessellation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/base/DrawingPathSink.h"
#include "player/base/geom/SPOINT.h"
#include "player/render/gpu/RenderCache.h"

namespace tuvo {

class BitmapTexture;
class BitmapTextures;
class GpuLineStyle;
class GpuPaint;
class GpuRenderer;
class GpuTriangleMesh;
class MeshBuilder;
class VectorMesh;
struct RenderState;
struct Scale9Grid;

class DrawingShape final : public GpuShape {
public:
    DrawingShape();
    ~DrawingShape() override;

    void addMesh(VectorMesh* mesh);
    void addTriangles(std::unique_ptr<GpuTriangleMesh> mesh);

    // Draws every part in order (an override paint: the fills only, in it,
    // as masks write the stencil), the vector parts through the scale-9
    // grid when one is given. False when a part failed.
    bool draw(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid, const GpuPaint* override);
    bool drawShape(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid, const GpuPaint* maskPaint,
                   float ratio) override;

    size_t partCount() const { return parts_.size(); }
    size_t vectorMeshCount() const;
    size_t triangleMeshCount() const { return parts_.size() - vectorMeshCount(); }
    const VectorMesh* vectorMesh(size_t part) const { return parts_[part].mesh.get(); }

private:
    struct Part {
        std::unique_ptr<VectorMesh> mesh;
        std::unique_ptr<GpuTriangleMesh> triangles;
    };
    std::vector<Part> parts_;
};

// Builds a DrawingShape from the commands the iterator hands over: begin()
// before them, finish() after.
class DrawingMeshSink final : public DrawingPathSink {
public:
    DrawingMeshSink(MeshBuilder& builder, BitmapTextures& bitmaps, DrawingShape& shape);
    ~DrawingMeshSink() override;

    void begin();
    void finish();

    Paint makeFill(const DrawingFill& fill, int32_t key) override;
    Paint makeLine(const DrawingLine& line, const DrawingFill* lineFill, int32_t key) override;
    void selectFill(Paint fill, DrawingRule rule) override;
    void selectLine(Paint line) override;
    void moveTo(DrawingPoint to) override;
    void lineTo(DrawingPoint to) override;
    void curveTo(DrawingPoint control, DrawingPoint to) override;
    void cubicTo(DrawingPoint control1, DrawingPoint control2, DrawingPoint to) override;
    void closeFill() override;
    void restartSubpath() override;
    void endStroke() override;
    void beginGroup() override;
    void beginPath(bool continues) override;
    void endPath() override;
    void beginTriangles(const DrawingTriangles& triangles) override;
    void triangle(const DrawingTriangles& triangles, const DrawingPoint p[3], const uint32_t index[3]) override;
    void endTriangles(const DrawingTriangles& triangles) override;

private:
    struct TwipPoint {
        int32_t x = 0, y = 0;
        friend bool operator==(const TwipPoint&, const TwipPoint&) = default;
    };
    // A paint the iterator asked for: made into each batch it is selected
    // in, once.
    struct Style {
        bool isLine = false;
        DrawingFill fill;  // a fill's, or the line's fill when hasLineFill
        bool hasLineFill = false;
        DrawingLine line;
        uint32_t batch = 0;  // the batch `index` belongs to
        uint32_t index = 0;  // in that batch; 0 when it draws nothing
    };
    enum class After : uint8_t { Drawing, PathOrTriangles };

    static TwipPoint rounded(DrawingPoint p);
    void beginBatch();
    void finishBatch();
    void newBatch();
    void beforeSegment();
    // A selection waits for the next batch while the drawing after a path
    // or triangle list has not gone on.
    bool selectionWaits() const { return after_ == After::PathOrTriangles && !inPath_ && !inTriangles_; }
    uint32_t batchIndexOf(Paint paint);
    uint32_t appendPaint(std::unique_ptr<GpuPaint> paint);
    void applyFill();
    void applyLine();
    void deselectFill();
    void segmentDrawn();
    void cubicThrough(FloatPoint start, DrawingPoint control1, DrawingPoint control2, DrawingPoint to);
    std::unique_ptr<GpuPaint> makePaint(const DrawingFill& fill);
    std::unique_ptr<GpuPaint> makeBitmapPaint(const DrawingFill& fill);
    std::unique_ptr<GpuLineStyle> makeLineStyle(const Style& style);
    BitmapTexture* bitmapSource(PixelStore* core);

    MeshBuilder& builder_;
    BitmapTextures& bitmaps_;
    DrawingShape& shape_;
    std::vector<Style> styles_;
    uint32_t batch_ = 0;
    // The batch's styles: index i + 1 selects entry i.
    std::vector<std::unique_ptr<GpuPaint>> paints_;
    std::vector<std::unique_ptr<GpuLineStyle>> lines_;
    // What the iterator selected, and what the builder has selected in
    // this batch (0 for none).
    Paint fill_ = kNoPaint;
    bool evenOdd_ = true;
    Paint line_ = kNoPaint;
    uint32_t fillIndex_ = 0;
    uint32_t lineIndex_ = 0;
    uint32_t batchCount_ = 0;
    bool batchStroked_ = false;
    After after_ = After::Drawing;
    bool inPath_ = false;
    bool inTriangles_ = false;
    bool skipTriangles_ = false;
    TwipPoint pen_;
    TwipPoint subpathStart_;
    FloatPoint penTwips_ = {0, 0};  // the pen before rounding, inside a path
    bool subpathHasSegments_ = false;
};

}  // namespace tuvo
