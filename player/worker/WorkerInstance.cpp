/*
 * Runs a background worker from the start of its thread to its end, and carries work between
 * workers. The creator's settings and the movie's bytes are stored in the record first; run then
 * makes a heap and a player on the new thread, startUp gives them a VM, a security context and the
 * movie, and a loop ticks the player until it stops. Failures show as states in the registry, not
 * as return values. Other threads reach a worker through its mailbox id, and each piece of work
 * runs with the player that owns the mailbox.
 */
#include "player/worker/WorkerInstance.h"

#include <algorithm>

#include "player/base/ParsedURL.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameLoop.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/stage/RootMoviePlayback.h"
#include "player/worker/WorkerObjects.h"
#include "player/worker/WorkerPlayer.h"
#include "vm/builtins/workers/ChannelValue.h"
#include "vm/builtins/workers/WorkerRegistry.h"
#include "vm/core/CatchFrame.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

// The asynchronous object of a worker's player that other threads post to.
class WorkerMailbox final : public NetworkASyncObject {
public:
    explicit WorkerMailbox(CorePlayer* owner) : NetworkASyncObject(owner) {}
};

namespace {

// A piece of mailbox work on its way through the player's message queue.
class MailboxMessage final : public AsyncMessage {
public:
    MailboxMessage(uint32_t target, MailboxWork* work) : AsyncMessage(target), work_(work) {}
    // The message owns its work, so work is freed even if the message is dropped from the queue
    // undelivered.
    ~MailboxMessage() override { delete work_; }
    void deliver(NetworkASyncObject* target) override { work_->run(target->owner()); }

private:
    MailboxWork* work_;
};

// "workerState" for the Worker object that stands for a record in the
// listening worker.
class WorkerStateWork final : public MailboxWork {
public:
    explicit WorkerStateWork(WorkerInstance* record) { record_.set(record); }
    void run(CorePlayer* player) override {
        PlayerTopScope* toplevel = WorkerInstance::rootToplevel(player);
        if (!toplevel)
            return;
        // A worker that has no Worker object for this record has nobody to tell.
        if (auto* worker = static_cast<WorkerObject*>(toplevel->findWrapperForRecord(record_.get())))
            worker->dispatchStateEvent();
    }

private:
    AtomicRef<WorkerInstance> record_;
};

}  // namespace

WorkerInstance::WorkerInstance(WorkerRegistry* registry, int32_t id, int32_t parentId, CorePlayer* creator)
    : WorkerIsolate(registry, id, parentId), applicationPlayer_(creator ? creator->rootPlayer() : nullptr) {}

// A root that keeps one object of the worker's VM alive.
struct WorkerInstance::KeptObject {
    // The root covers the address of this struct's own field, so a KeptObject must not move. That
    // is why the list holds pointers to them and not the structs. The object is declared first so
    // that it is set before the root sees it.
    KeptObject(GC* gc, ScriptObject* o) : object(o), root(gc, &object, sizeof object) {}
    ScriptObject* object;
    RootRegion root;
};

// Defined here because destroying the kept objects needs their full type, which is known only in
// this file.
WorkerInstance::~WorkerInstance() = default;

// Keeping an object twice adds one root, so a single letGo undoes any number of calls.
void WorkerInstance::keepAlive(ScriptObject* object) {
    for (auto& k : kept_)
        if (k->object == object)
            return;
    kept_.push_back(std::make_unique<KeptObject>(gcOf(object), object));
}

void WorkerInstance::letGo(ScriptObject* object) {
    kept_.erase(std::remove_if(kept_.begin(), kept_.end(), [&](const auto& k) { return k->object == object; }),
                kept_.end());
}

void WorkerInstance::letGoAll() { kept_.clear(); }

