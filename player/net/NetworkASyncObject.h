// Asynchronous platform objects (sockets, URL streams, file streams,
// worker channels): each belongs to a player and is known to the process
// registry by an id, so that a message that comes back from another thread
// can find its target, or learn that it is gone.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

namespace tuvo {

class CorePlayer;

class NetworkASyncObject {
public:
    explicit NetworkASyncObject(CorePlayer* owner) : owner_(owner) {}
    virtual ~NetworkASyncObject() = default;
    NetworkASyncObject(const NetworkASyncObject&) = delete;
    NetworkASyncObject& operator=(const NetworkASyncObject&) = delete;

    uint32_t id() const { return id_; }
    CorePlayer* owner() const { return owner_; }
    void setOwner(CorePlayer* owner) { owner_ = owner; }
    // The object has finished its work (messages for it may be dropped).
    virtual bool isDone() const { return false; }

private:
    friend class NetworkASyncRegistry;
    CorePlayer* owner_;
    uint32_t id_ = 0;
};

class NetworkASyncRegistry {
public:
    // Gives the object its id (never 0, never reused in the process's life).
    uint32_t add(NetworkASyncObject* object);
    void remove(NetworkASyncObject* object);
    // The live object with that id, or null. Call under lock() when the
    // object may be removed on another thread meanwhile.
    NetworkASyncObject* findById(uint32_t id);
    // The first object a player owns, or null.
    NetworkASyncObject* firstOfPlayer(CorePlayer* player);
    uint32_t count();

    std::recursive_mutex& lock() { return lock_; }

private:
    std::recursive_mutex lock_;
    std::unordered_map<uint32_t, NetworkASyncObject*> objects_;
    uint32_t nextId_ = 1;
};

// The process's registry.
NetworkASyncRegistry& networkRegistry();

}  // namespace tuvo
