/*
 * Turns outline edges into an 8-bit coverage image by sampling horizontal rows. render maps the
 * edges to pixels, flattens curves into lines_ through addLine, fits the image to their box and
 * the clip, and lists for every pixel row the lines that reach it. It then pairs the sorted
 * crossings of each sample row into spans, sums these in accumulator_ and rounds the sums to
 * bytes. The member vectors are scratch space that render refills, so one object cannot serve two
 * renders at once.
 */
#include "player/text/OutlineCoverage.h"

#include <algorithm>
#include <cmath>

namespace tuvo {

void OutlineCoverage::addLine(double x0, double y0, double x1, double y1) {
    // Horizontal lines are dropped: no sample row crosses them, and the crossing formula in render
    // divides by y1 - y0.
    if (y0 != y1)
        lines_.push_back({x0, y0, x1, y1});
}

bool OutlineCoverage::render(const std::vector<OutlineEdge>& edges, const OutlineTransform& t, CoverageImage& out,
                             const int32_t* clip) {
    out.width = out.height = 0;
    out.pixels.clear();
    lines_.clear();
    auto mapX = [&](double x, double y) { return t.a * x + t.c * y + t.tx; };
    auto mapY = [&](double x, double y) { return t.b * x + t.d * y + t.ty; };
    for (const OutlineEdge& e : edges) {
        double x0 = mapX(e.x0, e.y0), y0 = mapY(e.x0, e.y0);
        double x1 = mapX(e.x1, e.y1), y1 = mapY(e.x1, e.y1);
        if (e.straight) {
            addLine(x0, y0, x1, y1);
            continue;
        }
        double cx = mapX(e.cx, e.cy), cy = mapY(e.cx, e.cy);
        // A quadratic's chord strays from it by at most |p0 - 2c + p1| / 4;
        // n pieces bring that down by n².
        double dx = x0 - 2 * cx + x1, dy = y0 - 2 * cy + y1;
        double deviation = std::sqrt(dx * dx + dy * dy) / 4;
        // A deviation of 2.5 pixels gives sqrt(25) = 5 pieces. A flat curve still needs one piece,
        // and the cap of 64 holds the tenth of a pixel up to a deviation of 409.6.
        int32_t n = int32_t(std::clamp(std::ceil(std::sqrt(deviation / 0.1)), 1.0, 64.0));
        double px = x0, py = y0;
        for (int32_t i = 1; i <= n; ++i) {
            double s = double(i) / n, r = 1 - s;
            double qx = r * r * x0 + 2 * r * s * cx + s * s * x1;
            double qy = r * r * y0 + 2 * r * s * cy + s * s * y1;
            addLine(px, py, qx, qy);
            px = qx;
            py = qy;
        }
    }
    if (lines_.empty())
        return false;
    double xmin = lines_[0].x0, xmax = xmin, ymin = lines_[0].y0, ymax = ymin;
    for (const Line& l : lines_) {
        xmin = std::min({xmin, l.x0, l.x1});
        xmax = std::max({xmax, l.x0, l.x1});
        ymin = std::min({ymin, l.y0, l.y1});
        ymax = std::max({ymax, l.y0, l.y1});
    }
    // Converting an infinity or a NaN to int64_t is undefined, so such extents end here.
    if (!std::isfinite(xmin) || !std::isfinite(xmax) || !std::isfinite(ymin) || !std::isfinite(ymax))
        return false;
    // Rounding outward keeps partly covered border pixels: x from 2.3 to 5.1 gives left 2 and
    // right 6.
    int64_t left = int64_t(std::floor(xmin)), right = int64_t(std::ceil(xmax));
    int64_t top = int64_t(std::floor(ymin)), bottom = int64_t(std::ceil(ymax));
    if (clip) {
        left = std::max<int64_t>(left, clip[0]);
        top = std::max<int64_t>(top, clip[1]);
        right = std::min<int64_t>(right, clip[2]);
        bottom = std::min<int64_t>(bottom, clip[3]);
    }
    int64_t width = right - left, height = bottom - top;
    // An oversized box is refused, not cropped, though the clip above may already have cut it to
    // size. Returning here leaves out empty, as its size was zeroed at the start.
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide || left < INT32_MIN / 2 ||
        right > INT32_MAX / 2 || top < INT32_MIN / 2 || bottom > INT32_MAX / 2)
        return false;
    out.left = int32_t(left);
    out.top = int32_t(top);
    out.width = int32_t(width);
    out.height = int32_t(height);
    out.pixels.assign(size_t(width) * size_t(height), 0);
    // Each line is visited only on the rows it crosses.
    if (rowLines_.size() < size_t(height))
        rowLines_.resize(size_t(height));
    // The row lists only grow in number and keep their storage between renders, so the ones used
    // now must be emptied first.
    for (int64_t r = 0; r < height; ++r)
        rowLines_[size_t(r)].clear();
    for (uint32_t i = 0; i < lines_.size(); ++i) {
        const Line& l = lines_[i];
        // With top 3, a line from y 3.2 to 5.0 gives r0 = 0 and r1 = 2, so it is listed for rows 0
        // and 1.
        int64_t r0 = int64_t(std::floor(std::min(l.y0, l.y1))) - top;
        int64_t r1 = int64_t(std::ceil(std::max(l.y0, l.y1))) - top;
        for (int64_t r = std::max<int64_t>(r0, 0); r < std::min<int64_t>(r1, height); ++r)
            rowLines_[size_t(r)].push_back(i);
    }
    accumulator_.assign(size_t(width) + 2, 0.0f);
    const double weight = 1.0 / kSampleRows;
    for (int64_t r = 0; r < height; ++r) {
        const std::vector<uint32_t>& crossing = rowLines_[size_t(r)];
        if (crossing.empty())
            continue;
        std::fill(accumulator_.begin(), accumulator_.end(), 0.0f);
        for (int32_t k = 0; k < kSampleRows; ++k) {
            // Samples sit in the middle of their sixteenth: k = 0 lies 1/32 below the row's top, k
            // = 15 at 31/32.
            double y = double(top + r) + (k + 0.5) * weight;
            crossings_.clear();
            for (uint32_t index : crossing) {
                const Line& l = lines_[index];
                // Half-open in y, so a vertex shared by two lines counts once.
                bool down = l.y0 < l.y1;
                double ya = down ? l.y0 : l.y1, yb = down ? l.y1 : l.y0;
                if (y < ya || y >= yb)
                    continue;
                crossings_.push_back(l.x0 + (y - l.y0) * (l.x1 - l.x0) / (l.y1 - l.y0) - double(left));
            }
            // Lines come in edge order, but the even-odd pairing below needs the crossings from
            // left to right.
            std::sort(crossings_.begin(), crossings_.end());
            for (size_t i = 0; i + 1 < crossings_.size(); i += 2) {
                // Crossings outside the image are moved to its edge, not dropped, since dropping
                // one would shift every later pair.
                double xa = std::clamp(crossings_[i], 0.0, double(width));
                double xb = std::clamp(crossings_[i + 1], 0.0, double(width));
                if (xb <= xa)
                    continue;
                int64_t ia = int64_t(xa), ib = int64_t(xb);
                if (ia == ib) {
                    accumulator_[size_t(ia)] += float((xb - xa) * weight);
                    continue;
                }
                // A span from 1.25 to 3.5 adds 0.75 of a sample's weight to pixel 1, all of it to
                // pixel 2 and 0.5 to pixel 3.
                accumulator_[size_t(ia)] += float((double(ia + 1) - xa) * weight);
                for (int64_t p = ia + 1; p < ib; ++p)
                    accumulator_[size_t(p)] += float(weight);
                // A span that ends on the right edge has ib equal to width, where there is no
                // pixel.
                if (ib < width)
                    accumulator_[size_t(ib)] += float((xb - double(ib)) * weight);
            }
        }
        uint8_t* row = out.pixels.data() + size_t(r) * size_t(width);
        // Sixteen full samples sum to 1 and give 255; a half gives 127.5, rounded to 128. The
        // clamp absorbs float error in the sums.
        for (int64_t p = 0; p < width; ++p)
            row[p] = uint8_t(std::lround(std::clamp(accumulator_[size_t(p)], 0.0f, 1.0f) * 255.0f));
    }
    return true;
}

}  // namespace tuvo
