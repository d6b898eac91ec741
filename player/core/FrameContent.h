// FrameContent: what the frame loop asks of the content it plays. The
// display tree and the movies (the timelines, the stages and their
// listener lists, the renderers) answer it; the frame loop only decides
// when each step runs and in which order. A player without content (an
// application that has not loaded its movie yet) runs its clock and its
// services with no frames to show.
#pragma once

#include <cstdint>

#include "player/core/PlayerStrings.h"

namespace tuvo {

class DisplaySurface;
struct MovieFacts;
struct PixelFrame;
struct SRECT;

// The broadcasts a frame's content sends to the listeners of every stage.
enum class FrameBroadcast : uint8_t {
    EnterFrame,
    FrameConstructed,
    ExitFrame,
    FrameLabel,
    Activate,
    Deactivate,
    Throttle,
    Render,
    Count
};

// What the stream sound the frames follow says on a tick: the frames due
// to keep up with what is heard, and its blocks' samples and rate code
// (0 to 3: 5.5, 11, 22, 44 kHz) for the drift correction.
struct StreamSoundPace {
    int32_t framesDue = 0;
    uint32_t samplesPerFrame = 0;
    int32_t rateCode = 0;
};

class FrameContent {
public:
    virtual ~FrameContent() = default;

    // Advances every playing timeline by one frame, the last registered
    // first; a timeline paced by its streaming sound may be held.
    virtual void advanceTimelines() = 0;
    // Whether a timeline's stream sound sets the pace on this tick (the
    // first of the player's stream-sound timelines whose sound plays, is
    // fed and goes with its timeline); then `pace` says how many frames
    // are due to keep up with it. The frames this tick processes hold every
    // other timeline whose own stream sound has not reached it yet.
    virtual bool paceByStreamSound(StreamSoundPace& pace) {
        (void)pace;
        return false;
    }
    // One of the frame broadcasts ("enterFrame", "frameConstructed",
    // "exitFrame") to the listeners of every stage, in the target phase
    // only, in the order they registered; objects that register meanwhile
    // wait for the next one.
    virtual void broadcastFrame(FrameBroadcast kind) = 0;
    // The queued script work of a frame comes in two steps around the
    // "frameConstructed" broadcast, with "exitFrame" after the second; the
    // VM core sequences them, each in its own exception frame.
    // First: construct the script objects of what was placed since the last
    // frame (the document object of the root movie among them).
    virtual void constructPlacedObjects() = 0;
    // Second: the frame scripts of the current frames; objects a frame
    // script places are constructed right after it.
    virtual void runFrameScripts() {}
    // Last, after "exitFrame": the root movie's LoaderInfo hears "init"
    // once its document object exists, and "complete" once its load has
    // ended too.
    virtual void announceRootLoad() {}
    // Draws every stage that has a window and is not hidden, then sends
    // "rendered" to its Stage object.
    virtual void drawAllStages() = 0;
    // Whether the stage's display can take frames (a surface exists and is
    // not lost); frames wait while it cannot.
    virtual bool displayReady() { return true; }
    // Once per tick after the frames: tracks buttons at the last pointer
    // position (and the move that goes with it).
    virtual void trackButtons() {}
    // The player's broadcasts with no stage: "throttle" with its state
    // ("throttle", "pause", "resume") and frame rate; "activate" or
    // "deactivate".
    virtual void dispatchThrottle(PlayerStringIndex state, double frameRate) {
        (void)state;
        (void)frameRate;
    }
    virtual void dispatchActivate(bool active) { (void)active; }
    // Frees what the stages cache (display caches, cached bitmaps, GPU
    // resources) when the heap runs short.
    virtual void releaseCaches() {}
    // A player reset: the main stage's GPU renderer, when one draws it,
    // forgets what it kept for the old content and its GL state.
    virtual void resetGpuRenderer() {}
    // The main stage as the last screen update drew it; false when nothing
    // can be shown (the shell then shows the window's background).
    virtual bool captureStage(PixelFrame& out) {
        (void)out;
        return false;
    }
    // The main stage's picture as the last screen update drew it, and in
    // *changed the window area that frames changed since the last call
    // (empty when none did); null when nothing can be shown. What a shell
    // that shows the picture itself presents.
    virtual const PixelFrame* takeStageChanges(SRECT* changed) {
        (void)changed;
        return nullptr;
    }
    // Fills in what the root movie says of itself (frame size, script
    // version) and how the main stage draws (GPU or not).
    virtual void describeMovie(MovieFacts& facts) { (void)facts; }
    // The display the main stage is drawn into (null before the first
    // frame drew, or without one): Stage3D draws on its GL context.
    virtual DisplaySurface* stageDisplay() const { return nullptr; }
};

}  // namespace tuvo
