// FrameLoop: the player's tick. One call of doPlay per tick of the
// platform's pump decides whether a movie frame is due, runs the per-tick
// services, processes as many frames as the frame clock says are due and
// draws the screen at an adaptive pace.
//
// Times are integer milliseconds of the player's clock (currentTimeMs,
// wrapped below 2^31) except the frame clock itself, a double. The frame
// period P is the root movie's; wherever the clock steps by it, it is at
// least 16.666666666666668 ms.
//
// One per CorePlayer, main thread only, always inside a player entry.
#pragma once

#include <cstdint>

#include "player/base/FloorHook.h"
#include "player/base/TimeAverage.h"
#include "player/core/MovieStatistics.h"

namespace tuvo {

class CorePlayer;

// Whether a tick processes a frame only when the frame clock says one is
// due (every platform pump) or in any case.
enum class FrameDue { Check, Force };

// A service that runs with the frame loop (legacy interval timers, media
// and network pumps): every tick, on every processed frame, and on ticks
// that process no frame.
class FrameLoopService {
public:
    virtual ~FrameLoopService() = default;
    // Every tick that gets as far as the per-tick services.
    virtual void tick() {}
    // Once per processed frame, after enterFrame (the due interval timers).
    virtual void frameTimers() {}
    // On a tick whose frame is not yet due.
    virtual void betweenFrames() {}

private:
    friend class FrameLoop;
    FrameLoopService* nextService_ = nullptr;
};

class FrameLoop {
public:
    static constexpr double kMinFramePeriodMs = 16.666666666666668;
    static constexpr uint32_t kAverageCap = 30000;

    explicit FrameLoop(CorePlayer* player) : player_(player) {}

    // The tick (the caller is inside the player's entry).
    void doPlay(FrameDue due);
    // Starts the frame clock when the movie begins to play: the first frame
    // falls due one period from now. Once per load.
    void startPlaying();
    // Starts the platform's play timer at a fifth of the frame period;
    // false when nothing plays.
    bool startPlayTimer();
    // Around a wait the user must answer (a file dialog): the first
    // suspension pauses the script timer and stops the play timer, the last
    // resume starts both again; frames do not run meanwhile.
    void suspendForModal();
    void resumeFromModal();
    // Back to the state before startPlaying (the movie was unloaded).
    void reset();

    // ---- steps of the tick (public for the shells and the tests) ----
    bool canRunFrame();
    bool tickAndCheckFrameDue(FrameDue due);
    int32_t processFrame();
    void updateScreen();
    void advanceFrameClock();
    void adaptDrawInterval();
    // After a processed frame: the debugger's per-frame step.
    void adaptFrameStatistics();
    // After a screen update while statistics are on: the running totals,
    // the heap's peak, and a request for the statistics line when one is
    // due.
    void accumulateStatistics();
    // The statistics line to the statistics log.
    void writeStatisticsLog();
    // The statistics line as it reads now.
    std::string statisticsLine();
    // What the player and its content say of the movie that plays.
    MovieFacts movieFacts();
    // The movie's description to the telemetry session when one is active.
    void writeMovieTelemetry();
    const MovieStatistics& statistics() const { return statistics_; }

    // Extra frames a streaming sound asks for to catch up with its drift,
    // from the ring of the last five drifts (ms), the frame period (ms),
    // the sound's samples per frame and its rate code (0 to 3: 5.5, 11, 22,
    // 44 kHz). 0 when the drift is not in the correcting band (the ring is
    // cleared when it holds a positive drift) or when the sound's frame
    // duration rounds to 0 (no division by it).
    static int32_t streamDriftFrames(int32_t drift[5], double framePeriodMs, uint32_t samplesPerFrame,
                                     int32_t rateCode);

    // ---- services ----
    void addService(FrameLoopService* service);
    void removeService(FrameLoopService* service);

    // ---- state ----
    bool started() const { return started_; }
    double nextFrameTime() const { return nextFrameTime_; }
    double frameDueTime() const { return frameDueTime_; }
    int32_t tickTime() const { return tickTime_; }
    int32_t framesDue() const { return framesDue_; }
    void setFramesDue(int32_t n) { framesDue_ = n; }
    void setTickTime(int32_t t) { tickTime_ = t; }
    int32_t totalFrames() const { return totalFrames_; }
    int32_t skippedFrames() const { return skippedFrames_; }
    int32_t minDrawInterval() const { return minDrawInterval_; }
    int16_t drawDivisor() const { return drawDivisor_; }
    const TimeAverage& frameIntervalAverage() const { return frameIntervalAverage_; }
    const TimeAverage& drawLatencyAverage() const { return drawLatencyAverage_; }
    const TimeAverage& drawTimeAverage() const { return drawTimeAverage_; }
    // Whether updateScreen runs after the frames (on by default).
    void setScreenUpdates(bool on) { screenUpdates_ = on; }
    // The frame period with its floor.
    double clockPeriod() const;
    // The clock reading the loop uses (ms, wrapped below 2^31).
    int32_t now() const;

private:
    bool frameGateOpen();
    // Hands the frame's due time to the frame settings (on the player's
    // clock, not wrapped), where fast legacy timers meet the frame.
    void publishFrameDue();
    // The player's script and interval timers: their frame pass on every
    // processed frame, their tick pass (fast timers) between frames.
    enum class TimerPass : uint8_t { Tick, Frame };
    void serviceTimers(TimerPass pass);
    // A tick that processes no frame: the services' between-frames step and
    // the timers' tick pass.
    void runBetweenFrames();
    // Starts the platform's timer with an interval (below 2: 1), which a
    // modal wait's end starts again; true when a timer runs. Stopping stops
    // the platform's timer when one runs.
    bool startPlatformTimer(int32_t intervalMs);
    void stopPlatformTimer();

    CorePlayer* player_;
    FrameLoopService* services_ = nullptr;
    double nextFrameTime_ = 0;
    double frameDueTime_ = 0;
    int32_t tickTime_ = 0;
    int32_t framesDue_ = 0;
    int32_t frameStartTime_ = 0;
    int32_t lastDrawTime_ = 0;
    int32_t drawStartTime_ = 0;
    int16_t drawDivisor_ = 8;
    int32_t minDrawInterval_ = 0;
    int32_t nextAdaptTime_ = 0;
    TimeAverage frameIntervalAverage_;
    TimeAverage drawLatencyAverage_;
    TimeAverage drawTimeAverage_;
    MovieStatistics statistics_;
    int32_t totalFrames_ = 0;
    int32_t skippedFrames_ = 0;
    bool started_ = false;
    bool screenUpdates_ = true;
    // The last five drifts (ms) of the frame clock against the ticks that a
    // stream sound paced.
    int32_t soundDrift_[5] = {};
    uint32_t soundDriftNext_ = 0;
    // Modal waits under way; the platform timers started (0 or 1) and the
    // interval (ms) last asked of them.
    int32_t modalSuspensions_ = 0;
    int32_t platformTimers_ = 0;
    int32_t platformTimerInterval_ = 0;
};

// The platform pump's call: doPlay inside the player's entry. A player due
// for shutdown is deleted instead (the slot becomes null); false when the
// entry was refused or the player is gone.
bool runPlayerTick(CorePlayer*& player, FrameDue due = FrameDue::Check);

// Lets the glyph images and outlines unused for 30 s go, at the start of a
// processed frame (player clock, ms; set by player/text,
// CsmSettingsRegistry.h).
inline FloorHook<void(double)> ageGlyphCaches;

}  // namespace tuvo
