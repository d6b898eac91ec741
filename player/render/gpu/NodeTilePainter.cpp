/*
 * Runs the software rasterizer over a single source and leaves the result in a bitmap that stays
 * locked for reading. paint() ends the previous lock, readies the surface and the context, asks
 * the source for its edges and fills, and paints them. After a true result row() gives the pixels
 * until release() or the next paint() unlocks the surface.
 */
#include "player/render/gpu/NodeTilePainter.h"

#include <vector>

#include "player/render/PaintSource.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/RasterPlayerLink.h"
#include "player/render/raster/RasterTypes.h"

namespace tuvo {

NodeTilePainter::NodeTilePainter()
    : link_(std::make_unique<RasterPlayerLink>()),
      globals_(std::make_unique<RasterGlobals>()),
      context_(std::make_unique<RasterContext>(globals_.get(), link_.get())) {}

NodeTilePainter::~NodeTilePainter() {
    release();
    // The context refers to the link and the globals: it goes first.
    context_.reset();
}

bool NodeTilePainter::paint(PaintSource& source, int32_t aaFactor, int32_t qualityFlags, uint8_t linearAveraging,
                            const SRECT& tile, int32_t width, int32_t height) {
    release();
    context_->aaFactor = aaFactor;
    context_->qualityFlags = qualityFlags;
    context_->linearAveraging = linearAveraging;
    if (tile.isEmpty())
        return false;
    // The surface is kept from call to call and replaced only when it is too small, so it may be
    // larger than width x height.
    if (!surface_ || surface_->width() < width || surface_->height() < height) {
        surface_.reset(CgOwnedBitmapSurface::create(nullptr, width, height, kPixels32Alpha, kSurfaceCreatable));
        if (!surface_)
            return false;
    }
    if (!surface_->lock(&tile, 0))
        return false;
    locked_ = true;
    tile_ = tile;
    // The target and its clip first: content that paints itself (a text
    // field's picture) reads the clip of this tile, not the last one's.
    context_->attachTarget(surface_.get(), &tile, aaFactor);
    RasterShape shape = source.rasterShape(*context_);
    if (!shape.fills || !shape.edges) {
        release();
        return false;
    }
    context_->reset();
    context_->setDirtyRects(&tile, 1);
    context_->setBackground(0, BackgroundClear::Yes, nullptr, 0);
    std::vector<RasterFill*> built;
    for (RasterFill* f = shape.fills; f; f = f->nextFill) {
        f->build(context_.get());
        built.push_back(f);
    }
    bool added = context_->addFills(shape.edges, shape.fills, kNoClipChain, nullptr);
    if (added)
        context_->paint();
    // The context lets go of the fills before their data is released below.
    context_->reset();
    // Built fills refer to the context: they are released after its paint.
    for (RasterFill* f : built)
        f->releaseData();
    if (!added)
        release();
    return added;
}

const uint8_t* NodeTilePainter::row(int32_t y) const {
    // Rows count from the top of the tile: with xmin 10 and ymin 20, row(3) starts in surface row
    // 23, 40 bytes in. Valid only after a paint() that returned true.
    return surface_->pixels() + static_cast<int64_t>(tile_.ymin + y) * surface_->rowBytes() +
           static_cast<int64_t>(tile_.xmin) * 4;
}

int32_t NodeTilePainter::rowBytes() const { return surface_ ? surface_->rowBytes() : 0; }

void NodeTilePainter::release() {
    // Calling this twice is harmless, since the flag lets only the first call unlock.
    if (locked_ && surface_)
        surface_->unlock(kUnlockNoUpload);
    locked_ = false;
}

}  // namespace tuvo
