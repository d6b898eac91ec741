// RootMoviePlayback: the root movie as the frame loop's content. Every
// frame advances the timelines of the stage's display list (the last
// registered first); the frame's queued work makes the script objects of
// what the timelines placed (the movie's root gets its document class)
// and runs the frame scripts; the frame broadcasts go to the objects on
// the display list's broadcast lists; the stage is painted in software at
// the window's size (the movie's until a window size arrives); the stage's
// host takes the player's input. After each frame's queued work the root's
// LoaderInfo hears of the load ("init", then "complete").
//
// Lives in FixedMalloc memory as a conservatively scanned root, so the
// collected objects it keeps (the movie) stay alive.
#pragma once

#include <memory>
#include <string>

#include "player/api/loading/MovieLoaderInfo.h"
#include "player/base/PixelFrame.h"
#include "player/core/FrameContent.h"
#include "player/core/PlayerStrings.h"
#include "player/stage/StagePicture.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

class CorePlayer;
class ScriptObject;
class StageHost;
class SwfMovie;

class RootMoviePlayback final : public FrameContent, public RootRegion {
public:
    RootMoviePlayback(CorePlayer* player, SwfMovie* movie);
    ~RootMoviePlayback() override;

    void advanceTimelines() override;
    bool paceByStreamSound(StreamSoundPace& pace) override;
    void broadcastFrame(FrameBroadcast kind) override;
    void constructPlacedObjects() override;
    void runFrameScripts() override;
    void announceRootLoad() override;
    void dispatchThrottle(PlayerStringIndex state, double frameRate) override;
    void dispatchActivate(bool active) override;
    void drawAllStages() override;
    void trackButtons() override;
    bool captureStage(PixelFrame& out) override;
    const PixelFrame* takeStageChanges(SRECT* changed) override;
    void describeMovie(MovieFacts& facts) override;
    DisplaySurface* stageDisplay() const override { return picture_.surface(); }
    void resetGpuRenderer() override;

    // The script object of the movie's root (of its document class), null
    // until the first frame's queued work made it.
    ScriptObject* documentObject() const;
    StageHost* stageHost() const { return stage_.get(); }

private:
    CorePlayer* player_;
    SwfMovie* movie_;
    StagePicture picture_;
    // The stage's input: the player hands the shells' pointer and keys here.
    std::unique_ptr<StageHost> stage_;
    // The timeline whose stream sound the last tick followed (null: none);
    // compared, never read through.
    class Timeline* syncTimeline_ = nullptr;
    RootLoadNotices loadNotices_;
};

// Plays a movie's bytes (read from url) in a player as its root movie,
// the movie already knowing its URL and security context: the stage, the
// frame rate and the content the frame loop plays; false with the reason.
// The host's root movie goes through loadRootMovieBytes, a worker's own
// root movie comes here directly.
bool playRootMovieBytes(CorePlayer* player, SwfMovie* movie, const uint8_t* bytes, size_t length, const char* url,
                        std::string* error);

}  // namespace tuvo
