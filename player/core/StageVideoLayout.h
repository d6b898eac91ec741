// A StageVideo as the stage lays it out before each paint: its picture for
// that paint, and the order among the stage's others. The StageVideo joins
// its stage's layout while the stage's list holds it and leaves it when
// released or collected; a stage that goes first tells every one still
// joined.
#pragma once

#include <cstdint>

#include "player/base/geom/SMATRIX.h"
#include "player/render/StageVideoPicture.h"

namespace tuvo {

class StageVideoLayout {
public:
    // The picture of this paint: the viewport (stage pixels) through the
    // stage's matrix (twips to raster units) and the anti-alias factor into
    // device pixels, the part of the frame pan and zoom show. False when it
    // shows nothing (no source, no frame yet, an empty viewport).
    virtual bool layOutPicture(const SMATRIX& stageMatrix, int32_t aaFactor, StageVideoPicture* out) = 0;
    // Planes of a greater depth lie over those of a smaller one; the
    // index in the stage's list orders equal depths.
    virtual int32_t layoutDepth() const = 0;
    virtual int32_t layoutIndex() const = 0;
    virtual void stageGone() = 0;

protected:
    ~StageVideoLayout() = default;
};

}  // namespace tuvo
