#include "player/display/GpuDrawingReplay.h"

#include "player/display/DrawingCommandIterator.h"
#include "player/display/GraphicsRecorder.h"
#include "player/render/gpu/DrawingShape.h"

namespace tuvo {

std::unique_ptr<DrawingShape> buildDrawingShape(const GraphicsRecorder& recorder, MeshBuilder& builder,
                                                BitmapTextures& bitmaps, int32_t contentVersion) {
    auto shape = std::make_unique<DrawingShape>();
    shape->recorder = &recorder;
    shape->revision = recorder.revision();
    DrawingMeshSink sink(builder, bitmaps, *shape);
    sink.begin();
    iterateDrawingCommands(recorder, contentVersion, sink);
    sink.finish();
    return shape;
}

}  // namespace tuvo
