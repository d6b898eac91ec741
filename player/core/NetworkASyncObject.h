// Asynchronous platform objects (sockets, URL streams, file streams,
// worker channels): each belongs to a player and is known to the process
// registry by an id, so that a message that comes back from another thread
// can find its target, or learn that it is gone.
//
// An object has two sides: the owner (the player and its script objects,
// on the main thread) and the worker (a platform thread or callback).
// Neither frees it alone: the owner releases it (releaseFromOwner), the
// worker marks itself finished, and a sweep of the registry deletes it once
// both have happened. Messages carry the object's id, never its pointer, and
// the registry answers only for objects the owner has not released, so a
// late message for a closed socket or a cancelled request is dropped.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace tuvo {

class AsyncMessage;
class CorePlayer;

class NetworkASyncObject {
public:
    explicit NetworkASyncObject(CorePlayer* owner) : owner_(owner), hasOwner_(owner != nullptr) {}
    virtual ~NetworkASyncObject() = default;
    NetworkASyncObject(const NetworkASyncObject&) = delete;
    NetworkASyncObject& operator=(const NetworkASyncObject&) = delete;

    uint32_t id() const { return id_; }
    // Read by workers as they post while the closing player detaches its
    // objects on the main thread: hence atomic.
    CorePlayer* owner() const { return owner_.load(std::memory_order_acquire); }
    void setOwner(CorePlayer* owner) { owner_.store(owner, std::memory_order_release); }
    bool hasOwner() const { return hasOwner_; }

    // The registry may delete the object: both sides have let go.
    virtual bool isDone() const { return workerFinished() && ownerReleased(); }
    // The owner asks the object to close.
    virtual void close() {}
    // The class a subclass that others find by id (a URL stream, a TCP
    // socket) stands for: the address of its own kKindTag, inherited by the
    // classes below it; null for the rest. asyncObjectAs casts by it (the
    // tree builds without RTTI).
    virtual const void* kindTag() const { return nullptr; }
    // Whether a tick on the virtual clock waits for the worker to finish
    // (waitForWorkers): URL transfers, and a socket's connect; never a
    // worker that lives as long as its object.
    virtual bool tickWaitsForWorker() { return false; }
    // Cancels the load the object carries (a URL stream's, through its
    // loader) as its player or its content goes; nothing for an object that
    // carries none.
    virtual void cancelLoad() {}
    // The owning player closes while the object is unreleased: a transfer
    // ends as an error.
    virtual void abortForClosingPlayer() {}
    // The movie the load fills (compared by identity), or null.
    virtual const void* loadTarget() { return nullptr; }
    // Whether the load goes on through a reset of its player's content (a
    // load into level 0 that has no movie yet brings the next content).
    virtual bool survivesReset() { return true; }
    // The player shuts down: the worker side is asked to stop.
    virtual void shutdown() {}
    // Waits at most msLeft for the worker side to finish.
    virtual void waitFinished(int32_t msLeft, int32_t msTotal) { (void)msLeft, (void)msTotal; }
    // Whether the worker waits for the owner to take what it posted before
    // it goes on (nothing more comes until the owner's next turn).
    virtual bool waitsForOwner() { return false; }
    // The owning player is gone while the worker still runs: the object
    // lets go of everything of that player (its collector included) before
    // a later sweep deletes it.
    virtual void ownerGone() {}

    // The content that made the object (its root object), compared by
    // identity when that content is unloaded and stopped
    // (NetworkASyncRegistry::releaseMovieObjects); null: none. Main thread.
    const void* requesterTag() const { return requesterTag_; }
    void setRequesterTag(const void* tag) { requesterTag_ = tag; }
    // That content goes: the object ends as if its peer had gone, what it
    // reports coming on a later turn of the owner. Main thread.
    virtual void endForRequester() {}

    // An object without a worker is finished from the start; a subclass
    // clears the flag when its worker starts and sets it as the worker's
    // last access to the object.
    bool workerFinished() const { return workerFinished_.load(std::memory_order_acquire); }
    void setWorkerFinished(bool finished) { workerFinished_.store(finished, std::memory_order_release); }
    bool ownerReleased() const { return ownerReleased_.load(std::memory_order_acquire); }

