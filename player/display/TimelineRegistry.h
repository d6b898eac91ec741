// The registry of the timelines that a player's frame loop advances: a slot
// list in registration order. Removal only empties a timeline's slot, so an
// iteration in progress (the frame loop advancing every timeline, whose
// frames may remove clips) skips the removed timeline and never revisits or
// misses another; empty slots are squeezed out once no iteration is open.
//
// Every registered timeline has its slot recorded, the first one included:
// a destroyed timeline is always taken out and never advanced again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace tuvo {

class Timeline;

class TimelineRegistry {
public:
    // Appends the timeline; a registered one stays where it is.
    void add(Timeline* t);
    // Empties the timeline's slot; nothing for one not registered.
    void remove(Timeline* t);
    bool contains(Timeline* t) const { return slotOf_.count(t) != 0; }
    size_t count() const { return slotOf_.size(); }
    // The registered timelines in registration order.
    std::vector<Timeline*> snapshot() const;

    // Iteration from the last registered timeline down to the first; a
    // timeline removed meanwhile is skipped, one added meanwhile is not
    // visited. Iterations may nest.
    class Iterator {
    public:
        explicit Iterator(TimelineRegistry& registry);
        ~Iterator();
        Iterator(const Iterator&) = delete;
        Iterator& operator=(const Iterator&) = delete;
        // The next timeline, or null at the end.
        Timeline* next();

    private:
        TimelineRegistry& registry_;
        size_t position_;
    };

private:
    void compact();

    std::vector<Timeline*> slots_;
    std::unordered_map<Timeline*, size_t> slotOf_;
    int32_t openIterations_ = 0;
};

}  // namespace tuvo
