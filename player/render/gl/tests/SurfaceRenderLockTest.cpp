// A display surface's render lock: made by the surface, recursive on its
// holder's thread, exclusive across threads, and its record of the last
// activity written only by the thread that holds it.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "player/render/gl/DisplaySurface.h"
#include "vm/gc/tests/HeapTestSupport.h"

namespace tuvo {
namespace {

class BareSurface final : public DisplaySurface {
public:
    BareSurface() : DisplaySurface(nullptr) {}
    int32_t kind() const override { return kDisplaySoftwareScreen; }
    void present() override {}
};

TEST(SurfaceRenderLock, TheSurfaceMakesItWithNothingRecorded) {
    BareSurface surface;
    SurfaceRenderLock& lock = surface.renderLock();
    EXPECT_EQ(lock.owner(), &surface);
    EXPECT_EQ(lock.activity(), kActivityNone);
    EXPECT_EQ(lock.activity(), 9);
    EXPECT_EQ(lock.holder(), nullptr);
    EXPECT_FALSE(lock.heldByThisThread());
    // The GL side reaches the same lock.
    EXPECT_EQ(&surface.stateLock(), &lock);
}

TEST(SurfaceRenderLock, NestedScopesSeeWhatTheOuterOneRecorded) {
    BareSurface surface, other;
    SurfaceRenderLock& lock = surface.renderLock();
    {
        SurfaceRenderScope paint(lock, kActivityPaint, &surface);
        EXPECT_EQ(paint.previousActivity(), kActivityNone);
        EXPECT_EQ(paint.previousHolder(), nullptr);
        EXPECT_EQ(lock.depth(), 1);
        {
            SurfaceRenderScope present(lock, kActivityPresent, &other);
            EXPECT_EQ(present.previousActivity(), kActivityPaint);
            EXPECT_EQ(present.previousHolder(), &surface);
            EXPECT_EQ(lock.depth(), 2);
            EXPECT_EQ(lock.activity(), kActivityPresent);
            EXPECT_EQ(lock.holder(), &other);
        }
        // Leaving the inner scope keeps the record: it says who used the
        // context last, not who holds the lock.
        EXPECT_TRUE(lock.heldByThisThread());
        EXPECT_EQ(lock.activity(), kActivityPresent);
        EXPECT_EQ(lock.holder(), &other);
    }
    EXPECT_FALSE(lock.heldByThisThread());
    EXPECT_EQ(lock.depth(), 0);
    // The next holder finds the record of the last one.
    SurfaceRenderScope info(lock, kActivityDisplayInfo, nullptr);
    EXPECT_EQ(info.previousActivity(), kActivityPresent);
    EXPECT_EQ(lock.activity(), 14);
    EXPECT_EQ(lock.holder(), nullptr);
}

TEST(SurfaceRenderLock, OnlyTheHolderWritesTheRecord) {
    BareSurface surface;
    SurfaceRenderLock& lock = surface.renderLock();
    EXPECT_FALSE(lock.record(kActivityPresent, &surface));
    EXPECT_EQ(lock.activity(), kActivityNone);
    EXPECT_EQ(lock.holder(), nullptr);
    SurfaceRenderScope paint(lock, kActivityPaint, &surface);
    bool written = true;
    std::thread([&] { written = lock.record(kActivityVideoLayers, nullptr); }).join();
    EXPECT_FALSE(written);
    EXPECT_EQ(lock.activity(), kActivityPaint);
    EXPECT_EQ(lock.holder(), &surface);
    EXPECT_TRUE(lock.record(kActivityVideoLayers, nullptr));
    EXPECT_EQ(lock.activity(), 20);
}

TEST(SurfaceRenderLock, AnotherThreadWaitsForTheLastNestedRelease) {
    BareSurface surface;
    SurfaceRenderLock& lock = surface.renderLock();
    std::atomic<bool> entered{false};
    std::atomic<int32_t> found{-1};
    lock.lock();
    lock.lock();
    std::thread other([&] {
        SurfaceRenderScope present(lock, kActivityPresent, &surface);
        found = present.previousActivity();
        entered = true;
    });
    lock.record(kActivityPaint, &surface);
    lock.unlock();
    // Still held once: the other thread cannot be inside.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(entered.load());
    EXPECT_TRUE(lock.heldByThisThread());
    lock.unlock();
    other.join();
    EXPECT_TRUE(entered.load());
    EXPECT_EQ(found.load(), kActivityPaint);
    EXPECT_EQ(lock.activity(), kActivityPresent);
    EXPECT_FALSE(lock.heldByThisThread());
}

// A holder that takes the lock without a scope (a frame that spans calls)
// and is unwound by an out-of-memory abort leaves it free for the others.
TEST(SurfaceRenderLock, AnAbortPastItsHolderFreesIt) {
    BareSurface surface;
    SurfaceRenderLock& lock = surface.renderLock();
    HeapConfig config = test::HeapScope::defaults();
    config.heapLimit = 200;
    test::HeapScope heap(config);
    test::LogCapture quiet;
    bool completed = enterHeap([&] {
        lock.lock();
        lock.lock();
        lock.record(kActivityPaint, &surface);
        heap.heap->allocPages(0, 400, PageExpand);
    });
    ASSERT_FALSE(completed);
    EXPECT_FALSE(lock.heldByThisThread());
    EXPECT_EQ(lock.depth(), 0);
    bool taken = false;
    std::thread([&] {
        SurfaceRenderScope present(lock, kActivityPresent, nullptr);
        taken = present.previousActivity() == kActivityPaint;
    }).join();
    EXPECT_TRUE(taken);
}

}  // namespace
}  // namespace tuvo
