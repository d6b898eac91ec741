// Decodes on another thread (a std::thread in the worker's place): the
// pixels a task gives its target are the ones a decode on the calling
// thread makes (libjpeg's and libpng's own decodes as the reference), a
// use before the decode ended waits for it, and cancelled, failing,
// dropped and orphaned decodes end without pixels, waits or touches of a
// buffer that went.
#include "player/image/ImageDecodeTask.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "player/image/PixelBuffer.h"
#include "player/image/tests/ImageFixtures.h"
#include "player/image/tests/PixelBufferWords.h"
#include "player/movie/swf/SwfTags.h"

namespace tuvo {
namespace {

using test::encodedOf;
using test::wordsOf;

// libpng's pixels as the PNG decoder stores them: each colour c * a >> 8
// (opaque ones as they are, transparent ones 0).
std::vector<uint32_t> premultipliedAsDecoded(const test::RgbaImage& image) {
    std::vector<uint32_t> words;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x) {
            uint32_t c = image.at(x, y), a = c >> 24, out = a << 24;
            for (int shift = 0; shift < 24; shift += 8)
                out |= (a == 255 ? (c >> shift) & 0xff : ((c >> shift) & 0xff) * a >> 8) << shift;
            words.push_back(a ? out : 0);
        }
    return words;
}

// Holds every decode at its start until opened; counts the decodes.
struct Gate {
    static inline std::mutex lock;
    static inline std::condition_variable opened;
    static inline bool open = true;
    static inline std::atomic<int> decodes{0};
    static void pass() {
        decodes += 1;
        std::unique_lock<std::mutex> hold(lock);
        opened.wait(hold, [] { return open; });
    }
    static void close() {
        std::lock_guard<std::mutex> hold(lock);
        open = false;
    }
    static void release() {
        std::lock_guard<std::mutex> hold(lock);
        open = true;
        opened.notify_all();
    }
};

class ImageDecodeTasks : public ::testing::Test {
protected:
    void SetUp() override {
        Gate::open = true;
        Gate::decodes = 0;
        ImageDecodeTask::setDecodeGate(Gate::pass);
    }
    void TearDown() override {
        Gate::release();
        ImageDecodeTask::setDecodeGate(nullptr);
    }
    // The task's run on a thread of its own, as the worker would.
    static std::thread runOnThread(ImageDecodeTask* task) {
        return std::thread([task] {
            BackgroundJobContext context(nullptr, nullptr);
            task->run(context);
        });
    }
    // Opens the gate once the main thread waits on the target (the decode
    // is pending and the thread is held at the gate).
    static std::thread releaseLater() {
        return std::thread([] {
            while (Gate::decodes.load() == 0)
                std::this_thread::yield();
            std::this_thread::sleep_for(std::chrono::milliseconds(30));
            Gate::release();
        });
    }
};

// A large JPEG and a PNG decoded on the thread give the target the pixels
// of a decode on this thread, which are libjpeg's and libpng's
// (premultiplied); the target has no source, so they can only be the
// task's, and the decode's hook hears of the end.
TEST_F(ImageDecodeTasks, PixelsEqualTheDecodeOnTheCallingThread) {
    test::RgbaImage picture = test::gradientImage(1600, 1200, false);
    test::RgbaImage translucent = test::gradientImage(300, 200, true);
    std::vector<uint8_t> jpeg = test::writeJpeg(picture, 92);
    std::vector<uint8_t> png = test::writePng(translucent, true);
    int32_t w = 0, h = 0;
    std::vector<uint32_t> libjpeg = test::readJpeg(jpeg, w, h);
    test::RgbaImage fromLibpng;
    ASSERT_TRUE(test::readPng(png, fromLibpng));
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        std::vector<uint32_t> reference;
    } cases[] = {
        {"jpeg", test::swfRecord(kTagDefineBitsJpeg2, jpeg), libjpeg},
        {"png", test::swfRecord(kTagDefineBitsJpeg2, png), premultipliedAsDecoded(fromLibpng)},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBuffer direct;
        ASSERT_TRUE(decodeNow(direct, encodedOf(c.record), DecodeExtent::Whole));
        EXPECT_EQ(wordsOf(direct), c.reference);

        PixelBuffer target;
        int ends = 0;
        auto* task = new ImageDecodeTask(
            target, encodedOf(c.record), [](void* count, bool) { *static_cast<int*>(count) += 1; }, &ends);
        EXPECT_EQ(target.decodeTask, task);
        EXPECT_TRUE(target.decodePending);
        runOnThread(task).join();
        EXPECT_TRUE(task->runEnded());
        EXPECT_FALSE(target.bits());  // taken on the main thread only
        task->complete(nullptr);
        EXPECT_TRUE(task->pixelsTaken());
        EXPECT_EQ(target.decodeTask, nullptr);
        EXPECT_EQ(ends, 1);
        EXPECT_EQ(target.width(), direct.width());
        EXPECT_EQ(target.hasAlpha(), direct.hasAlpha());
        EXPECT_EQ(wordsOf(target), c.reference);
        delete task;
    }
}

