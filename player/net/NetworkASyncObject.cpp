#include "player/net/NetworkASyncObject.h"

namespace tuvo {

NetworkASyncRegistry& networkRegistry() {
    static NetworkASyncRegistry registry;
    return registry;
}

uint32_t NetworkASyncRegistry::add(NetworkASyncObject* object) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    if (nextId_ == 0)
        nextId_ = 1;
    object->id_ = nextId_++;
    objects_[object->id_] = object;
    return object->id_;
}

void NetworkASyncRegistry::remove(NetworkASyncObject* object) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    objects_.erase(object->id_);
}

NetworkASyncObject* NetworkASyncRegistry::findById(uint32_t id) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    auto it = objects_.find(id);
    return it == objects_.end() ? nullptr : it->second;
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

}  // namespace tuvo
