#include "player/display/PaintTarget.h"

#include <cmath>

#include "player/display/DisplayList.h"

namespace tuvo {

PaintTarget::PaintTarget() = default;
PaintTarget::~PaintTarget() = default;

void PaintTarget::filterScale(const DisplayList* list, double& sx, double& sy) {
    sx = sy = 1;
    if (!list || list->aaFactor <= 0)
        return;
    // The stage matrix maps twips to supersampled device pixels. Its
    // single-precision coefficients give a scale of 1 as 1.00000001 or so:
    // held to 16 fraction bits, an unscaled stage keeps the filters' sizes.
    const SMATRIX& m = list->stageMatrix;
    double unit = 20.0 / list->aaFactor;
    auto held = [](double v) { return std::round(v * 65536) / 65536; };
    double x = held(std::hypot(m.getA(), m.getB()) * unit), y = held(std::hypot(m.getC(), m.getD()) * unit);
    if (std::isfinite(x) && x > 0)
        sx = x;
    if (std::isfinite(y) && y > 0)
        sy = y;
}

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

void PaintTarget::releaseSurfaces() {
    dropPixels();
    std::vector<uint32_t>().swap(unfiltered);
    stale = true;
    countMemory();
}

}  // namespace tuvo
