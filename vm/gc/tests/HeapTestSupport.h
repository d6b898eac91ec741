// A fresh page heap for one test, torn down at the end of it.
#pragma once

#include <string>

#include "platform/linux/port/HeapPlatform.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace tuvo::test {

class HeapScope {
public:
    explicit HeapScope(HeapConfig config = defaults()) {
        initHeapInstanceLock();
        heap = createPageHeap(config);
    }
    ~HeapScope() {
        if (gPageHeap)
            destroyPageHeap();
        resetHeapInstanceLock(0);
    }
    static HeapConfig defaults() {
        HeapConfig c;
        c.initialSize = 64;
        return c;
    }
    PageHeap* heap;
};

// Collects heapLog output while alive.
class LogCapture {
public:
    LogCapture() {
        text().clear();
        setHeapLogSink(&append);
    }
    ~LogCapture() { setHeapLogSink(nullptr); }
    static std::string& text() {
        static std::string s;
        return s;
    }

private:
    static void append(const char* t) { text() += t; }
};

}  // namespace tuvo::test
