// The application's life around a player, as the platform reports it: the
// events of the application's lifecycle (sleep and wake, screen changes,
// resumption), the listeners the platform registers to hear them and to
// run once per tick, the pause and throttle states they drive, and the
// sound and video activity that decides whether a player in the background
// slows down. One PlayerLifecycle for each player, made with it and reached
// through lifecycle(); the player's thread only, except the activity
// counters (kept under the globals' lock, which the idle accounting of the
// registry reads them under).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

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

class PlayerLifecycle {
public:
    // The frame rate announced with "throttle".
    static constexpr double kThrottledFrameRate = 4;

    explicit PlayerLifecycle(CorePlayer& player) : player_(player) {}
    PlayerLifecycle(const PlayerLifecycle&) = delete;
    PlayerLifecycle& operator=(const PlayerLifecycle&) = delete;

    // A lifecycle event from the platform: sleep (3: the player throttles
    // when it is off screen) and wake (4), the screen's resolution (9: data
    // holds the width and height for the legacy System.capabilities),
    // resumption (13 without data: a paused player resumes), and the events
    // the lifecycle listeners hear (5 to 8, 10 to 13). Other types do
    // nothing.
    void handlePlayerEvent(int32_t type, const int32_t* data);
    // Listeners in registration order (each once); a listener removes
    // itself before it goes. One that leaves while the listeners are told
    // is not told any more.
    void addListener(PlayerLifecycleListener* listener);
    void removeListener(PlayerLifecycleListener* listener);
    // Each listener's per-tick work (the frame loop, every tick).
    void runTickHooks();
    // Text of URL-encoded variables that carries a "clicktag" variable.
    void tellClickTag(const char* text);

    // ---- pause, resume, throttling ----
    // Pausing announces "throttle" with the state "pause" (frame rate 0),
    // holds the NetStreams and the player's threads and stops frames;
    // resuming (only when paused) wakes them, restarts the play timer and
    // announces "resume" with the movie's frame rate.
    void pause();
    void resume();
    bool isPaused() const { return paused_; }
    // Throttling announces "throttle" (frame rate 4); unthrottling
    // "resume". Each acts only when the state changes.
    void throttle();
    void unthrottle();
    // The file name a pause or resume log line names: the text after the
    // URL's last "/", "Unknown" without one.
    static std::string movieFileNameForLog(const char* url);

    // While the system sleeps timelines do not wait for streaming sound.
    bool isSystemSleeping() const { return systemSleeping_; }
    // The lifecycle service's states: off screen, in the background.
    void setOffscreen(bool on) { offscreen_ = on; }
    void setInBackground(bool on) { inBackground_ = on; }

    // ---- activity ----
    // Sound channels and video streams starting and stopping (counters that
    // never fall below 0, kept under the globals' lock). Activity lifts a
    // background throttle; while video plays a movie of 21 frames per
    // second or more is capped at 20; the last sound stopping throttles a
    // player in the background.
    void videoActivityChanged(Activity change);
    void soundActivityChanged(Activity change);
    // Index 0 video, 1 sound.
    int32_t activityCount(int which) const { return activity_[which & 1]; }
    // A closed player plays nothing: both counters go to 0.
    void forgetActivity() { activity_[0] = activity_[1] = 0; }
    void setBackgroundThrottle(BackgroundThrottle state);
    bool isBackgroundThrottled() const { return backgroundThrottled_; }
    // 20 while video plays in a fast movie, else 0.
    int32_t videoFrameRateCap() const { return videoFrameRateCap_; }

private:
    void notifyListeners(int32_t type);
    // Raises or lowers one activity counter (never below 0) under the
    // globals' lock; the counter's new value.
    int32_t updateActivityCounter(int which, Activity change);
    // Tells each listener still registered, in order, from a copy of the
    // list (a listener may leave while it hears).
    template <class Tell>
    void tellListeners(Tell tell) {
        std::vector<PlayerLifecycleListener*> listeners = listeners_;
        for (PlayerLifecycleListener* l : listeners)
            if (isListening(l))
                tell(l);
    }
    bool isListening(PlayerLifecycleListener* listener) const;

    CorePlayer& player_;
    std::vector<PlayerLifecycleListener*> listeners_;
    int32_t activity_[2] = {};
    int32_t videoFrameRateCap_ = 0;
    bool paused_ = false;
    bool throttled_ = false;
    bool offscreen_ = false;
    bool inBackground_ = false;
    bool systemSleeping_ = false;
    bool backgroundThrottled_ = false;
};

}  // namespace tuvo
