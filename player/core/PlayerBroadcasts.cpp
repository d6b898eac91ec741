// The player VM core's broadcasts and the queued script work of a frame:
// the frame loop and the host's pause and resume call them; the content
// (FrameContent) owns the listener lists and the frame queues, the core
// decides when script may run and stops it after a VerifyError.
#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "player/core/PlayerMarks.h"
#include "player/core/PlayerSteps.h"
#include "player/core/PlayerVMCore.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/Sampler.h"
#include "vm/core/ScriptException.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

// While the core shuts down the error is thrown on.
void PlayerVMCore::runScriptStepThrough(void (*call)(void*), void* step) {
    ScriptRunScope run(this);
    CatchFrame frame(this);
    try {
        call(step);
    } catch (ScriptThrow& t) {
        frame.beginCatch(t);
        if (player_->isClosing())
            throw;
        reportScriptError(frame.exception());
    }
}

String* PlayerVMCore::markName(PlayerMark mark) {
    Sampler* s = sampler();
    return s ? s->fakeFunctionName(playerMarkName(mark)) : nullptr;
}

Sampler* PlayerVMCore::createSampler() {
    auto* s = new Sampler(this);
    s->setEnabled(true, false);
    registerPlayerMarks(s);
    setSampler(s);
    return s;
}

void PlayerVMCore::broadcastFrame(FrameBroadcast kind, PlayerMark mark, const char* span) {
    FrameContent* content = player_->frameContent();
    if (!content)
        return;
    CallStackEntry entry(this, markName(mark));
    TelemetrySpan timing(span, span ? player_->telemetry().session() : nullptr);
    runScriptStep([&] { content->broadcastFrame(kind); });
}

void PlayerVMCore::broadcastEnterFrame() {
    broadcastFrame(FrameBroadcast::EnterFrame, PlayerMark::EnterFrameEvent, ".player.enterframe");
}

void PlayerVMCore::broadcastFrameConstructed() {
    broadcastFrame(FrameBroadcast::FrameConstructed, PlayerMark::FrameConstructedEvent, nullptr);
}

void PlayerVMCore::broadcastFrameLabel() {
    broadcastFrame(FrameBroadcast::FrameLabel, PlayerMark::FrameLabelEvent, ".player.framelabel");
}

void PlayerVMCore::broadcastExitFrame() {
    broadcastFrame(FrameBroadcast::ExitFrame, PlayerMark::ExitFrameEvent, ".player.exitframe");
}

void PlayerVMCore::executeQueuedActions() {
    CallStackEntry mark(this, markName(PlayerMark::ExecuteQueued));
    if (player_->lifecycle().isPaused())
        return;
    TelemetrySpan span(".as.actions", player_->telemetry().session());
    // A VerifyError stopped the content: none of its queued work runs.
    if (contentStopped_)
        return;
    forEachPlayerStep(PlayerMoment::ServeQueuedWork, [&](PlayerStep step) { runScriptStep([&] { step(player_); }); });
    FrameContent* content = player_->frameContent();
    if (!content)
        return;
    // Each step in its own exception frame: an error is reported and the
    // next step runs. Only the main player's stages hear the broadcasts.
    bool broadcasts = player_->isRootPlayer();
    runScriptStep([&] { content->constructPlacedObjects(); });
    if (broadcasts && !contentStopped_)
        broadcastFrameConstructed();
    if (broadcasts && !contentStopped_)
        broadcastFrameLabel();
    if (!contentStopped_)
        runScriptStep([&] { content->runFrameScripts(); });
    if (broadcasts && !contentStopped_)
        broadcastExitFrame();
}

void PlayerVMCore::broadcastThrottle(PlayerStringIndex state, double frameRate) {
    CallStackEntry mark(this, markName(PlayerMark::ThrottleEvent));
    FrameContent* content = player_->frameContent();
    bool resume = state == kPlayerStrResume;
    if (!resume) {
        throttleLatch_ = true;
    } else if (!throttleLatch_) {
        return;  // nothing was throttled or paused: no "resume"
    }
    if (content)
        runScriptStep([&] { content->dispatchThrottle(state, frameRate); });
    if (resume)
        throttleLatch_ = false;
}

bool PlayerVMCore::allCompleteAllowed() {
    if (debuggerAttached())
        return true;
    // Code of a movie carries the player's flags; without one the core's
    // default level (37) answers.
    CompatibilityFlags* flags = currentCompatibilityFlags();
    if (!flags || flags == defaultCompatibilityFlags())
        return true;
    return (static_cast<PlayerCompatibilityFlags*>(flags)->playerMask & (uint64_t(1) << 14)) != 0;
}

void PlayerVMCore::addAllCompleteListener(EventDispatcherObject* object) {
    // Listed once however many listeners it has: one dispatch at its
    // target reaches them all.
    if (object && allCompleteAllowed() && allCompleteListeners_.indexOf(object) < 0)
        allCompleteListeners_.add(object);
}

void PlayerVMCore::broadcastAllComplete(ScriptObject* related) {
    if (!allCompleteAllowed() || !dispatchAllCompleteAt)
        return;
    CallStackEntry mark(this, markName(PlayerMark::AllComplete));
    allCompleteListeners_.compact();
    // A copy: a listener may add others while the broadcast runs.
    WeakPointerList listeners(gc());
    listeners.addAll(allCompleteListeners_);
    String* type = constantString(kPlayerStrAllComplete);
    for (uint32_t i = 0; i < listeners.length(); ++i)
        if (auto* o = static_cast<EventDispatcherObject*>(listeners.get(i)))
            runScriptStep([&] { dispatchAllCompleteAt(o, type, related); });
}

void PlayerVMCore::broadcastActivation(Activation event) {
    CallStackEntry mark(this, markName(PlayerMark::ActivateEvent));
    if (FrameContent* content = player_->frameContent())
        runScriptStep([&] { content->dispatchActivate(event == Activation::Activate); });
}

}  // namespace tuvo
