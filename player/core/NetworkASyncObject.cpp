#include "player/core/NetworkASyncObject.h"

#include <chrono>
#include <thread>
#include <vector>

#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"

namespace tuvo {

NetworkASyncRegistry& networkRegistry() {
    static NetworkASyncRegistry registry;
    return registry;
}

void NetworkASyncObject::releaseFromOwner() {
    ownerReleased_.store(true, std::memory_order_release);
    close();
}

void NetworkASyncObject::postToOwner(AsyncMessage* message, CorePlayer* player) {
    // The release comes before the detach (shutdownPlayer): a worker that
    // sees the object unreleased still finds its owner.
    if (ownerReleased()) {
        delete message;
        return;
    }
    CorePlayer* to = player ? player : owner();
    if (!to) {
        delete message;
        return;
    }
    message->setTargetId(id_);
    to->asyncMessages().post(message);
}

uint32_t NetworkASyncRegistry::add(NetworkASyncObject* object) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (nextId_ == 0)
        nextId_ = 1;
    object->id_ = nextId_++;
    objects_[object->id_] = object;
    return object->id_;
}

uint32_t NetworkASyncRegistry::adopt(NetworkASyncObject* object) {
    object->registryOwned_ = true;
    return add(object);
}

void NetworkASyncRegistry::remove(NetworkASyncObject* object) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto it = objects_.find(object->id_);
    if (it != objects_.end() && it->second == object)
        objects_.erase(it);
}

NetworkASyncObject* NetworkASyncRegistry::findById(uint32_t id) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto it = objects_.find(id);
    return it == objects_.end() || it->second->ownerReleased() ? nullptr : it->second;
}

NetworkASyncObject* NetworkASyncRegistry::findReleasedById(uint32_t id) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto it = objects_.find(id);
    return it == objects_.end() || !it->second->ownerReleased() ? nullptr : it->second;
}

std::vector<uint32_t> NetworkASyncRegistry::idsOf(CorePlayer* player) {
    std::vector<uint32_t> ids;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto& [id, o] : objects_)
        if (o->owner() == player && !o->ownerReleased())
            ids.push_back(id);
    return ids;
}

NetworkASyncObject* NetworkASyncRegistry::firstOfPlayer(CorePlayer* player) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    for (auto& [id, o] : objects_)
        if (o->owner() == player)
            return o;
    return nullptr;
}

uint32_t NetworkASyncRegistry::count() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return uint32_t(objects_.size());
}

template <typename Visit>
void NetworkASyncRegistry::forEachOfPlayer(CorePlayer* player, Visit visit) {
    // By id, so that a visit may add or delete objects: each is looked up
    // again before it is visited.
    std::vector<uint32_t> ids;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        for (auto& [id, o] : objects_)
            if (!player || o->owner() == player)
                ids.push_back(id);
    }
    for (uint32_t id : ids) {
        NetworkASyncObject* o;
        {
            std::lock_guard<std::recursive_mutex> hold(lock_);
            auto it = objects_.find(id);
            if (it == objects_.end())
                continue;
            o = it->second;
        }
        if (!player || o->owner() == player)
            visit(o);
    }
}

void NetworkASyncRegistry::sweep(CorePlayer* player) {
    std::vector<NetworkASyncObject*> done;
    std::vector<uint32_t> abort;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        for (auto it = objects_.begin(); it != objects_.end();) {
            NetworkASyncObject* o = it->second;
            CorePlayer* owner = o->owner();
            if (o->registryOwned_ && o->isDone() && (!o->hasOwner() || !owner || !player || owner == player)) {
                done.push_back(o);
                it = objects_.erase(it);
                continue;
            }
            // Only the swept player's closing state is read: another
            // player may be closing on its own thread, and its own sweep
            // aborts its objects.
            if (o->hasOwner() && owner && (!player || owner == player) && owner->isClosing() && !o->ownerReleased())
                abort.push_back(it->first);
            ++it;
        }
    }
    // Deleted outside the lock: a stream's destructor deletes its loader,
    // whose own teardown may reach the registry.
    for (NetworkASyncObject* o : done)
        delete o;
    for (uint32_t id : abort)
        if (NetworkASyncObject* o = findById(id))
            o->abortForClosingPlayer();
}

