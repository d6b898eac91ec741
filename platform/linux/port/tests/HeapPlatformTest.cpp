/*
 * Exercises the heap's platform layer against the real system: page reservation and commitment,
 * address hints, stack bounds, the log sink and timed waits. Each page test releases what it
 * reserved, and the log test removes its sink after each capture, so the tests leave no shared
 * state in use.
 */
#include "platform/linux/port/HeapPlatform.h"

#include <cstring>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace tuvo {
namespace {

TEST(HeapPlatform, ReserveCommitDecommitRelease) {
    const size_t bytes = 64 * kPageSize;
    char* p = static_cast<char*>(reservePages(nullptr, bytes));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kPageSize, 0u);
    ASSERT_TRUE(commitPages(p, bytes));
    std::memset(p, 0xAB, bytes);
    // Drops pages 8 to 15 from the middle of the range. The checks on bytes in pages 7 and 16
    // below show that the neighbours on both sides keep their 0xAB fill.
    ASSERT_TRUE(decommitPages(p + 8 * kPageSize, 8 * kPageSize));
    // Still reserved: a commit at the same address succeeds, and the pages
    // read as zero.
    ASSERT_TRUE(commitPages(p + 8 * kPageSize, 8 * kPageSize));
    for (size_t i = 8 * kPageSize; i < 16 * kPageSize; ++i)
        ASSERT_EQ(p[i], 0) << i;
    EXPECT_EQ(static_cast<unsigned char>(p[7 * kPageSize]), 0xABu);
    EXPECT_EQ(static_cast<unsigned char>(p[16 * kPageSize]), 0xABu);
    EXPECT_TRUE(releasePages(p, bytes));
}

TEST(HeapPlatform, ExactHintThatCannotBeMetLeavesNothingMapped) {
    const size_t bytes = 16 * kPageSize;
    char* p = static_cast<char*>(reservePages(nullptr, bytes));
    ASSERT_NE(p, nullptr);
    // The range is taken by our own reservation: an exact request there
    // must fail and must not replace it.
    EXPECT_EQ(reservePages(p + 4 * kPageSize, 4 * kPageSize), nullptr);
    ASSERT_TRUE(commitPages(p, bytes));
    // Writing inside the range that was just requested again shows that the failed request left
    // the first reservation usable.
    p[5 * kPageSize] = 7;
    EXPECT_EQ(p[5 * kPageSize], 7);
    // A free range right after it can be had exactly (when nothing else is there).
    char* after = static_cast<char*>(reservePages(p + bytes, 4 * kPageSize));
    // Null is accepted, because another mapping may already occupy the space after the range; only
    // a reservation at a different address is an error.
    if (after) {
        EXPECT_EQ(after, p + bytes);
        releasePages(after, 4 * kPageSize);
    }
    releasePages(p, bytes);
}

// The window runs from 64 GiB up to, but not including, 68 GiB.
TEST(HeapPlatform, AddressHintsAreAlignedAndInTheirWindow) {
    for (int i = 0; i < 1000; ++i) {
        auto a = reinterpret_cast<uintptr_t>(nextAddressHint());
        EXPECT_EQ(a % kPageSize, 0u);
        EXPECT_GE(a, 0x1000000000ull);
        EXPECT_LT(a, 0x1100000000ull);
    }
}

TEST(HeapPlatform, StackBoundsContainTheCurrentFrameOnEveryThread) {
    // The address of a local lies inside the running thread's stack, so it must fall strictly
    // between the two bounds. The same check runs on the test's thread and on a new one, whose
    // stack is separate.
    auto check = [] {
        int local = 0;
        auto here = reinterpret_cast<uintptr_t>(&local);
        EXPECT_LT(reinterpret_cast<uintptr_t>(threadStackBottom()), here);
        EXPECT_GT(reinterpret_cast<uintptr_t>(threadStackTop()), here);
    };
    check();
    std::thread t(check);
    t.join();
}

std::string captured;
void capture(const char* text) { captured += text; }

TEST(HeapPlatform, LogMessagesAreCutAt1023Characters) {
    setHeapLogSink(capture);
    std::string longText(3000, 'x');
    heapLog("%s", longText.c_str());
    setHeapLogSink(nullptr);
    EXPECT_EQ(captured.size(), 1023u);
    // The sink appends, so without this the second comparison would still find the 1023 characters
    // of the first message in front.
    captured.clear();
    setHeapLogSink(capture);
    heapLog("heap expanded by %d pages\n", 32);
    setHeapLogSink(nullptr);
    EXPECT_EQ(captured, "heap expanded by 32 pages\n");
}

TEST(HeapPlatform, ConditionTimeoutAndResidentPages) {
    pthread_mutex_t m = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t c = PTHREAD_COND_INITIALIZER;
    pthread_mutex_lock(&m);
    // The mutex is held around the wait, as a condition wait requires. Nothing signals the
    // condition, so true here reports the timeout.
    EXPECT_TRUE(waitConditionTimeout(&c, &m, 5));
    pthread_mutex_unlock(&m);
    EXPECT_GT(privateResidentPages(), 0u);
}

}  // namespace
}  // namespace tuvo
