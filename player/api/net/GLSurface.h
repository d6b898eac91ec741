// A platform surface the stage places a picture on: the picture's size in
// pixels, the part of it shown (the source rectangle, in the picture's
// pixels) and where it shows (the destination rectangle, in stage
// pixels). The stage hands over the rectangles when the viewport or the
// picture changes; layout places the surface's view from them.
#pragma once

#include <cstdint>

namespace tuvo {

// Edges in pixels: left and top inside, right and bottom outside.
struct SurfaceRect {
    int32_t left = 0, right = 0, top = 0, bottom = 0;
    bool empty() const { return left == right || top == bottom; }
    bool operator==(const SurfaceRect&) const = default;
};

class GLSurface {
public:
    virtual ~GLSurface() = default;
    // The picture's natural size became known (or changed).
    virtual void setVideoSize(int32_t width, int32_t height) {
        videoWidth_ = width;
        videoHeight_ = height;
    }
    // Places the surface's view after its rectangles or size changed.
    virtual void layout() {}
    void setRectangles(const SurfaceRect& destination, const SurfaceRect& source) {
        if (placed_ && destination == destinationRect_ && source == sourceRect_)
            return;
        placed_ = true;
        destinationRect_ = destination;
        sourceRect_ = source;
        layout();
    }
    int32_t videoWidth() const { return videoWidth_; }
    int32_t videoHeight() const { return videoHeight_; }
    const SurfaceRect& sourceRect() const { return sourceRect_; }
    const SurfaceRect& destinationRect() const { return destinationRect_; }
    // The stage handed rectangles over (until then nothing is laid out).
    bool placed() const { return placed_; }

protected:
    int32_t videoWidth_ = 0, videoHeight_ = 0;
    SurfaceRect sourceRect_, destinationRect_;
    bool placed_ = false;
};

}  // namespace tuvo
