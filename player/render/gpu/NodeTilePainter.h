// The software half of the GPU paint device: content that has no GPU form
// is painted by the software rasterizer, alone, into a scratch surface of
// the stage's size over a tile of device pixels, with a transparent
// background; the device then uploads the tile and draws it as a textured
// quad. The content's software form (edges and fills) is the one the
// software device draws, so the tile holds exactly what the software path
// would draw of the node.
#pragma once

#include <cstdint>
#include <memory>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class CgOwnedBitmapSurface;
class PaintSource;
class RasterContext;
class RasterPlayerLink;
struct RasterGlobals;

class NodeTilePainter {
public:
    NodeTilePainter();
    ~NodeTilePainter();
    NodeTilePainter(const NodeTilePainter&) = delete;
    NodeTilePainter& operator=(const NodeTilePainter&) = delete;

    // Paints the source's software form (at the anti-alias factor, sampled
    // with the stage's quality flags and linear averaging as the software
    // stage samples it) over tile (device pixels, inside width x height).
    // True when something was painted; the tile's premultiplied B G R A
    // rows are then readable through row() until release().
    bool paint(PaintSource& source, int32_t aaFactor, int32_t qualityFlags, uint8_t linearAveraging,
               const SRECT& tile, int32_t width, int32_t height);
    const uint8_t* row(int32_t y) const;
    int32_t rowBytes() const;
    void release();

private:
    std::unique_ptr<RasterPlayerLink> link_;
    std::unique_ptr<RasterGlobals> globals_;
    std::unique_ptr<RasterContext> context_;
    std::unique_ptr<CgOwnedBitmapSurface> surface_;
    SRECT tile_ = SRECT::empty();
    bool locked_ = false;
};

}  // namespace tuvo
