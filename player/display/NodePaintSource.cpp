/*
 * Answers a paint device's questions about one display node from whichever part holds the answer:
 * the node's content object if it has one, otherwise its drawing or its definition. The software
 * path builds or reuses the node's paint data and hands out their linked edges and fills; the GPU
 * path asks for meshes, a video picture or text. The caller sets the matrix, colour transform and
 * scale-9 mapping before the calls that read them.
 */
#include "player/display/NodePaintSource.h"

#include "player/display/BitmapNode.h"
#include "player/display/DisplayNode.h"
#include "player/display/GpuDefinitionMeshes.h"
#include "player/display/GpuDrawingReplay.h"
#include "player/display/NodeContent.h"
#include "player/display/NodePaintData.h"
#include "player/display/PaintWalk.h"
#include "player/display/ShapeRecordWalk.h"
#include "player/display/VideoDecoder.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/ShapeEdgeBuilder.h"

namespace tuvo {

namespace {

// Follows an alias to its target, so that the tests of kind below see what is really drawn. Null
// for a node without a definition, which callers have to expect.
const CharacterDef* definitionOf(const DisplayNode* node) {
    const CharacterDef* def = node->def;
    return def && def->kind == kCharAlias ? def->aliasTarget() : def;
}

}  // namespace

NodePaintData* NodeContent::clipData(const SMATRIX& matrix, RasterContext* context) {
    // A default colour transform will do, since addClipOutlines takes only edges from the result.
    return paintData(matrix, SCXFORM(), context);
}

RasterShape NodePaintSource::rasterShape(RasterContext& context) {
    NodePaintData* data = buildPaintData(node_, matrix, colorTransform, &context, scale9);
    // A shape whose records failed adds nothing.
    if (!data || pass_.contentFailed())
        return {};
    // The fills stay owned by the node's paint data, so this shape is good only until those data
    // are replaced.
    return {data->firstEdge, data->firstFill};
}

void NodePaintSource::addClipOutlines(RasterContext& context, ShapeEdgeBuilder& edges, RasterFill* clip) {
    if (node_->content) {
        // A text field clips with what it draws (background, border,
        // glyphs); a text line with its glyphs' outlines.
        if (NodePaintData* drawn = node_->content->clipData(matrix, &context)) {
            // Set first, because addFillEdges adds to the builder's current fill. Under the
            // non-zero rule overlapping outlines that run the same way unite, where even-odd would
            // cut holes.
            edges.setFill(clip, nullptr, kRuleNonZero);
            addFillEdges(*drawn, edges);
        }
    } else {
        addFilledOutlines(node_, matrix, context.aaFactor, edges, clip);
    }
}

bool NodePaintSource::hasGpuShape() const {
    if (node_->content)
        return false;
    const CharacterDef* def = definitionOf(node_);
    // A drawing is tested before the definition, so a node that has only a drawing still counts.
    if (node_->graphics())
        return !(def && def->kind == kCharBitmapWrapper);
    return def && (def->kind == kCharShape || def->kind == kCharMorphShape) && hasShapeRecords(def);
}

GpuShape* NodePaintSource::gpuShape(GpuShapeCache& shapes) {
    // Chooses in the order of hasGpuShape but without its tests, so it is meant to follow a true
    // answer from there.
    if (node_->graphics())
        return drawingMeshes(node_, shapes);
    return definitionMeshes(definitionOf(node_), shapes);
}

RasterBitmap* NodePaintSource::bitmapAtWholePixels(int32_t aaFactor, int32_t& x, int32_t& y) {
    // The same bitmap and placement the fill would draw (buildBitmapPaintData).
    if (node_->content)
        return nullptr;
    // The qualified name reaches the free function; a bare one would find this member instead.
    return tuvo::bitmapAtWholePixels(node_, matrix, aaFactor, x, y);
}

bool NodePaintSource::videoFrame(VideoFrame& frame) {
    const CharacterDef* def = definitionOf(node_);
    if (node_->content || !def || def->kind != kCharVideo)
        return false;
    VideoDecoder* video = node_->mediaSource();
    // Comes before planes and the getters below, which read from the decoder the picture chosen
    // here.
    if (!video || !video->showFrame(node_, node_->def, node_->ratio()))
        return false;
    if (!video->planes(frame.planes, frame.lumaStride, frame.chromaStride, frame.alphaStride))
        return false;
    frame.width = video->width();
    frame.height = video->height();
    frame.bounds = node_->def->bounds;
    frame.serial = video->serial();
    frame.revision = video->revision();
    frame.colorSpace = video->colorSpace();
    frame.fullRange = video->fullRange();
    return true;
}

bool NodePaintSource::beginGpuText(int32_t aaFactor, const SRECT& clip) {
    return node_->content && node_->content->beginGpuText(matrix, colorTransform, aaFactor, clip);
}

bool NodePaintSource::drawGpuClip(GpuRenderer* renderer, const GpuPaint* paint) {
    return node_->content && !pass_.contentFailed() && node_->content->drawGpuClip(renderer, matrix, paint);
}

void NodePaintSource::drawGpuText(GpuRenderer* renderer, const SRECT& clip, int32_t scratchWidth,
                                  int32_t scratchHeight) {
    // Takes no matrix or colour transform: the content received them in beginGpuText, which must
    // come first. A failure marked since then still stops the drawing here.
    if (node_->content && !pass_.contentFailed())
        node_->content->drawGpuText(renderer, clip, scratchWidth, scratchHeight);
}

}  // namespace tuvo
