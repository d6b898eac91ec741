/*
 * Keeps the heap instance lock around the page heap's life: it is set up before the heap is
 * created and reset after the heap is destroyed.
 */
#include "platform/linux/shell/ShellHeap.h"

#include "platform/linux/port/HeapPlatform.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

PageHeap* launchShellHeap() {
    if (gPageHeap)
        shutdownShellHeap();
    initHeapInstanceLock();
    HeapConfig config;
    config.initialSize = 256;
    config.returnMemory = 0;
    return createPageHeap(config);
}

void onMemoryWarning() {
    heapLog("Application received a memory warning from the system.\n");
    // Without a heap the warning is logged and nothing more.
    if (PageHeap* heap = gPageHeap)
        heap->releaseMemory(0xFFFFFFFF);
}

uint64_t shutdownShellHeap() {
    uint64_t leaked = destroyPageHeap();
    resetHeapInstanceLock(0);
    return leaked;
}

}  // namespace tuvo
