// The frame loop on a virtual clock: when frames fall due, the order of a
// frame's steps, the clock's re-phasing, the accounting of several frames
// in one tick, the gate, quitting, script errors in queued work, and the
// throttle events of pause and resume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "platform/linux/port/PlatformClock.h"
#include "platform/linux/shell/TSafeThread.h"
#include "player/api/events/dispatch/FrameBroadcasts.h"
#include "player/base/ZarvelString.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "player/core/FrameLoop.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerLifecycle.h"
#include "player/core/PlayerMarks.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/net/netstream/PlayerStreamList.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/Sampler.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {
namespace {

// Content that logs each step the loop asks of it.
class RecordingContent : public FrameContent {
public:
    void advanceTimelines() override { log.push_back("advance"); }
    void broadcastFrame(FrameBroadcast kind) override {
        static const char* const kNames[] = {"enterFrame", "frameConstructed", "exitFrame", "frameLabel"};
        log.push_back(kNames[int(kind)]);
        if (onBroadcast)
            onBroadcast();
    }
    void constructPlacedObjects() override {
        log.push_back("construct");
        if (onQueued)
            onQueued();
    }
    void runFrameScripts() override { log.push_back("scripts"); }
    void drawAllStages() override { log.push_back("draw"); }
    void trackButtons() override { log.push_back("buttons"); }
    bool displayReady() override { return ready; }
    void releaseCaches() override { log.push_back("release caches"); }
    void dispatchThrottle(PlayerStringIndex state, double frameRate) override {
        log.push_back(std::string("throttle ") + kPlayerStringTexts[state] + " " + std::to_string(int(frameRate)));
        if (onThrottle)
            onThrottle();
    }
    std::vector<std::string> take() {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
    std::vector<std::string> log;
    std::function<void()> onQueued;
    std::function<void()> onBroadcast;
    std::function<void()> onThrottle;
    bool ready = true;
};

class QuittingTimers : public FrameLoopService {
public:
    explicit QuittingTimers(CorePlayer* p) : player(p) {}
    void frameTimers() override { player->reset().requestQuit(); }
    CorePlayer* player;
};

class FrameLoopTest : public ::testing::Test {
protected:
    void SetUp() override {
        setPlatformClock(&clock);
        host = AppRuntime::instance();
        ASSERT_TRUE(host->launch(app.options()));
        player = host->player();
        player->setFrameContent(&content);
        player->frameSettings().setRate(24);
        player->frameSettings().setPlaying(true);
        enterPlayer(player, [&] { player->frameLoop()->startPlaying(); });
    }
    void TearDown() override {
        if (player)
            player->setFrameContent(nullptr);
        AppRuntime::destroyInstance();
        setPlatformClock(nullptr);
    }
    // One pump tick at a clock time (ms).
    void tickAt(uint64_t ms) {
        clock.set(ms);
        ASSERT_TRUE(runPlayerTick(player));
    }
    FrameLoop* loop() { return player->frameLoop(); }