// Copies out of the creator what startUp will need, so that the worker's thread reads its own
// record and not the creator's player.
void WorkerInstance::captureCreator(CorePlayer* creator) {
    swfVersion_ = creator->runningSwfVersion();
    if (SwfMovie* movie = creator->mainMovie())
        parentUrl_ = movie->url;
    if (parentUrl_.empty())
        parentUrl_ = "app:/worker.swf";
    // The primordial worker keeps no context of its own: what the
    // application creates starts from the application sandbox; a background
    // worker passes on the sandbox its own content runs in.
    creatorSandbox_ = kSandboxApplication;
    PlayerVMCore* core = creator->vmCore();
    // A worker of a debug run runs in debug mode too.
    debugMode_ = core && core->debugMode() ? DebugMode::On : DebugMode::Off;
    WorkerIsolate* own = core ? core->workerRecord() : nullptr;
    if (own && !own->isPrimordial()) {
        if (SecurityContext* context = creator->contentContexts().rootContext())
            creatorSandbox_ = context->sandboxType();
    }
}

// The bytes are copied, so the caller's buffer may go before the worker's thread reads them.
void WorkerInstance::setSwfBytes(const uint8_t* bytes, size_t length) { swf_.assign(bytes, bytes + length); }

// ---------------------------------------------------------------------------
// The mailbox

void WorkerInstance::openMailbox(CorePlayer* player) {
    if (mailbox_)
        return;
    mailbox_ = new WorkerMailbox(player);
    // Other threads read the id to post here, so it is published after the mailbox is in the
    // registry. A second call leaves the open mailbox as it is.
    mailboxId_.store(int32_t(networkRegistry().add(mailbox_)), std::memory_order_release);
}

void WorkerInstance::closeMailbox() {
    if (!mailbox_)
        return;
    // The id goes first, so that new posters see -1 and give up. A poster that read the old id
    // earlier no longer finds the mailbox once it is removed, and the delete comes after that.
    // Calling this again does nothing.
    mailboxId_.store(-1, std::memory_order_release);
    networkRegistry().remove(mailbox_);
    delete mailbox_;
    mailbox_ = nullptr;
}

// Takes the work over in either case: it is queued and true returned, or deleted and false
// returned when the id is not positive or its mailbox has closed. Callers must not touch the work
// afterwards.
bool WorkerInstance::post(int32_t mailboxId, MailboxWork* work) {
    if (mailboxId > 0) {
        // Under the registry's lock the mailbox, and so its player, stays.
        std::lock_guard<std::recursive_mutex> hold(networkRegistry().lock());
        if (NetworkASyncObject* box = networkRegistry().findById(uint32_t(mailboxId))) {
            box->owner()->asyncMessages().post(new MailboxMessage(uint32_t(mailboxId), work));
            return true;
        }
    }
    delete work;
    return false;
}

// Gives null while the player has no VM, is closing or has no root context with a realm. Mailbox
// work may be delivered at such a time, so its callers have to test for it.
PlayerTopScope* WorkerInstance::rootToplevel(CorePlayer* player) {
    if (!player || !player->vmCore() || player->isClosing())
        return nullptr;
    SecurityContext* context = player->contentContexts().rootContext();
    SecurityRealm* realm = context ? context->effectiveRealm() : nullptr;
    return realm ? static_cast<PlayerTopScope*>(realm->toplevel()) : nullptr;
}

// ---------------------------------------------------------------------------
// State listeners

void WorkerInstance::addStateListener(int32_t mailboxId) {
    std::lock_guard<std::mutex> hold(listenerLock_);
    // Each mailbox is entered once, so a listener added twice still gets one event per change.
    if (std::find(stateListeners_.begin(), stateListeners_.end(), mailboxId) == stateListeners_.end())
        stateListeners_.push_back(mailboxId);
}

void WorkerInstance::removeStateListener(int32_t mailboxId) {
    std::lock_guard<std::mutex> hold(listenerLock_);
    stateListeners_.erase(std::remove(stateListeners_.begin(), stateListeners_.end(), mailboxId),
                          stateListeners_.end());
}

