// Small services of the player that other subsystems ask by name: the
// bitmap size limits of the running code.
#include "player/core/CorePlayer.h"
#include "player/image/BitmapSizeRule.h"

namespace tuvo {

bool CorePlayer::isBitmapSizeAllowed(int32_t width, int32_t height) {
    return tuvo::isBitmapSizeAllowed(currentSwfVersion(), width, height);
}

int32_t CorePlayer::maxBitmapDimensionFor(int32_t contentVersion) {
    if (currentSwfVersion() >= 13)
        return 107374182;
    return contentVersion < 8 ? 2880 : 4095;
}

}  // namespace tuvo