    VirtualClock clock{1.7e12};
    testing::TempApplication app;
    AppRuntime* host = nullptr;
    CorePlayer* player = nullptr;
    RecordingContent content;
};

const std::vector<std::string> kOneFrame = {"advance", "enterFrame", "construct", "frameConstructed", "frameLabel",
                                            "scripts", "exitFrame",  "buttons",   "draw"};

TEST_F(FrameLoopTest, TheFirstFrameFallsDueOnePeriodAfterTheStart) {
    EXPECT_DOUBLE_EQ(loop()->frameDueTime(), 1000.0 / 24);
    tickAt(20);
    EXPECT_EQ(content.take(), std::vector<std::string>{"draw"});  // not due: the screen only
    tickAt(42);
    EXPECT_EQ(content.take(), kOneFrame);
    EXPECT_DOUBLE_EQ(loop()->frameDueTime(), 2000.0 / 24);
    EXPECT_EQ(loop()->totalFrames(), 1);
}

TEST_F(FrameLoopTest, OneFramePerDueTick) {
    // Ticks at 60 Hz for one second of a 24 fps movie: 24 frames, never two
    // in one tick.
    int frames = 0;
    for (uint64_t t = 0; t <= 1000; t += 1000 / 60) {
        tickAt(t);
        std::vector<std::string> log = content.take();
        int advances = int(std::count(log.begin(), log.end(), "advance"));
        EXPECT_LE(advances, 1) << "at " << t;
        frames += advances;
    }
    EXPECT_EQ(frames, 23);  // the 24th falls due at 1000 ms, after the last tick at 986
    EXPECT_EQ(loop()->skippedFrames(), 0);
}

TEST_F(FrameLoopTest, ALateTickRephasesTheClockToTheNextSlot) {
    const double p = 1000.0 / 24;
    const double T = p;  // the first due time
    tickAt(uint64_t(T + 200));
    EXPECT_EQ(content.take(), kOneFrame);
    // T + p is more than two periods behind the tick: the clock moves to the
    // next slot after the tick on the old phase, T + 5p = T + 208.33.
    EXPECT_NEAR(loop()->frameDueTime(), T + 5 * p, 1e-9);
    tickAt(uint64_t(T + 205));
    EXPECT_EQ(content.take(), std::vector<std::string>{"draw"});  // no catching up
}

TEST_F(FrameLoopTest, ASlightlyLateTickLetsTheNextFrameFollowAtOnce) {
    const double p = 1000.0 / 24;
    tickAt(uint64_t(p + 70));
    EXPECT_EQ(content.take(), kOneFrame);
    EXPECT_NEAR(loop()->frameDueTime(), 2 * p, 1e-9);
    tickAt(uint64_t(p + 71));
    EXPECT_EQ(content.take(), kOneFrame);
}

TEST_F(FrameLoopTest, FastMoviesStepTheClockByTheShortestPeriod) {
    player->frameSettings().setRate(120);
    const double start = loop()->frameDueTime();
    tickAt(uint64_t(start) + 1);
    EXPECT_NEAR(loop()->frameDueTime() - start, FrameLoop::kMinFramePeriodMs, 1e-9);
}

TEST_F(FrameLoopTest, SeveralDueFramesRunTheirStepsEachAndTheTickStepsOnce) {
    enterPlayer(player, [&] {
        loop()->setTickTime(100);
        loop()->setFramesDue(3);
        EXPECT_EQ(loop()->processFrame(), 1);
    });
    EXPECT_EQ(loop()->totalFrames(), 3);
    EXPECT_EQ(loop()->skippedFrames(), 2);
    std::vector<std::string> expected;
    for (int i = 0; i < 3; ++i)
        expected.insert(expected.end(), kOneFrame.begin(), kOneFrame.end() - 2);
    expected.push_back("buttons");
    EXPECT_EQ(content.take(), expected);
}

TEST_F(FrameLoopTest, AQuitDuringTheFrameTimersEndsTheFrame) {
    QuittingTimers timers(player);
    loop()->addService(&timers);
    tickAt(42);
    loop()->removeService(&timers);
    // The frame ends after its timers; the tick still shows the screen.
    EXPECT_EQ(content.take(), (std::vector<std::string>{"advance", "enterFrame", "draw"}));
    tickAt(100);
    EXPECT_TRUE(content.take().empty());  // a quitting player runs no more ticks
}

// In the background (minimised, hidden) no frame runs; behind another
// window (no focus, inactive) they run on.
TEST_F(FrameLoopTest, FramesWaitForAnApplicationOutOfTheBackgroundAndAReadyDisplay) {
    LinuxPlatformFactory& platform = static_cast<PlatformPlayer*>(player)->linuxPlatform();
    platform.setBackground(true);
    tickAt(42);
    EXPECT_TRUE(content.take().empty());
    platform.setBackground(false);
    content.ready = false;
    tickAt(43);
    EXPECT_TRUE(content.take().empty());
    content.ready = true;
    platform.setFocused(false);
    EXPECT_FALSE(player->platform().isActive());
    tickAt(44);
    EXPECT_EQ(content.take(), kOneFrame);
}

TEST_F(FrameLoopTest, AFrameErrorIsReportedAndTheNextFrameRuns) {
    int calls = 0;
    content.onQueued = [&] {
        if (calls++ == 0)
            host->toplevel()->raiseError(kErrorNullObject);
    };
    tickAt(42);
    tickAt(84);
    std::vector<std::string> log = content.take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "construct"), 2);
    // The frame's later steps ran after the failed one.
    EXPECT_EQ(std::count(log.begin(), log.end(), "exitFrame"), 2);
    std::vector<std::string> trace = static_cast<PlatformPlayer*>(player)->linuxPlatform().takeTrace();
    ASSERT_FALSE(trace.empty());
    EXPECT_NE(trace[0].find("Error #1009"), std::string::npos) << trace[0];
}

