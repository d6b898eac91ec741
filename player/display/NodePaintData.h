// What the software rasterizer draws of one shape or morph-shape node: its
// edges (fills and strokes) in raster units and one RasterFill per style,
// built from the shape's records under one matrix, colour transform and
// morph ratio, and kept on the node until one of them changes or the node
// is changed, masked or removed.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SCURVE.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/Scale9Mapping.h"
#include "player/display/PaintFillList.h"
#include "player/moviemodel/ShapeRasterFills.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/ShapeEdgeBuilder.h"

namespace tuvo {

class PixelStore;
class DisplayNode;
class RasterBitmap;
class GraphicsRecorder;
struct CharacterDef;
struct ShapeCurve;
struct TextSelection;
class RasterContext;

struct NodePaintData {
    // The definition whose records were read (null for drawings, texts,
    // bitmaps and video): a node that shows another keeps stale data.
    const CharacterDef* def = nullptr;
    const uint8_t* defData = nullptr;
    int32_t defLength = 0;
    SMATRIX matrix{};
    SCXFORM colorTransform;
    uint16_t ratio = 0;
    // The number rules (the SWF 8 rules' 8 or 7) and the content's SWF
    // version a drawing was replayed under, which follow the node's place
    // in the tree (with drawingRevision below).
    uint8_t drawingRules = 0;
    uint8_t drawingVersion = 0;
    int32_t aaFactor = 0;
    // A video node's picture the data were built for (VideoDecoder).
    uint32_t pictureRevision = 0;
    // The state of the drawing replayed (GraphicsRecorder::revision, which
    // names one state of one recorder; 0: none).
    uint32_t drawingRevision = 0;
    // Every point went through the matrix alone, its translation added
    // last, so that a move by a translation moves the edges. Cubics are
    // split into quadratics under the whole matrix.
    bool pointsFollowTranslation = true;
    StrokeDisplay strokeDisplay;
    // The scale-9 mapping the data were built through (then `matrix` is the
    // plain one the mapping stands in for): points go through its cells.
    // Null for the many nodes drawn without one.
    std::unique_ptr<Scale9Mapping> scale9;
    // The outlines of the fills, and the outlines of the strokes (built
    // apart: a stroke keeps its own fill and rule while fill edges are
    // added between its segments); joined into one list when complete.
    ShapeEdgeBuilder edges;
    // Made by the first stroke: most shapes have none.
    std::unique_ptr<ShapeEdgeBuilder> strokes;
    ShapeEdgeBuilder& strokeBuilder() {
        if (!strokes)
            strokes = std::make_unique<ShapeEdgeBuilder>();
        return *strokes;
    }
    // The first stroke edge, or null.
    RasterEdge* strokeEdges() const { return strokes ? strokes->edges() : nullptr; }
    RasterEdge* firstEdge = nullptr;  // the joined list
    PaintFillList fills;              // in drawing order
    RasterFill* firstFill = nullptr;                  // the same fills linked through nextFill
    // The bitmap stores the fills read and the pixels they read: a build
    // whose store has other pixels now (disposed, remade) is stale. Made by
    // the first bitmap fill: most shapes have none.
    using BitmapsRead = std::vector<std::pair<const PixelStore*, const RasterBitmap*>>;
    std::unique_ptr<BitmapsRead> bitmaps;
    void noteBitmap(const PixelStore* store, const RasterBitmap* pixels) {
        if (!bitmaps)
            bitmaps = std::make_unique<BitmapsRead>();
        bitmaps->push_back({store, pixels});
    }
};

// Whether two matrices are the same to the bit (the mode included): the
// test of paint data kept from the last build.
inline bool sameMatrixBits(const SMATRIX& a, const SMATRIX& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty && a.mode == b.mode;
}

// Whether a node's paint data may outlive a change of the node (the
// calculation pass frees them otherwise): a shape drawn from its movie's
// definition (never a private copy, whose memory a later one may take),
// whose data record every input they were built from and are checked when
// next painted; a move by a translation alone then moves the edges.
bool paintDataSurvivesChange(const DisplayNode* node);

// Replaces the node's paint data with an empty record for this matrix,
// colour transform and anti-alias factor.
NodePaintData* renewPaintData(DisplayNode* node, const SMATRIX& matrix, const SCXFORM& colorTransform,
                              int32_t aaFactor);

// The node's paint data under this matrix and colour transform (and the
// scale-9 mapping that applies to the node, or null), made when missing or
// stale; for a node with content, what the content draws; null
// for nodes without shape records. A shape whose
// records run past their data marks the player's content as failed. The
// fills are built for a context by whoever adds them to it and released
// after its paint: built fills refer to the context's player link.
NodePaintData* buildPaintData(DisplayNode* node, const SMATRIX& matrix, const SCXFORM& colorTransform,
                              RasterContext* context, const Scale9Mapping* scale9 = nullptr);

// The drawing-API content of a node replayed into its paint data (made for
// the data's matrix, colour transform and anti-alias factor); swfVersion
// chooses the number rules of the fill matrices, contentVersion (the SWF
// version of the node's movie) whether path cubics are drawn.
void replayDrawing(const GraphicsRecorder& drawing, NodePaintData& data, int32_t swfVersion, int32_t contentVersion);

// A shape reader's edge as a curve of the rasterizer's edge builder.
SCURVE curveOfShapeEdge(const ShapeCurve& c);

// The glyph outlines of a static text definition (DefineText, DefineText2)
// into the data, under the highlight of the glyphs `selection` selects
// (when given); false when its records are corrupt (what was read before
// stays).
bool buildStaticText(const CharacterDef* def, NodePaintData& data, const TextSelection* selection = nullptr);

// Adds the outline of `rect` under `matrix` (four lines, in the rectangle's
// corner order from (xmin, ymin)) to the builder's current fill.
void addRectEdges(ShapeEdgeBuilder& edges, const SMATRIX& matrix, const SRECT& rect);

// Appends the stroke edges to the fill edges (once, when both are built):
// one list is added to a context as one shape.
void joinStrokeEdges(NodePaintData& data);

// Orders the data's fills by their keys (one per fill, ascending), stamps
// their rank and links them through nextFill.
void linkFillsInOrder(NodePaintData& data, const std::vector<int32_t>& order);

// The fill setup of a node's styles under a render matrix (no context: the
// walk builds the fills it adds).
ShapeFillSetup fillSetupFor(const SMATRIX& render, int32_t swfVersion, int32_t aaFactor);

// Adds the fill edges of built paint data (its strokes left out) to the
// builder's current fill, each in the direction it was drawn.
void addFillEdges(NodePaintData& data, ShapeEdgeBuilder& builder);

// Adds the filled outlines of a shape node under `matrix` to `builder` as
// edges of `fill` under the non-zero rule, each oriented with its filled
// side on the same hand, and leaves out edges with fills on both sides:
// overlapping outlines of any number of nodes unite. Strokes are left out.
void addFilledOutlines(DisplayNode* node, const SMATRIX& matrix, int32_t aaFactor, ShapeEdgeBuilder& builder,
                       RasterFill* fill);

}  // namespace tuvo
