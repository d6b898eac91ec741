/*
 * Keeps one ticker per player in a state table and runs its stored script function from the
 * player's frame loop. The constructor joins that loop, and a teardown step destroys the ticker
 * and makes the file playbacks let go of the player.
 */
#include "player/api/media/MediaPipelineTicker.h"

#include <memory>

#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/api/media/MediaFilePlayback.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerStateTable.h"
#include "player/core/PlayerSteps.h"
#include "player/core/PlayerVMCore.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

namespace {

PlayerStateTable<MediaPipelineTicker>& tickers() { return PlayerStateTable<MediaPipelineTicker>::instance(); }

}  // namespace

MediaPipelineTicker::MediaPipelineTicker(CorePlayer* player) : RootRegion(player->collector()), player_(player) {
    if (FrameLoop* loop = player->frameLoop())
        loop->addService(this);
}

MediaPipelineTicker::~MediaPipelineTicker() {
    if (FrameLoop* loop = player_->frameLoop())
        loop->removeService(this);
}

void MediaPipelineTicker::tick() {
    PlayerVMCore* core = player_->vmCore();
    if (!tick_ || !core)
        return;
    // The call comes from the frame loop, with no script caller to catch an error it throws.
    runReportingScriptErrors(core, [&] {
        ScriptValue argv[1] = {kNullObject};
        tick_->call(0, argv);
    });
}

MediaPipelineTicker& mediaPipelineTickerOf(CorePlayer* player) {
    return tickers().of(player, [](CorePlayer* p) { return std::make_unique<MediaPipelineTicker>(p); });
}

void forgetMediaPipelines(CorePlayer* player) {
    // Destroying the ticker takes it out of the frame loop through player_, so the player must
    // still be alive here.
    tickers().take(player).reset();
    MediaFilePlayback::forgetPlayer(player);
}

namespace {

const PlayerStepRegistration forgetMediaPipelinesStep(PlayerMoment::ReleaseBeforeVM, 30, &forgetMediaPipelines);

}  // namespace

}  // namespace tuvo
