// The short-lived holder of one glyph outline that an outline builder fills,
// and the table of the outlines handed over during a font's precomputation
// pass. A holder frees the outline it owns when it ends (or when a builder
// fills it again); an outline its user took (handOver) is not freed: during
// a pass it goes into the pass's table, which frees it when the pass ends,
// and outside a pass it belongs to whoever took it.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "player/text/GlyphPlacement.h"

namespace tuvo {

class GlyphOutlineHolder {
public:
    explicit GlyphOutlineHolder(uint16_t characterCode) : characterCode_(characterCode) {}
    virtual ~GlyphOutlineHolder() { release(); }
    GlyphOutlineHolder(const GlyphOutlineHolder&) = delete;
    GlyphOutlineHolder& operator=(const GlyphOutlineHolder&) = delete;

    uint16_t characterCode() const { return characterCode_; }
    CsmGlyphOutline* outline() const { return outline_; }
    bool handedOver() const { return handedOver_; }

    // A builder's new outline: the one held before is released first.
    void fill(std::unique_ptr<CsmGlyphOutline> outline);
    // Takes the outline for use beyond the holder's life.
    CsmGlyphOutline* handOver() {
        handedOver_ = true;
        return outline_;
    }
    // Handed over: the outline enters the running pass's table (when there
    // is one; the holder keeps its pointer). Owned: it is freed.
    void release();

private:
    uint16_t characterCode_;
    CsmGlyphOutline* outline_ = nullptr;
    bool handedOver_ = false;
    bool recorded_ = false;  // the pass's table holds outline_
};

// The outlines handed over during one precomputation pass, by character
// code; null outside a pass. A pass runs on one thread, so each thread has
// its own.
using PassOutlines = std::unordered_multimap<uint32_t, CsmGlyphOutline*>;
extern thread_local PassOutlines* passOutlineTable;

// Runs a pass: the table exists while the scope lives and its outlines are
// freed when it ends. Passes do not nest (an inner scope keeps the outer
// table).
class PassOutlineScope {
public:
    PassOutlineScope();
    ~PassOutlineScope();
    PassOutlineScope(const PassOutlineScope&) = delete;
    PassOutlineScope& operator=(const PassOutlineScope&) = delete;

    // An outline of the pass under the code (the first handed over), or
    // null.
    CsmGlyphOutline* find(uint32_t characterCode) const;

private:
    PassOutlines table_;
    bool owner_ = false;
};

}  // namespace tuvo