TEST_F(FrameLoopTest, AfterAVerifyErrorNoQueuedWorkRuns) {
    content.onQueued = [&] { host->toplevel()->raiseVerifyError(kErrorNoEntryPoint); };
    tickAt(42);
    tickAt(84);
    std::vector<std::string> log = content.take();
    EXPECT_EQ(std::count(log.begin(), log.end(), "construct"), 1);
    // Not even the rest of the frame that met it.
    EXPECT_EQ(std::count(log.begin(), log.end(), "frameConstructed"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "scripts"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "exitFrame"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "enterFrame"), 2);
}

TEST_F(FrameLoopTest, PauseAndResumeSendThrottleStates) {
    enterPlayer(player, [&] {
        player->lifecycle().resume();  // not paused: nothing
        player->lifecycle().pause();
    });
    EXPECT_EQ(content.take(), std::vector<std::string>{"throttle pause 0"});
    tickAt(42);
    EXPECT_TRUE(content.take().empty());  // a paused player runs no frame
    enterPlayer(player, [&] { player->lifecycle().resume(); });
    EXPECT_EQ(content.take(), std::vector<std::string>{"throttle resume 24"});
    enterPlayer(player, [&] {
        player->lifecycle().unthrottle();  // not throttled: nothing
        player->lifecycle().throttle();
        player->lifecycle().throttle();
        player->lifecycle().unthrottle();
    });
    EXPECT_EQ(content.take(), (std::vector<std::string>{"throttle throttle 4", "throttle resume 24"}));
}

// A stream as the player's walks see it: what it was told, in order.
struct HeldStream final : PlayerNetStream {
    HeldStream(std::string n, std::vector<std::string>* l) : name(std::move(n)), log(l) {}
    std::string name;
    std::vector<std::string>* log;
    ScriptObject* streamObject() override { return nullptr; }
    SecurityContext* streamContext() override { return nullptr; }
    void hold() override { log->push_back("hold " + name); }
    void wake() override { log->push_back("wake " + name); }
};

