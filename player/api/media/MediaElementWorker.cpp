/*
 * Runs a media element's worker thread and the state it shares with the main thread. Callers store
 * new facts under the lock, set worker bits and signal the event; the thread takes the bits and
 * runs one pass of the body registered for the class name. The body answers with event bits, a new
 * state or produced buffers, which the main thread collects with takeEventBits and takeProduced.
 */
#include "player/api/media/MediaElementWorker.h"

#include <map>

#include "platform/linux/shell/TSafeThread.h"

namespace tuvo {

namespace {

struct BodyRegistry {
    std::mutex lock;
    std::map<std::string, MediaElementWorker::Body> bodies;
};

BodyRegistry& bodyRegistry() {
    // Allocated once and not deleted, so a thread still running at process exit can use it.
    static auto* registry = new BodyRegistry();
    return *registry;
}

MediaElementWorker::Body bodyFor(const std::string& className) {
    BodyRegistry& r = bodyRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    auto it = r.bodies.find(className);
    return it != r.bodies.end() ? it->second : &MediaElementWorker::defaultBody;
}

}  // namespace

void MediaElementWorker::registerBody(const std::string& className, Body body) {
    BodyRegistry& r = bodyRegistry();
    std::lock_guard<std::mutex> hold(r.lock);
    r.bodies[className] = body;
}

void MediaElementWorker::defaultBody(MediaElementWorker& w, uint32_t bits) {
    if (bits & (kInputsChanged | kOutputsChanged)) {
        w.raiseLockedEvents(kConnectionsChanged);
        if (bits & kInputsChanged) {
            // Elements that take input are ready while something feeds them.
            if (!w.hasInputConnection())
                w.changeLockedState(0);
            else if (w.lockedState() == 0)
                w.changeLockedState(1);
        }
    }
    if (w.queuedInput() > 0)
        w.raiseLockedEvents(kInputArrived | kProcessDue);
}

MediaElementWorker::MediaElementWorker() = default;

MediaElementWorker::~MediaElementWorker() { stop(); }

void MediaElementWorker::start(const std::string& className) {
    if (running())
        return;
    thread_.reset();
    // The bit of an earlier stop may still be set and would end the new thread on its first pass.
    workerBits_.fetch_and(~kStop);
    Body body = bodyFor(className);
    thread_ = std::make_unique<TSafeThread>(className, [this, body] { run(body); });
    if (!thread_->start())
        thread_.reset();
    event_.signal();
}

bool MediaElementWorker::running() const { return thread_ && thread_->isRunning(); }

void MediaElementWorker::stop() {
    if (!thread_)
        return;
    raise(kStop, Wake::Now);
    // A body never blocks but on its event: it ends within the wait.
    thread_->stop(kStopWaitMs);
    thread_.reset();
}

void MediaElementWorker::raise(uint32_t workerBits, Wake wake) {
    // The bits are set before the signal, so the woken thread finds them.
    workerBits_.fetch_or(workerBits);
    if (wake == Wake::Now)
        event_.signal();
}

void MediaElementWorker::run(Body body) {
    for (;;) {
        uint32_t bits = workerBits_.exchange(0);
        // Bits that came in during the last pass are handled without waiting. After a wait they
        // may still be 0, as noteQueued signals without setting any; the body runs all the same
        // and looks at the queue.
        if (bits == 0) {
            event_.wait(PlatformEvent::kWaitForever);
            bits = workerBits_.exchange(0);
        }
        if (bits & kStop)
            return;
        // Held for the whole pass, so a body must use the locked accessors: state() or setState()
        // would lock the same mutex again.
        std::lock_guard<std::mutex> hold(lock_);
        body(*this, bits);
    }
}

void MediaElementWorker::noteConnections(uint32_t workerBit, bool hasInput, bool urlConsumer) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        hasInput_ = hasInput;
        urlConsumer_ = urlConsumer;
    }
    // Raised after the fields are stored, so the pass that takes this bit sees the new values.
    raise(workerBit, Wake::Now);
}

void MediaElementWorker::noteQueued(uint32_t count, bool arrived) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        queued_ = count;
        if (arrived)
            eventBits_ |= kInputArrived;
    }
    if (arrived)
        event_.signal();
}

uint32_t MediaElementWorker::takeEventBits() {
    std::lock_guard<std::mutex> hold(lock_);
    // Done under the same lock as taking the bits, so a state change falls wholly before or wholly
    // after this report.
    reportedState_ = state_;
    return std::exchange(eventBits_, 0);
}

std::vector<MediaElementWorker::Produced> MediaElementWorker::takeProduced() {
    std::lock_guard<std::mutex> hold(lock_);
    return std::exchange(produced_, {});
}

uint32_t MediaElementWorker::state() {
    std::lock_guard<std::mutex> hold(lock_);
    return state_;
}

void MediaElementWorker::setState(uint32_t state) {
    std::lock_guard<std::mutex> hold(lock_);
    // Both are set and no event is raised: script already knows the state it chose.
    state_ = reportedState_ = state;
}

uint32_t MediaElementWorker::reportedState() {
    std::lock_guard<std::mutex> hold(lock_);
    return reportedState_;
}

void MediaElementWorker::setSourcePath(bool has, std::string path) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        hasPath_ = has;
        path_ = std::move(path);
    }
    raise(kInputsChanged, Wake::Later);
}

void MediaElementWorker::changeLockedState(uint32_t state) {
    if (state_ == state)
        return;
    state_ = state;
    eventBits_ |= kStateChanged;
}

void MediaElementWorker::produce(Produced p) {
    produced_.push_back(std::move(p));
    eventBits_ |= kInputArrived;
}

}  // namespace tuvo
