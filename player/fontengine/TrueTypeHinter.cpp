#include "player/fontengine/TrueTypeHinter.h"

#include <cstdlib>
#include <cstring>

#include "player/fontengine/FixedPoint.h"
#include "player/fontengine/TrueTypeExecution.h"

// The hinter's life cycle: the font program once per font, the control
// value program once per size and mode (its outcome cached), and the glyph
// programs over each element's scaled points. The interpreter itself is
// TrueTypeExecution.

namespace tuvo {

namespace {

void resetTwilight(TrueTypeHinter* h) {
    size_t n = size_t(h->twilightPoints);
    std::memset(h->tx, 0, n * 4);
    std::memset(h->ty, 0, n * 4);
    std::memset(h->tox, 0, n * 4);
    std::memset(h->toy, 0, n * 4);
    std::memset(h->ttouch, 0, n);
}

bool copyProgram(TrueTypeHinter* h, int32_t* err, FontTableReader* table, HintProgram* program, uint8_t** copy) {
    *program = {nullptr, 0};
    if (!table) return true;
    uint64_t length = table->length();
    if (length == 0) return true;
    if (length > (1u << 24)) return false;
    *copy = static_cast<uint8_t*>(engineAllocate(h->allocator, length));
    if (!*copy) return false;
    TableRange range = {nullptr, length, 0, nullptr};
    int32_t own = 0;
    table->getRange(&own, &range);
    if (own || range.length != length) {
        table->releaseRange(&range);
        return false;
    }
    std::memcpy(*copy, range.bytes, length);
    table->releaseRange(&range);
    *program = {*copy, int32_t(length)};
    (void)err;
    return true;
}

// The control value program runs once per size and mode (per variant); the
// outcome is cached, a failure included, so a failed size is never mistaken
// for a good one.
void prepareSize(TrueTypeHinter* h, int32_t ppemX16, int32_t ppem16) {
    HintSizeState* size = h->size;
    uint32_t upem = FontFile::unitsPerEm(h->font) ? FontFile::unitsPerEm(h->font) : 1000;
    h->xScale = mulDivWide(ppemX16, 64, int32_t(upem));
    h->yScale = mulDivWide(ppem16, 64, int32_t(upem));
    // A stretched size keeps its control values for the larger axis; the
    // other reads them scaled by its ratio.
    const int32_t larger = ppemX16 > ppem16 ? ppemX16 : ppem16;
    h->stretched = ppemX16 != ppem16;
    h->xRatio = h->stretched ? fixedDiv(ppemX16, larger) : 0x10000;
    h->yRatio = h->stretched ? fixedDiv(ppem16, larger) : 0x10000;
    h->ppem = (larger + 0x8000) >> 16;
    if (size->ppem16 == ppem16 && size->ppemX16 == ppemX16 && size->renderMode == h->mode.renderMode &&
        size->skewed == h->skewed && (size->valid || size->failed))
        return;
    size->ppem16 = ppem16;
    size->ppemX16 = ppemX16;
    size->renderMode = h->mode.renderMode;
    size->skewed = h->skewed;
    size->valid = false;
    size->failed = false;
    const int32_t cvtScale = h->xScale > h->yScale ? h->xScale : h->yScale;
    for (int32_t i = 0; i < h->cvtCount; i++) size->cvt[i] = fixedMul(h->cvtUnscaled[i], cvtScale);
    std::memset(size->storage, 0, sizeof(int32_t) * h->maxp[7]);
    resetTwilight(h);
    if (h->fontProgramFailed) {
        size->failed = true;
        return;
    }
    int32_t err = 0;
    TrueTypeExecution e;
    e.init(h, &err);
    e.gs = HintGraphicsState::defaults();
    e.zones[1] = e.zones[0];  // no glyph: both zones are the twilight zone
    e.zones[1].points = 0;
    if (h->prep.length) e.run(kControlValueProgram, 0, h->prep.length);
    if (err) {
        size->failed = true;
        h->failureCode = err;
        return;
    }
    // Every glyph starts from the twilight zone the program left.
    GrowableArray::resize(&size->twilight, h->twilight.count);
    if (size->twilight.data) std::memcpy(size->twilight.data, h->twilight.data, h->twilight.count);
    // The program's graphics state is every glyph's default, except the
    // per-run values; with instruct control bit 1 its changes are not kept.
    HintGraphicsState d = (e.gs.instructControl & 2) ? HintGraphicsState::defaults() : e.gs;
    d.instructControl = e.gs.instructControl;
    d.rp0 = d.rp1 = d.rp2 = 0;
    d.gep0 = d.gep1 = d.gep2 = 1;
    d.loop = 1;
    d.projection = d.freedom = d.dual = {0x4000, 0};
    size->defaults = d;
    size->valid = true;
}

// Scales an element's points to 26.6 (a composite's are already), puts
// phantom point 1 on a whole pixel and rounds the advance (whole pixels, or
// 1/factor pixel on an oversampled axis), runs its program, and hands back
// the hinted points with the unhinted x positions beside them.
bool hintElement(void* state, int32_t* err, GlyphPoints* element, HintedElement kind) {
    bool composite = kind == HintedElement::Composite;
    auto* h = static_cast<TrueTypeHinter*>(state);
    int32_t n = int32_t(element->x.count);
    int32_t slots = n + kHintPhantomPoints;
    // Per point: current x, y; original x, y; unscaled x, y (int32 each),
    // then touch and on-curve bytes.
    GrowableArray::resize(&h->glyph, uint64_t(slots) * 26);
    GrowableArray::resize(&element->unhintedX, uint64_t(n));
    if (*err) return false;
    auto* base = h->glyph.items<uint8_t>();
    int32_t* cx = reinterpret_cast<int32_t*>(base);
    int32_t* cy = cx + slots;
    int32_t* ox = cy + slots;
    int32_t* oy = ox + slots;
    int32_t* ux = oy + slots;
    int32_t* uy = ux + slots;
    uint8_t* touch = reinterpret_cast<uint8_t*>(uy + slots);
    uint8_t* on = touch + slots;
    int32_t* xs = element->x.items<int32_t>();
    int32_t* ys = element->y.items<int32_t>();
    const uint8_t* flags = element->onCurve.items<uint8_t>();
    // Phantom points: 1 origin, 2 advance end (x); 3 top, 4 bottom (y). The
    // slots after them are addressable too and read as zeros, as do the
    // phantom points' coordinates that are not set here.
    for (int32_t a = 0; a < 6; a++)
        std::memset(cx + size_t(a) * size_t(slots) + n, 0, sizeof(int32_t) * kHintPhantomPoints);
    std::memset(touch, 0, size_t(slots));
    std::memset(on + n, 0, kHintPhantomPoints);
    int32_t top = h->font->ascender, bottom = h->font->descender;
    int32_t pp1 = composite ? fixedMulSymmetric(element->originX, h->xScale) : element->originX;
    int32_t pp2 = composite ? fixedMulSymmetric(element->advanceEndX, h->xScale) : element->advanceEndX;
    ux[n] = pp1;
    ux[n + 1] = pp2;
    uy[n + 2] = composite ? fixedMulSymmetric(top, h->yScale) : top;
    uy[n + 3] = composite ? fixedMulSymmetric(bottom, h->yScale) : bottom;
    int32_t scaleX = composite ? 0x10000 : h->xScale, scaleY = composite ? 0x10000 : h->yScale;
    for (int32_t i = n; i < n + 4; i++) {
        ox[i] = fixedMulSymmetric(ux[i], scaleX);
        oy[i] = fixedMulSymmetric(uy[i], scaleY);
    }
    // The whole glyph moves so that its origin sits on a pixel; the advance
    // end and the bottom follow at their rounded distances.
    int32_t shift = ((ox[n] + 32) & -64) - ox[n];
    // Each point in one step: unscaled, original (scaled and shifted),
    // current and unhinted positions, and its on-curve flag.
    int32_t* unhinted = element->unhintedX.items<int32_t>();
    for (int32_t i = 0; i < n; i++) {
        int32_t x = xs[i], y = ys[i];
        int32_t sx = fixedMulSymmetric(x, scaleX) + shift, sy = fixedMulSymmetric(y, scaleY);
        ux[i] = x;
        uy[i] = y;
        ox[i] = cx[i] = unhinted[i] = sx;
        oy[i] = cy[i] = sy;
        on[i] = flags[i];
    }
    ox[n] += shift;
    ox[n + 1] = ox[n] + roundHintedAdvance(ox[n + 1] + shift - ox[n], h->mode.xFactor);
    oy[n + 2] = (oy[n + 2] + 32) & -64;
    oy[n + 3] = oy[n + 2] - roundHintedAdvance(oy[n + 2] - oy[n + 3], h->mode.yFactor);
    std::memcpy(cx + n, ox + n, sizeof(int32_t) * 4);
    std::memcpy(cy + n, oy + n, sizeof(int32_t) * 4);
    int32_t instructionCount = int32_t(element->instructions.count);
    bool ok = true;
    HintSizeState* size = h->size;
    if (instructionCount > 0) h->outcome.hadInstructions = true;
    if (instructionCount > 0 && size->valid && !(size->defaults.instructControl & 1)) {
        TrueTypeExecution e;
        e.init(h, err);
        e.gs = size->defaults;
        e.glyphProgram = true;
        e.composite = composite;
        e.scale = scaleX;
        e.programs[kGlyphProgram] = {element->instructions.items<uint8_t>(), instructionCount};
        e.zones[1] = {cx, cy, ox, oy, ux, uy, touch, on, element->contourEnds.items<int32_t>(), n + kHintPhantomPoints,
                      int32_t(element->contourEnds.count)};
        if (size->twilight.count == h->twilight.count && h->twilight.data)
            std::memcpy(h->twilight.data, size->twilight.data, h->twilight.count);
        // Fonts keep a "whole-pixel rasterizer" note in storage entry 8.
        if (e.oversampled && h->maxp[7] > 8) size->storage[8] = 0;
        int32_t own = 0;
        e.err = &own;
        e.run(kGlyphProgram, 0, instructionCount);
        if (e.flags & kHintFlagWholePixel) h->outcome.snappedWholePixels = true;
        if (own) {
            // A failing glyph program leaves the glyph unhinted.
            recordEngineError(err, own);
            ok = false;
        }
    }
    if (!ok) return false;
    // A glyph without points has no storage for them (memcpy takes no null).
    if (n > 0) {
        std::memcpy(xs, cx, sizeof(int32_t) * size_t(n));
        std::memcpy(ys, cy, sizeof(int32_t) * size_t(n));
    }
    uint8_t* onCurve = element->onCurve.items<uint8_t>();
    // The programs change bit 0 alone; it goes back eight flags at a time.
    int32_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t eight;
        std::memcpy(&eight, on + i, 8);
        eight &= 0x0101010101010101u;
        std::memcpy(onCurve + i, &eight, 8);
    }
    for (; i < n; i++) onCurve[i] = on[i] & 1;
    element->hintedOriginX = cx[n];
    element->hintedAdvanceEndX = cx[n + 1];
    element->hinted = true;
    return true;
}

}  // namespace

