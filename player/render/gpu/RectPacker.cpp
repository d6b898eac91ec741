/*
 * Hands out rectangles from a square by cutting them off a list of free rectangles kept in
 * descending order of area. A request takes the smallest free area that fits, trims it to size in
 * two cuts, puts the leftovers back and grows the bounding extent of what was handed out. A reset
 * must come first, since it supplies the first free rectangle.
 */
#include "player/render/gpu/RectPacker.h"

#include <algorithm>

namespace tuvo {

void RectPacker::reset(int32_t side) {
    side_ = side;
    free_.clear();
    free_.push_back(PackedRect{0, 0, side, side});
    xmin_ = xmax_ = ymin_ = ymax_ = 0;
}

void RectPacker::addFree(const PackedRect& r) {
    // After the last rectangle of at least its area: equal areas keep the
    // order they were cut in.
    auto at = std::upper_bound(free_.begin(), free_.end(), r,
                               [](const PackedRect& a, const PackedRect& b) { return a.area() > b.area(); });
    free_.insert(at, r);
}

bool RectPacker::allocate(int32_t width, int32_t height, PackedRect& out) {
    if (width <= 0 || height <= 0)
        return false;
    int64_t wanted = int64_t{width} * height;
    size_t best = free_.size();
    for (size_t i = 0; i < free_.size(); ++i) {
        const PackedRect& r = free_[i];
        if (r.area() < wanted)
            break;
        // Later fits overwrite earlier ones, so the tightest area wins; the descending order also
        // justifies the break above.
        if (r.width >= width && r.height >= height)
            best = i;
    }
    if (best == free_.size())
        return false;
    PackedRect r = free_[best];
    free_.erase(free_.begin() + static_cast<std::ptrdiff_t>(best));
    split(r, width, height);
    // Each call trims one dimension, so two are needed. For 100x50 from a fresh 256 square, the
    // first leaves 256x50, the second 100x50.
    split(r, width, height);
    // An empty extent is replaced, not merged.
    if (xmax_ == xmin_ && ymax_ == ymin_) {
        xmin_ = r.x, ymin_ = r.y;
        xmax_ = r.x + r.width, ymax_ = r.y + r.height;
    } else {
        xmin_ = std::min(xmin_, r.x), ymin_ = std::min(ymin_, r.y);
        xmax_ = std::max(xmax_, r.x + r.width), ymax_ = std::max(ymax_, r.y + r.height);
    }
    out = r;
    return true;
}

void RectPacker::split(PackedRect& r, int32_t width, int32_t height) {
    int64_t right = int64_t{r.width - width} * r.height;
    int64_t bottom = int64_t{r.width} * (r.height - height);
    if (right > bottom) {
        if (r.height - height >= kMinStrip && r.width == side_) {
            // A full-width shelf of the request's height.
            addFree(PackedRect{r.x, r.y + height, r.width, r.height - height});
            r.height = height;
            return;
        }
        if (r.width - width >= kMinStrip)
            addFree(PackedRect{r.x + width, r.y, r.width - width, r.height});
        r.width = width;
        return;
    }
    // Thinner strips are dropped, yet the rectangle is still trimmed to the request.
    if (r.height - height >= kMinStrip)
        addFree(PackedRect{r.x, r.y + height, r.width, r.height - height});
    r.height = height;
}

// Touching the extent's right or bottom edge already discards a free rectangle; survivors keep
// their order.
void RectPacker::pruneOutsideExtent() {
    free_.erase(std::remove_if(free_.begin(), free_.end(),
                               [this](const PackedRect& r) { return !(r.x + r.width < xmax_ && r.y + r.height < ymax_); }),
                free_.end());
}

}  // namespace tuvo