TEST_F(FrameLoopTest, PauseHoldsThePlayersStreamsAndResumeWakesThem) {
    std::vector<std::string> log;
    HeldStream a("a", &log), b("b", &log), c("c", &log);
    PlayerStreamList& streams = player->streams();
    streams.add(&a);
    streams.add(&b);
    streams.add(&a);  // listed once
    enterPlayer(player, [&] { player->lifecycle().pause(); });
    EXPECT_EQ(log, (std::vector<std::string>{"hold a", "hold b"}));
    log.clear();
    enterPlayer(player, [&] { player->lifecycle().resume(); });
    EXPECT_EQ(log, (std::vector<std::string>{"wake a", "wake b"}));
    log.clear();
    enterPlayer(player, [&] { player->lifecycle().resume(); });  // not paused: nothing
    EXPECT_TRUE(log.empty());
    streams.add(&c);
    streams.remove(&b);
    enterPlayer(player, [&] { player->lifecycle().pause(); });
    EXPECT_EQ(log, (std::vector<std::string>{"hold a", "hold c"}));
    log.clear();
    enterPlayer(player, [&] { player->lifecycle().resume(); });
    EXPECT_EQ(log, (std::vector<std::string>{"wake a", "wake c"}));
    log.clear();
    streams.add(&b);
    // A visitor that ends the walk, and a stream that leaves during it.
    struct Stop final : NetStreamVisitor {
        PlayerStreamList* streams;
        PlayerNetStream* leaving;
        PlayerNetStream* stopAt = nullptr;
        std::vector<std::string>* log;
        bool apply(PlayerNetStream& s) override {
            log->push_back(static_cast<HeldStream&>(s).name);
            streams->remove(leaving);
            return &s == stopAt;
        }
    } stop;
    stop.streams = &streams;
    stop.leaving = &b;
    stop.log = &log;
    EXPECT_FALSE(streams.forEach(stop));
    EXPECT_EQ(log, (std::vector<std::string>{"a", "c"}));
    log.clear();
    stop.leaving = nullptr;
    stop.stopAt = &a;
    EXPECT_TRUE(streams.forEach(stop));
    EXPECT_EQ(log, std::vector<std::string>{"a"});
    streams.remove(&a);
    streams.remove(&c);
    EXPECT_FALSE(streams.forEach(stop));
}

TEST_F(FrameLoopTest, PauseAndResumeReachThePlayersThreads) {
    TSafeThread worker("worker", [] {});  // never started: only its flag moves
    TSafeThread stranger("stranger", [] {});
    ASSERT_TRUE(player->registerThread(&worker));
    enterPlayer(player, [&] { player->lifecycle().pause(); });
    EXPECT_TRUE(worker.isPaused());
    EXPECT_FALSE(stranger.isPaused());
    enterPlayer(player, [&] { player->lifecycle().resume(); });
    EXPECT_FALSE(worker.isPaused());
    player->unregisterThread(&worker);
    enterPlayer(player, [&] { player->lifecycle().pause(); });
    EXPECT_FALSE(worker.isPaused());
    enterPlayer(player, [&] { player->lifecycle().resume(); });
}

TEST_F(FrameLoopTest, ScriptTimersFireOnTheFramesOfTheirDueTime) {
    ASSERT_NE(host->createMovieSecurityContext("app:/main.swf"), nullptr);
    auto program = testing::compileProgram(
        "import zarvel.utils.Timer;\n"
        "import zarvel.events.TimerEvent;\n"
        "var t:Timer = new Timer(100, 2);\n"
        "t.addEventListener(TimerEvent.TIMER, function(e:TimerEvent):void { trace('timer ' + t.currentCount); });\n"
        "t.addEventListener(TimerEvent.TIMER_COMPLETE, function(e:TimerEvent):void { trace('complete'); });\n"
        "t.start();\n");
    ASSERT_TRUE(program->record) << program->errors;
    ASSERT_TRUE(host->runBlock(program->record.get()));
    std::vector<std::string> fired;
    for (uint64_t t = 42; t <= 400; t += 42) {
        tickAt(t);
        for (const std::string& line : static_cast<PlatformPlayer*>(player)->linuxPlatform().takeTrace())
            fired.push_back(std::to_string(t) + " " + line);
    }
    // Due at 100 and 200: each fires on the first frame at or after it.
    EXPECT_EQ(fired, (std::vector<std::string>{"126 timer 1", "210 timer 2", "210 complete"}));
}

