// The core player's side of the application's lifecycle: the events the
// platform hands it, the listeners it tells, the pause and throttle states,
// and the sound and video activity that throttles a player in the
// background.
#include "player/core/PlayerLifecycle.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameLoop.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerSteps.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerVMCore.h"

namespace tuvo {

namespace {

// The frame rate a movie with video playing runs at most, and the movie
// rate from which the cap applies.
constexpr int32_t kVideoFrameRateCap = 20;
constexpr double kVideoCapFromRate = 21;
// The timer interval (ms) of a throttled background player; movies at this
// rate or faster are not throttled.
constexpr double kBackgroundThrottleMaxRate = 250;
// Which lifecycle events the listeners hear (5 to 8, 10 to 13).
constexpr uint32_t kListenedEvents = 0x3de0;

// Announces a throttle state with its frame rate to the content, when the
// player has a VM core.
void broadcast(CorePlayer& player, PlayerStringIndex state, double frameRate) {
    if (PlayerVMCore* core = player.vmCore())
        core->broadcastThrottle(state, frameRate);
}

// "Player <what> [<movie file>]<tail>" to the platform's lifecycle log.
void logMovie(CorePlayer& player, const char* what, const char* tail) {
    std::string url = player.mainMovieUrl();
    player.platform().lifecycleLog((std::string("Player ") + what + " [" +
                                    PlayerLifecycle::movieFileNameForLog(url.empty() ? nullptr : url.c_str()) +
                                    "]" + tail)
                                       .c_str());
}

}  // namespace

bool PlayerLifecycle::isListening(PlayerLifecycleListener* listener) const {
    return std::find(listeners_.begin(), listeners_.end(), listener) != listeners_.end();
}

void PlayerLifecycle::addListener(PlayerLifecycleListener* listener) {
    if (listener && !isListening(listener))
        listeners_.push_back(listener);
}

void PlayerLifecycle::removeListener(PlayerLifecycleListener* listener) {
    listeners_.erase(std::remove(listeners_.begin(), listeners_.end(), listener), listeners_.end());
}

void PlayerLifecycle::runTickHooks() {
    tellListeners([&](PlayerLifecycleListener* l) { l->tick(&player_); });
}

void PlayerLifecycle::tellClickTag(const char* text) {
    tellListeners([&](PlayerLifecycleListener* l) { l->clickTag(&player_, text); });
}

void PlayerLifecycle::notifyListeners(int32_t type) {
    if (type < 0 || type > 31 || !(kListenedEvents & (1u << type)))
        return;
    tellListeners([&](PlayerLifecycleListener* l) { l->playerEvent(&player_, type); });
}

void PlayerLifecycle::handlePlayerEvent(int32_t type, const int32_t* data) {
    if (type < kPlayerEventSleep || type > kPlayerEventResume)
        return;
    switch (type) {
    case kPlayerEventSleep:
        systemSleeping_ = true;
        if (offscreen_)
            throttle();
        return;
    case kPlayerEventWake:
        systemSleeping_ = false;
        return;
    case kPlayerEventScreenResolution:
        if (legacyScreenResolutionChanged)
            legacyScreenResolutionChanged(&player_, data);
        return;
    case kPlayerEventResume:
        if (!data) {
            if (paused_) {
                logMovie(player_, "kEventPlayerResume event", " non selective \r\n");
                resume();
            }
            if (CoreGlobals* globals = player_.globals())
                globals->updateIdleState();
            return;
        }
        break;
    default:
        break;
    }
    notifyListeners(type);
}

// ---- pause, resume, throttling ----

std::string PlayerLifecycle::movieFileNameForLog(const char* url) {
    const char* slash = url ? std::strrchr(url, '/') : nullptr;
    return slash ? std::string(slash + 1) : std::string("Unknown");
}

void PlayerLifecycle::pause() {
    broadcast(player_, kPlayerStrPause, 0);
    player_.caches().releaseIfRequested();
    logMovie(player_, "paused", "\r\n");
    player_.threadTable().pauseAll();
    paused_ = true;
    runPlayerSteps(PlayerMoment::Pause, &player_);
}

void PlayerLifecycle::resume() {
    if (!paused_)
        return;
    paused_ = false;
    runPlayerSteps(PlayerMoment::Resume, &player_);
    player_.frameLoop()->startPlayTimer();
    logMovie(player_, "resumed", "\r\n");
    broadcast(player_, kPlayerStrResume, player_.frameSettings().rate());
    player_.threadTable().resumeAll();
}

void PlayerLifecycle::throttle() {
    if (throttled_)
        return;
    broadcast(player_, kPlayerStrThrottle, kThrottledFrameRate);
    throttled_ = true;
}

void PlayerLifecycle::unthrottle() {
    if (!throttled_)
        return;
    throttled_ = false;
    broadcast(player_, kPlayerStrResume, player_.frameSettings().rate());
}

// ---- activity ----

int32_t PlayerLifecycle::updateActivityCounter(int which, Activity change) {
    int32_t& counter = activity_[which & 1];
    CoreGlobals* globals = player_.globals();
    if (!globals) {
        counter = change == Activity::Started ? counter + 1 : std::max(counter - 1, 0);
        return counter;
    }
    TMutex hold(globals->lock());
    counter = change == Activity::Started ? counter + 1 : std::max(counter - 1, 0);
    return counter;
}

void PlayerLifecycle::videoActivityChanged(Activity change) {
    int32_t count = updateActivityCounter(0, change);
    if (change == Activity::Started)
        setBackgroundThrottle(BackgroundThrottle::Off);
    if (CoreGlobals* globals = player_.globals())
        globals->updateIdleState();
    bool capped = count > 0 && player_.frameSettings().rate() >= kVideoCapFromRate;
    if (capped || (count == 0 && videoFrameRateCap_)) {
        videoFrameRateCap_ = capped ? kVideoFrameRateCap : 0;
        player_.frameLoop()->startPlayTimer();
    }
}

void PlayerLifecycle::soundActivityChanged(Activity change) {
    int32_t before = activity_[1];
    updateActivityCounter(1, change);
    if (change == Activity::Started) {
        setBackgroundThrottle(BackgroundThrottle::Off);
        unthrottle();
    } else if (before <= 1 && (offscreen_ || inBackground_) && !throttled_) {
        // The last sound of a player in the background (or off screen)
        // stopped: nothing audible keeps it at full speed.
        throttle();
    }
    if (CoreGlobals* globals = player_.globals())
        globals->updateIdleState();
}

void PlayerLifecycle::setBackgroundThrottle(BackgroundThrottle state) {
    if (player_.frameSettings().rate() >= kBackgroundThrottleMaxRate)
        return;
    if (state == BackgroundThrottle::On) {
        if (backgroundThrottled_ || activity_[0] > 0 || activity_[1] > 0)
            return;
        backgroundThrottled_ = true;
        broadcast(player_, kPlayerStrThrottle, kThrottledFrameRate);
    } else if (backgroundThrottled_) {
        backgroundThrottled_ = false;
        broadcast(player_, kPlayerStrResume, player_.frameSettings().rate());
    }
}

}  // namespace tuvo
