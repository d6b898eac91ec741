// Reading drawing-API content back as paths: what a recorder draws, one path
// per fill it paints (every subpath of a fill together) and one per line
// fill its strokes use, in drawing order, as readGraphicsData returns it.
// Fill paths are closed back to their start as the paint closes them;
// cubic curves come back as the quadratic pieces the paint draws; each
// triangle of drawTriangles is a path of its own; the points are moved by
// the given matrix (a child's place within the node read).
#pragma once

#include <cstdint>
#include <vector>

#include "player/base/geom/SMATRIX.h"

namespace tuvo {

class BitmapDataCore;
class GraphicsRecorder;

struct ReadbackPath {
    enum class Kind : uint8_t { Solid, Gradient, Bitmap };
    Kind kind = Kind::Solid;
    uint32_t colour = 0;  // solid: 0xRRGGBB
    uint32_t alpha = 255;  // solid: 0..255
    const uint8_t* fillCommand = nullptr;  // gradient and bitmap: the recorder's command
    BitmapDataCore* bitmap = nullptr;
    SMATRIX fillMatrix{};  // the command's matrix followed by the read matrix
    int32_t strokeWidth = 0;  // twips; 0 for a filled area
    int32_t winding = 1;      // 1 even-odd, 2 non-zero
    std::vector<int32_t> commands;  // 1 move, 2 line, 3 curve
    std::vector<double> data;       // pixels
};

std::vector<ReadbackPath> readRecordedPaths(const GraphicsRecorder& recorder, const SMATRIX& matrix,
                                            int32_t contentVersion);

}  // namespace tuvo