TEST_F(FrameLoopTest, BroadcastsRunUnderTheirSamplerMarks) {
    PlayerVMCore* core = host->vmCore();
    std::vector<std::string> marks;
    auto top = [&] {
        CallStackEntry* e = core->callStack();
        marks.push_back(e && e->pseudoName() ? ZarvelString::fromRazString(e->pseudoName()).c_str() : "(none)");
    };
    // Without a sampler no mark is pushed.
    content.onQueued = top;
    tickAt(42);
    enterPlayer(player, [&] { core->createSampler(); });
    // Every mark is registered once, under one spelling.
    Sampler* sampler = core->sampler();
    ASSERT_NE(sampler, nullptr);
    ASSERT_EQ(sampler->pseudoFunctionCount(), uint32_t(PlayerMark::Count));
    std::set<std::string> names;
    for (uint32_t i = 0; i < sampler->pseudoFunctionCount(); ++i)
        names.insert(ZarvelString::fromRazString(sampler->pseudoFunctionName(i)).c_str());
    for (uint8_t m = 0; m < uint8_t(PlayerMark::Count); ++m)
        EXPECT_EQ(names.count(playerMarkName(PlayerMark(m))), 1u) << playerMarkName(PlayerMark(m));
    EXPECT_EQ(names.count("[thottleEvent]"), 0u);
    content.onBroadcast = top;
    tickAt(84);
    content.onBroadcast = nullptr;
    content.onThrottle = top;
    enterPlayer(player, [&] { player->lifecycle().pause(); });
    EXPECT_EQ(marks, (std::vector<std::string>{"(none)", "[enterFrameEvent]", "[execute-queued]",
                                               "[frameConstructedEvent]", "[frameLabelEvent]", "[exitFrameEvent]",
                                               "[throttleEvent]"}));
}

// A lifecycle listener that logs what it hears into the content's log.
class LoggingListener : public PlayerLifecycleListener {
public:
    explicit LoggingListener(RecordingContent* c) : content(c) {}
    void tick(CorePlayer*) override { content->log.push_back("lifecycle tick"); }
    void playerEvent(CorePlayer*, int32_t type) override {
        content->log.push_back("event " + std::to_string(type));
    }
    RecordingContent* content;
};

// A cache release the heap asked for runs once: at the next tick, before
// its frame, or when the player pauses first.
TEST_F(FrameLoopTest, ARequestedCacheReleaseRunsOnceAtTheNextTickOrPause) {
    auto releases = [](const std::vector<std::string>& log) {
        return std::count(log.begin(), log.end(), std::string("release caches"));
    };
    tickAt(20);
    content.take();
    player->caches().requestRelease();
    tickAt(62);
    std::vector<std::string> log = content.take();
    EXPECT_EQ(releases(log), 1);
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front(), "release caches");
    EXPECT_FALSE(player->caches().releasePending());
    tickAt(104);
    EXPECT_EQ(releases(content.take()), 0);
    player->caches().requestRelease();
    enterPlayer(player, [&] { player->lifecycle().pause(); });
    EXPECT_EQ(releases(content.take()), 1);
    EXPECT_FALSE(player->caches().releasePending());
    enterPlayer(player, [&] { player->lifecycle().resume(); });
}

// The page heap going above its soft limit asks the player to release its
// caches: not at once (the status may change on any thread), at the
// player's next tick, once.
TEST_F(FrameLoopTest, TheHeapAboveItsSoftLimitReleasesTheCachesAtTheNextTick) {
    auto releases = [](const std::vector<std::string>& log) {
        return std::count(log.begin(), log.end(), std::string("release caches"));
    };
    tickAt(20);
    content.take();
    PageHeap* heap = gPageHeap;
    ASSERT_NE(heap, nullptr);
    heap->lock.lock();
    heap->setStatus(MemorySoftLimit);
    heap->setStatus(MemoryNormal);
    heap->lock.unlock();
    EXPECT_TRUE(player->caches().releasePending());
    EXPECT_EQ(releases(content.take()), 0);
    tickAt(62);
    EXPECT_EQ(releases(content.take()), 1);
    tickAt(104);
    EXPECT_EQ(releases(content.take()), 0);
}

