// The player on Linux: a CorePlayer handed the Linux platform
// (LinuxPlatformFactory), with the platform's file service, URL streams,
// uploads and tunnel connections, and the system's sleep notices. The main
// thread's work queue is where the platform posts the player's service
// passes; the shell's pump runs it.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/player/LinuxPlatformFactory.h"
#include "platform/linux/player/LogindSleepWatch.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformApplication.h"

namespace tuvo {

// Work posted from any thread for the main thread (the shell's pump, or a
// test, runs it).
class MainThreadQueue {
public:
    void post(std::function<void()> work);
    // Runs what is queued now; returns how many ran.
    size_t runPending();
    size_t pending();
    // Blocks until work is queued (true) or the limit passed (false): a
    // pump that has nothing else to do waits here for other threads.
    bool waitForWork(std::chrono::milliseconds limit);

private:
    std::mutex lock_;
    std::condition_variable posted_;
    std::vector<std::function<void()>> work_;
};
MainThreadQueue& mainThreadQueue();

class PlatformPlayer final : public CorePlayer {
public:
    PlatformPlayer(CoreGlobals* globals, GC* gc, CorePlayer* parent, const LaunchOptions& options);
    ~PlatformPlayer() override;

    // The platform this player was handed (its platform()), with what only
    // the Linux shells ask of it: the trace kept headless, the window's
    // focus and visibility, the native window, the StageText that edits.
    LinuxPlatformFactory& linuxPlatform() { return shellPlatform_; }

private:
    // Made before the player hands it to the core, gone after the core's
    // last use (the core's destructor goes back to the defaults).
    LinuxPlatformFactory shellPlatform_;
    // The system's sleep and wake notices (the main player's only).
    std::unique_ptr<LogindSleepWatch> sleepWatch_;
};

}  // namespace tuvo
