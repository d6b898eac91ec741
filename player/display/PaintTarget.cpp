#include "player/display/PaintTarget.h"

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

void PaintTarget::dropPicture() {
    dropPixels();
    std::vector<uint32_t>().swap(unfiltered);
    stale = true;
    countMemory();
}

}  // namespace tuvo
