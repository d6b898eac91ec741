// The verifier's state at one code position: the type of every register,
// scope-stack entry and operand-stack entry; and the table of recorded block
// starts with their entry frames. Frames live in plain memory owned by the
// verifier; the Traits they name are kept alive by their pools, methods and
// domains for as long as the verification runs.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace tuvo {

class MethodInfo;
class Traits;

struct FrameSlot {
    Traits* traits = nullptr;  // null: any value
    bool notNull = false;      // known not to be null or undefined
    bool isWith = false;       // a scope entry pushed by pushwith
};

class VerifierFrame {
public:
    // Registers 0 .. locals-1, then scopes scope entries, then stack
    // entries: frame indexes address this whole array.
    VerifierFrame(MethodInfo* method, int32_t locals, int32_t scopes, int32_t stack);
    VerifierFrame(const VerifierFrame& other);
    VerifierFrame& operator=(const VerifierFrame&) = delete;
    ~VerifierFrame();

    // Slots, depths, with-base and both target flags.
    void copyStateFrom(const VerifierFrame& other);

    FrameSlot& slot(int32_t index) { return slots_[index]; }
    const FrameSlot& slot(int32_t index) const { return slots_[index]; }
    // depth 1 is the top of the operand stack.
    int32_t indexAtDepth(int32_t depth) const { return stackBase + stackDepth - depth; }
    FrameSlot& atDepth(int32_t depth) { return slots_[indexAtDepth(depth)]; }
    const FrameSlot& atDepth(int32_t depth) const { return slots_[indexAtDepth(depth)]; }
    FrameSlot& scopeEntry(int32_t i) { return slots_[scopeBase + i]; }
    const FrameSlot& scopeEntry(int32_t i) const { return slots_[scopeBase + i]; }

    MethodInfo* method;
    VerifierFrame* next = nullptr;  // work list link
    const uint8_t* position = nullptr;
    int32_t scopeDepth = 0;
    int32_t stackDepth = 0;
    int32_t withBase = -1;
    int32_t frameSize;
    int32_t scopeBase;
    int32_t stackBase;
    bool backwardTarget = false;
    bool exceptionTarget = false;
    bool queued = false;

private:
    // From the system heap under the heap's out-of-memory policy.
    static FrameSlot* allocateSlots(int32_t count);
    FrameSlot* slots_;
};

// Recorded block starts in code order, each with the frame that holds for
// every path reaching it.
class BlockFrameTable {
public:
    // The index of position, or -(insertion point) - 1 when absent.
    int32_t find(const uint8_t* position) const;
    VerifierFrame* frameAt(const uint8_t* position) const;
    // Takes ownership; a frame already recorded there is replaced.
    void insert(const uint8_t* position, VerifierFrame* frame);
    int32_t count() const { return int32_t(entries_.size()); }
    VerifierFrame* frame(int32_t index) const { return entries_[size_t(index)].second.get(); }
    const uint8_t* position(int32_t index) const { return entries_[size_t(index)].first; }

private:
    std::vector<std::pair<const uint8_t*, std::unique_ptr<VerifierFrame>>> entries_;
};

}  // namespace tuvo
