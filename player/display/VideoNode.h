// A video node: a node of a video definition, placed by a timeline
// (DefineVideoStream) or made for a Video object. Placement gives a
// timeline's node the decoder of its stream's codec, and a Video's gets the
// decoder of what is attached to it; painting decodes up to the frame a
// timeline's node shows and draws the picture over the definition's bounds,
// stretched to them when the pictures have another size.
#pragma once

#include <cstdint>
#include <vector>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

class DisplayNode;
class RasterContext;
struct NodePaintData;

// Gives a newly placed video node its decoder (none for a codec the player
// does not decode: the node then draws nothing).
void attachVideoSource(DisplayNode* node);

// The node's paint data for the picture of the frame it shows, decoding
// that frame first; kept while the matrix, colour transform, anti-alias
// factor and picture stay the same. Null without a picture.
NodePaintData* buildVideoPaintData(DisplayNode* node, const SMATRIX& matrix, const SCXFORM& colorTransform,
                                   RasterContext* context);

// What changed of the node's picture since it was last asked, as areas
// under `matrix` (raster units, grown by a raster unit on every side),
// appended to `out`; false when the whole picture counts as changed.
bool videoChangedAreas(DisplayNode* node, const SMATRIX& matrix, int32_t aaFactor, std::vector<SRECT>& out);

}  // namespace tuvo