    // The only way the owner gives the object up: marks it released and
    // closes it. The next sweep after the worker finished deletes it.
    void releaseFromOwner();
    // Sends a message to the owning player (or to player when given); a
    // released object's message is deleted unsent. Any thread.
    void postToOwner(AsyncMessage* message, CorePlayer* player = nullptr);

private:
    friend class NetworkASyncRegistry;
    std::atomic<CorePlayer*> owner_;
    bool hasOwner_;
    std::atomic<bool> workerFinished_{true};
    std::atomic<bool> ownerReleased_{false};
    bool registryOwned_ = false;
    uint32_t id_ = 0;
    const void* requesterTag_ = nullptr;
};

class NetworkASyncRegistry {
public:
    // Gives the object its id (never 0, never reused in the process's
    // life). The caller keeps it: it removes and deletes the object itself,
    // and sweeps never delete it.
    uint32_t add(NetworkASyncObject* object);
    // The same for an object the registry owns: a sweep deletes it once it
    // is done.
    uint32_t adopt(NetworkASyncObject* object);
    // Takes the object out without deleting it.
    void remove(NetworkASyncObject* object);
    // The object with that id that its owner has not released, or null.
    // Call under lock() when the object may be removed on another thread
    // meanwhile.
    NetworkASyncObject* findById(uint32_t id);
    // The object with that id that its owner has released, or null.
    NetworkASyncObject* findReleasedById(uint32_t id);
    // The ids of the objects a player owns (its own, not released).
    std::vector<uint32_t> idsOf(CorePlayer* player);
    // The first object a player owns, or null.
    NetworkASyncObject* firstOfPlayer(CorePlayer* player);
    uint32_t count();

    // Deletes every done object of the player (of any player when null, and
    // every done object without an owner); the loads of a closing player
    // are aborted. Main thread only.
    void sweep(CorePlayer* player);
    // The player closes: its unfinished objects are asked to stop, every
    // one is released and detached, and the workers get up to 60 s of the
    // player's clock to finish. Objects still running stay, ownerless, for
    // a later sweep.
    void shutdownPlayer(CorePlayer* player);
    // Cancels the URL loads that fill the movie requester and, with
    // RequesterTags::Close, closes the sockets that content made (each tells
    // its listener as if the peer had gone).
    enum class RequesterTags : uint8_t { Keep, Close };
    void cancelRequestsOf(const void* requester, RequesterTags tags);
    // A loaded movie is unloaded and stopped: what it started goes with it,
    // the loads that fill it and the connections it made.
    void releaseMovieObjects(const void* movie) { cancelRequestsOf(movie, RequesterTags::Close); }
    // Cancels the player's URL loads that do not survive a reset of its
    // content (everything but a pending load into level 0).
    void cancelStreamsForReset(CorePlayer* player);
    // The process's player globals go: every object still held is released
    // by its owner and closed (what still runs finishes on its own, and a
    // later sweep deletes it).
    void closeAll();
    // Waits, at most timeoutMs of real time, until no URL stream of the
    // player has its transfer running, other than those that wait for the
    // player to take what they posted. The player driver calls it before
    // each tick, so that a transfer's messages are all queued when the tick
    // runs and two runs of a movie see them at the same frame (a body larger
    // than a stream's delivery window over several ticks). (Objects whose
    // workers live as long as they do, such as sockets, are not waited
    // for; a socket's connect thread is.)
    void waitForWorkers(CorePlayer* player, int32_t timeoutMs);

    std::recursive_mutex& lock() { return lock_; }

private:
    template <typename Visit>
    void forEachOfPlayer(CorePlayer* player, Visit visit);

    std::recursive_mutex lock_;
    std::unordered_map<uint32_t, NetworkASyncObject*> objects_;
    uint32_t nextId_ = 1;
};

// The process's registry.
NetworkASyncRegistry& networkRegistry();

// o as the subclass Kind (which names itself by Kind::kKindTag), or null.
template <typename Kind>
Kind* asyncObjectAs(NetworkASyncObject* o) {
    return o && o->kindTag() == &Kind::kKindTag ? static_cast<Kind*>(o) : nullptr;
}

}  // namespace tuvo
