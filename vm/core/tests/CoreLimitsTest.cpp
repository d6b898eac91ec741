// Sizes computed from outside input that would overflow stop the heap
// through the too-large-allocation abort instead of wrapping.
#include <gtest/gtest.h>

#include <functional>

#include "vm/core/String.h"
#include "vm/core/StringCore.h"
#include "vm/core/TextWriter.h"
#include "vm/core/ValueHashtable.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/tests/GCTestSupport.h"
#include "vm/gc/tests/HeapTestSupport.h"

namespace tuvo::test {
namespace {

// Runs body with a fresh heap, collector and core; true when it completed,
// false when it aborted the heap.
bool runAborting(const std::function<void(GC*, StringCore*)>& body) {
    HeapScope scope;
    AbortTestCollector collector(scope.heap);  // keeps the aborted heap for the teardown
    GC* gc = collector.gc;
    return enterHeap([&] {
        GCEntryGuard guard(gc);
        StringCore core(gc);
        body(gc, &core);
    });
}

TEST(CoreLimitsTest, OverflowingSizesAbort) {
    struct Case {
        const char* what;
        std::function<void(GC*, StringCore*)> body;
        bool completes;
    } cases[] = {
        {"small string", [](GC* gc, StringCore*) { String::create(gc, nullptr, 10, kWidth8, AsciiContent::Unknown, 10); }, true},
        {"length + extra at 2^31",
         [](GC* gc, StringCore*) { String::create(gc, nullptr, 0x7FFFFFFF, kWidth8, AsciiContent::Unknown, 1); }, false},
        {"16-bit bytes at 2^31",
         [](GC* gc, StringCore*) { String::create(gc, nullptr, 0x40000000, kWidth16, AsciiContent::Unknown, 0); }, false},
        {"negative extra", [](GC* gc, StringCore*) { String::create(gc, nullptr, 1, kWidth8, AsciiContent::Unknown, -1); }, false},
        {"append past 2^31 characters",
         [](GC*, StringCore* core) {
             // A static string claims the length; its characters are never read.
             static const char kByte = 'x';
             String* big = String::createLatin1(core, &kByte, 0x7FFFFFFF, WidthRequest::Narrowest, StringStorage::Static);
             String::appendChars(core, big, nullptr, "yy", 2, kWidth8);
         },
         false},
        {"text buffer growth past 2^31 bytes",
         [](GC* gc, StringCore*) {
             TextBuffer buffer(gc);
             buffer.writeCString("some text");
             // The bytes are never read: the size check comes first.
             buffer.writeBytes("x", 0x7FFFFFF7u);  // 9 + this = 2^31
         },
         false},
        {"text buffer growth by a wrapping count",
         [](GC* gc, StringCore*) {
             TextBuffer buffer(gc);
             buffer.writeCString("some text");
             buffer.writeBytes("x", SIZE_MAX - 4);
         },
         false},
        {"text buffer of ordinary size",
         [](GC* gc, StringCore*) {
             TextBuffer buffer(gc);
             for (int i = 0; i < 1000; i++)
                 buffer.writeCString("0123456789");
             if (buffer.length() != 10000)
                 abortOnTooLargeAllocation();
         },
         true},
        {"hashtable beyond 2^29 words",
         [](GC* gc, StringCore*) {
             ValueHashtable h;
             h.init(gc, 0x10000001);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(runAborting(c.body), c.completes);
    }
}

}  // namespace
}  // namespace tuvo::test
