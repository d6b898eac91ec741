// Set-up and classification of active edges, the point-in-shape test over
// an edge list, and the keyed-pointer sort of glyph lists.
#pragma once

#include <cstdint>

#include "player/base/geom/SPOINT.h"
#include "player/render/raster/RasterTypes.h"

namespace tuvo {

struct ActiveEdge;

// Positions an active edge on row r (its first row or a row below it).
void setUpActiveEdge(ActiveEdge* entry, const RasterContext* context, const RasterEdge* edge, int32_t r);
// 0 or 1 for a vertical line on a pixel boundary (a clip fill's or another),
// 2 for every other edge; mask = factor - 1.
uint8_t classifyEdge(const RasterContext* context, const RasterEdge* edge, int32_t mask);

// Whether the point lies inside any fill of the list, by the edges' rules.
bool hitTestEdges(const RasterEdge* edges, RasterFill* fills, SPOINT point);

struct KeyedPointer {
    int32_t key;
    void* pointer;
};
// In place, ascending by key; records with equal keys keep no order.
void sortKeyedPointers(KeyedPointer* records, int32_t first, int32_t last);

}  // namespace tuvo
