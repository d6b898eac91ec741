// Deferred frees. While a MemProtectScope is open on a thread, FixedMalloc
// frees on that thread are recorded instead of done; a sweep frees the blocks
// that no word of the thread's stack (or a spilled register) points into,
// and the outermost scope's end frees them all. This makes a free harmless
// while a raw pointer to the block is still held further up the stack.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

class FixedMalloc;

class MemProtectList {
public:
    struct Entry {
        void* pointer;
        size_t size;       // bytes
        uintptr_t owner;   // the FixedMalloc; bit 0 marks "kept" during a sweep
    };

    static constexpr uint32_t kInitialCapacity = 1024;
    static constexpr uint32_t kSweepBytes = 100000;

    // The calling thread's list, or null when no scope is open. Every
    // FixedMalloc free asks, so this is one thread-local load.
    static MemProtectList* forCurrentThread() { return threadList; }

    void deferFree(void* p, FixedMalloc* owner);
    void sweep();

    // Detaches the thread's list (frees become immediate) and reattaches it.
    static void suspend(MemProtectList** saved);
    static void resume(MemProtectList* saved);

    void* stackTop = nullptr;
    uint32_t depth = 0;
    uint32_t count = 0;
    uint32_t totalBytes = 0;
    uint32_t capacity = 0;
    Entry* entries = nullptr;

private:
    friend class MemProtectScope;
    static thread_local MemProtectList* threadList;
    void sortAndDeduplicate();
    static void freeEntry(const Entry& e);
    static void scanStack(void* position, void* self);
};

class MemProtectScope {
public:
    // A null stackTop means the thread's stack top.
    explicit MemProtectScope(void* stackTop = nullptr);
    ~MemProtectScope();
    MemProtectScope(const MemProtectScope&) = delete;
    MemProtectScope& operator=(const MemProtectScope&) = delete;

private:
    MemProtectList* list_ = nullptr;
};

}  // namespace tuvo
