// What a StageVideo asks of the video source it shows: the stream's plane
// under the stage. The media pipeline gives one to a StageVideo while a
// source it attached plays through it; the StageVideo hands it the
// rectangles of each render pass. Main thread only.
#pragma once

#include <cstdint>

namespace tuvo {

// x, y, width, height in pixels (device pixels for a destination, video
// pixels for a source).
struct PlaneRect {
    int32_t x = 0;
    int32_t y = 0;
    int32_t width = 0;
    int32_t height = 0;
    bool operator==(const PlaneRect&) const = default;
};

class StageVideoPlane {
public:
    virtual ~StageVideoPlane() = default;
    // The decoded video's size in pixels (0 before the first frame).
    virtual int32_t videoWidth() = 0;
    virtual int32_t videoHeight() = 0;
    // Whether frames are shown by the native plane (its own scaling) or
    // drawn in software into the viewport.
    virtual bool nativePlane() = 0;
    // The part of each frame to show and where on the screen.
    virtual void setRectangles(const PlaneRect& destination, const PlaneRect& source) = 0;
    // The colour-space codes the plane can show: true and the code for
    // each index until the first index past the end.
    virtual bool colorSpaceAt(int32_t index, int32_t* code) = 0;
};

}  // namespace tuvo
