// The core player's side of the application's lifecycle: the events the
// platform hands it, the listeners it tells, and the sound and video
// activity that throttles a player in the background.
#include "player/core/PlayerLifecycle.h"

#include <algorithm>
#include <string>

#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameLoop.h"
#include "player/core/PlatformFactory.h"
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

}  // namespace

void CorePlayer::addLifecycleListener(PlayerLifecycleListener* listener) {
    if (listener && std::find(lifecycleListeners_.begin(), lifecycleListeners_.end(), listener) ==
                        lifecycleListeners_.end())
        lifecycleListeners_.push_back(listener);
}

void CorePlayer::removeLifecycleListener(PlayerLifecycleListener* listener) {
    lifecycleListeners_.erase(std::remove(lifecycleListeners_.begin(), lifecycleListeners_.end(), listener),
                              lifecycleListeners_.end());
}

void CorePlayer::runLifecycleTickHooks() {
    // A copy: a listener may leave while it runs.
    std::vector<PlayerLifecycleListener*> listeners = lifecycleListeners_;
    for (PlayerLifecycleListener* l : listeners)
        if (std::find(lifecycleListeners_.begin(), lifecycleListeners_.end(), l) != lifecycleListeners_.end())
            l->tick(this);
}

void CorePlayer::notifyLifecycleListeners(int32_t type) {
    if (type < 0 || type > 31 || !(kListenedEvents & (1u << type)))
        return;
    std::vector<PlayerLifecycleListener*> listeners = lifecycleListeners_;
    for (PlayerLifecycleListener* l : listeners)
        if (std::find(lifecycleListeners_.begin(), lifecycleListeners_.end(), l) != lifecycleListeners_.end())
            l->playerEvent(this, type);
}

void CorePlayer::handlePlayerEvent(int32_t type, const int32_t* data) {
    if (type < kPlayerEventSleep || type > kPlayerEventResume)
        return;
    switch (type) {
    case kPlayerEventSleep:
        systemSleeping_ = true;
        if (isOffscreen())
            throttle();
        return;
    case kPlayerEventWake:
        systemSleeping_ = false;
        return;
    case kPlayerEventScreenResolution:
        if (legacyScreenResolutionChanged)
            legacyScreenResolutionChanged(this, data);
        return;
    case kPlayerEventResume:
        if (!data) {
            if (isPaused()) {
                std::string url = mainMovieUrl();
                platform().lifecycleLog(("Player kEventPlayerResume event [" +
                                         movieFileNameForLog(url.empty() ? nullptr : url.c_str()) +
                                         "] non selective \r\n")
                                            .c_str());
                resume();
            }
            if (globals_)
                globals_->updateIdleState();
            return;
        }
        break;
    default:
        break;
    }
    notifyLifecycleListeners(type);
}

int32_t CorePlayer::updateActivityCounter(int which, Activity change) {
    int32_t& counter = activity_[which & 1];
    if (!globals_) {
        counter = change == Activity::Started ? counter + 1 : std::max(counter - 1, 0);
        return counter;
    }
    TMutex hold(globals_->lock());
    counter = change == Activity::Started ? counter + 1 : std::max(counter - 1, 0);
    return counter;
}

void CorePlayer::videoActivityChanged(Activity change) {
    int32_t count = updateActivityCounter(0, change);
    if (change == Activity::Started)
        setBackgroundThrottle(BackgroundThrottle::Off);
    if (globals_)
        globals_->updateIdleState();
    bool capped = count > 0 && frameRate_ >= kVideoCapFromRate;
    if (capped || (count == 0 && videoFrameRateCap_)) {
        videoFrameRateCap_ = capped ? kVideoFrameRateCap : 0;
        frameLoop_->startPlayTimer();
    }
}

void CorePlayer::soundActivityChanged(Activity change) {
    int32_t before = activity_[1];
    updateActivityCounter(1, change);
    if (change == Activity::Started) {
        setBackgroundThrottle(BackgroundThrottle::Off);
        unthrottle();
    } else if (before <= 1 && lifecycleBits_ != 0 && !throttled_) {
        // The last sound of a player in the background (or off screen)
        // stopped: nothing audible keeps it at full speed.
        throttle();
    }
    if (globals_)
        globals_->updateIdleState();
}

void CorePlayer::setBackgroundThrottle(BackgroundThrottle state) {
    if (frameRate_ >= kBackgroundThrottleMaxRate)
        return;
    if (state == BackgroundThrottle::On) {
        if (backgroundThrottled_ || activity_[0] > 0 || activity_[1] > 0)
            return;
        backgroundThrottled_ = true;
        if (vmCore_)
            vmCore_->broadcastThrottle(kPlayerStrThrottle, kThrottledFrameRate);
    } else if (backgroundThrottled_) {
        backgroundThrottled_ = false;
        if (vmCore_)
            vmCore_->broadcastThrottle(kPlayerStrResume, frameRate_);
    }
}

}  // namespace tuvo