// Sleep throttles a player that is off screen and wake ends the sleep;
// resumption without data resumes a paused player; the listeners hear
// events 5 to 8 and 10 to 13, each once, in order, and run at the start of
// every tick.
TEST_F(FrameLoopTest, LifecycleEventsReachThePlayerAndItsListeners) {
    LoggingListener listener(&content);
    player->lifecycle().addListener(&listener);
    player->lifecycle().addListener(&listener);  // once only
    enterPlayer(player, [&] {
        player->lifecycle().handlePlayerEvent(kPlayerEventSleep, nullptr);  // on screen: no throttle
        EXPECT_TRUE(player->lifecycle().isSystemSleeping());
        player->lifecycle().handlePlayerEvent(kPlayerEventWake, nullptr);
        EXPECT_FALSE(player->lifecycle().isSystemSleeping());
        player->lifecycle().setOffscreen(true);
        player->lifecycle().handlePlayerEvent(kPlayerEventSleep, nullptr);
        player->lifecycle().setOffscreen(false);
        player->lifecycle().unthrottle();
        for (int32_t type = 0; type < 16; ++type)
            if (type != kPlayerEventSleep && type != kPlayerEventResume)
                player->lifecycle().handlePlayerEvent(type, nullptr);
        player->lifecycle().pause();
        player->lifecycle().handlePlayerEvent(kPlayerEventResume, nullptr);
        int32_t data[2] = {0, 0};
        player->lifecycle().handlePlayerEvent(kPlayerEventResume, data);
    });
    EXPECT_FALSE(player->lifecycle().isPaused());
    EXPECT_EQ(content.take(), (std::vector<std::string>{"throttle throttle 4", "throttle resume 24", "event 5",
                                                        "event 6", "event 7", "event 8", "event 10", "event 11",
                                                        "event 12", "throttle pause 0", "throttle resume 24",
                                                        "event 13"}));
    tickAt(20);
    EXPECT_EQ(content.take(), (std::vector<std::string>{"lifecycle tick", "draw"}));
    player->lifecycle().removeListener(&listener);
    tickAt(30);
    EXPECT_EQ(content.take(), (std::vector<std::string>{"draw"}));
}

// Sound and video activity: video in a movie of 21 frames per second or
// more caps it at 20 while it plays; the last sound stopping in the
// background throttles the player and a new one unthrottles it; a
// background throttle waits for silence and activity lifts it; the
// counters never fall below 0.
TEST_F(FrameLoopTest, ActivityCapsVideoAndThrottlesASilentBackgroundPlayer) {
    enterPlayer(player, [&] {
        player->lifecycle().videoActivityChanged(Activity::Started);
        EXPECT_EQ(player->lifecycle().videoFrameRateCap(), 20);
        player->lifecycle().videoActivityChanged(Activity::Stopped);
        EXPECT_EQ(player->lifecycle().videoFrameRateCap(), 0);
        player->lifecycle().videoActivityChanged(Activity::Stopped);
        EXPECT_EQ(player->lifecycle().activityCount(0), 0);
        player->lifecycle().setInBackground(true);
        player->lifecycle().soundActivityChanged(Activity::Started);
        player->lifecycle().soundActivityChanged(Activity::Stopped);  // the last sound: throttled
        player->lifecycle().soundActivityChanged(Activity::Started);  // unthrottled
        player->lifecycle().soundActivityChanged(Activity::Stopped);
        player->lifecycle().unthrottle();
        player->lifecycle().setInBackground(false);
        player->lifecycle().soundActivityChanged(Activity::Started);
        player->lifecycle().setBackgroundThrottle(BackgroundThrottle::On);  // a sound plays: no throttle
        EXPECT_FALSE(player->lifecycle().isBackgroundThrottled());
        player->lifecycle().soundActivityChanged(Activity::Stopped);
        player->lifecycle().setBackgroundThrottle(BackgroundThrottle::On);
        EXPECT_TRUE(player->lifecycle().isBackgroundThrottled());
        player->lifecycle().videoActivityChanged(Activity::Started);  // lifts it
        EXPECT_FALSE(player->lifecycle().isBackgroundThrottled());
        player->lifecycle().videoActivityChanged(Activity::Stopped);
        player->frameSettings().setRate(15);
        player->lifecycle().videoActivityChanged(Activity::Started);
        EXPECT_EQ(player->lifecycle().videoFrameRateCap(), 0);
        player->lifecycle().videoActivityChanged(Activity::Stopped);
    });
    EXPECT_EQ(content.take(),
              (std::vector<std::string>{"throttle throttle 4", "throttle resume 24", "throttle throttle 4",
                                        "throttle resume 24", "throttle throttle 4", "throttle resume 24"}));
}

