// Small services of the player that other subsystems ask by name: the
// bitmap size limits of the running code, the pointer's visibility and the
// refusal of features only the application's own player offers.
#include "player/core/CorePlayer.h"

#include "BuiltinClassNumbers.h"
#include "player/core/PlatformWindow.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "player/image/BitmapSizeRule.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

bool CorePlayer::isBitmapSizeAllowed(int32_t width, int32_t height) {
    return tuvo::isBitmapSizeAllowed(runningSwfVersion(), width, height);
}

int32_t CorePlayer::maxBitmapDimensionFor(int32_t contentVersion) {
    if (runningSwfVersion() >= 13)
        return 107374182;
    return contentVersion < 8 ? 2880 : 4095;
}

bool CorePlayer::setCursorVisible(bool visible) {
    StageAccess* stage = mainStage();
    bool wasHidden = stage ? stage->cursorHidden() : cursorHidden_;
    cursorHidden_ = !visible;
    if (stage)
        stage->setCursorHidden(!visible);
    return !wasHidden;
}

void CorePlayer::throwUnavailableError(Toplevel* toplevel) {
    auto* core = static_cast<PlayerVMCore*>(toplevel->core());
    core->raisePlayerError(toplevel->builtinClass(kClassIllegalOperationError), kErrorNotInThisContext);
}

}  // namespace tuvo
