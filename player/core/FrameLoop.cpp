#include "player/core/FrameLoop.h"

#include "player/core/AsyncMessageQueue.h"
#include "player/core/FrameContent.h"

#include <cmath>

#include "player/base/PixelCache.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/DebuggerAgent.h"
#include "player/core/CoreSettings.h"
#include "player/core/FrameContent.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerSteps.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

int32_t rintToInt(double v) {
    double r = std::rint(v);
    if (!(r == r))
        return 0;
    if (r >= 2147483647.0)
        return INT32_MAX;
    if (r <= -2147483648.0)
        return INT32_MIN;
    return int32_t(r);
}

}  // namespace

double FrameLoop::clockPeriod() const {
    double p = player_->frameSettings().periodMs();
    return p > kMinFramePeriodMs ? p : kMinFramePeriodMs;
}

int32_t FrameLoop::now() const {
    double t = player_->platform().currentTimeMs();
    if (!(t >= 0))
        return 0;
    return int32_t(uint64_t(t) & 0x7fffffffu);
}

void FrameLoop::addService(FrameLoopService* service) {
    // Appended: services run in registration order.
    FrameLoopService** slot = &services_;
    while (*slot)
        slot = &(*slot)->nextService_;
    service->nextService_ = nullptr;
    *slot = service;
}

void FrameLoop::removeService(FrameLoopService* service) {
    for (FrameLoopService** slot = &services_; *slot; slot = &(*slot)->nextService_) {
        if (*slot == service) {
            *slot = service->nextService_;
            service->nextService_ = nullptr;
            return;
        }
    }
}

// ---------------------------------------------------------------------------
// The tick

bool FrameLoop::frameGateOpen() {
    // Frames run while the application is active, or in the background
    // when the content may run there; and only on a display that is ready
    // to take them.
    bool active = !player_->platform().inBackground() ||
                  (player_->runningSwfVersion() >= 32 && player_->platform().backgroundExecutionAllowed());
    if (!active)
        return false;
    FrameContent* content = player_->frameContent();
    return !content || content->displayReady();
}

void FrameLoop::doPlay(FrameDue due) {
    // A quit is handled here, outside any work of the content.
    if (player_->reset().serviceQuit())
        return;
    TelemetrySpan span(".tlm.doplay", player_->telemetry().session());
    CorePlayer::PlayDepthScope depth(player_);
    if (!frameGateOpen())
        return;
    if (!canRunFrame())
        return;
    bool isDue = tickAndCheckFrameDue(due);
    if (isDue)
        processFrame();
    if (screenUpdates_)
        updateScreen();
    if (isDue)
        adaptFrameStatistics();
}

void FrameLoop::adaptFrameStatistics() {
    // A connected debugger holds the player after a frame that told it
    // something, until it acknowledges.
    if (DebuggerAgent* agent = player_->debuggerAgent())
        agent->endOfFrame();
}

bool FrameLoop::canRunFrame() {
    if (player_->lifecycle().isPaused() || modalSuspensions_ > 0)
        return false;
    player_->asyncMessages().process(player_->asyncMessages().serviceBudget());
    networkRegistry().sweep(player_);
    if (!player_->frameSettings().isPlaying())
        return false;
    player_->caches().releaseIfRequested();
    return true;
}

// The legacy timers are listed only once legacy work made the legacy
// state.
void FrameLoop::serviceTimers(TimerPass pass) {
    if (Raz1PlayerState* legacy = player_->existingRaz1(); legacy && serviceLegacyTimers)
        serviceLegacyTimers(legacy, pass == TimerPass::Frame);
}

