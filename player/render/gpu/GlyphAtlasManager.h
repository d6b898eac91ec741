// The glyph atlases of one GPU renderer: the glyph-list drawing of text
// hands it one quad per glyph (addGlyph) and flushes when its list is
// done; the manager finds or places each glyph in an atlas and draws one
// batch per atlas. New glyphs of a flush are placed tallest first, so
// that shelves fill with glyphs of one height. At the start of each
// screen update atlases drawn from are reopened, and after new atlases
// appeared small ones are merged.
//
// The manager is a texture holder of the renderer: when the renderer
// drops its GL objects, the atlases lose their textures and upload every
// glyph again at their next flush. Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "player/render/gpu/GlyphAtlas.h"
#include "player/render/gpu/GpuRenderer.h"

namespace tuvo {

class GlyphAtlasManager final : public GpuTextureHolder {
public:
    static constexpr int32_t kMaxGlyphSide = RectPacker::kSide;
    // Atlases using more texels than this are not merged.
    static constexpr int64_t kMergeLimit = 0x20000;

    explicit GlyphAtlasManager(GpuRenderer* renderer);
    ~GlyphAtlasManager() override;
    GlyphAtlasManager(const GlyphAtlasManager&) = delete;
    GlyphAtlasManager& operator=(const GlyphAtlasManager&) = delete;

    // One glyph of 8-bit coverage (format 0) to draw at quad (device
    // pixels) in colour (0xAARRGGBB, straight); a missing image, another
    // format or a side past 512 texels is ignored.
    void addGlyph(GlyphImage* image, const GlyphQuad& quad, uint32_t color);
    // Places what is pending and draws every atlas's batch.
    void flush();
    // The start of a screen update.
    void beginFrame();
    // Forgets every glyph and atlas.
    void clear();

    void releaseTexture(GpuRenderer* renderer) override;

    size_t atlasCount() const { return atlases_.size(); }
    const GlyphAtlas& atlas(size_t i) const { return *atlases_[i]; }
    size_t glyphCount() const { return slots_.size(); }

private:
    struct Pending {
        GlyphSlot* slot;
        GlyphQuad quad;
        uint32_t color;
    };
    bool placeGlyph(GlyphSlot& slot);
    void reorganize();
    void insertSorted(std::unique_ptr<GlyphAtlas> atlas);
    void forget(GlyphSlot* slot);

    GpuRenderer* renderer_;
    std::unordered_map<GlyphImage*, std::unique_ptr<GlyphSlot>> slots_;
    std::vector<Pending> pending_;  // tallest glyph first, then widest
    std::vector<std::unique_ptr<GlyphAtlas>> atlases_;
    bool reopenAtlases_ = false;
    bool atlasAdded_ = false;
};

}  // namespace tuvo
