/*
 * Keeps timelines in the order they were added, with a map to their slots so that removal needs no
 * search. Removal only empties a slot; compact closes the gaps, and runs only while no Iterator is
 * open, since iterators hold slot positions.
 */
#include "player/display/TimelineRegistry.h"

namespace tuvo {

void TimelineRegistry::add(Timeline* t) {
    if (!t || slotOf_.count(t))
        return;
    slotOf_[t] = slots_.size();
    slots_.push_back(t);
}

void TimelineRegistry::remove(Timeline* t) {
    auto it = slotOf_.find(t);
    if (it == slotOf_.end())
        return;
    slots_[it->second] = nullptr;
    slotOf_.erase(it);
    if (openIterations_ == 0)
        compact();
}

std::vector<Timeline*> TimelineRegistry::snapshot() const {
    std::vector<Timeline*> out;
    out.reserve(slotOf_.size());
    for (Timeline* t : slots_) {
        if (t)
            out.push_back(t);
    }
    return out;
}

void TimelineRegistry::compact() {
    // Squeeze when at least half the slots are empty, so that removal stays
    // amortised constant.
    if (slots_.size() < 16 || slotOf_.size() * 2 > slots_.size()) {
        if (slotOf_.empty())
            slots_.clear();
        return;
    }
    // Can work in place because the write position never passes the read position.
    size_t to = 0;
    for (Timeline* t : slots_) {
        if (!t)
            continue;
        slotOf_[t] = to;
        slots_[to++] = t;
    }
    slots_.resize(to);
}

// Starts at the present end and walks backwards, newest first, so timelines added during the walk
// are not visited.
TimelineRegistry::Iterator::Iterator(TimelineRegistry& registry)
    : registry_(registry), position_(registry.slots_.size()) {
    ++registry_.openIterations_;
}

TimelineRegistry::Iterator::~Iterator() {
    if (--registry_.openIterations_ == 0)
        registry_.compact();
}

Timeline* TimelineRegistry::Iterator::next() {
    while (position_ > 0) {
        Timeline* t = registry_.slots_[--position_];
        if (t)
            return t;
    }
    return nullptr;
}

}  // namespace tuvo
