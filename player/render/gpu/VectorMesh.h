// A vector shape on the GPU path: the shape's edges as quadratic curves in
// twips, gathered into one fill region per fill style and one stroke set per
// line style, with the style tables. The mesh is built once per style group
// of a shape definition. When it is finished, an exact sweep cuts every
// fill region into trapezoids (integer twips, independent of the zoom);
// what depends on the zoom (flattened points, the triangles of the
// trapezoid chains, the stroke triangles) is rebuilt at draw time when the
// scale has moved by more than a factor of four. A region the sweep gives
// up is drawn stencil-then-cover from fans of its edges instead.
//
// Geometry is kept in chunks of at most 65535 vertices, each with its own
// 16-bit indices: a shape that needs more vertices at a deep zoom is drawn
// in several chunks instead of disappearing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "player/base/geom/SMATRIX.h"

namespace tuvo {

class GpuLineStyle;
class GpuPaint;
class GpuRenderer;
class GpuVertexBuffer;
struct RenderState;
struct Scale9Grid;
class VectorMesh;

enum MeshEdgeFlags : uint16_t {
    kEdgeStraight = 1,
    kEdgeStroke = 2,
    kEdgeReversedCap = 4,  // the stored direction runs against the path (read for caps)
    kEdgeStartCap = 8,     // starts an open subpath (at its path-order start)
    kEdgeEndCap = 16,      // ends an open subpath (at its path-order end)
    kEdgeReversed = 32,    // the stored direction runs against the path (read for winding)
};

// A quadratic edge in twips. After insertion x0 < x1, or x0 = x1 and
// y0 <= y1, and a curve is monotonic in x and y.
struct MeshEdge {
    int32_t x0, y0, x1, y1, cx, cy;
    uint16_t flags;
    uint16_t vertexCount;  // flattened points
    uint32_t firstVertex;  // into the mesh's flattened points
};

// Three vertices of a stroke join: incoming direction point, join point,
// outgoing direction point.
struct JoinRecord {
    int32_t x0, y0, x1, y1, x2, y2;
};

// Vertices with 16-bit indices, split so that no chunk passes 65535
// vertices. Offsets (stroke normals) are kept when wanted.
struct MeshChunk {
    std::vector<float> positions;
    std::vector<float> offsets;
    std::vector<uint16_t> indices;
    uint32_t vertexCount() const { return static_cast<uint32_t>(positions.size() / 2); }
};

class MeshChunks {
public:
    static constexpr uint32_t kMaxVertices = 65535;
    enum class Offsets : uint8_t { No, Yes };

    void clear() { chunks_.clear(); }
    bool empty() const { return chunks_.empty() || chunks_[0].indices.empty(); }
    // Room for a group of `count` vertices whose indices stay inside it:
    // returns the chunk and the index its first vertex will have. A new
    // chunk starts with the pivot vertex (index 0) when one is given.
    MeshChunk& reserve(uint32_t count, Offsets offsets, const float* pivot, uint32_t& base);
    const std::vector<MeshChunk>& chunks() const { return chunks_; }
    size_t indexCount() const;

private:
    std::vector<MeshChunk> chunks_;
};

// A vertical slab of a fill region's inside, from xLeft to xRight (twips),
// between edge A (smaller y) and edge B (larger y). Trapezoids of
// neighbouring slabs that continue one another are linked into chains.
struct MeshTrapezoid {
    static constexpr uint32_t kNone = 0xffffffffu;
    int32_t xLeft, yALeft, xRight, yARight;
    int32_t yBRight, yBLeft;
    uint32_t prev, next;  // trapezoid of the previous / next slab, or kNone
    uint32_t edgeB, edgeA;  // mesh edge indices
};

class FillRegion {
public:
    FillRegion(uint32_t index, uint32_t evenOddRule) : fillIndex(index), evenOdd(evenOddRule) {}
    ~FillRegion() { releaseBuffers(); }
    FillRegion(const FillRegion&) = delete;
    FillRegion& operator=(const FillRegion&) = delete;
    // The exact sweep over the region's edges (once per mesh): fills
    // `trapezoids` and sets `swept`, or leaves the region to the stencil.
    void buildTrapezoids(const VectorMesh& mesh);
    // Triangles of every trapezoid chain over the flattened points (at draw
    // time, after each re-flattening); they never overlap. False when one
    // chain has more points than 16-bit indices reach.
    bool triangulate(const VectorMesh& mesh);
    // Fans from a pivot over every flattened edge, oriented so that the
    // region's boundary winds one way; the stencil counts the winding.
    void buildFans(const VectorMesh& mesh);
    bool fansCoverOnce(const VectorMesh& mesh, const float pivot[2]) const;