bool FrameLoop::tickAndCheckFrameDue(FrameDue due) {
    if (player_->reset().isQuitting())
        return false;
    player_->lifecycle().runTickHooks();
    tickTime_ = now();
    framesDue_ = player_->lifecycle().isPaused() ? 0 : 1;
    for (FrameLoopService* s = services_; s;) {
        FrameLoopService* next = s->nextService_;  // a service may leave
        s->tick();
        s = next;
    }
    player_->frameListeners().notifyTick();
    // A stream sound that plays sets the pace: its timeline shows the frame
    // whose block is heard, whatever the frame clock says.
    StreamSoundPace pace;
    FrameContent* content = player_->frameContent();
    if (due == FrameDue::Check && !player_->lifecycle().isPaused() && content && content->paceByStreamSound(pace)) {
        framesDue_ = pace.framesDue;
        if (player_->runningSwfVersion() >= 6) {
            // A frame clock that lags the ticks catches up (the drift of
            // the last five ticks, a large one among them left out).
            soundDrift_[soundDriftNext_++ % 5] = tickTime_ - rintToInt(frameDueTime_);
            framesDue_ += streamDriftFrames(soundDrift_, player_->frameSettings().periodMs(), pace.samplesPerFrame, pace.rateCode);
        }
        if (framesDue_ > 0)
            return true;
        runBetweenFrames();
        return false;
    }
    if (due == FrameDue::Check && tickTime_ < rintToInt(frameDueTime_)) {
        runBetweenFrames();
        return false;
    }
    return true;
}

void FrameLoop::runBetweenFrames() {
    for (FrameLoopService* s = services_; s;) {
        FrameLoopService* next = s->nextService_;  // a service may leave
        s->betweenFrames();
        s = next;
    }
    serviceTimers(TimerPass::Tick);
}

void FrameLoop::advanceFrameClock() {
    double p = clockPeriod();
    nextFrameTime_ += framesDue_ * p;
    double tick = tickTime_;
    if (nextFrameTime_ + 2 * p < tick || nextFrameTime_ - 2 * p > tick) {
        // Too far from now to catch up (or ahead): re-phase to the next slot
        // after the tick on the old phase.
        double f = std::fmod(nextFrameTime_ - tick, p);
        nextFrameTime_ = tick + f + (f < 0 ? p : -0.0);
    }
    frameDueTime_ = nextFrameTime_;
    publishFrameDue();
}

void FrameLoop::publishFrameDue() {
    // The loop's clock drops whole multiples of 2^31 ms of the player's
    // clock; the timers read it whole, so the due time goes to them on that
    // scale (both terms from one reading, so the offset is such a multiple).
    double t = player_->platform().currentTimeMs();
    double wrappedOff = 0;
    if (t >= 0) {
        uint64_t whole = uint64_t(t);
        wrappedOff = double(whole - (whole & 0x7fffffffu));
    }
    player_->frameSettings().setNextFrameDueMs(frameDueTime_ + wrappedOff);
}

int32_t FrameLoop::processFrame() {
    adaptDrawInterval();
    frameStartTime_ = tickTime_;
    advanceFrameClock();
    if (framesDue_ >= 2)
        skippedFrames_ += framesDue_ - 1;
    totalFrames_ += framesDue_;
    // Glyph images and outlines unused for 30 s go.
    if (ageGlyphCaches)
        ageGlyphCaches(player_->platform().currentTimeMs());
    FrameContent* content = player_->frameContent();
    PlayerVMCore* core = player_->vmCore();
    while (framesDue_ > 0) {
        framesDue_ -= 1;
        // Decoded pixels unused for the cache's age limit of frames go.
        player_->caches().pixelCache().tick();
        if (content) {
            TelemetrySpan tags(".swftags", player_->telemetry().session());
            content->advanceTimelines();
        }
        if (content && core && player_->isRootPlayer())
            core->broadcastEnterFrame();
        for (FrameLoopService* s = services_; s;) {
            FrameLoopService* next = s->nextService_;
            s->frameTimers();
            s = next;
        }
        serviceTimers(TimerPass::Frame);
        if (player_->reset().isQuitting())
            return 1;
        if (core)
            core->executeQueuedActions();
    }
    // Once after the frames: the loads the frames started go out, and the
    // requests they queued are served.
    {
        TelemetrySpan urls(".network.processurls", player_->telemetry().session());
        runPlayerSteps(PlayerMoment::StartQueuedLoads, player_);
    }
    if (serveUrlRequests)
        serveUrlRequests(player_);
    if (content) {
        TelemetrySpan buttons(".player.buttons", player_->telemetry().session());
        content->trackButtons();
    }
    return 1;
}