TrueTypeHinter* createTrueTypeHinter(const EngineAllocator* allocator, int32_t* err, FontFile* font,
                                     const uint16_t maxp[14]) {
    if (*err) return nullptr;
    auto* h = static_cast<TrueTypeHinter*>(engineAllocateZeroed(allocator, sizeof(TrueTypeHinter)));
    if (!h) {
        recordEngineError(err, engineErrorCode(1, kHinterModule, kEngineOutOfMemory));
        return nullptr;
    }
    h->allocator = allocator;
    h->font = font;
    h->mode = {kHintWholePixels, 1, 1, 0};
    h->size = &h->sizes[0];
    std::memcpy(h->maxp, maxp, sizeof(h->maxp));
    GrowableArray::init(&h->glyph, allocator, err, 1);
    GrowableArray::init(&h->twilight, allocator, err, 1);
    h->functionCount = maxp[8];
    h->instructionCount = maxp[9];
    h->stackSize = maxp[10] + 32;  // a margin for fonts that understate their stack
    h->twilightPoints = maxp[6];
    int32_t own = 0;
    // The cvt's length counts only when its bytes are really there.
    if (font->cvt) {
        TableRange range = {nullptr, kWholeTable, 0, nullptr};
        int32_t cvtErr = 0;
        font->cvt->getRange(&cvtErr, &range);
        h->cvtCount = cvtErr || !range.pin ? 0 : int32_t(range.length / 2 > 65535 ? 65535 : range.length / 2);
        font->cvt->releaseRange(&range);
    }
    bool ok = copyProgram(h, err, font->fpgm, &h->fpgm, &h->fpgmCopy) &&
              copyProgram(h, err, font->prep, &h->prep, &h->prepCopy);
    h->functions = static_cast<HintFunction*>(engineAllocateZeroed(allocator, sizeof(HintFunction) * (h->functionCount + 1)));
    h->instructions =
        static_cast<HintFunction*>(engineAllocateZeroed(allocator, sizeof(HintFunction) * (h->instructionCount + 1)));
    h->stack = static_cast<int32_t*>(engineAllocateZeroed(allocator, sizeof(int32_t) * size_t(h->stackSize)));
    h->cvtUnscaled = static_cast<int16_t*>(engineAllocateZeroed(allocator, sizeof(int16_t) * size_t(h->cvtCount + 1)));
    for (HintSizeState& size : h->sizes) {
        size.cvt = static_cast<int32_t*>(engineAllocateZeroed(allocator, sizeof(int32_t) * size_t(h->cvtCount + 1)));
        size.storage = static_cast<int32_t*>(engineAllocateZeroed(allocator, sizeof(int32_t) * (maxp[7] + 1u)));
        GrowableArray::init(&size.twilight, allocator, err, 1);
        if (!size.cvt || !size.storage) ok = false;
    }
    GrowableArray::resize(&h->twilight, uint64_t(h->twilightPoints + 1) * 17);
    if (!ok || !h->functions || !h->instructions || !h->stack || !h->cvtUnscaled || *err) {
        // Hinting is an improvement, not a requirement: without the memory
        // or with unreadable programs the font stays unhinted.
        destroyTrueTypeHinter(h);
        *err = 0;
        return nullptr;
    }
    uint8_t* t = h->twilight.items<uint8_t>();
    int32_t tp = h->twilightPoints + 1;
    h->tx = reinterpret_cast<int32_t*>(t);
    h->ty = h->tx + tp;
    h->tox = h->ty + tp;
    h->toy = h->tox + tp;
    h->ttouch = reinterpret_cast<uint8_t*>(h->toy + tp);
    for (int32_t i = 0; i < h->cvtCount; i++) h->cvtUnscaled[i] = int16_t(font->cvt->readU16(&own, 2ull * i));
    // The font program runs once, over no size.
    if (h->fpgm.length) {
        int32_t runErr = 0;
        TrueTypeExecution e;
        e.init(h, &runErr);
        e.gs = HintGraphicsState::defaults();
        e.fontProgram = true;
        e.zones[1] = e.zones[0];
        e.zones[1].points = 0;
        e.run(kFontProgram, 0, h->fpgm.length);
        h->fontProgramFailed = runErr != 0;
        h->failureCode = runErr;
    }
    h->fontProgramDone = true;
    return h;
}

