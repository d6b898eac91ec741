/*
 * Keeps objects in a singly linked list threaded through their own registryNext_, so adding
 * allocates nothing; the methods hold lock_ while they walk or change it.
 */
#include "player/core/PlayerObjectRegistry.h"

namespace tuvo {

// The object must not be listed already: adding the head again would link it to itself.
void PlayerObjectRegistry::add(RegisteredObject* object) {
    if (!object)
        return;
    TMutex hold(lock_);
    object->registryNext_ = head_;
    head_ = object;
}

void PlayerObjectRegistry::remove(RegisteredObject* object) {
    TMutex hold(lock_);
    // link addresses the pointer that leads to the current object, so removing the head needs no
    // special case.
    for (RegisteredObject** link = &head_; *link; link = &(*link)->registryNext_) {
        if (*link == object) {
            *link = object->registryNext_;
            object->registryNext_ = nullptr;
            return;
        }
    }
}

bool PlayerObjectRegistry::contains(const RegisteredObject* object) {
    TMutex hold(lock_);
    for (RegisteredObject* o = head_; o; o = o->registryNext_) {
        if (o == object)
            return true;
    }
    return false;
}

int PlayerObjectRegistry::count() {
    TMutex hold(lock_);
    int n = 0;
    for (RegisteredObject* o = head_; o; o = o->registryNext_)
        ++n;
    return n;
}

// The next link is read after visit returns, so the visited object must still be alive and listed
// then.
void PlayerObjectRegistry::forEach(const std::function<void(RegisteredObject*)>& visit) {
    TMutex hold(lock_);
    for (RegisteredObject* o = head_; o; o = o->registryNext_)
        visit(o);
}

}  // namespace tuvo
