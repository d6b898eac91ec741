// The player's frame listener list: every listener's tick once a tick, in
// order, each run with the list's lock let go (a listener may remove
// itself or another, and the loop goes on with the next one); removing a
// listener whose tick another thread runs returns only once that tick has.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "player/core/FrameListenerList.h"

namespace tuvo {
namespace {

struct Recorder final : FrameListener {
    std::string name;
    std::string* log;
    std::function<bool()> onTick;
    Recorder(std::string n, std::string* l) : name(std::move(n)), log(l) {}
    bool frameTick() override {
        *log += name;
        return onTick ? onTick() : false;
    }
    void secondNotice() override { *log += name + "2"; }
};

TEST(FrameListenerListThread, EachTicksInOrderAndMayRemoveItselfOrAnother) {
    FrameListenerList list;
    std::string log;
    Recorder a("a", &log), b("b", &log), c("c", &log), d("d", &log);
    a.onTick = [&] {
        list.remove(&a);
        return false;
    };
    b.onTick = [&] {
        list.remove(&a);  // already gone: nothing
        return false;
    };
    // c removes the listener before it and the one after it.
    c.onTick = [&] {
        list.remove(&b);
        list.remove(&d);
        return true;
    };
    for (Recorder* r : {&a, &b, &c, &d})
        list.add(r);
    EXPECT_TRUE(list.notifyTick());
    EXPECT_EQ(log, "abc");
    EXPECT_EQ(list.size(), 1u);
    log.clear();
    c.onTick = nullptr;
    list.add(&a);
    list.add(&a);
    EXPECT_FALSE(list.notifyTick());
    // a removes both of its places at its first tick.
    EXPECT_EQ(log, "ca");
    log.clear();
    list.notifySecond();
    EXPECT_EQ(log, "c2");
}

TEST(FrameListenerListThread, ARemovalWaitsForTheTickAnotherThreadRuns) {
    FrameListenerList list;
    std::mutex m;
    std::condition_variable changed;
    bool started = false, go = false;
    std::atomic<bool> removed{false};
    bool removedDuringTick = true;
    std::string log;
    Recorder slow("s", &log);
    slow.onTick = [&] {
        {
            std::unique_lock<std::mutex> hold(m);
            started = true;
            changed.notify_all();
            changed.wait(hold, [&] { return go; });
        }
        removedDuringTick = removed.load();
        return true;
    };
    list.add(&slow);
    std::thread ticker([&] { list.notifyTick(); });
    {
        std::unique_lock<std::mutex> hold(m);
        changed.wait(hold, [&] { return started; });
    }
    std::thread remover([&] {
        list.remove(&slow);
        removed = true;
    });
    // Time for a removal that does not wait to finish within the tick.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        std::lock_guard<std::mutex> hold(m);
        go = true;
        changed.notify_all();
    }
    ticker.join();
    remover.join();
    EXPECT_FALSE(removedDuringTick);
    EXPECT_TRUE(removed.load());
    EXPECT_EQ(list.size(), 0u);
}

}  // namespace
}  // namespace tuvo
