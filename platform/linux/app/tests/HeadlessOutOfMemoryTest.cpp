// The headless driver after an out-of-memory abort: the host and its player
// are deleted at once (under the address sanitizer nothing they own leaks),
// the run ends with the content-error status and its reason, and nothing of
// the player is touched again, before the heap tears itself down with all
// its memory or after.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/AppRuntime.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/stage/StageHost.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {
namespace {

const char kMovie[] = "movie width=64 height=48 rate=30 version=13 background=#204060\nframe\nframe\nframe\n";

class HeadlessOutOfMemory : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<uint8_t> swf = test::compileDescription(kMovie);
        app.write("main.swf", std::string(swf.begin(), swf.end()));
        DriverOptions options;
        options.target = app.path;
        driver = std::make_unique<PlayerDriver>(options);
        ASSERT_TRUE(driver->launch()) << driver->error();
        ASSERT_TRUE(driver->runUntilMovieReady());
        driver->frames(1);
        ASSERT_EQ(driver->status(), kRunOk);
    }
    // Aborts the heap inside an entry into the player, as an allocation
    // that finds no memory does.
    void abortInsideThePlayer() {
        CorePlayer*& slot = driver->host()->platformApplication()->playerSlot();
        bool after = false;
        EXPECT_FALSE(enterPlayer(slot, [&] {
            gPageHeap->abortOutOfMemory();
            after = true;
        }));
        EXPECT_FALSE(after);
    }
    // Every call a shell makes, none of which may reach the player.
    void driveEverything() {
        driver->frames(3);
        driver->advance(500);
        driver->nextFrame();
        driver->tickNow();
        driver->tap(5, 5);
        driver->move(6, 6);
        ZarvelKey key;
        key.key = 'a';
        driver->key(key);
        driver->resize(80, 60);
        driver->setActive(false);
        EXPECT_EQ(driver->cursor(), kCursorArrow);
        EXPECT_TRUE(driver->takeTrace().empty());
        EXPECT_TRUE(driver->takeInvalidatedRects().empty());
        PixelFrame frame = driver->captureStage();
        EXPECT_EQ(frame.width, driver->width());
        EXPECT_EQ(frame.height, driver->height());
    }
    void expectEnded() {
        EXPECT_TRUE(driver->ended());
        // The host was torn down, the player with it.
        EXPECT_EQ(driver->host(), nullptr);
        EXPECT_FALSE(AppRuntime::launched());
        EXPECT_EQ(driver->player(), nullptr);
        EXPECT_EQ(driver->status(), kRunBadInput);
        EXPECT_NE(driver->error().find("out of memory"), std::string::npos) << driver->error();
    }

    testing::TempApplication app;
    std::unique_ptr<PlayerDriver> driver;
};

// The player's own threads inside the heap (the script watchdog, once it
// runs) keep the heap through the abort; deleting the player ends them, and
// the heap then goes with all its memory (at once when none was inside).
TEST_F(HeadlessOutOfMemory, ThePlayerIsDeletedAndTheHeapGoesAfterIt) {
    abortInsideThePlayer();
    expectEnded();
    EXPECT_EQ(gPageHeap, nullptr);
    driveEverything();
    expectEnded();
    driver.reset();
}

// Another thread inside the heap keeps it after the player is gone: the
// driver touches nothing of the player meanwhile, nor once the heap went.
TEST_F(HeadlessOutOfMemory, AHeapThatOutlivesThePlayerIsNotTouchedEither) {
    std::mutex lock;
    std::condition_variable changed;
    bool inside = false, release = false;
    std::thread holder([&] {
        enterHeap([&] {
            std::unique_lock<std::mutex> hold(lock);
            inside = true;
            changed.notify_all();
            changed.wait(hold, [&] { return release; });
        });
    });
    {
        std::unique_lock<std::mutex> hold(lock);
        changed.wait(hold, [&] { return inside; });
    }
    abortInsideThePlayer();
    ASSERT_NE(gPageHeap, nullptr);
    expectEnded();
    driveEverything();
    expectEnded();
    EXPECT_NE(gPageHeap, nullptr);
    {
        std::lock_guard<std::mutex> hold(lock);
        release = true;
    }
    changed.notify_all();
    holder.join();
    // The last entry gone, the aborted heap went too.
    EXPECT_EQ(gPageHeap, nullptr);
    driveEverything();
    expectEnded();
    driver.reset();
}

}  // namespace
}  // namespace tuvo
