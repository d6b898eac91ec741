// The benchmarks' runtime: one page heap, entry frame and entered collector
// for the whole program (never torn down).
#pragma once

#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace tuvo::bench {

inline GC* benchCollector() {
    static GC* gc = [] {
        initHeapInstanceLock();
        HeapConfig config;
        PageHeap* heap = createPageHeap(config);
        static EnterFrame frame;
        GC* made = new GC(heap, GCConfig());
        static GCEntryGuard guard(made);
        return made;
    }();
    return gc;
}

}  // namespace tuvo::bench
