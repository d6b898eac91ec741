/*
 * Looks a face up by pointer in a linear list and, on a miss, creates its scaler, applies the
 * outline form and records the outcome before returning it.
 */
#include "player/text/GlyphScalerTable.h"

#include "player/fontengine/EngineBase.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/GlyphScaler.h"
#include "player/fontengine/PathSink.h"

namespace tuvo {

GlyphScalerTable::~GlyphScalerTable() {
    for (auto& entry : scalers_)
        GlyphScaler::destroy(entry.second);
}

GlyphScaler* GlyphScalerTable::scalerFor(FontFile* face) {
    for (auto& entry : scalers_)
        if (entry.first == face)
            return entry.second;
    int32_t err = 0;
    GlyphScaler* s = GlyphScaler::create(defaultEngineAllocator(), &err, face, defaultEngineAllocator(),
                                         options_.renderMode, options_.flags);
    if (s && !err && options_.outlineForm != kOutlineNative)
        GlyphScaler::setOutlineForm(s, &err, options_.outlineForm);
    // A scaler that was made but failed to take the outline form is destroyed too, so an entry is
    // fully set up or null.
    if (err && s) {
        GlyphScaler::destroy(s);
        s = nullptr;
    }
    scalers_.push_back({face, s});
    return s;
}

}  // namespace tuvo
