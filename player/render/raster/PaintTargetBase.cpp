#include "player/render/raster/PaintTargetBase.h"

#include "player/render/raster/RasterBitmap.h"

namespace tuvo {

PaintTargetBase::PaintTargetBase() = default;
PaintTargetBase::~PaintTargetBase() = default;

RasterBitmap* PaintTargetBase::rasterBitmap() {
    if (pixels.empty() || width <= 0 || height <= 0)
        return nullptr;
    auto* data = reinterpret_cast<uint8_t*>(pixels.data());
    if (!bitmap_ || bitmap_->pixels() != data || bitmap_->width() != width || bitmap_->height() != height)
        bitmap_ = std::make_unique<RasterBitmap>(kBitmap8888, width, height, width * 4, data);
    // Fills of an opaque picture are opaque: drawn, they hide what lies
    // under them and write their texels as they are.
    bitmap_->hasTransparency = !opaque;
    return bitmap_.get();
}

void PaintTargetBase::dropPixels() {
    bitmap_.reset();
    std::vector<uint32_t>().swap(pixels);
    width = height = 0;
    opaque = false;
}

}  // namespace tuvo
