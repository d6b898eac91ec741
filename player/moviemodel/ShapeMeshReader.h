// Reads shape and morph-shape definitions (and glyph outlines) for the GPU
// path: the style arrays become paints and line styles, the shape records
// are replayed into a MeshBuilder (one mesh per style group) or a
// MorphRecorder.
#pragma once

#include <cstdint>
#include <vector>

#include "player/movie/swf/Alpha.h"

namespace tuvo {

class GpuLineStyle;
class GpuPaint;
class GpuTextureSource;
class MeshBuilder;
class MorphCacheEntry;
class MorphRecorder;
class ShapeCacheEntry;
struct SwfReader;
class VectorMesh;

// The bitmap characters bitmap fills name.
class ShapeBitmapLookup {
public:
    virtual ~ShapeBitmapLookup() = default;
    // The ready image of a bitmap character, or null when the id names no
    // bitmap; translucent says whether it has alpha.
    virtual GpuTextureSource* bitmapFor(uint16_t id, bool& translucent) = 0;
};

// Where the reader stands: a reader at the style arrays (the shape's
// FILLSTYLEARRAY, or a morph shape's end-edges offset), with its sticky
// error flag, and the settings of the definition's tag.
struct ShapeParseContext {
    SwfReader* reader = nullptr;
    Alpha colors = Alpha::Without;  // RGBA colours
    bool evenOdd = true;         // false when DefineShape4 asks for non-zero winding
    bool forceSmoothing = false;
    ShapeBitmapLookup* bitmaps = nullptr;
    int32_t swfVersion = 10;
};

enum class LineStyleKind : uint8_t { Basic, Extended };
enum class CoordinateRange : uint8_t { Small, Large };  // bounds beyond +-32767 twips

class ShapeMeshReader {
public:
    ShapeMeshReader() = default;
    ~ShapeMeshReader() { discardStyles(); }
    ShapeMeshReader(const ShapeMeshReader&) = delete;
    ShapeMeshReader& operator=(const ShapeMeshReader&) = delete;

    // Null when a style cannot be read (an unknown fill type) or the data
    // ends before the shape does.
    ShapeCacheEntry* readShape(MeshBuilder& builder, ShapeParseContext& context, LineStyleKind lines,
                               CoordinateRange range);
    // Glyph outlines: no style arrays; one even-odd fill.
    VectorMesh* readGlyph(MeshBuilder& builder, ShapeParseContext& context, CoordinateRange range);
    MorphCacheEntry* readMorphShape(MorphRecorder& recorder, ShapeParseContext& context, LineStyleKind lines,
                                    CoordinateRange range);

    // Positions a reader at a DefineShape body's style arrays (after the id,
    // bounds and, for DefineShape4, edge bounds and flags) and fills the
    // context's tag settings. False for other codes.
    static bool enterShapeBody(SwfReader& reader, int tagCode, ShapeParseContext& context, LineStyleKind& lines);
    // The same for DefineMorphShape and DefineMorphShape2 (up to the
    // end-edges offset).
    static bool enterMorphBody(SwfReader& reader, int tagCode, ShapeParseContext& context, LineStyleKind& lines);

private:
    bool readStyles(ShapeParseContext& context, LineStyleKind lines);
    GpuPaint* readFillStyle(ShapeParseContext& context);
    GpuLineStyle* readLineStyle(ShapeParseContext& context, LineStyleKind lines);
    GpuPaint* readMorphFillStyle(ShapeParseContext& context);
    GpuLineStyle* readMorphLineStyle(ShapeParseContext& context, LineStyleKind lines);
    VectorMesh* readShapeRecords(MeshBuilder& builder, ShapeParseContext& context, bool& endReached);
    void discardStyles();

    // Styles read but not yet handed to a mesh or morph shape.
    std::vector<GpuPaint*> fills_;
    std::vector<GpuLineStyle*> lines_;
};

}  // namespace tuvo
