// The GPU meshes of an embedded font's glyphs, built once from their
// outlines and kept with the font, so that text drawn on the GPU path
// fills each glyph's own outline under the draw's matrix instead of a
// picture of it.
//
// Mesh units are kUnitsPerEm to the em, y down, whatever the font's own
// em square: every classic font's glyph coordinates stay whole numbers
// (1024-unit fonts scale by 20, DefineFont3's 20480-unit ones by 1).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>

namespace tuvo {

class EmbeddedFont;
class EngineGlyphOutlines;
class VectorMesh;
struct CsmGlyphOutline;
struct FontFile;

class FontGlyphShapes {
public:
    static constexpr int32_t kUnitsPerEm = 20480;

    FontGlyphShapes();
    ~FontGlyphShapes();
    FontGlyphShapes(const FontGlyphShapes&) = delete;
    FontGlyphShapes& operator=(const FontGlyphShapes&) = delete;

    // Whether the glyph's shape was built (or found unbuildable) before;
    // shape: the mesh, null for a glyph that has none.
    bool find(int32_t glyph, VectorMesh** shape) const;
    // Keeps a glyph's shape (null: the glyph has none, and is not built
    // again); answers what is kept.
    VectorMesh* store(int32_t glyph, std::unique_ptr<VectorMesh> shape);
    size_t count() const { return shapes_.size(); }

    // The glyph's mesh of the font (its one fill by the even-odd rule, in
    // an opaque black the caller recolours per draw), built on first use;
    // null when the glyph has no outline.
    static VectorMesh* shapeOf(EmbeddedFont& font, int32_t glyph);

private:
    std::unordered_map<int32_t, std::unique_ptr<VectorMesh>> shapes_;
};

// The meshes of font-engine faces' glyphs that one owner draws (a text
// line): kept while the owner lives, which the faces outlive. Meshes are
// made from the faces' unhinted outlines, in the same units and form as an
// embedded font's.
class EngineGlyphShapes {
public:
    EngineGlyphShapes();
    ~EngineGlyphShapes();
    EngineGlyphShapes(const EngineGlyphShapes&) = delete;
    EngineGlyphShapes& operator=(const EngineGlyphShapes&) = delete;

    // The glyph's mesh, built on first use; null when it has no outline.
    VectorMesh* shapeOf(FontFile* face, uint32_t glyph);
    size_t count() const { return shapes_.size(); }
    // A mesh of an outline of the glyph cache's form (y up, emSize units to
    // the em); null when it holds nothing to fill.
    static std::unique_ptr<VectorMesh> meshOf(const CsmGlyphOutline& outline);

private:
    std::unique_ptr<EngineGlyphOutlines> outlines_;
    std::map<std::pair<FontFile*, uint32_t>, std::unique_ptr<VectorMesh>> shapes_;
};

}  // namespace tuvo
