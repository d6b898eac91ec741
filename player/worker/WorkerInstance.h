// A worker's record at the player level. Beside the VM-level record it
// keeps what the worker's thread needs to build its own player (the
// application player whose globals it shares, the creator's movie URL and
// SWF version, the movie bytes handed to start), the worker's mailbox (the
// asynchronous object of its player through which other threads post work
// to it), its run loop, and the mailboxes of the workers that listen for
// its "workerState" events.
//
// Everything posted through a mailbox runs later on the owning worker's
// thread, inside an entry into its player: events about one worker are
// never dispatched on another worker's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/worker/WorkerRunLoop.h"
#include "vm/core/DebugMode.h"
#include "vm/builtins/workers/WorkerIsolate.h"

namespace tuvo {

class CorePlayer;
class PlayerTopScope;
class ScriptObject;
class WorkerMailbox;

// Work for the player that owns a mailbox, run on that player's thread.
class MailboxWork {
public:
    virtual ~MailboxWork() = default;
    virtual void run(CorePlayer* player) = 0;
};

class WorkerInstance final : public WorkerIsolate {
public:
    // creator: the player of the code that creates the worker (for the
    // primordial worker, the application player itself).
    WorkerInstance(WorkerRegistry* registry, int32_t id, int32_t parentId, CorePlayer* creator);

    // The creator's SWF version and movie URL (on the creator's thread).
    void captureCreator(CorePlayer* creator);
    // The movie the worker plays (a copy), set by start.
    void setSwfBytes(const uint8_t* bytes, size_t length);
    // The highest sandbox type the worker's content gets.
    void setSandboxLimit(int32_t limit) { sandboxLimit_.store(limit, std::memory_order_release); }
    // The sandbox type the worker's content runs in once its thread set up
    // its security context; -1 before.
    int32_t sandboxType() const { return sandboxType_.load(std::memory_order_acquire); }

    // ---- the mailbox ----
    int32_t mailboxId() const { return mailboxId_.load(std::memory_order_acquire); }
    // Opens the mailbox of the player (on the player's thread); the
    // primordial worker's is the application player's.
    void openMailbox(CorePlayer* player);
    void closeMailbox();
    // Hands work to the player owning a mailbox; false (the work is
    // deleted) when the mailbox is gone.
    static bool post(int32_t mailboxId, MailboxWork* work);
    // The top level of a player's root movie, where the objects that stand
    // for shared records are found.
    static PlayerTopScope* rootToplevel(CorePlayer* player);

    // ---- "workerState" listeners ----
    void addStateListener(int32_t mailboxId);
    void removeStateListener(int32_t mailboxId);
    // Objects of this worker's own VM kept alive while they listen for
    // another worker's states (on this worker's thread, its collector
    // entered); all go before the VM does.
    void keepAlive(ScriptObject* object);
    void letGo(ScriptObject* object);
    void letGoAll();

    // ---- the worker's thread ----
    void run() override;
    void wakeRunLoop() { runLoop_.wake(); }
    void requestStop() override;
    bool isFinished() override;
    void stateChanged(int32_t state) override;
    ChannelValue* toChannelValue(Toplevel* toplevel, ScriptValue value) override;

private:
    ~WorkerInstance() override;
    // The start-up steps inside the first entry into the worker's player:
    // its VM, security context, top level and movie.
    void startUp(CorePlayer* player);
    // Moves the worker to "finishing" once its player's content failed.
    void finishOnContentError(CorePlayer* player);

    CorePlayer* applicationPlayer_;
    std::string parentUrl_;
    int32_t swfVersion_ = 0;
    DebugMode debugMode_ = DebugMode::Off;
    std::vector<uint8_t> swf_;  // written before the thread starts
    std::atomic<int32_t> sandboxLimit_{0};
    std::atomic<int32_t> sandboxType_{-1};
    int32_t creatorSandbox_ = 5;  // kSandboxApplication until captureCreator (before the thread starts)
    std::atomic<int32_t> mailboxId_{-1};
    WorkerMailbox* mailbox_ = nullptr;  // on the owning player's thread
    std::atomic<CorePlayer*> player_{nullptr};
    WorkerRunLoop runLoop_;

    std::mutex listenerLock_;
    std::vector<int32_t> stateListeners_;  // mailbox ids

    struct KeptObject;
    std::vector<std::unique_ptr<KeptObject>> kept_;  // on this worker's thread
};

}  // namespace tuvo
