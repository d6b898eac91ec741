#include "player/display/PaintTarget.h"

#include "player/render/raster/RasterBitmap.h"

namespace tuvo {

PaintTarget::PaintTarget() = default;
PaintTarget::~PaintTarget() = default;

bool PaintTarget::followMatrix(const SMATRIX& matrix, int32_t aa) {
    if (stale || pixels.empty() || aa != aaFactor || aa <= 0)
        return false;
    const SMATRIX& p = paintedMatrix;
    if (matrix.mode != p.mode || matrix.a != p.a || matrix.b != p.b || matrix.c != p.c || matrix.d != p.d)
        return false;
    int64_t dx = int64_t(matrix.tx) - p.tx, dy = int64_t(matrix.ty) - p.ty;
    if (dx % aa != 0 || dy % aa != 0)
        return false;
    int64_t x = offsetX + dx / aa, y = offsetY + dy / aa;
    // A picture pushed beyond the coordinate range is painted again.
    if (x < -(int64_t(1) << 28) || x > (int64_t(1) << 28) || y < -(int64_t(1) << 28) || y > (int64_t(1) << 28))
        return false;
    offsetX = int32_t(x);
    offsetY = int32_t(y);
    paintedMatrix.tx = matrix.tx;
    paintedMatrix.ty = matrix.ty;
    return true;
}

RasterBitmap* PaintTarget::rasterBitmap() {
    if (pixels.empty() || width <= 0 || height <= 0)
        return nullptr;
    auto* data = reinterpret_cast<uint8_t*>(pixels.data());
    if (!bitmap_ || bitmap_->pixels() != data || bitmap_->width() != width || bitmap_->height() != height)
        bitmap_ = std::make_unique<RasterBitmap>(kBitmap8888, width, height, width * 4, data);
    return bitmap_.get();
}

void PaintTarget::dropPicture() {
    bitmap_.reset();
    std::vector<uint32_t>().swap(pixels);
    width = height = 0;
    stale = true;
}

}  // namespace tuvo
