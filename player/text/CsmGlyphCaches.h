// The two glyph caches of advanced anti-aliasing, shared by every player of
// the process: prepared outlines (by font, character and hint size) and
// finished images (by the whole rendering key). Both are made on first use
// and guarded by one lock, because glyph fetches, the frame loop's ageing
// and the rasterizer's band threads all reach them.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "player/text/FontAlignment.h"
#include "player/text/GlyphDataCache.h"

namespace tuvo {

class CsmGlyphCaches {
public:
    static constexpr uint32_t kOutlineBudget = 3145728;
    static constexpr uint32_t kImageBudget = 10480000;
    static constexpr uint32_t kMaxEntries = 13631488;
    static constexpr uint32_t kLog2Buckets = 13;
    static constexpr uint32_t kOutlineKeyWords = 3;
    static constexpr uint32_t kImageKeyWords = 12;
    // Entries unused for this long go.
    static constexpr uint32_t kAgeMs = 30000;

    CsmGlyphCaches();
    ~CsmGlyphCaches();

    // Hold while using either cache or a payload found in it.
    std::mutex& lock() { return lock_; }
    GlyphDataCache& outlines();
    GlyphDataCache& images();
    // The use stamp of entries: the player's time (ms) of the frame.
    uint32_t clock = 0;
    // The alignment values of each font (by its hash), measured on its
    // first use.
    std::unordered_map<uint32_t, std::unique_ptr<FontAlignment>> alignments;

    // Once per frame: sets the clock to the player's time and evicts what
    // was last used 30 s or more before it.
    void ageForFrame(double nowMs);
    // Evicts from both caches every entry last used at or before threshold.
    void age(uint32_t threshold);

private:
    std::mutex lock_;
    std::unique_ptr<GlyphDataCache> outlines_;
    std::unique_ptr<GlyphDataCache> images_;
};

}  // namespace tuvo