void FrameLoop::updateScreen() {
    drawStartTime_ = now();
    int32_t since = drawStartTime_ - lastDrawTime_;
    if (since < minDrawInterval_) {
        skippedFrames_ += 1;
    } else {
        lastDrawTime_ = drawStartTime_;
        if (FrameContent* content = player_->frameContent())
            content->drawAllStages();
        drawTimeAverage_.add(now() - drawStartTime_, kAverageCap);
    }
    drawLatencyAverage_.add(drawStartTime_ - tickTime_, kAverageCap);
    CoreGlobals* globals = player_->globals();
    if (globals && (globals->categoryMask() & 1))
        accumulateStatistics();
}

void FrameLoop::accumulateStatistics() {
    bool lineDue = statistics_.accumulate(now(), drawStartTime_, tickTime_);
    if (statistics_.heapSampleDue(tickTime_)) {
        // The pages the heap has in use, 4096 bytes each.
        const PageHeap* heap = gPageHeap;
        statistics_.noteHeap(heap ? heap->pagesInUse * 4096 : 0, tickTime_);
    }
    if (lineDue)
        player_->platform().statisticsLogRequest(*player_, 2);
}

MovieFacts FrameLoop::movieFacts() {
    MovieFacts facts;
    facts.swfVersion = player_->runningSwfVersion();
    facts.frameRate = 1000.0 / player_->frameSettings().periodMs();
    facts.url = player_->mainMovieUrl();
    if (FrameContent* content = player_->frameContent())
        content->describeMovie(facts);
    return facts;
}

std::string FrameLoop::statisticsLine() {
    return statistics_.line(movieFacts(), tickTime_, totalFrames_, skippedFrames_);
}

void FrameLoop::writeStatisticsLog() {
    logCategoryMessage(0, "%s", statisticsLine().c_str());
}

void FrameLoop::writeMovieTelemetry() {
    TelemetrySink* sink = player_->telemetry().session();
    if (!sink || !sink->isActive())
        return;
    MovieFacts facts = movieFacts();
    std::string url = facts.url;
    std::string name = PlayerLifecycle::movieFileNameForLog(url.empty() ? nullptr : url.c_str());
    std::string displayName = player_->applicationDisplayName();
    struct Item {
        const char* label;
        std::string text;
    } items[] = {
        {".swf.start", ""},
        {".swf.name", name},
        {".swf.rate", std::to_string(rintToInt(player_->frameSettings().periodMs() * 1000))},
        {".swf.vm", facts.script3 ? "3" : "2"},
        {".swf.width", std::to_string(facts.width)},
        {".swf.height", std::to_string(facts.height)},
        {".swf.playerversion", std::to_string(facts.swfVersion)},
        {".swf.displayname", displayName},
    };
    for (const Item& item : items) {
        if (!sink->isActive())
            return;
        sink->recordMetric(item.label, item.text.c_str());
    }
}

void FrameLoop::adaptDrawInterval() {
    const CoreSettings* settings = player_->settings();
    if (!settings || !settings->adaptRateEnable) {
        minDrawInterval_ = 0;
        return;
    }
    frameIntervalAverage_.add(tickTime_ - frameStartTime_, kAverageCap);
    if (framesDue_ >= 2) {
        minDrawInterval_ = 0;
        drawDivisor_ = 8;
        return;
    }
    if (tickTime_ <= nextAdaptTime_)
        return;
    nextAdaptTime_ = tickTime_ + 500;
    int32_t w = frameIntervalAverage_.sum >> 3;
    int32_t pMax = rintToInt(player_->frameSettings().periodMs());
    if (settings->adaptRateMax > pMax)
        pMax = settings->adaptRateMax;
    if (minDrawInterval_ == 0 && w <= settings->adaptRateTrigger)
        return;
    // Widest divisor h (8 down to 1) whose share of the draw cost still
    // keeps the frame period; X and T are the draw cost and the total cost
    // it implies.
    int32_t D = drawTimeAverage_.sum;
    int32_t d = D >> 3;
    int32_t Dm = D & ~7;
    uint32_t e = uint32_t(drawLatencyAverage_.sum >> 3);
    if (int32_t(e) < 1)
        e = 1;
    int32_t A = int32_t(8 * e);
    int32_t T = Dm + A;
    int32_t m = 0;
    int32_t h = 8;
    int32_t X;
    for (;;) {
        if (T / h >= settings->adaptRateMinRender) {
            X = Dm + m;
            break;
        }
        if (h - 1 == 0) {
            T = d + A;
            X = d;
            break;
        }
        int32_t c = A + 7 * d + m;
        m -= d;
        if (pMax <= c / 8) {
            T = c;
            h -= 1;
            continue;
        }
        X = 9 * d + m;
        T = X + A;
        break;
    }
    if (Dm > X && 8 * w - T > 2 * w)
        minDrawInterval_ = T / h;
    else if (drawDivisor_ < h)
        minDrawInterval_ = h == 8 ? 0 : T / h;
    drawDivisor_ = int16_t(h);
}

