// The player's cache of gradient byte ramps: fills with the same stops and
// interpolation share one ramp while any of them references it.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "player/render/raster/GradientRamp.h"

namespace tuvo {

class GradientRampCache {
public:
    GradientRampCache();
    ~GradientRampCache();
    GradientRampCache(const GradientRampCache&) = delete;
    GradientRampCache& operator=(const GradientRampCache&) = delete;

    // The ramp of the stops with the interpolation bits of mode (257 words
    // A<<24 | R<<16 | G<<8 | B, premultiplied), made on a miss; one more
    // reference either way.
    const uint32_t* acquireGradientRamp(const GradientRecord& record, uint8_t mode);
    // One reference less; the ramp goes at zero.
    void releaseGradientRamp(const uint32_t* ramp);

    size_t size() const { return byRamp_.size(); }

private:
    struct Entry;
    static uint64_t keyHash(const GradientRecord& record, uint8_t mode);
    std::unordered_multimap<uint64_t, Entry*> byKey_;
    std::unordered_map<const uint32_t*, std::unique_ptr<Entry>> byRamp_;
};

}  // namespace tuvo
