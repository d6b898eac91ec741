// The rectangle packer of a glyph atlas: free rectangles kept largest area
// first, a request placed in the best-fitting one (the smallest that holds
// it) at its top-left corner, and what is left of it split into strips.
// Strips narrower than kMinStrip texels are not kept. The used extent
// grows with every placement; the atlas sizes its texture to it.
#pragma once

#include <cstdint>
#include <vector>

namespace tuvo {

struct PackedRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
    int64_t area() const { return int64_t{width} * height; }
};

class RectPacker {
public:
    static constexpr int32_t kSide = 512;
    static constexpr int32_t kMinStrip = 8;

    RectPacker() { reset(); }
    // One free rectangle of side x side; the extent empty.
    void reset(int32_t side = kSide);
    // A w x h place; false when no free rectangle holds it.
    bool allocate(int32_t width, int32_t height, PackedRect& out);
    // Drops every free rectangle that does not lie strictly inside the used
    // extent, so that later placements stay inside a texture of its size.
    void pruneOutsideExtent();

    int32_t usedWidth() const { return xmax_ - xmin_; }
    int32_t usedHeight() const { return ymax_ - ymin_; }
    int32_t extentRight() const { return xmax_; }
    int32_t extentBottom() const { return ymax_; }
    const std::vector<PackedRect>& freeRects() const { return free_; }

private:
    void addFree(const PackedRect& r);
    void split(PackedRect& r, int32_t width, int32_t height);

    std::vector<PackedRect> free_;  // largest area first
    int32_t side_ = kSide;
    int32_t xmin_ = 0, xmax_ = 0, ymin_ = 0, ymax_ = 0;
};

}  // namespace tuvo
