// What a GL display composites of Stage3D: a layer is a texture (a Stage3D
// back buffer, or a frame that another producer hands over) drawn from a
// source rectangle of its texels onto a destination rectangle of the
// window, through the display's blit programs. The display keeps one slot
// layer and one device layer (the stage's first Stage3D drawing through
// its display target).
#pragma once

#include <cstdint>

#include "player/base/geom/SRECT.h"
#include "player/render/gl/BlitProgramSet.h"

namespace tuvo {

class Stage3DLayer {
public:
    virtual ~Stage3DLayer() = default;

    // Binds the layer's texture to unit 0; false when it has none to show.
    virtual bool bindForSampling() = 0;
    virtual void unbindForSampling() {}
    // 1/width and 1/height of the bound texture.
    virtual void texelSize(float out[2]) const = 0;
    // The blit program type of the texture.
    virtual int32_t programType() const { return kBlitRgba; }
    // A layer that renders directly draws into the window itself: the
    // display has nothing to draw for it.
    virtual bool rendersDirectly() const { return false; }
    virtual bool isDisposed() const { return false; }
    // The window pixels a device layer draws into (its Stage3D viewport);
    // other layers cover their destination.
    virtual SRECT deviceViewport() const { return destination; }

    // Window pixels the layer covers and the texels they show.
    SRECT destination = {0, 0, 0, 0};
    SRECT source = {0, 0, 0, 0};
    // The colour record of YUV layers (null: none) and the luma offset.
    const BlitColorMatrix* colorRecord = nullptr;
    float lumaOffset = 0.0f;
    // Set by a present: the display must show a new frame.
    uint8_t needsPresent = 0;
};

}  // namespace tuvo
