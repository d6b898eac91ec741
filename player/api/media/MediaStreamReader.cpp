/*
 * Moves one picture's encoded bytes from a worker thread to script in steps, through flags the two
 * threads share. start() launches run(), which loads the stream, raises available_ one step at a
 * time and posts; handleNotification() turns the flags into one MediaStreamEvents for the client
 * and so frees the worker for its next step. read() consumes up to available_. stop() only asks
 * the worker to end, while detach() also drops the client and gives the reader up for deletion.
 */
#include "player/api/media/MediaStreamReader.h"

#include <thread>

#include "platform/linux/shell/TSafeThread.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"

namespace tuvo {

namespace {

// Immediate retries of a step the main thread has not handled yet, before
// the thread waits to be woken.
constexpr int32_t kRetriesBeforeWaiting = 3;

class MediaStreamNotification final : public AsyncMessage {
public:
    MediaStreamNotification() : AsyncMessage(0) {}
    void deliver(NetworkASyncObject* target) override {
        static_cast<MediaStreamReader*>(target)->handleNotification();
    }
};

}  // namespace

MediaStreamReader::MediaStreamReader(CorePlayer* player, std::unique_ptr<PlatformMediaStream> stream)
    : NetworkASyncObject(player), stream_(std::move(stream)) {
    total_ = stream_ ? stream_->length() : 0;
    networkRegistry().adopt(this);
}

MediaStreamReader::~MediaStreamReader() {
    if (thread_)
        thread_->join();
    if (MediaStreamReaderClient* client = client_) {
        client_ = nullptr;
        client->readerGone();
    }
    networkRegistry().remove(this);
}

void MediaStreamReader::setClient(MediaStreamReaderClient* client) {
    Lock hold(lock_);
    client_ = client;
    held_ = false;
}

void MediaStreamReader::start() {
    if (ownerReleased())
        return;
    Lock hold(lock_);
    if (!stopped_)
        return;
    if (thread_ && !workerFinished()) {
        // close() came first and the thread has not ended yet: it ends at
        // its next pass. Waiting for it keeps one thread per stream; its
        // "close" is overtaken by this open.
        closeRequested_ = true;
        // The worker may be asleep on wake_, and it needs lock_ to end, so it is woken and the
        // lock let go before the join; keeping the lock would deadlock.
        wake_.notify_all();
        hold.unlock();
        thread_->join();
        hold.lock();
        closedPending_ = false;
    }
    if (thread_ && workerFinished()) {
        thread_->join();
        thread_.reset();
    }
    // A worker that ended by completing leaves a close request unread; left set, it would close
    // the new run at its first pass.
    closeRequested_ = false;
    if (!starting_) {
        available_ = 0;
        position_ = 0;
        progressPending_ = false;
        completePending_ = false;
        starting_ = true;
        // Cleared before the thread starts, since a quick worker could otherwise have its own true
        // overwritten.
        setWorkerFinished(false);
        thread_ = std::make_unique<TSafeThread>("Input media stream", [this] { run(); });
        if (!thread_->start()) {
            thread_.reset();
            setWorkerFinished(true);
            starting_ = false;
            errorPending_ = true;
            post();
        }
    }
    stopped_ = false;
    applyHold();
}

void MediaStreamReader::stop() {
    Lock hold(lock_);
    if (stopped_)
        return;
    closeRequested_ = true;
    wake_.notify_all();
    stopped_ = true;
    applyHold();
}

void MediaStreamReader::detach() {
    stop();
    {
        Lock hold(lock_);
        // stop() may just have taken a hold. It is undone by hand, because once client_ is null
        // applyHold() has nobody to tell.
        if (held_ && client_)
            client_->holdForEvents(false);
        held_ = false;
        client_ = nullptr;
    }
    if (!ownerReleased())
        releaseFromOwner();
}

bool MediaStreamReader::isOpened() {
    Lock hold(lock_);
    return stream_ && stream_->isLoaded();
}

uint32_t MediaStreamReader::available() {
    Lock hold(lock_);
    return available_ - position_;
}

uint32_t MediaStreamReader::total() {
    Lock hold(lock_);
    return uint32_t(total_);
}

bool MediaStreamReader::read(void* destination, uint32_t n) {
    Lock hold(lock_);
    // position_ never passes available_, so the unsigned difference cannot wrap.
    if (!stream_ || available_ - position_ < n || !stream_->read(destination, position_, n))
        return false;
    position_ += n;
    return true;
}

bool MediaStreamReader::waitsForOwner() { return notificationQueued_ || progressPending_; }

void MediaStreamReader::postNotification() { postToOwner(new MediaStreamNotification); }

void MediaStreamReader::post() {
    if (notificationQueued_)
        return;
    notificationQueued_ = true;
    postNotification();
}

bool MediaStreamReader::wantsClientHeld() const {
    return client_ && !ownerReleased() && (notificationQueued_ || closeRequested_ || starting_);
}

void MediaStreamReader::applyHold() {
    bool want = wantsClientHeld();
    if (want == held_)
        return;
    held_ = want;
    if (client_)
        client_->holdForEvents(want);
}

void MediaStreamReader::run() {
    Lock hold(lock_);
    if (!stream_) {
        errorPending_ = true;
        post();
        hold.unlock();
        setWorkerFinished(true);
        return;
    }
    // Loading runs unlocked so that the main thread can still call stop() or available()
    // meanwhile.
    hold.unlock();
    bool loaded = stream_->load();
    hold.lock();
    total_ = loaded ? stream_->length() : 0;
    starting_ = false;
    // A picture that encodes to nothing is no picture: reported as a
    // failure rather than a stream that could never complete.
    if (!loaded || total_ == 0) {
        errorPending_ = true;
        post();
        hold.unlock();
        setWorkerFinished(true);
        return;
    }
    int32_t unhandled = 0;
    for (;;) {
        // Tested before the pending step, so a close does not wait for the main thread to handle
        // that step.
        if (closeRequested_) {
            closeRequested_ = false;
            closedPending_ = true;
            post();
            break;
        }
        if (progressPending_) {
            if (++unhandled > kRetriesBeforeWaiting) {
                threadWaiting_ = true;
                // The wait gives up one level of the recursive lock, and run() holds exactly one.
                // After waking, the loop tests both flags again.
                wake_.wait(hold);
                threadWaiting_ = false;
            } else {
                hold.unlock();
                std::this_thread::yield();
                hold.lock();
            }
            continue;
        }
        unhandled = 0;
        progressPending_ = true;
        // With 20000 bytes the steps end at 8192, 16384 and 20000. Comparing the remainder first
        // keeps the sum from overflowing near the top of uint32_t.
        available_ = total_ - available_ > kStepBytes ? available_ + kStepBytes : total_;
        if (available_ == total_)
            completePending_ = true;
        post();
        if (completePending_)
            break;
    }
    // Marking the worker finished is its last use of the reader, which the registry may delete
    // from then on, so the lock is released first.
    hold.unlock();
    setWorkerFinished(true);
}

void MediaStreamReader::handleNotification() {
    Lock hold(lock_);
    if (!client_) {
        notificationQueued_ = false;
        hold.unlock();
        stop();
        return;
    }
    notificationQueued_ = false;
    MediaStreamEvents events;
    if (errorPending_) {
        errorPending_ = completePending_ = progressPending_ = false;
        events.ioError = true;
    } else if (progressPending_) {
        progressPending_ = false;
        // No progress is reported when the client has already read up to available_, except at the
        // last step, where it accompanies complete.
        events.progress = available_ != position_ || completePending_;
    }
    if (completePending_) {
        completePending_ = false;
        events.complete = true;
        stopped_ = true;
    }
    if (closedPending_) {
        closedPending_ = false;
        events.close = true;
        stopped_ = true;
    }
    events.bytesLoaded = available_;
    events.bytesTotal = total_;
    MediaStreamReaderClient* client = client_;
    // The client stays held across its own dispatch (the queued flag is
    // clear already): it decides after its events whether it is still due.
    hold.unlock();
    // Called without lock_, since the client may call start() from its events; that can join the
    // worker, which needs lock_ to finish.
    client->onMediaStreamEvents(events);
    hold.lock();
    if (threadWaiting_)
        wake_.notify_all();
    if (events.ioError) {
        hold.unlock();
        // An error is final: detach() releases the reader, and start() returns at once from then
        // on.
        detach();
        return;
    }
    applyHold();
}

}  // namespace tuvo
