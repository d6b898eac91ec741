/*
 * Keeps a verifier frame as one array of slots, with registers, scope entries and operand stack in
 * a row, and keeps recorded frames in a vector sorted by code position. A binary search serves
 * both lookup and insertion there.
 */
#include "vm/exec/VerifierFrame.h"

#include <algorithm>
#include <cstring>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

FrameSlot* VerifierFrame::allocateSlots(int32_t count) {
    // One slot more than the frame holds: a frame of size 0 still has an
    // address for its (empty) stack base.
    size_t bytes = checkedSizeMultiply(size_t(count) + 1, sizeof(FrameSlot));
    void* mem = systemMalloc(bytes);
    // All-zero slots stand for any value, possibly null.
    std::memset(mem, 0, bytes);
    return static_cast<FrameSlot*>(mem);
}

// With 3 locals, 2 scopes and 4 stack entries, scopeBase is 3, stackBase 5 and frameSize 9.
VerifierFrame::VerifierFrame(MethodInfo* m, int32_t locals, int32_t scopes, int32_t stack)
    : method(m), frameSize(locals + scopes + stack), scopeBase(locals), stackBase(locals + scopes),
      slots_(allocateSlots(locals + scopes + stack)) {}

VerifierFrame::VerifierFrame(const VerifierFrame& other)
    : method(other.method), frameSize(other.frameSize), scopeBase(other.scopeBase), stackBase(other.stackBase),
      slots_(allocateSlots(other.frameSize)) {
    // The work list link, position and queued flag keep their defaults, so a copy starts outside
    // the work list.
    copyStateFrom(other);
}

VerifierFrame::~VerifierFrame() { systemFree(slots_); }

// Both frames must have the same layout, since this frame's size sets how much is read.
void VerifierFrame::copyStateFrom(const VerifierFrame& other) {
    std::memcpy(slots_, other.slots_, sizeof(FrameSlot) * size_t(frameSize));
    scopeDepth = other.scopeDepth;
    stackDepth = other.stackDepth;
    withBase = other.withBase;
    backwardTarget = other.backwardTarget;
    exceptionTarget = other.exceptionTarget;
}

int32_t BlockFrameTable::find(const uint8_t* position) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), position,
                               [](const auto& e, const uint8_t* p) { return e.first < p; });
    int32_t index = int32_t(it - entries_.begin());
    if (it != entries_.end() && it->first == position)
        return index;
    // With entries at 10, 20 and 30, position 25 gives -3; the extra 1 tells insertion point 0
    // from index 0.
    return -index - 1;
}

VerifierFrame* BlockFrameTable::frameAt(const uint8_t* position) const {
    int32_t i = find(position);
    return i >= 0 ? frame(i) : nullptr;
}

void BlockFrameTable::insert(const uint8_t* position, VerifierFrame* frame) {
    int32_t i = find(position);
    if (i >= 0) {
        // The old frame is deleted here, so pointers to it become invalid.
        entries_[size_t(i)].second.reset(frame);
        return;
    }
    entries_.emplace(entries_.begin() + (-i - 1), position, std::unique_ptr<VerifierFrame>(frame));
}

}  // namespace tuvo