void destroyTrueTypeHinter(TrueTypeHinter* h) {
    if (!h) return;
    const EngineAllocator* a = h->allocator;
    engineFree(a, h->fpgmCopy);
    engineFree(a, h->prepCopy);
    engineFree(a, h->functions);
    engineFree(a, h->instructions);
    engineFree(a, h->stack);
    engineFree(a, h->cvtUnscaled);
    for (HintSizeState& size : h->sizes) {
        engineFree(a, size.cvt);
        engineFree(a, size.storage);
        GrowableArray::reset(&size.twilight);
    }
    GrowableArray::reset(&h->glyph);
    GrowableArray::reset(&h->twilight);
    engineFree(a, h);
}

void prepareTrueTypeHinting(TrueTypeHinter* h, int32_t* err, TrueTypeScaling* scaling, int32_t ppemX16,
                            int32_t ppem16, const TrueTypeHintMode& mode) {
    (void)err;
    h->mode = mode;
    if (h->mode.xFactor < 1) h->mode.xFactor = 1;
    if (h->mode.yFactor < 1) h->mode.yFactor = 1;
    h->size = &h->sizes[mode.variant == 1 ? 1 : 0];
    h->outcome = {};
    prepareSize(h, ppemX16, ppem16);
    if (h->size->failed) return;
    scaling->hint = hintElement;
    scaling->hintState = h;
    scaling->roundOffsets = true;
}

TrueTypeHintOutcome trueTypeHintOutcome(const TrueTypeHinter* h) { return h->outcome; }

void setTrueTypeHintSkewed(TrueTypeHinter* h, bool skewed) {
    if (h)
        h->skewed = skewed;
}

int trueTypeHinterStatus(const TrueTypeHinter* h, int32_t* code) {
    *code = h->failureCode;
    if (h->fontProgramFailed) return 1;
    return h->size->failed ? 2 : 0;
}

}  // namespace tuvo
