/*
 * Turns a line's stored glyph program into runs for a callback. A walk makes room, then replays
 * the line with callbacks that share one stack-held state for pen and orientation. Each glyph that
 * has a font is placed and passed to the collector, which compares it with the pending run and
 * hands that run over when they differ. Group starts and the end of the walk also hand over what
 * is pending.
 */
#include "player/api/text/engine/GlyphRunBatch.h"

#include <cstring>
#include <new>

#include "player/api/text/engine/TextLineObject.h"
#include "player/fontengine/FontDataSource.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/layout/JustifierEngine.h"
#include "player/fontengine/layout/LineGlyphProgram.h"
#include "player/fontengine/layout/TextBlockLayout.h"
#include "player/text/TextEngineSession.h"

namespace tuvo {

namespace {

// The offset counts bytes, and the copy avoids relying on the block's alignment.
int32_t attributeWord(const uint8_t* attributes, uint32_t offset, int32_t otherwise) {
    if (!attributes)
        return otherwise;
    int32_t v;
    std::memcpy(&v, attributes + offset, sizeof v);
    return v;
}

}  // namespace

// The pen and orientation of the walk, with one saved copy (groups do not
// nest in a line's program).
struct GlyphRunBatch::WalkState {
    GlyphRunBatch* batch;
    int32_t x, y, orientation;
    int32_t savedX, savedY, savedOrientation;
};

// A null font, or one without a source, counts as not from the system, so OtherGlyphs takes it and
// DeviceGlyphs does not.
bool GlyphRunBatch::takes(FontFile* font) const {
    if (mode_ == Mode::AllGlyphs)
        return true;
    bool system = font && font->source && FontFile::sourceKind(font) == kSystemFontSource;
    return system == (mode_ == Mode::DeviceGlyphs);
}

// Earlier entries are not carried over, so this must run with nothing pending. An oversized count
// throws before the current storage is touched.
void GlyphRunBatch::reserve(int32_t count) {
    if (count <= capacity_)
        return;
    // Twelve bytes an entry, counted in 32 bits.
    if (count > INT32_MAX / int32_t(sizeof(DeviceGlyph)))
        throw std::bad_alloc();
    heap_.reset();
    heap_ = std::make_unique<DeviceGlyph[]>(size_t(count));
    entries_ = heap_.get();
    capacity_ = count;
}

// The callback gets a pointer into storage that the next run overwrites, so it must copy what it
// keeps.
void GlyphRunBatch::flush() {
    if (count_ > 0 && flush_)
        flush_(run_, entries_, count_);
    count_ = 0;
}

void GlyphRunBatch::add(const LineGlyphRun& run, const DeviceGlyph& glyph) {
    // With nothing pending, the run and its verdict are taken afresh, even for equal attributes.
    if (count_ == 0 || !(run == run_)) {
        flush();
        run_ = run;
        taken_ = takes(run.font);
    }
    if (!taken_)
        return;
    // A line holds no more glyphs of a kind than it counted; should it,
    // the run is handed on in parts.
    if (count_ == capacity_)
        flush();
    entries_[count_++] = glyph;
}

void GlyphRunBatch::walk(TextLineObject* line, int32_t count, int32_t x, int32_t y) {
    if (count <= 0 || !line || !line->program())
        return;
    reserve(count);
    count_ = 0;
    // Masking keeps quarter turns in 0 to 3: 5 becomes 1.
    WalkState state{this, x, y, line->rotation() & 3, x, y, line->rotation() & 3};
    LineGlyphCallbacks cb = {};
    cb.context = &state;
    cb.glyph = [](void* c, FontFile* font, uint32_t glyph, int32_t size, const uint8_t* attributes, int32_t dx,
                  int32_t dy, int32_t rotation) {
        auto* w = static_cast<WalkState*>(c);
        if (!font)
            return;
        LineGlyphRun run;
        run.font = font;
        run.size = size;
        run.color = uint32_t(attributeWord(attributes, kAttributeColor, int32_t(0xFF000000u)));
        run.gridFit = attributeWord(attributes, kAttributeHinting, 1);
        run.outlineRequest = attributeWord(attributes, kAttributeRendering, 0);
        run.glyphRotation = rotation & 3;
        run.orientation = w->orientation;
        DeviceGlyph g;
        rotateOffset(w->x, w->y, w->orientation, dx, dy, &g.x, &g.y);
        g.glyph = glyph;
        w->batch->add(run, g);
    };
    cb.groupBegin = [](void* c, uint32_t, int32_t dx, int32_t dy, int32_t rotation, int32_t, int32_t) {
        auto* w = static_cast<WalkState*>(c);
        w->batch->flush();
        w->savedX = w->x, w->savedY = w->y, w->savedOrientation = w->orientation;
        // The group's offset is turned by the outer orientation, so this must precede combining
        // the rotations.
        rotateOffset(w->x, w->y, w->orientation, dx, dy, &w->x, &w->y);
        w->orientation = combineRotation(w->orientation, rotation);
        return 0;
    };
    // No flush is needed: pens are already absolute, and a changed orientation makes the next
    // glyph's run differ.
    cb.groupEnd = [](void* c, int32_t) {
        auto* w = static_cast<WalkState*>(c);
        w->x = w->savedX, w->y = w->savedY, w->orientation = w->savedOrientation;
    };
    line->replay(&cb);
    // No later glyph arrives to push out the last run.
    flush();
}

}  // namespace tuvo
