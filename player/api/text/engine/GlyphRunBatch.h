// The glyphs of a text line, replayed from its glyph program and handed on
// run by run: consecutive glyphs of one face, size, colour, rendering
// values and turn are collected with their pens (the line's layout units,
// placed by the group origins and turned by the orientation in force) and
// given to the run's drawer in one call. A batch takes the glyphs of
// system faces only, those of the other fonts only, or all of them.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "player/text/DeviceGlyphRun.h"

namespace tuvo {

class FontFile;
class TextLineObject;

// What the glyphs of one run share. gridFit and outlineRequest are the
// format's CFF hinting (1 fits to the pixel grid) and rendering mode (1
// asks for outlines where no GPU renderer draws); the glyph's own turn and
// the orientation in force (quarter turns, 0 to 3) make its turn.
struct LineGlyphRun {
    FontFile* font = nullptr;
    int32_t size = 0;  // 1/2048 pixel per em
    uint32_t color = 0xFF000000;
    int32_t gridFit = 1;
    int32_t outlineRequest = 0;
    int32_t glyphRotation = 0;
    int32_t orientation = 0;
    bool operator==(const LineGlyphRun&) const = default;

    GlyphTurn turn() const { return GlyphTurn((glyphRotation + orientation) & 3); }
    DeviceGlyphRun deviceRun() const { return {font, size, color, turn()}; }
};

class GlyphRunBatch {
public:
    enum class Mode : int32_t { DeviceGlyphs = 0, OtherGlyphs = 1, AllGlyphs = 2 };
    // The glyphs of a run, pens in the line's layout units (y up).
    using Flush = std::function<void(const LineGlyphRun&, const DeviceGlyph*, int32_t)>;
    // Runs of up to this many glyphs are collected without allocating.
    static constexpr int32_t kInlineEntries = 50;

    GlyphRunBatch(Mode mode, Flush flush) : mode_(mode), flush_(std::move(flush)) {}
    GlyphRunBatch(const GlyphRunBatch&) = delete;
    GlyphRunBatch& operator=(const GlyphRunBatch&) = delete;

    // Walks the line's program with room for count glyphs (the number of
    // glyphs the mode takes; nothing when count is not positive), the pen
    // starting at (x, y).
    void walk(TextLineObject* line, int32_t count, int32_t x = 0, int32_t y = 0);

    // Whether a glyph of font is one the mode takes.
    bool takes(FontFile* font) const;
    // The entries' room and whether it is a heap array (tests).
    int32_t capacity() const { return capacity_; }
    bool onHeap() const { return heap_ != nullptr; }

private:
    struct WalkState;
    void reserve(int32_t count);
    void add(const LineGlyphRun& run, const DeviceGlyph& glyph);
    void flush();

    Mode mode_;
    Flush flush_;
    DeviceGlyph inline_[kInlineEntries];
    std::unique_ptr<DeviceGlyph[]> heap_;
    DeviceGlyph* entries_ = inline_;
    int32_t count_ = 0;
    int32_t capacity_ = kInlineEntries;
    LineGlyphRun run_;
    bool taken_ = false;
};

}  // namespace tuvo
