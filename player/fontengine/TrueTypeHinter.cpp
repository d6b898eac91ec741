#include "player/fontengine/TrueTypeHinter.h"

namespace tuvo {

TrueTypeHinter* createTrueTypeHinter(const EngineAllocator*, int32_t*, FontFile*, const uint16_t*) { return nullptr; }
void destroyTrueTypeHinter(TrueTypeHinter*) {}
void prepareTrueTypeHinting(TrueTypeHinter*, int32_t*, TrueTypeScaling*, int32_t) {}

}  // namespace tuvo
