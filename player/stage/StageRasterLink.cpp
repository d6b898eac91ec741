/*
 * Forwards the rasterizer's paint hooks to the player set on the link; without a player the work
 * pools come from the base class, samplingActive answers false and the other hooks do nothing.
 */
#include "player/stage/StageRasterLink.h"

#include "player/core/CorePlayer.h"
#include "player/core/PlayerMarks.h"
#include "player/core/PlayerVMCore.h"

namespace tuvo {

RasterScratch* StageRasterLink::rasterPools(int32_t index, int32_t factor) {
    return player_ ? player_->caches().renderWorkPools(index, factor) : RasterPlayerLink::rasterPools(index, factor);
}

void StageRasterLink::beginPaintScope() {
    if (!player_)
        return;
    span_.emplace(".rend.paintbits", player_->telemetry().session());
    // A player without a VM core gets the span alone; mark_ then stays empty, and endPaintScope's
    // reset of it does nothing.
    if (PlayerVMCore* core = player_->vmCore())
        mark_.emplace(core, core->markName(PlayerMark::Render));
}

void StageRasterLink::endPaintScope() {
    // The mark leaves the call stack first: it went on after the span began.
    mark_.reset();
    span_.reset();
}

bool StageRasterLink::samplingActive() const {
    PlayerVMCore* core = player_ ? player_->vmCore() : nullptr;
    return core && core->samplerActive();
}

void StageRasterLink::takeDueSamples() {
    if (PlayerVMCore* core = player_ ? player_->vmCore() : nullptr)
        core->takeDueSamples();
}

}  // namespace tuvo
