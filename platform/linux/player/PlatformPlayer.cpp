/*
 * Sets up a player with the Linux services and holds the process's queue of work for the main
 * thread. Other threads post closures, which wakes a waiter; the main thread takes the whole batch
 * and runs it outside the lock. The player's destructor closes it while the platform objects it
 * was given still exist.
 */
#include "platform/linux/player/PlatformPlayer.h"

#include "platform/linux/player/CurlFileUpload.h"
#include "platform/linux/player/CurlTunnelConnection.h"
#include "platform/linux/player/LinuxFileSystem.h"
#include "platform/linux/player/LinuxURLStream.h"
#include "player/security/PlayerSecurityState.h"

namespace tuvo {

MainThreadQueue& mainThreadQueue() {
    static MainThreadQueue queue;
    return queue;
}

void MainThreadQueue::post(std::function<void()> work) {
    std::lock_guard<std::mutex> hold(lock_);
    work_.push_back(std::move(work));
    posted_.notify_all();
}

bool MainThreadQueue::waitForWork(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(lock_);
    // The predicate covers work posted before the wait began as well as spurious wakeups; the work
    // stays queued for runPending.
    return posted_.wait_for(hold, limit, [this] { return !work_.empty(); });
}

size_t MainThreadQueue::runPending() {
    std::vector<std::function<void()>> now;
    {
        // Swapping under the lock and running after it lets work call post without deadlocking on
        // lock_; what it posts runs at the next call.
        std::lock_guard<std::mutex> hold(lock_);
        now.swap(work_);
    }
    for (auto& w : now)
        w();
    return now.size();
}

size_t MainThreadQueue::pending() {
    std::lock_guard<std::mutex> hold(lock_);
    return work_.size();
}

PlatformPlayer::PlatformPlayer(CoreGlobals* globals, GC* gc, CorePlayer* parent, const LaunchOptions& options)
    : CorePlayer(globals, gc, parent), shellPlatform_(options) {
    setPlatformFactory(&shellPlatform_);
    setFileSystem(std::make_unique<LinuxFileSystem>(options.applicationDirectory, options.dataDirectory,
                                                    options.applicationId));
    if (!parent)
        sleepWatch_ = std::make_unique<LogindSleepWatch>(this);
    // The loaders' streams: local files and HTTP(S) of this platform.
    setPlatformURLStreamFactory(&LinuxURLStream::create);
    // FileReference's uploads: streamed POSTs over libcurl.
    setPlatformFileUploadFactory(&startCurlFileUpload);
    // The RTMP tunnel's synchronous POSTs, over libcurl too.
    setPlatformTunnelHttpFactory(&makeCurlTunnelConnection);
    if (options.headless)
        security().setUrlOpener(shellPlatform_.headlessUrlOpener());
    // An application owns its window: it may take the whole screen, with
    // the keyboard.
    security().setFullScreenAllowed(true, true);
}

PlatformPlayer::~PlatformPlayer() {
    // Members are destroyed after this body and before the CorePlayer base, so closing here still
    // finds shellPlatform_ and sleepWatch_ alive.
    if (!isClosed())
        close();
}

}  // namespace tuvo
