// One walk over the records of a shape or morph-shape definition under a
// matrix: every record is handed to a visitor with the reader that holds the
// styles in force, edges as curves in raster units. Morph shapes pair each
// start edge with the next end edge and hand the edge mixed at the ratio,
// with the start reader's styles (themselves mixed by the ratio). The hit
// test's outline and the paint's render data are both read through it.
#pragma once

#include <cstdint>
#include <functional>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"

namespace tuvo {

class ShapeReader;
struct Scale9Mapping;
class SwfMovie;
struct CharacterDef;
struct ShapeCurve;

struct ShapeWalkSetup {
    SwfMovie* movie = nullptr;  // the defining movie (bitmap fills, version); may be null
    SMATRIX matrix{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};  // twips to raster units
    int32_t antiAliasFactor = 20;  // raster units per pixel
    SCXFORM colorTransform;        // applied to the style colours
    bool forceSmooth = false;      // bitmap fills lose their not-smoothed bit
    // A scale-9 mapping: the edges of a shape (not a morph shape) are
    // handed mapped through its cells, and line widths through its width
    // transform.
    const Scale9Mapping* scale9 = nullptr;
};

// result: kShapeRecordEdge with the curve, or the style-change flags of a
// record (the curve then means nothing).
using ShapeRecordVisitor = std::function<void(int result, const ShapeCurve& curve, const ShapeReader& styles)>;

// False when the records ran past their data.
bool walkShapeRecords(const uint8_t* data, int32_t length, uint16_t tagCode, const ShapeWalkSetup& setup,
                      const ShapeRecordVisitor& visit);
// The morph body: the 32-bit end-edges offset, the tables, the start records;
// ratio 0..65535.
bool walkMorphRecords(const uint8_t* data, int32_t length, uint16_t tagCode, uint16_t ratio,
                      const ShapeWalkSetup& setup, const ShapeRecordVisitor& visit);
// Either walk by the definition's kind; false for a definition that holds no
// shape records (or none that could be read).
bool walkDefinitionRecords(const CharacterDef* def, uint16_t ratio, const ShapeWalkSetup& setup,
                           const ShapeRecordVisitor& visit);
// Whether a definition holds shape records to walk.
bool hasShapeRecords(const CharacterDef* def);

}  // namespace tuvo