int32_t FrameLoop::streamDriftFrames(int32_t drift[5], double framePeriodMs, uint32_t samplesPerFrame,
                                     int32_t rateCode) {
    int32_t m = 0;
    int64_t s = 0;
    for (int i = 0; i < 5; ++i) {
        if (drift[i] > m)
            m = drift[i];
        s += drift[i];
    }
    int64_t spread = s - m;
    if (spread < 44 || spread >= 4000) {
        if (m > 0)
            for (int i = 0; i < 5; ++i)
                drift[i] = 0;
        return 0;
    }
    int32_t rateShift = 3 - (rateCode & 3);
    int64_t v = (int64_t(samplesPerFrame) << rateShift) * 10 / 441;
    // A movie value can make the sound's frame duration 0: no correction.
    if (v == 0)
        return 0;
    int64_t period = framePeriodMs >= 0 && framePeriodMs < 2147483647.0 ? int64_t(framePeriodMs) : 0;
    return int32_t((period + spread / 4 + rintToInt(framePeriodMs * 0.5)) / v);
}

// ---------------------------------------------------------------------------
// Starting

bool FrameLoop::startPlayTimer() {
    if (!player_->frameSettings().isPlaying())
        return false;
    // The interval handed to the platform timer; the pump itself runs at the
    // display's rate (the platform decides what the value means).
    int32_t interval = rintToInt(player_->frameSettings().periodMs() * 200);
    if (interval < 1)
        interval = 100;
    return startPlatformTimer(interval);
}

bool FrameLoop::startPlatformTimer(int32_t intervalMs) {
    if (intervalMs < 2)
        intervalMs = 1;
    platformTimerInterval_ = intervalMs;
    if (platformTimers_ > 0)
        return true;
    if (player_->platform().startPlatformTimer(intervalMs))
        platformTimers_ += 1;
    return platformTimers_ > 0;
}

void FrameLoop::stopPlatformTimer() {
    if (platformTimers_ > 0) {
        player_->platform().stopPlatformTimer();
        platformTimers_ -= 1;
    }
}

void FrameLoop::suspendForModal() {
    if (modalSuspensions_ == 0 && player_->vmCore()) {
        player_->vmCore()->pauseScriptTimer();
        stopPlatformTimer();
    }
    modalSuspensions_ += 1;
}

void FrameLoop::resumeFromModal() {
    if (modalSuspensions_ <= 0)
        return;
    modalSuspensions_ -= 1;
    if (modalSuspensions_ == 0 && player_->vmCore()) {
        if (platformTimerInterval_)
            startPlatformTimer(platformTimerInterval_);
        player_->vmCore()->resumeScriptTimer();
    }
}

void FrameLoop::startPlaying() {
    if (started_ || !startPlayTimer())
        return;
    started_ = true;
    tickTime_ = now();
    nextFrameTime_ = frameDueTime_ = tickTime_;
    lastDrawTime_ = now();
    frameStartTime_ = rintToInt(nextFrameTime_);
    nextAdaptTime_ = frameStartTime_ + 500;
    drawDivisor_ = 8;
    minDrawInterval_ = 0;
    framesDue_ = 1;
    advanceFrameClock();
    framesDue_ = 0;
    writeMovieTelemetry();
}

void FrameLoop::reset() {
    started_ = false;
    framesDue_ = 0;
    nextFrameTime_ = frameDueTime_ = 0;
    player_->frameSettings().setNextFrameDueMs(0);
}

bool runPlayerTick(CorePlayer*& player, FrameDue due) {
    return enterPlayer(player, [&] { player->frameLoop()->doPlay(due); }) && player;
}

}  // namespace tuvo
