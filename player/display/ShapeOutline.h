// The outline of a shape definition as the hit test and the edge building
// need it: every edge of the shape records (twips, the shape's space) with
// the fills on its two sides and its line style and width. It is what
// ShapeReader reads at the identity matrix; style ids are the reader's
// (unique over all style arrays of the shape), 0 meaning none.
#pragma once

#include <cstdint>
#include <vector>

#include "player/base/geom/SPOINT.h"

namespace tuvo {

struct CharacterDef;

struct ShapeSegment {
    SPOINT start;
    SPOINT control;  // the midpoint for a straight edge
    SPOINT end;
    bool straight;
    uint32_t fill0;  // fill style 0: left of the edge's direction
    uint32_t fill1;
    uint32_t line;
    int32_t lineWidth;  // twips; 0 without a line
};

struct ShapeOutline {
    std::vector<ShapeSegment> segments;
    int32_t widestLine = 0;  // twips, over the segments' lines
    bool nonZero = false;             // DefineShape4 with the non-zero winding rule
    bool error = false;               // the records ran past their data
};

// The shape records of a DefineShape 1-4 body (the bytes after the bounds
// and, for DefineShape4, the edge bounds and flags).
ShapeOutline readShapeOutline(const uint8_t* data, int32_t length, uint16_t tagCode, uint8_t shapeFlags);
// The outline of a morph shape at a ratio (0 .. 65535): the start and end
// records paired edge by edge.
ShapeOutline readMorphOutline(const uint8_t* data, int32_t length, uint16_t tagCode, uint16_t ratio);
// The outline of a shape or morph definition; empty for other kinds.
ShapeOutline outlineOfDefinition(const CharacterDef* def, uint16_t ratio);

}  // namespace tuvo
