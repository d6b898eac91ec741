// The Stage's "vSyncStateChangeAvailability" notices: whether script may
// switch vertical sync (never, on this platform's windows), sent to a new
// listener on the next tick and to every listener when a new display
// changes it.
#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/stage/StageHost.h"

namespace tuvo {

namespace {

class VsyncNoticeTick final : public FrameLoopService {
public:
    explicit VsyncNoticeTick(StageHost* host) : host_(host) {}
    void tick() override { host_->sendPendingVsyncAvailability(); }

private:
    StageHost* host_;
};

}  // namespace

void StageHost::vsyncListenerAdded() {
    vsyncPending_ = true;
    if (vsyncTick_)
        return;
    if (FrameLoop* loop = player_->frameLoop()) {
        vsyncTick_ = std::make_unique<VsyncNoticeTick>(this);
        loop->addService(vsyncTick_.get());
    }
}

void StageHost::dispatchVsyncAvailability(bool available, VsyncNotice notice) {
    bool waited = vsyncPending_;
    vsyncPending_ = false;
    if (int32_t(available) != lastVsyncAvailability_)
        lastVsyncAvailability_ = int32_t(available);
    else if (!waited && notice != VsyncNotice::Always)
        return;
    EventDispatcherObject* stage = stageLink();
    PlayerVMCore* core = player_->vmCore();
    if (stage && core)
        stage->dispatchVsyncStateChangeAvailabilityEvent(core->constantString(kPlayerStrVSyncStateChangeAvailability),
                                                         EventBubbles::No, EventCancelable::No, available);
}

void StageHost::sendPendingVsyncAvailability() {
    if (!vsyncPending_ || player_->mainStageHost() != this || !player_->vmCore())
        return;
    vsyncPending_ = false;
    if (window_)
        dispatchVsyncAvailability(kVsyncChangeAvailable, VsyncNotice::Always);
}

}  // namespace tuvo