    uint32_t fillIndex;
    uint32_t evenOdd;
    // Indices into the mesh's edges: a style group may hold any number of
    // edges (its geometry is split into chunks by vertex count).
    std::vector<uint32_t> edges;
    std::vector<uint8_t> forward;  // per edge: drawn in stored direction
    MeshChunks fans;
    std::vector<MeshTrapezoid> trapezoids;
    bool swept = false;  // the trapezoids describe the region: it draws from `triangles`
    MeshChunks triangles;
    float bounds[4] = {0, 0, 0, 0};  // xmin, ymin, xmax, ymax of the flattened points
    // The fans cover the region exactly once (one closed outline, every fan
    // triangle turning the same way, less than a full turn about the
    // pivot): the region can be drawn from them without the stencil.
    bool coversOnce = false;

    // GPU copies of `triangles`: per chunk a position buffer (two floats per
    // vertex) and an index buffer. Made on the first draw that needs them,
    // kept across frames, dropped when the triangles are rebuilt.
    struct ChunkBuffers {
        GpuVertexBuffer* positions = nullptr;
        GpuVertexBuffer* indices = nullptr;
    };
    std::vector<ChunkBuffers> buffers;
    void releaseBuffers();
};

class StrokeSet {
public:
    explicit StrokeSet(uint32_t index) : lineIndex(index) {}
    enum class Form : uint8_t { Hairline, Wide };
    enum class Rebuild : uint8_t { No, Yes };
    // Index lists of one form (hairline segments or triangles with round
    // caps and joins), kept until the next re-flattening.
    void buildIndices(const VectorMesh& mesh, const GpuLineStyle& style, Rebuild rebuild, Form form, float tolerance);
    // Square caps and miter joins for one draw matrix (device half width x).
    void buildDeviceCapsAndJoins(const VectorMesh& mesh, const GpuLineStyle& style, const float m[4], float halfWidth,
                                 MeshChunks& out) const;

    uint32_t lineIndex;
    std::vector<uint32_t> edges;
    std::vector<JoinRecord> joins;
    MeshChunks hairlines;
    MeshChunks triangles;
};

class VectorMesh {
public:
    VectorMesh() = default;
    ~VectorMesh();
    VectorMesh(const VectorMesh&) = delete;
    VectorMesh& operator=(const VectorMesh&) = delete;

    enum class LargeCoordinates : uint8_t { No, Yes };
    // Which fill of the path the first region of an edge is (the second
    // region is the other one).
    enum class FirstRegion : uint8_t { Fill0, Fill1 };

    // 1 when drawn or nothing was to be drawn, 0 on failure. An override
    // paint fills every region (masks) and suppresses strokes.
    int32_t draw(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid, const GpuPaint* override);

    void initStyles(uint32_t fills, uint32_t lines);
    uint32_t fillStyleCount() const { return static_cast<uint32_t>(fillStyles_.size()); }
    uint32_t lineStyleCount() const { return static_cast<uint32_t>(lineStyles_.size()); }
    // Replaces slot index, or appends when index equals the count; the mesh
    // owns the style. Null detaches without deleting.
    void setFillStyle(uint32_t index, GpuPaint* paint);
    void setLineStyle(uint32_t index, GpuLineStyle* style);
    GpuPaint* fillStyle(uint32_t index) const { return index < fillStyles_.size() ? fillStyles_[index] : nullptr; }
    GpuLineStyle* lineStyle(uint32_t index) const { return index < lineStyles_.size() ? lineStyles_[index] : nullptr; }
    bool isEmpty() const { return edges_.empty(); }
    void compact();
    size_t memorySize() const;
    // Deletes every GPU buffer of the mesh; from then on it draws from its
    // arrays in memory.
    void releaseGpuBuffers();
    // Client arrays: the fills are drawn from memory, no buffer is made
    // (meshes rebuilt often, such as a morph's at each new ratio).
    void setClientArrays(bool on) {
        if (on)
            releaseGpuBuffers();
        clientArrays_ = on ? 1 : 0;
    }
    bool clientArrays() const { return clientArrays_ != 0; }