// A use of the pixels while the decode is held waits for it and takes its
// pixels; the message that completes the task later changes nothing.
TEST_F(ImageDecodeTasks, AUseBeforeTheDecodeEndedWaitsForIt) {
    test::RgbaImage picture = test::gradientImage(640, 480, false);
    std::vector<uint8_t> record = test::swfRecord(kTagDefineBitsJpeg2, test::writeJpeg(picture, 90));
    PixelBuffer direct;
    ASSERT_TRUE(decodeNow(direct, encodedOf(record), DecodeExtent::Whole));
    PixelBuffer target;
    Gate::close();
    auto* task = new ImageDecodeTask(target, encodedOf(record));
    std::thread worker = runOnThread(task);
    std::thread opener = releaseLater();
    EXPECT_FALSE(task->runEnded());
    std::vector<uint32_t> seen = wordsOf(target);  // the lock waits
    EXPECT_TRUE(task->pixelsTaken());
    EXPECT_EQ(seen, wordsOf(direct));
    worker.join();
    opener.join();
    task->complete(nullptr);
    EXPECT_EQ(wordsOf(target), wordsOf(direct));
    EXPECT_EQ(Gate::decodes.load(), 1);
    delete task;
}

// A decode cancelled before it starts decodes nothing, its end is not
// told, and the target takes nothing: the next use decodes on demand.
TEST_F(ImageDecodeTasks, ACancelledDecodeDecodesNothing) {
    std::vector<uint8_t> record =
        test::swfRecord(kTagDefineBitsJpeg2, test::writeJpeg(test::gradientImage(64, 48, false), 90));
    PixelBuffer target;
    int ends = 0;
    auto* task = new ImageDecodeTask(
        target, encodedOf(record), [](void* count, bool) { *static_cast<int*>(count) += 1; }, &ends);
    task->markCancelled();
    runOnThread(task).join();
    task->complete(nullptr);
    EXPECT_EQ(Gate::decodes.load(), 0);
    EXPECT_FALSE(task->pixelsTaken());
    EXPECT_EQ(ends, 0);
    EXPECT_EQ(target.decodeTask, nullptr);
    EXPECT_FALSE(target.decodePending);
    EXPECT_TRUE(wordsOf(target).empty());
    delete task;
}

// Damaged records end the decode cleanly: no pixels, no flags left, the
// end told (with the content error of a bad tag header), and a later use
// of the target finds nothing to wait for.
TEST_F(ImageDecodeTasks, AFailingDecodeEndsCleanly) {
    std::vector<uint8_t> jpeg = test::writeJpeg(test::gradientImage(64, 48, false), 90);
    std::vector<uint8_t> truncated = test::swfRecord(kTagDefineBitsJpeg2, std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 40));
    // A long header whose length has its top bit set.
    std::vector<uint8_t> badHeader = {0xBF, 0x06, 0x10, 0, 0, 0x80, 1, 0};
    struct Case {
        const char* name;
        std::vector<uint8_t> record;
        bool contentError;
    } cases[] = {{"truncated image", truncated, false}, {"bad tag header", badHeader, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PixelBuffer target;
        struct Told {
            int ends = 0;
            bool contentError = false;
        } told;
        auto* task = new ImageDecodeTask(
            target, encodedOf(c.record),
            [](void* context, bool contentError) {
                auto* t = static_cast<Told*>(context);
                t->ends += 1;
                t->contentError = contentError;
            },
            &told);
        runOnThread(task).join();
        task->complete(nullptr);
        EXPECT_FALSE(task->pixelsTaken());
        EXPECT_EQ(told.ends, 1);
        EXPECT_EQ(told.contentError, c.contentError);
        EXPECT_FALSE(target.decodePending);
        EXPECT_FALSE(target.decodeRunning);
        EXPECT_TRUE(wordsOf(target).empty());
        delete task;
    }
}

