// The part of a paint target every renderer reads: a picture of device
// pixels kept between paints, a cached display node's subtree painted once
// (PaintTarget, player/display/, adds the node's cache state). Premultiplied
// 32-bit pixels (bytes blue, green, red, alpha), `width` x `height`, rows
// top-down; its top-left corner lies at device pixel (offsetX, offsetY).
//
// Counted: its owner holds one reference, a renderer that keeps a copy of
// it beyond a paint (a texture) another. `revision` moves with every
// repaint, so such a copy knows when to take the pixels again.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

namespace tuvo {

class RasterBitmap;

class PaintTargetBase {
public:
    PaintTargetBase();
    virtual ~PaintTargetBase();
    PaintTargetBase(const PaintTargetBase&) = delete;
    PaintTargetBase& operator=(const PaintTargetBase&) = delete;

    void retain() { ++count_; }
    void release() {
        if (--count_ == 0)
            delete this;
    }

    // Moves with every repaint of the picture.
    uint32_t revision = 0;
    int32_t width = 0;
    int32_t height = 0;
    int32_t offsetX = 0;
    int32_t offsetY = 0;
    std::vector<uint32_t> pixels;
    // Every pixel of the picture is opaque (its owner reads them after each
    // repaint): drawn, it hides whatever lies under it.
    bool opaque = false;
    // Device pixels per pixel of the view the picture's filters are shown
    // in (the stage's scale): their distances and blurs grow by it, on a
    // device that runs them itself too. 1 for a picture drawn into pixels,
    // whose filters keep their sizes.
    double filterScaleX = 1, filterScaleY = 1;

    // The picture as a bitmap the rasterizer reads (null when empty); valid
    // until the next repaint.
    RasterBitmap* rasterBitmap();

protected:
    // Frees the pixels; the picture is empty.
    void dropPixels();

private:
    int32_t count_ = 1;
    std::unique_ptr<RasterBitmap> bitmap_;
};

}  // namespace tuvo
