// The application's life around a player, as the platform reports it: the
// events of the application's lifecycle (sleep and wake, screen changes,
// resumption), the listeners the platform registers to hear them and to
// run once per tick, and the sound and video activity that decides whether
// a player in the background slows down.
#pragma once

#include <cstdint>

namespace tuvo {

class CorePlayer;

// The lifecycle events a platform hands a player. 3 and 4 are the system
// going to sleep and waking; 9 carries the screen's new resolution; 13 is
// the application's resumption (without data: resume a paused player).
// 5 to 8 and 10 to 13 also go to the lifecycle listeners.
enum PlayerEvent : int32_t {
    kPlayerEventSleep = 3,
    kPlayerEventWake = 4,
    kPlayerEventScreenResolution = 9,
    kPlayerEventResume = 13,
};

// A listener the platform registers with a player.
class PlayerLifecycleListener {
public:
    virtual ~PlayerLifecycleListener() = default;
    // Every tick of the frame loop, before its per-tick services.
    virtual void tick(CorePlayer*) {}
    // A lifecycle event of types 5 to 8 or 10 to 13.
    virtual void playerEvent(CorePlayer*, int32_t type) { (void)type; }
    // URL-encoded variables the player decodes carry a "clicktag"
    // variable: their whole text.
    virtual void clickTag(CorePlayer*, const char* text) { (void)text; }
};

// A sound channel or a video stream started or stopped.
enum class Activity : uint8_t { Started, Stopped };

// Whether a player in the background with nothing audible slows down.
enum class BackgroundThrottle : uint8_t { On, Off };

}  // namespace tuvo
