#include "player/display/VideoNode.h"

#include <algorithm>

#include "player/display/BitmapNode.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodePaintData.h"
#include "player/display/VideoDecoder.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterContext.h"

namespace tuvo {

void attachVideoSource(DisplayNode* node) {
    if (!node || !node->def || node->def->kind != kCharVideo)
        return;
    node->setMediaSource(VideoDecoder::createEmbedded(node->def).release());
}

namespace {

// Twips per picture pixel in 16.16, held at the fixed-point range.
int32_t twipsPerPixel(int32_t twips, int32_t pixels) {
    int64_t v = (int64_t(twips) << 16) / pixels;
    return int32_t(std::min<int64_t>(v, INT32_MAX));
}

// The picture covers the definition's bounds whatever its own size.
SMATRIX pixelsToTwips(const SRECT& bounds, int32_t width, int32_t height) {
    return SMATRIX{twipsPerPixel(bounds.xmax - bounds.xmin, width),
                   0,
                   0,
                   twipsPerPixel(bounds.ymax - bounds.ymin, height),
                   bounds.xmin,
                   bounds.ymin,
                   kMatrixFixed};
}

}  // namespace

NodePaintData* buildVideoPaintData(DisplayNode* node, const SMATRIX& matrix, const SCXFORM& colorTransform,
                                   RasterContext* context) {
    VideoDecoder* video = node->mediaSource();
    const CharacterDef* def = node->def;
    // The picture's size without asking for the picture (which converts a
    // deferred frame).
    bool shown = video && video->showFrame(node, def, node->ratio());
    int32_t width = shown ? video->width() : 0, height = shown ? video->height() : 0;
    const SRECT& bounds = def->bounds;
    if (bounds.isEmpty() || width <= 0 || height <= 0) {
        delete node->paintData;
        node->paintData = nullptr;
        return nullptr;
    }
    if (NodePaintData* p = node->paintData) {
        if (sameMatrixBits(p->matrix, matrix) && p->colorTransform == colorTransform && p->aaFactor == context->aaFactor &&
            p->pictureRevision == video->revision())
            return p;
    }
    NodePaintData* p = renewPaintData(node, matrix, colorTransform, context->aaFactor);
    p->pictureRevision = video->revision();
    const SMATRIX toTwips = pixelsToTwips(bounds, width, height);
    // A frame drawn texel for pixel is read from its planes where the
    // decoder still has it unconverted: one pass from the planes to the
    // target instead of a conversion into the picture and a copy of it.
    RasterBitmap* picture = nullptr;
    SMATRIX texels;
    if (pixelRectTexels(node, matrix, toTwips, context->aaFactor, texels) && texelsStepPixelForPixel(texels))
        picture = video->planesPicture();
    if (!picture)
        picture = video->picture();
    if (!picture) {
        delete node->paintData;
        node->paintData = nullptr;
        return nullptr;
    }
    // Video frames are read nearest, one texel per sample, unless the
    // definition asks for smoothing (bit 0 of its flags).
    bool smooth = def->payload.video.videoFlags & 1;
    addPixelRect(*p, node, picture, matrix, toTwips, bounds,
                 smooth ? RasterFill::Smoothing::On : RasterFill::Smoothing::Off);
    return p;
}

bool videoChangedAreas(DisplayNode* node, const SMATRIX& matrix, int32_t aaFactor, std::vector<SRECT>& out) {
    VideoDecoder* video = node ? node->mediaSource() : nullptr;
    if (!video || !node->def || aaFactor < 1)
        return false;
    size_t first = out.size();
    if (!video->takeChangedAreas(out))
        return false;
    const SRECT& bounds = node->def->bounds;
    int32_t width = video->width(), height = video->height();
    if (bounds.isEmpty() || width <= 0 || height <= 0) {
        out.resize(first);
        return false;
    }
    const SMATRIX toTwips = pixelsToTwips(bounds, width, height);
    auto grown = [](int32_t v, int32_t by) {
        return int32_t(std::clamp<int64_t>(int64_t(v) + by, INT32_MIN / 2, INT32_MAX / 2));
    };
    for (size_t i = first; i < out.size(); ++i) {
        SRECT a = matrix.transformRect(toTwips.transformRect(out[i]));
        out[i] = {grown(a.xmin, -aaFactor), grown(a.xmax, aaFactor), grown(a.ymin, -aaFactor), grown(a.ymax, aaFactor)};
    }
    return true;
}

}  // namespace tuvo
