/*
 * Builds GPU meshes from a recording by running the command iterator into a mesh sink, and looks
 * in the shape cache first so that an unchanged drawing is not replayed while its entry is kept.
 */
#include "player/display/GpuDrawingReplay.h"

#include "player/display/DisplayNode.h"
#include "player/display/DrawingCommandIterator.h"
#include "player/display/GraphicsRecorder.h"
#include "player/render/gpu/DrawingShape.h"
#include "player/render/gpu/GpuShapeCache.h"

namespace tuvo {

std::unique_ptr<DrawingShape> buildDrawingShape(const GraphicsRecorder& recorder, MeshBuilder& builder,
                                                BitmapTextures& bitmaps, int32_t contentVersion) {
    auto shape = std::make_unique<DrawingShape>();
    DrawingMeshSink sink(builder, bitmaps, *shape);
    sink.begin();
    iterateDrawingCommands(recorder, contentVersion, sink);
    sink.finish();
    return shape;
}

GpuShape* drawingMeshes(const DisplayNode* node, GpuShapeCache& shapes) {
    const GraphicsRecorder* recorder = node->graphics();
    // The node must have a recorder, as it is read at once. Finishing a command or clearing gives
    // a new revision, so meshes of an earlier state are not asked for.
    if (GpuShape* kept = shapes.find(recorder, recorder, recorder->revision()))
        return kept;
    return shapes.keep(recorder, recorder, recorder->revision(),
                       buildDrawingShape(*recorder, shapes.drawingBuilder(), shapes.bitmaps(),
                                         GraphicsRecorder::contentVersion(node)));
}

}  // namespace tuvo