void NetworkASyncRegistry::shutdownPlayer(CorePlayer* player) {
    bool anyRunning = false;
    forEachOfPlayer(player, [&](NetworkASyncObject* o) {
        if (!o->workerFinished()) {
            o->shutdown();
            anyRunning = true;
        }
    });
    // The owner lets go of an object, and with Detach::Yes the object stops
    // being the player's.
    enum class Detach : uint8_t { No, Yes };
    auto releaseAndDetach = [&](NetworkASyncObject* o, Detach detach) {
        if (!o->ownerReleased()) {
            o->cancelLoad();
            if (!o->ownerReleased())
                o->releaseFromOwner();
        }
        if (detach == Detach::Yes)
            o->setOwner(nullptr);
    };
    if (!anyRunning) {
        forEachOfPlayer(player, [&](NetworkASyncObject* o) { releaseAndDetach(o, Detach::No); });
        sweep(player);
        return;
    }
    auto start = std::chrono::steady_clock::now();
    constexpr int32_t kLimitMs = 60000;
    for (;;) {
        int32_t elapsed = int32_t(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
        int32_t left = kLimitMs - elapsed;
        if (left < 1)
            break;
        bool waited = false;
        forEachOfPlayer(player, [&](NetworkASyncObject* o) {
            releaseAndDetach(o, Detach::Yes);
            if (!o->workerFinished()) {
                o->waitFinished(left, kLimitMs);
                waited = true;
            }
        });
        // Detached objects are no longer the player's: look for the
        // unfinished ones among the ownerless.
        {
            std::lock_guard<std::recursive_mutex> hold(lock_);
            for (auto& [id, o] : objects_)
                if (!o->owner() && o->hasOwner() && !o->workerFinished())
                    waited = true;
        }
        if (!waited)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    sweep(player);
    // What still runs outlives the player: it must not reach the player's
    // collector when it is deleted.
    std::vector<uint32_t> left;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        for (auto& [id, o] : objects_)
            if (!o->owner() && o->hasOwner() && !o->workerFinished())
                left.push_back(id);
    }
    for (uint32_t id : left) {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        auto it = objects_.find(id);
        if (it != objects_.end())
            it->second->ownerGone();
    }
}

void NetworkASyncRegistry::cancelRequestsOf(const void* requester, RequesterTags tags) {
    // No requester would match every load without a target movie.
    if (!requester)
        return;
    std::vector<uint32_t> ids;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        for (auto& [id, o] : objects_)
            if (!o->ownerReleased() && o->loadTarget() == requester)
                ids.push_back(id);
    }
    for (uint32_t id : ids)
        if (NetworkASyncObject* o = findById(id))
            o->cancelLoad();
    if (tags == RequesterTags::Keep)
        return;
    // The connections that content made (sockets, RTMFP sessions) end as
    // if the peer had gone.
    std::vector<uint32_t> tagged;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        for (auto& [id, o] : objects_)
            if (!o->ownerReleased() && o->requesterTag() == requester)
                tagged.push_back(id);
    }
    // By id: an end may take other objects out.
    for (uint32_t id : tagged)
        if (NetworkASyncObject* o = findById(id); o && !o->ownerReleased())
            o->endForRequester();
}

void NetworkASyncRegistry::cancelStreamsForReset(CorePlayer* player) {
    forEachOfPlayer(player, [&](NetworkASyncObject* o) {
        if (!o->ownerReleased() && !o->survivesReset())
            o->cancelLoad();
    });
}

void NetworkASyncRegistry::closeAll() {
    std::vector<uint32_t> ids;
    {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        for (auto& [id, o] : objects_)
            if (!o->ownerReleased())
                ids.push_back(id);
    }
    // One at a time by id: a close may take other objects out.
    for (uint32_t id : ids) {
        std::lock_guard<std::recursive_mutex> hold(lock_);
        if (NetworkASyncObject* o = findById(id))
            o->releaseFromOwner();
    }
}

void NetworkASyncRegistry::waitForWorkers(CorePlayer* player, int32_t timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        bool running = false;
        {
            std::lock_guard<std::recursive_mutex> hold(lock_);
            for (auto& [id, o] : objects_)
                if (o->owner() == player && !o->workerFinished() && !o->ownerReleased() && o->tickWaitsForWorker() &&
                    !o->waitsForOwner())
                    running = true;
        }
        if (!running || std::chrono::steady_clock::now() >= deadline)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

}  // namespace tuvo
