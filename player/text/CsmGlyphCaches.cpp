/*
 * Creates the two caches on demand and ages them once per frame. The accessors take no lock
 * themselves, so their caller must already hold it, while both ageing methods lock on their own
 * and must be called without it.
 */
#include "player/text/CsmGlyphCaches.h"

#include <cmath>

namespace tuvo {

CsmGlyphCaches::CsmGlyphCaches() = default;
CsmGlyphCaches::~CsmGlyphCaches() = default;

GlyphDataCache& CsmGlyphCaches::outlines() {
    if (!outlines_)
        outlines_ = GlyphDataCache::create(kOutlineBudget, kMaxEntries, GlyphDataKind::Outlines, kLog2Buckets,
                                           kOutlineKeyWords);
    return *outlines_;
}

GlyphDataCache& CsmGlyphCaches::images() {
    if (!images_)
        images_ = GlyphDataCache::create(kImageBudget, kMaxEntries, GlyphDataKind::Images, kLog2Buckets, kImageKeyWords);
    return *images_;
}

void CsmGlyphCaches::ageForFrame(double nowMs) {
    // The stamp is the clock's low 32 bits of milliseconds; a clock before
    // the first 30 s ages nothing but entries stamped 0.
    double whole = std::isfinite(nowMs) && nowMs > 0 ? std::fmod(std::floor(nowMs), 4294967296.0) : 0;
    uint32_t now = uint32_t(whole);
    {
        // The scope ends before age() locks again: std::mutex is not recursive, so holding it
        // across that call would be undefined behaviour.
        std::lock_guard<std::mutex> hold(lock_);
        clock = now;
    }
    age(now > kAgeMs ? now - kAgeMs : 0);
}

void CsmGlyphCaches::age(uint32_t threshold) {
    std::lock_guard<std::mutex> hold(lock_);
    if (outlines_)
        outlines_->age(threshold);
    if (images_)
        images_->age(threshold);
}

}  // namespace tuvo