void WorkerInstance::stateChanged(int32_t state) {
    // Only running, terminated and failed are announced. The steps between them, such as starting
    // and finishing, are not.
    if (state != kWorkerRunning && state != kWorkerTerminated && state != kWorkerException)
        return;
    // post takes the network registry's lock while this one is held. Code that holds that lock
    // must therefore not wait for the listener lock, or the two could block each other. Mailboxes
    // that have closed are skipped, as post then deletes the work.
    std::lock_guard<std::mutex> hold(listenerLock_);
    for (int32_t box : stateListeners_)
        post(box, new WorkerStateWork(this));
}

// ---------------------------------------------------------------------------
// The worker's thread

void WorkerInstance::finishOnContentError(CorePlayer* player) {
    // A failed player never plays again: the worker finishes (which stops
    // its loop) instead of ticking it for ever.
    if (player->contentError().isRaised() && registry()->stateOf(this) <= kWorkerRunning)
        registry()->setState(this, kWorkerFinishing);
}

void WorkerInstance::requestStop() {
    // Running script is ended by the interrupt the registry raises on the
    // worker's VM; the loop ends at its next turn.
    runLoop_.stop();
}

bool WorkerInstance::isFinished() {
    // The player is null both before run has made it and after run has let it go, so a worker that
    // has not started counts as finished here too.
    CorePlayer* player = player_.load(std::memory_order_acquire);
    return !player || player->isClosing() || player->contentError().isRaised();
}

ChannelValue* WorkerInstance::toChannelValue(Toplevel* toplevel, ScriptValue value) {
    // The player's own kinds of value, such as channels, are tried first; the VM's conversion
    // takes what they leave.
    if (ChannelValue* v = playerChannelValue(toplevel, value))
        return v;
    return WorkerIsolate::toChannelValue(toplevel, value);
}

// Gives the new player its movie, VM, context and top level, then starts the movie. It returns
// nothing: a failure moves the record to kWorkerException, and run looks at the state to decide
// whether to loop.
void WorkerInstance::startUp(CorePlayer* player) {
    SwfMovie* movie = makeRootMovie(player);
    player->setMainMovie(movie);
    auto* core = new PlayerVMCore(player, DebuggerMode::Off, WatchdogThread::Off, this);
    player->setVMCore(core);
    core->setDebugMode(debugMode_);
    ParsedURL url(parentUrl_.c_str(), nullptr, ParsedURL::Resolve::No);
    // Looking up the context and building the top level can throw script errors. No script is
    // above this call to catch them, so they end here as a failed worker.
    CatchFrame frame(core);
    try {
        ContextLookup lookup;
        lookup.swfVersion = swfVersion_;
        lookup.isAs3 = true;
        lookup.requestType = kRequestMovie;
        lookup.movie = movie;
        SecurityContextTable& table = player->security().contexts();
        // For any sandbox but the application's, a context of its own is made with that type;
        // otherwise the lookup finds the type from the URL.
        if (creatorSandbox_ != kSandboxApplication) {
            lookup.alwaysCreate = true;
            lookup.sandboxType = creatorSandbox_;
        }
        SecurityContext* context = table.findOrCreate(url, lookup);
        // Content of a worker without the application's privileges runs in
        // no higher sandbox than its limit.
        int32_t limit = sandboxLimit_.load(std::memory_order_acquire);
        // Sandbox types are compared as numbers, a higher one giving more. If the context found is
        // above the limit, a second one is made at the limit, and the first is not used for this
        // worker's content.
        if (context && context->sandboxType() > limit) {
            lookup.alwaysCreate = true;
            lookup.sandboxType = limit;
            context = table.findOrCreate(url, lookup);
        }
        PlayerTopScope* toplevel = context ? core->toplevelForContext(context, movie) : nullptr;
        if (!toplevel || !movie) {
            registry()->setState(this, kWorkerException);
            return;
        }
        context->exactRealm()->markMainMovieRealm();
        sandboxType_.store(context->sandboxType(), std::memory_order_release);
        player->contentContexts().setRootContext(context);
        movie->setSecurityContext(context);
        movie->setUrl(parentUrl_);
        core->setApplicationId("[Worker]");
        // The VM has its top level: the worker runs.
        registry()->advanceState(this, kWorkerStarting, kWorkerRunning);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        registry()->setState(this, kWorkerException);
        return;
    }
    // The worker may have been told to end while it was starting. Its state is then past running,
    // and the movie is not played.
    if (registry()->stateOf(this) > kWorkerRunning)
        return;
    // The mailbox opens once the top level exists, since work delivered without one would find no
    // object and be lost, and before the movie plays, so its first frame can already be posted to.
    openMailbox(player);
    std::string error;
    if (!playRootMovieBytes(player, movie, swf_.data(), swf_.size(), parentUrl_.c_str(), &error)) {
        player->platform().traceOutput(("Worker " + std::to_string(id()) + ": " + error).c_str());
        registry()->setState(this, kWorkerException);
        return;
    }
    player->frameLoop()->startPlaying();
}

