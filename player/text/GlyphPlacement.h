// What the advanced anti-aliasing renderer works on: a glyph's outline as
// the glyph cache hands it over, the same outline normalized into the unit
// square, the request to place it at a pixel position and size, and the
// placement computed from that request (the image's size and position on
// the pixel grid and the transform the rasterizer samples with, with
// optional fitting of the glyph's alignment zones to whole or third
// pixels). All arithmetic is single precision, as the cached images and the
// placement records written from it must agree bit for bit.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/base/GlyphImage.h"

namespace tuvo {

// One outline element: kind 0 move to, 1 line to, 2 quadratic curve to;
// the end point, and for curves the control point.
struct OutlineElement {
    int32_t kind;
    float x, y;
    float cx, cy;
};

enum OutlineElementKind : int32_t { kElementMove = 0, kElementLine = 1, kElementCurve = 2 };

// A glyph as the glyph cache fetches it, in the font's outline units.
struct CsmGlyphOutline {
    uint32_t strokeFlag = 0;  // 1: elements are stroke centre lines of strokeWidth
    float strokeWidth = 0;
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    float emSize = 0;
    uint32_t characterCode = 0;
    std::vector<OutlineElement> elements;
    // Left, base, width and height of the alignment zones (ems), each as a
    // 16-bit float; flag bit 0: left and width valid, bit 1: base and height.
    uint16_t alignment[4] = {0, 0, 0, 0};
    uint8_t alignmentFlags = 0;
    uint8_t extraFlags[3] = {0, 0, 0};
};

// The 16-bit float of alignment values: sign, a 5-bit exponent biased by
// 16 and a 10-bit mantissa (value = M / 1024 · 2^(E − 16)). Values whose
// exponent does not fit encode as 0.
uint16_t encodeAlignmentValue(float value);
float decodeAlignmentValue(uint16_t bits);

constexpr uint32_t kNormalizedOutlineMagic = 0x494D5031;

// The outline centred in the unit square (the longer side of its box takes
// 1/1.4 of it).
struct NormalizedOutline {
    uint32_t magic = kNormalizedOutlineMagic;
    uint32_t characterCode = 0;
    float scale = 0;   // normalized units per outline unit
    float emSize = 0;  // em size × scale
    uint32_t strokeFlag = 0;
    float strokeWidth = 0;  // stroke width × scale, 0 for filled outlines
    float ox = 0, oy = 0;
    float xmin = 0, ymin = 0, xmax = 0, ymax = 0;
    float left = 0, base = 0, width = 0, height = 0;  // ems
    uint32_t flags = 0;  // byte 0 alignment flags, bytes 1 to 3 extra flags
    std::vector<OutlineElement> elements;
};

std::unique_ptr<NormalizedOutline> normalizeOutline(const CsmGlyphOutline* outline);
// Writes the normalized outline's alignment values into the outline record.
void encodeAlignment(const NormalizedOutline& normalized, CsmGlyphOutline& outline);

enum SubpixelLayout : uint32_t {
    kLayoutNone = 0,
    kLayoutAcrossRgb = 1,
    kLayoutAcrossBgr = 2,
    kLayoutDownRgb = 3,
    kLayoutDownBgr = 4,
};

enum GridFit : uint32_t { kGridFitNone = 0, kGridFitPixel = 1, kGridFitSubpixel = 2, kGridFitStems = 3 };

struct GlyphPlacementRequest {
    float originX = 0, originY = 0;  // pixels
    float size = 0;
    uint32_t resolution = 72;  // dots per inch; 72: the size is in pixels
    float xScale = 1, yScale = 1;
    float rotationCenterX = 0, rotationCenterY = 0;
    float rotation = 0;  // radians
    uint32_t layout = kLayoutNone;
    uint32_t gridFit = kGridFitNone;
    float outsideCutoff = 0, insideCutoff = 0;  // pixels
    uint32_t subpixelFilter = 0;
    float fringeLimit = 0;
};

// The transform from normalized space to image pixels (x' = a·x + c·y + tx,
// y' = b·x + d·y + ty) and the settings the rasterizer works with.
struct RasterParams {
    float a = 0, c = 0, tx = 0, b = 0, d = 0, ty = 0;
    uint32_t layout = kLayoutNone;
    uint32_t gridFit = kGridFitNone;
    float outsideCutoff = 0, insideCutoff = 0;
    uint32_t subpixelFilter = 0;
    float fringeLimit = 0;
    float pixelSize = 0;  // pixels per normalized unit
};

struct GlyphPlacement {
    int32_t left = 0, top = 0;
    uint16_t width = 0, height = 0;
    int32_t phase = 0;  // subpixel phase 0, 1 or 2
};

struct GlyphMetrics {
    float xScale = 0, yScale = 0;              // before fitting, × the outline's scale
    float fittedXScale = 0, fittedYScale = 0;  // after fitting, × the outline's scale
    float xShift = 0, yShift = 0;
};

// What a cached image keeps to be placed again without its outline.
struct PlacementRecord {
    enum Flags : uint32_t {
        kFitted = 1,
        kAcross = 2,
        kDown = 4,
        kSubpixelFit = 8,
        kXZone = 16,
        kYZone = 32,
    };
    uint32_t flags = 0;
    float xZone = 0, yZone = 0;
    float ox = 0, oy = 0;
    float fittedXScale = 0, fittedYScale = 0;
    float unfittedYScale = 0;
    GlyphMetrics metrics;
};

struct PlacedGlyph {
    RasterParams params;
    GlyphPlacement placement;
    GlyphMetrics metrics;
    PlacementRecord record;
};

enum class SampleOrigin { PixelCorner, PixelCenter };

PlacedGlyph placeGlyph(const NormalizedOutline& outline, const GlyphPlacementRequest& request, SampleOrigin origin);
// The same straight from an outline record, without normalizing (or
// copying) its elements. A null outline places nothing: width 0.
PlacedGlyph placeOutline(const CsmGlyphOutline* outline, const GlyphPlacementRequest& request, SampleOrigin origin);

// Where a cached image goes for a new request: its pixels and size stay
// the image's, so only the position, phase and metrics are computed.
struct ReplacedGlyph {
    int32_t left = 0, top = 0;
    int32_t phase = 0;
    GlyphMetrics metrics;
};

// Places an image again from the record kept with it, agreeing with
// placeGlyph on the outline the record was made from. Fitting is applied
// only when the record was fitted and the request is not rotated.
ReplacedGlyph replaceGlyph(const GlyphPlacementRequest& request, const PlacementRecord& record, SampleOrigin origin);

}  // namespace tuvo