TEST(FrameLoopNames, PauseLogsNameTheMovieFile) {
    EXPECT_EQ(PlayerLifecycle::movieFileNameForLog("app:/dir/game.swf"), "game.swf");
    EXPECT_EQ(PlayerLifecycle::movieFileNameForLog("game.swf"), "Unknown");
    EXPECT_EQ(PlayerLifecycle::movieFileNameForLog(nullptr), "Unknown");
}

TEST(TimeAverageTest, Window) {
    TimeAverage a;
    a.add(40000, 30000);  // above the cap: ignored
    EXPECT_EQ(a.index, TimeAverage::kEmpty);
    a.add(-5, 30000);  // negative: above the cap when compared unsigned
    EXPECT_EQ(a.index, TimeAverage::kEmpty);
    a.add(10, 30000);  // the first accepted sample fills the window
    EXPECT_EQ(a.sum, 80);
    EXPECT_EQ(a.average(), 10);
    a.add(18, 30000);
    EXPECT_EQ(a.sum, 88);
    EXPECT_EQ(a.average(), 11);
    for (int i = 0; i < 7; ++i)
        a.add(18, 30000);
    EXPECT_EQ(a.sum, 8 * 18);  // every old sample replaced
    a.add(40000, 0);  // no cap
    EXPECT_EQ(a.sum, 7 * 18 + 40000);
}

TEST(StreamDrift, CorrectionBandAndZeroDivisor) {
    struct Case {
        int32_t drift;  // the same drift in all five slots
        uint32_t samplesPerFrame;
        int32_t rateCode;
        int32_t frames;
        bool cleared;
    };
    // 24 fps: (int)P = 41, rint(P / 2) = 21; v = (samples << (3 - rate)) * 10 / 441.
    const Case cases[] = {
        {10, 1837, 3, 0, true},     // s - m = 40: below the band, positive drift cleared
        {30, 1837, 3, 2, false},    // s - m = 120, v = 41: (41 + 30 + 21) / 41
        {30, 230, 0, 2, false},     // 5.5 kHz: v = 1840 * 10 / 441 = 41
        {30, 0, 3, 0, false},       // no samples per frame: no division
        {30, 10, 3, 0, false},      // v = 100 / 441 = 0: no division
        {-1, 1837, 3, 0, false},    // below the band, nothing positive: kept
        {2000, 1837, 3, 0, true},   // s - m = 8000: beyond the band
    };
    for (const Case& c : cases) {
        int32_t ring[5] = {c.drift, c.drift, c.drift, c.drift, c.drift};
        EXPECT_EQ(FrameLoop::streamDriftFrames(ring, 1000.0 / 24, c.samplesPerFrame, c.rateCode), c.frames)
            << c.drift << " " << c.samplesPerFrame;
        EXPECT_EQ(ring[0] == 0 && ring[4] == 0, c.cleared) << c.drift;
    }
}

}  // namespace
}  // namespace tuvo
