// The per-frame pass over a player's tuvo.media pipelines: the Pipeline
// class hands its tick function over when it makes its first pipeline,
// and the player calls it on every tick from then on (the class keeps the
// function too; this root keeps it for the player's service).
#pragma once

#include "player/core/FrameLoop.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

class CorePlayer;
class ScriptObject;

class MediaPipelineTicker final : public FrameLoopService, public RootRegion {
public:
    explicit MediaPipelineTicker(CorePlayer* player);
    ~MediaPipelineTicker() override;

    void setTick(ScriptObject* function) { tick_ = function; }
    void tick() override;

private:
    CorePlayer* player_;
    ScriptObject* tick_ = nullptr;
};

MediaPipelineTicker& mediaPipelineTickerOf(CorePlayer* player);
// The player's pipelines are no longer ticked (its teardown).
void forgetMediaPipelines(CorePlayer* player);

}  // namespace tuvo
