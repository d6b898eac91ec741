// Blend layers of the software rasterizer. Display objects with a blend mode
// other than normal, an isolating layer, a shader blend or a colour transform
// that applies to a group are drawn as nested layers: the owner passes a
// layer stack with every shape it adds, and each fill keeps its own copy.
// When a span or a pixel is composited, fills that share a layer instance are
// first composed into a layer buffer, the layer's colour transform is applied
// and the buffer is blended into what lies under it with the layer's mode.
#pragma once

#include <cstdint>

#include "player/base/ColorTransform.h"
#include "player/render/raster/RasterTypes.h"

namespace tuvo {

class RasterShader;
class RasterShaderInstance;
struct ColorTransformTables;
struct CoverageRun;

// A layer's colour transform and its table, built on first use.
struct LayerColorEntry {
    SCXFORM transform;
    ColorTransformTables* table;
};

struct RasterLayerStack {
    static constexpr int kMaxEntries = 24;
    // Bit 7 of the current entry: also apply the transforms of the entries
    // after it.
    static constexpr uint8_t kApplyFollowing = 0x80;

    uint8_t count;    // at most 24; index 0 is the outermost layer
    uint8_t current;  // low 7 bits: entry index
    uint16_t ids[kMaxEntries];     // the layer number stamped by RasterContext::addFills
    uint8_t modes[kMaxEntries];    // BlendMode
    LayerColorEntry* transforms[kMaxEntries];
    RasterShader* shaders[kMaxEntries];
};

// The fill's own copy of a stack; entries come from the band's arena when a
// band context is given, else from the heap. Stacks deeper than 24 are cut.
void copyLayerStack(RasterLayerStack* destination, const RasterLayerStack* source, RasterContext* band);
// Sets (or with null clears) entry index's colour transform.
void setLayerTransform(RasterLayerStack* stack, int32_t index, const SCXFORM* transform, RasterContext* band);
void clearLayerEntry(RasterLayerStack* stack, int32_t index);
// Frees the heap entries and tables of an owner-thread copy.
void freeLayerEntries(RasterLayerStack* stack);
// The next colour-transform table to apply: with a position (start it at 0)
// and the kApplyFollowing bit, the current entry's and every later entry's
// in turn; otherwise only the current entry's. Null when none is left.
const ColorTransformTables* nextLayerTable(RasterLayerStack* stack, RasterContext* context, int32_t* position);

// Blends count source pixels into the destination with a mode (source one
// pixel for the whole run with SourceRun::OnePixel).
enum class SourceRun : uint8_t { Span, OnePixel };
void blendSpan(const SpanPixel* source, SpanPixel* destination, int32_t count, uint8_t mode, SourceRun run,
               RasterShaderInstance* shader);
void blendPixel(const SpanPixel& source, SpanPixel* destination, uint8_t mode, RasterShaderInstance* shader);

// Applies every table of the fill's stack (as the span source of a layered
// fill does) and blends the span with the fill's blend byte and shader.
void blendIntoLayer(RasterFill* fill, SpanPixel* source, SpanPixel* destination, int32_t count, SourceRun run);

// Composes the layered fills fills[0 .. remaining - 1] (top first; the one
// processed is fills[remaining - 1]) over destination columns [x0, x1) at
// stack depth `depth` (-1 at the top); answers the fills still to apply.
int32_t composeLayersOverSpan(RasterContext* context, RasterFill* const* fills, int32_t remaining, int32_t x0,
                              int32_t x1, SpanPixel* destination, int32_t depth);
// The same for one pixel at column x.
int32_t composeLayersForPixel(RasterFill* const* fills, int32_t remaining, int32_t x, int32_t cacheKey,
                              SpanPixel* destination, int32_t depth);

}  // namespace tuvo
