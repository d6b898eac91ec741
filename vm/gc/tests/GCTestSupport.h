// A fresh page heap, an entry frame and an entered collector for one test.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/tests/HeapTestSupport.h"

namespace tuvo::test {

class GCTest : public ::testing::Test {
protected:
    virtual GCConfig gcConfig() {
        GCConfig c;
        return c;
    }
    virtual HeapConfig heapConfig() { return HeapScope::defaults(); }

    void SetUp() override {
        heapScope = std::make_unique<HeapScope>(heapConfig());
        frame = std::make_unique<EnterFrame>();
        gc = new GC(heapScope->heap, gcConfig());
        guard = std::make_unique<GCEntryGuard>(gc);
    }
    void TearDown() override {
        guard.reset();
        delete gc;
        gc = nullptr;
        frame.reset();
        heapScope.reset();
    }

    std::unique_ptr<HeapScope> heapScope;
    std::unique_ptr<EnterFrame> frame;
    GC* gc = nullptr;
    std::unique_ptr<GCEntryGuard> guard;
};

// A collector for a test that aborts its heap. An aborted heap is destroyed
// when its last frame leaves unless a client holds it: this holds it, so
// that the collector is torn down at the end of the test like any other (a
// finalizer that aborts during the teardown ends only the teardown).
class AbortTestCollector {
public:
    explicit AbortTestCollector(PageHeap* heap) : heap_(heap) {
        heap_->clientCount += 1;
        EXPECT_TRUE(enterHeap([&] { gc = new GC(heap_, GCConfig()); }));
    }
    ~AbortTestCollector() {
        {
            EnterFrame frame;
            try {
                delete gc;
            } catch (const HeapAbort&) {
            }
        }
        heap_->clientCount -= 1;
    }
    AbortTestCollector(const AbortTestCollector&) = delete;
    AbortTestCollector& operator=(const AbortTestCollector&) = delete;

    GC* gc = nullptr;

private:
    PageHeap* heap_;
};

// Keeps the compiler from proving a pointer dead or alive.
inline void* launder(void* p) {
    asm volatile("" : "+r"(p));
    return p;
}

// Overwrites a stretch of the stack below the caller so that stale copies
// of pointers left by earlier calls do not keep objects alive.
__attribute__((noinline)) inline void clearStackBelow() {
    volatile char buffer[16384];
    for (size_t i = 0; i < sizeof buffer; ++i)
        buffer[i] = 0;
}

}  // namespace tuvo::test
