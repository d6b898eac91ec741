// A locked list of objects that live beside the players of the process,
// kept by the player-wide globals. The link lives in each registered object
// (RegisteredObject), so adding and removing never allocate; any thread may
// add or remove, under the registry's recursive lock.
#pragma once

#include <functional>

#include "platform/linux/shell/PlatformCriticalSection.h"

namespace tuvo {

// What a registry holds: an object with the link of the registry's list.
// An object is in at most one registry at a time.
class RegisteredObject {
public:
    RegisteredObject() = default;
    RegisteredObject(const RegisteredObject&) = delete;
    RegisteredObject& operator=(const RegisteredObject&) = delete;

private:
    friend class PlayerObjectRegistry;
    RegisteredObject* registryNext_ = nullptr;
};

class PlayerObjectRegistry {
public:
    PlayerObjectRegistry() = default;
    virtual ~PlayerObjectRegistry() = default;
    PlayerObjectRegistry(const PlayerObjectRegistry&) = delete;
    PlayerObjectRegistry& operator=(const PlayerObjectRegistry&) = delete;

    // Makes the object the head of the list (the last added comes first).
    virtual void add(RegisteredObject* object);
    // Unlinks the object wherever it stands; an object never added, or
    // removed already, leaves the list as it is.
    virtual void remove(RegisteredObject* object);

    bool contains(const RegisteredObject* object);
    int count();
    // Visits the objects from the head, under the lock; the visit must not
    // add or remove.
    void forEach(const std::function<void(RegisteredObject*)>& visit);

private:
    PlatformCriticalSection lock_;
    RegisteredObject* head_ = nullptr;
};

}  // namespace tuvo
