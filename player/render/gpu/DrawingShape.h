// Drawing-API content on the GPU path: a node's recorded commands replayed
// once into vector meshes (fills and strokes through the mesh builder) and
// triangle meshes (drawTriangles with a bitmap fill), drawn in order with
// the node's render state until the recording changes.
//
// The replay keeps the layering of the software replay: every fill begun
// while strokes are in the batch starts a new mesh, so strokes show above
// the fills drawn before them and below the fills drawn after; every
// drawPath (but one continuing its predecessor) and every drawTriangles
// starts one too, so its winding rule and paints stay its own. A batch
// takes at most 513 fills or 513 stroke-only subpaths, which bounds the
// work of one tessellation.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/render/gpu/RenderCache.h"

namespace tuvo {

class BitmapTexture;
class BitmapTextures;
class GpuPaint;
class GpuRenderer;
class GpuTriangleMesh;
class GraphicsRecorder;
class MeshBuilder;
class VectorMesh;
struct RenderState;
struct Scale9Grid;

class DrawingShape final : public RenderCacheEntry {
public:
    DrawingShape();
    ~DrawingShape() override;

    void addMesh(VectorMesh* mesh);
    void addTriangles(std::unique_ptr<GpuTriangleMesh> mesh);
    void keepBitmap(std::shared_ptr<BitmapTexture> bitmap);

    // Draws every part in order (an override paint: the fills only, in it,
    // as masks write the stencil), the vector parts through the scale-9
    // grid when one is given. False when a part failed.
    bool draw(GpuRenderer* renderer, const RenderState& state, const Scale9Grid* grid, const GpuPaint* override);

    size_t partCount() const { return parts_.size(); }
    size_t vectorMeshCount() const;
    size_t triangleMeshCount() const { return parts_.size() - vectorMeshCount(); }
    const VectorMesh* vectorMesh(size_t part) const { return parts_[part].mesh.get(); }

    // The recording this shape was built from.
    const GraphicsRecorder* recorder = nullptr;
    uint32_t revision = 0;

private:
    struct Part {
        std::unique_ptr<VectorMesh> mesh;
        std::unique_ptr<GpuTriangleMesh> triangles;
    };
    std::vector<Part> parts_;
    std::vector<std::shared_ptr<BitmapTexture>> bitmaps_;
};

// The shape of a recording; contentVersion is the SWF version whose rules
// the node's drawing follows (path cubics from 13 on).
std::unique_ptr<DrawingShape> buildDrawingShape(const GraphicsRecorder& recorder, MeshBuilder& builder,
                                                BitmapTextures& bitmaps, int32_t contentVersion);

}  // namespace tuvo
