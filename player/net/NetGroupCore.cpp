#include "player/net/NetGroupCore.h"

namespace tuvo {

void NetGroupCore::close() {
    if (inStatusDispatch()) {
        closeRequested_ = true;
        return;
    }
    closeRequested_ = false;
    postClosedStatus();
}

void NetGroupCore::serviceDeferredClose() {
    if (!closeRequested_ || inStatusDispatch())
        return;
    closeRequested_ = false;
    postClosedStatus();
}

}  // namespace tuvo