// The body of the worker's thread. What it makes is taken down in reverse order: player, then
// heap, then the record is reported finished.
void WorkerInstance::run() {
    GC* gc = nullptr;
    CorePlayer* player = nullptr;
    // If making the heap or the player fails, the player stays null, and the last branch below
    // records the failure.
    enterHeap([&] {
        gc = new GC(gPageHeap, GCConfig());
        GCEntryGuard guard(gc);
        player = new WorkerPlayer(applicationPlayer_, gc, this);
    });
    if (player) {
        // Published for isFinished, which other threads may call.
        player_.store(player, std::memory_order_release);
        enterPlayer(player, [&] { startUp(player); });
        if (player && registry()->stateOf(this) <= kWorkerRunning && !player->contentError().isRaised()) {
            // The movie's first frame (its document class) runs at once;
            // later frames fall due on the player's clock.
            FrameDue due = FrameDue::Force;
            runLoop_.setPlayer(player);
            // Each turn ticks the player once. The loop ends when a tick reports false, when
            // requestStop is called from elsewhere, or through the finishing state after a content
            // error.
            runLoop_.run([&] {
                CorePlayer* ticked = runLoop_.player();
                if (!ticked || !runPlayerTick(ticked, due))
                    runLoop_.stop();
                else
                    finishOnContentError(ticked);
                due = FrameDue::Check;
            });
            runLoop_.setPlayer(nullptr);
        } else if (player) {
            // startUp can leave a content error without changing the state. The record is moved on
            // here, because no loop will run to notice it.
            finishOnContentError(player);
        }
        if (player) {
            enterPlayer(player, [&] {
                // The roots go while their heap is still there, and the mailbox closes before the
                // player does, so that no other thread posts to a player being closed.
                letGoAll();
                closeMailbox();
                registry()->unbindWorkerCore(this);
                player_.store(nullptr, std::memory_order_release);
                player->close();
            });
        }
        // Repeats two steps of the block above in case it was left early. When it ran to its end
        // they change nothing.
        player_.store(nullptr, std::memory_order_release);
        closeMailbox();
        if (player)
            enterHeap([&] {
                // Deleting the player still needs its heap entered, so the heap itself is deleted
                // in a separate step afterwards.
                GCEntryGuard guard(gc);
                delete player;
            });
    } else {
        // No player could be made: the worker ends, so that nobody waits
        // for it.
        registry()->setState(this, kWorkerException);
    }
    if (gc)
        enterHeap([&] { delete gc; });
    // Last, because endWorkersOfPrimordial waits for this report and then lets the application go.
    // Nothing of the record or the application's player may be used after it.
    registry()->finishWorker(this);
}

}  // namespace tuvo