// A task the worker drops unrun (it stopped) lets its target go: nothing
// waits for it, and the target decodes on demand.
TEST_F(ImageDecodeTasks, ADroppedTaskWakesItsTarget) {
    std::vector<uint8_t> record =
        test::swfRecord(kTagDefineBitsJpeg2, test::writeJpeg(test::gradientImage(64, 48, false), 90));
    PixelBuffer target;
    auto* task = new ImageDecodeTask(target, encodedOf(record));
    task->cancel();
    EXPECT_EQ(target.decodeTask, nullptr);
    EXPECT_TRUE(target.decodePending);
    BackgroundJob::dispose(task);
    EXPECT_FALSE(target.decodePending);
    target.waitForBackgroundDecode();
    EXPECT_EQ(Gate::decodes.load(), 0);
}

// A task that ran and is disposed without completing (the player threw
// its message away as it closed) lets its target go: the target, which
// goes afterwards, never reaches the task (the address sanitizer checks),
// and meanwhile decodes on demand.
TEST_F(ImageDecodeTasks, ATaskDisposedWithoutCompletingLetsItsTargetGo) {
    std::vector<uint8_t> record =
        test::swfRecord(kTagDefineBitsJpeg2, test::writeJpeg(test::gradientImage(64, 48, false), 90));
    auto target = std::make_unique<PixelBuffer>();
    auto* task = new ImageDecodeTask(*target, encodedOf(record));
    runOnThread(task).join();
    BackgroundJob::dispose(task);
    EXPECT_EQ(target->decodeTask, nullptr);
    EXPECT_FALSE(target->decodePending);
    target->releasePixels();
    EXPECT_FALSE(target->releaseDeferred);
    target.reset();
}

// A target that goes while its decode runs waits for the decode's thread
// to let go of it; the task, which ran, is then destroyed without
// touching it (the address sanitizer checks).
TEST_F(ImageDecodeTasks, ATargetThatGoesWaitsForTheRunningDecode) {
    std::vector<uint8_t> record =
        test::swfRecord(kTagDefineBitsJpeg2, test::writeJpeg(test::gradientImage(800, 600, false), 90));
    auto target = std::make_unique<PixelBuffer>();
    Gate::close();
    auto* task = new ImageDecodeTask(*target, encodedOf(record));
    std::thread worker = runOnThread(task);
    while (Gate::decodes.load() == 0)
        std::this_thread::yield();
    std::thread opener = releaseLater();
    target.reset();  // waits for the decode held at the gate
    EXPECT_TRUE(task->cancelled());
    EXPECT_TRUE(task->ended());
    worker.join();
    opener.join();
    task->complete(nullptr);  // nothing: the target went
    EXPECT_FALSE(task->pixelsTaken());
    delete task;
}

// A release asked for while the decode is on its way happens when it
// finishes: the target ends without pixels and the next use decodes again.
TEST_F(ImageDecodeTasks, AReleaseDuringTheDecodeHappensAtItsEnd) {
    std::vector<uint8_t> record =
        test::swfRecord(kTagDefineBitsJpeg2, test::writeJpeg(test::gradientImage(64, 48, false), 90));
    PixelBuffer target;
    auto* task = new ImageDecodeTask(target, encodedOf(record));
    target.releasePixels(true);
    target.changed();
    EXPECT_TRUE(target.releaseDeferred);
    EXPECT_TRUE(target.releaseDeferredArg);
    EXPECT_TRUE(target.changeDeferred);
    runOnThread(task).join();
    task->complete(nullptr);
    EXPECT_TRUE(task->pixelsTaken());
    EXPECT_FALSE(target.releaseDeferred);
    EXPECT_FALSE(target.changeDeferred);
    EXPECT_FALSE(target.bits());
    delete task;
}

}  // namespace
}  // namespace tuvo
