/*
 * Recognises the followed button by parent, definition, depth and ratio, not by node address, so a
 * remade node matches.
 */
#include "player/display/ButtonTracker.h"

#include "player/display/DisplayNode.h"

namespace tuvo {

bool ButtonTracker::matches(const DisplayNode* node) const {
    return hasIdentity && node && node->parent == identityParent && node->def == identityDef &&
           node->depth == identityDepth && node->ratio() == identityRatio;
}

}  // namespace tuvo
