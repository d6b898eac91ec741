/*
 * Looks up a clip's security context in two null-checked steps, so a caller may pass a null clip
 * but must be ready for a null result.
 */
#include "player/api/display/LegacyClipContext.h"

#include "player/legacy/Raz1Object.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

SecurityContext* legacyClipContext(Timeline* clip) {
    if (!clip)
        return nullptr;
    Raz1Object* object = clip->raz1Object();
    if (SecurityContext* own = object ? object->securityContext() : nullptr)
        return own;
    SwfMovie* movie = clip->root;
    return movie ? movie->securityContext() : nullptr;
}

}  // namespace tuvo
