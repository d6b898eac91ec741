#include "player/net/NetGroupCore.h"

namespace tuvo {

NetGroupCore::NetGroupCore(NetConnectionCore* connection) : connection_(connection) {
    if (connection_)
        connection_->addGroup(this);
}

NetGroupCore::~NetGroupCore() {
    if (connection_)
        connection_->removeGroup(this);
}

void NetGroupCore::close() {
    if (inStatusDispatch()) {
        closeRequested_ = true;
        return;
    }
    postClosedStatus();
}

void NetGroupCore::postClosedStatus() {
    closeRequested_ = false;
    closeGroup();
}

}  // namespace tuvo