    // Building (the mesh builder's side).
    FillRegion* getFillRegion(uint32_t index, uint32_t evenOdd);
    StrokeSet* getStrokeSet(uint32_t index);
    void addEdge(MeshEdge edge, FillRegion* a, FirstRegion aIs, FillRegion* b, StrokeSet* stroke,
                 LargeCoordinates large);
    void clearStartCapOfLastEdge(StrokeSet* stroke);
    // The sweep of every fill region, when the mesh is finished.
    void buildTrapezoids();

    // Flattens every edge for a tolerance in squared twips.
    void buildVertices(float tolerance);
    int32_t flattenTolerance() const { return flattenTolerance_; }
    bool usable() const { return usable_ != 0; }

    const std::vector<MeshEdge>& edges() const { return edges_; }
    const std::vector<FillRegion*>& regions() const { return regions_; }
    const std::vector<StrokeSet*>& strokes() const { return strokes_; }
    const std::vector<float>& points() const { return points_; }
    const std::vector<float>& normals() const { return normals_; }
    bool hasStrokes() const;

    VectorMesh* next = nullptr;  // of the same cache entry

private:
    // False when a vertex upload ran out of GPU memory (the draw fails).
    bool drawFills(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid, const GpuPaint* override,
                   bool rebuild);
    enum class Upload : uint8_t { Ready, VerticesOutOfMemory, IndicesOutOfMemory };
    // The region's triangle buffers current: lost ones (context loss) are
    // remade and loaded from the arrays, which stay in memory.
    Upload uploadRegion(GpuRenderer* renderer, FillRegion& region);
    // Triangles that cover a region once, in a solid colour, join the
    // renderer's batch; false when they cannot (nothing was added).
    bool batchFill(GpuRenderer* renderer, const RenderState& state, const MeshChunks& triangles, uint32_t color);
    // Extruded stroke triangles moved out along their normals here, as the
    // stroke program does, and joined to the renderer's batch.
    bool batchStroke(GpuRenderer* renderer, const RenderState& state, const GpuLineStyle& style, const MeshChunks& list,
                     uint32_t argb);
    void drawStrokes(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid, bool rebuild,
                     float tolerance);

    std::vector<GpuPaint*> fillStyles_;
    std::vector<GpuLineStyle*> lineStyles_;
    std::vector<MeshEdge> edges_;
    std::vector<FillRegion*> regions_;
    std::vector<StrokeSet*> strokes_;
    std::vector<float> points_;   // flattened points of every edge, twips
    std::vector<float> normals_;  // per point of stroke edges: unnormalized normal
    std::vector<float> batchScratch_;  // fan points in world units
    int32_t flattenTolerance_ = -1;
    int32_t usable_ = 1;
    uint8_t clientArrays_ = 0;
};

// The scale-9 mapping of a fill: the bounding box of its triangles' points
// (twips, widened to whole twips), its corners (xmin, ymin), (xmax, ymin),
// (xmin, ymax) stretched through the grid onto the same corners placed by
// the draw matrix; the paint's texture space follows the region under the
// grid. False (no mapping) when there are no points.
bool fillScale9Mapping(const MeshChunks& triangles, const SMATRIX& matrix, const Scale9Grid& grid, SMATRIX& out);

// The scale-9 mapping of a stroke set: the box of its edges' end points
// placed by the draw matrix and stretched through the grid, both widened by
// half the line (world units), the stretched one onto the placed one.
bool strokeScale9Mapping(const VectorMesh& mesh, const StrokeSet& set, float halfWidth, const SMATRIX& matrix,
                         const Scale9Grid& grid, SMATRIX& out);

// Flattening of one quadratic edge (float twips) into at most 256 points
// for a tolerance in squared twips; with normals when asked.
void flattenEdge(const MeshEdge& edge, float tolerance, std::vector<float>& points, std::vector<float>* normals);

// The flattening tolerance of a draw matrix (twips to world units) in
// squared twips: half a device pixel.
int32_t flattenToleranceFor(const SMATRIX& matrix, int32_t antiAliasFactor);

}  // namespace tuvo
