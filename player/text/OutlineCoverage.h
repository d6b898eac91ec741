// Coverage of an embedded glyph's outline on the pixel grid, by the
// even-odd rule the glyph records' single fill implies: each pixel's
// coverage is the share of 16 evenly spaced sample rows inside it that the
// outline covers, measured exactly along each row. Curves are flattened
// to within about a tenth of a pixel.
#pragma once

#include <cstdint>
#include <vector>

#include "player/text/EmbeddedFont.h"

namespace tuvo {

// A coverage image: rows top-down, `left` and `top` its first pixel on
// the target.
struct CoverageImage {
    int32_t left = 0;
    int32_t top = 0;
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;
};

// Em units to pixels: x' = a·x + c·y + tx, y' = b·x + d·y + ty (y down).
struct OutlineTransform {
    double a = 1, b = 0, c = 0, d = 1, tx = 0, ty = 0;
};

class OutlineCoverage {
public:
    // Renders edges under transform into out, within the pixels of clip
    // (x0, y0, x1, y1; none: everywhere); false (out empty) when they cover
    // no pixel there. The image is limited to kMaxSide pixels a side.
    bool render(const std::vector<OutlineEdge>& edges, const OutlineTransform& transform, CoverageImage& out,
                const int32_t* clip = nullptr);

    static constexpr int32_t kMaxSide = 4096;
    static constexpr int32_t kSampleRows = 16;

private:
    struct Line {
        double x0, y0, x1, y1;
    };
    void addLine(double x0, double y0, double x1, double y1);

    std::vector<Line> lines_;
    std::vector<std::vector<uint32_t>> rowLines_;  // lines crossing each pixel row
    std::vector<double> crossings_;
    std::vector<float> accumulator_;
};

}  // namespace tuvo
