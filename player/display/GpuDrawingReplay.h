// Drawing-API content replayed for the GPU path: the recorder's commands,
// through the drawing-command iterator, into the meshes of a DrawingShape
// (player/render/gpu/DrawingShape.h).
#pragma once

#include <cstdint>
#include <memory>

namespace tuvo {

class BitmapTextures;
class DisplayNode;
class DrawingShape;
class GpuShape;
class GpuShapeCache;
class GraphicsRecorder;
class MeshBuilder;

// The shape of a recording; contentVersion is the SWF version whose rules
// the node's drawing follows (path cubics from 13 on).
std::unique_ptr<DrawingShape> buildDrawingShape(const GraphicsRecorder& recorder, MeshBuilder& builder,
                                                BitmapTextures& bitmaps, int32_t contentVersion);

// The meshes of a node's drawing, kept in the cache until the recording
// changes (a recorder's revisions are unique to it).
GpuShape* drawingMeshes(const DisplayNode* node, GpuShapeCache& shapes);

}  // namespace tuvo
