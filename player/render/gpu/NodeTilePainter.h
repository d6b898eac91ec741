// The software half of the GPU stage paint: a node whose content has no GPU
// form is painted by the software rasterizer, alone, into a scratch surface
// of the stage's size over a tile of device pixels, with a transparent
// background; the GPU side then uploads the tile and draws it as a
// textured quad. The node's paint data (edges and fills) is the one the
// software paint walk builds, so the tile holds exactly what the software
// path would draw of the node.
#pragma once

#include <cstdint>
#include <memory>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class CgOwnedBitmapSurface;
class DisplayNode;
class RasterContext;
class RasterPlayerLink;
struct RasterGlobals;
struct SCXFORM;
struct SMATRIX;

class NodeTilePainter {
public:
    NodeTilePainter();
    ~NodeTilePainter();
    NodeTilePainter(const NodeTilePainter&) = delete;
    NodeTilePainter& operator=(const NodeTilePainter&) = delete;

    // Paints the node under matrix (twips to supersampled units at the
    // anti-alias factor) and colour transform over tile (device pixels,
    // inside width x height). True when something was painted; the tile's
    // premultiplied B G R A rows are then readable through row() until
    // release().
    bool paint(DisplayNode* node, const SMATRIX& matrix, const SCXFORM& colorTransform, int32_t aaFactor,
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
