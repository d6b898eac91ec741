/*
 * Brackets one Stage3D operation: the constructor takes access, the lock and the claim, then
 * prepares the host, and the destructor undoes this in reverse. Each undo step has its own test,
 * so a scope that failed midway releases just what it took.
 */
#include "player/render/gl/Stage3DGlScope.h"

#include "player/render/gl/GlStateLock.h"
#include "player/render/gl/GpuPlayerLink.h"

namespace tuvo {

Stage3DGlScope::Stage3DGlScope(Stage3DGlHost* host, int32_t claimKind, const void* claimOwner, int32_t keptKind,
                               const void* keptOwner, bool forceReset) {
    GpuPlayerLink* player = host ? host->gpuPlayer() : nullptr;
    if (!host || (player && !player->gpuWorkAllowed())) {
        // Failed, not acquired and holding nothing before the script error
        // unwinds past this frame.
        if (player)
            player->refuseBackgroundStage3D();
        return;
    }
    host_ = host;
    acquired_ = host_->beginAccess();
    lock_ = &host_->stateLock();
    lock_->lock();
    // The old claim is read before claim() replaces it, since the reset below depends on who used
    // the state last.
    int32_t oldKind = lock_->claimKind();
    const void* oldOwner = lock_->claimOwner();
    bool keep = keptKind != kClaimNotKept && oldKind == keptKind && oldOwner == keptOwner;
    if (claimKind != kClaimNone && !keep)
        lock_->claim(claimKind, claimOwner);
    bool resetState = oldKind == claimKind && oldOwner == claimOwner ? forceReset : true;
    // Without access, prepare() is skipped. A failed scope still holds the lock until it is
    // destroyed.
    failed_ = !acquired_ || !host_->prepare(resetState);
}

Stage3DGlScope::~Stage3DGlScope() {
    if (!failed_)
        host_->finish();
    if (lock_)
        lock_->unlock();
    if (acquired_)
        host_->endAccess();
}

}  // namespace tuvo
