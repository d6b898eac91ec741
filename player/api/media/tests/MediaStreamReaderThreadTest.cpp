// The media stream reader's thread against a main thread that handles its
// notifications one at a time: the picture's bytes become readable in
// steps of 8192 with one progress per step, close ends the thread with
// "close", an open after it starts again at byte 0, a failed encoding ends
// in an error that lets the reader go, and the script object is held
// exactly while events are pending.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/linux/shell/ShellHeap.h"
#include "player/api/media/MediaStreamReader.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {
namespace {

// A picture of fixed bytes; load can be held at a gate.
class FakeStream final : public PlatformMediaStream {
public:
    // The `i / 256` term keeps the pattern from repeating every 256 bytes. With `i * 7` alone,
    // byte 8192 would equal byte 0, and a read that began at the wrong 8192 step would go
    // unnoticed; with it, byte 0 is 0 and byte 8192 is 32.
    FakeStream(uint32_t size, bool fails) : fails_(fails) {
        for (uint32_t i = 0; i < size; ++i)
            bytes_.push_back(uint8_t(i * 7 + i / 256));
    }
    bool read(void* destination, uint32_t offset, uint32_t size) override {
        // The size is compared with what is left after the offset, not added to it, so a large
        // size cannot wrap around. The offset is checked first because the subtraction would
        // otherwise underflow. Of 100 bytes, 20 from offset 90 are refused, since only 10 are
        // left.
        if (!loaded_ || offset > bytes_.size() || size > bytes_.size() - offset)
            return false;
        std::copy(bytes_.begin() + offset, bytes_.begin() + offset + size, static_cast<uint8_t*>(destination));
        return true;
    }
    bool isLoaded() override { return loaded_; }
    uint32_t length() override { return loaded_ ? uint32_t(bytes_.size()) : 0; }
    // Runs on the reader's thread. The wait gives up after ten seconds and loading then goes on
    // even with the gate shut, so a test that forgets to open it does not hang.
    bool load() override {
        ++loads;
        std::unique_lock<std::mutex> lock(gateLock);
        gateOpen.wait_for(lock, std::chrono::seconds(10), [&] { return gate; });
        loaded_ = !fails_;
        return !fails_;
    }
    void open() {
        // The flag changes under the lock, so a load that has just found the gate shut cannot miss
        // the wake-up.
        std::lock_guard<std::mutex> lock(gateLock);
        gate = true;
        gateOpen.notify_all();
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

    // Atomic because the reader's thread counts while the test reads.
    std::atomic<int32_t> loads{0};
    std::mutex gateLock;
    std::condition_variable gateOpen;
    bool gate = true;

private:
    std::vector<uint8_t> bytes_;
    bool fails_;
    // Set on the reader's thread and read from the test's thread through read, isLoaded and
    // length.
    std::atomic<bool> loaded_{false};
};

// Where the reader's notifications wait for the test's main thread. It
// outlives the reader, whose destructor joins the thread that posts here.
struct NotificationQueue {
    std::mutex lock;
    std::condition_variable posted;
    int32_t queued = 0;
};

// The reader with its notifications queued for the test's main thread.
class TestReader final : public MediaStreamReader {
public:
    TestReader(NotificationQueue& queue, std::unique_ptr<PlatformMediaStream> stream)
        : MediaStreamReader(nullptr, std::move(stream)), queue_(queue) {}
    // Waits (bounded) for the next notification and handles it.
    bool handleNext() {
        {
            std::unique_lock<std::mutex> lock(queue_.lock);
            if (!queue_.posted.wait_for(lock, std::chrono::seconds(10), [&] { return queue_.queued > 0; }))
                return false;
            --queue_.queued;
        }
        // Handled with the queue's lock released, so that a notification posted meanwhile can
        // still be queued.
        handleNotification();
        return true;
    }
    int32_t queued() {
        std::lock_guard<std::mutex> lock(queue_.lock);
        return queue_.queued;
    }

protected:
    // Only counts the notification; the work is done when the test calls handleNext, which is how
    // a test decides how far the main thread has got.
    void postNotification() override {
        std::lock_guard<std::mutex> lock(queue_.lock);
        ++queue_.queued;
        queue_.posted.notify_all();
    }

private:
    NotificationQueue& queue_;
};

struct Event {
    std::string type;
    uint32_t loaded = 0;
    uint32_t total = 0;
    bool operator==(const Event&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Event& e) {
    return out << e.type << "(" << e.loaded << "/" << e.total << ")";
}

class Client final : public MediaStreamReaderClient {
public:
    // One call can carry several flags. They are unfolded in a fixed order, so progress and
    // complete arriving together are still recorded as progress and then complete. Only progress
    // keeps the byte counts.
    void onMediaStreamEvents(const MediaStreamEvents& e) override {
        if (e.ioError)
            events.push_back({"ioError", 0, 0});
        if (e.progress)
            events.push_back({"progress", e.bytesLoaded, e.bytesTotal});
        if (e.complete)
            events.push_back({"complete", 0, 0});
        if (e.close)
            events.push_back({"close", 0, 0});
    }
    void holdForEvents(bool hold) override {
        // Each call has to flip the state: two holds in a row, or a release without a hold, fail
        // the test.
        EXPECT_NE(hold, held) << "a hold is given or dropped once";
        held = hold;
    }
    std::vector<Event> events;
    bool held = false;
};

// The reader's thread runs inside the heap, as every thread of the player.
void ensureHeap() {
    // The heap is launched once for the process, and later tests reuse it.
    if (!gPageHeap)
        launchShellHeap();
}

struct Fixture {
    explicit Fixture(uint32_t size, bool fails = false) {
        ensureHeap();
        auto owned = std::make_unique<FakeStream>(size, fails);
        // The raw pointer is taken before ownership moves to the reader, and is valid only as long
        // as the reader lives.
        stream = owned.get();
        reader = new TestReader(queue, std::move(owned));
        reader->setClient(&client);
    }
    ~Fixture() {
        // A reader that ended in an error has already let its owner go, so it is not detached a
        // second time.
        if (!reader->ownerReleased())
            reader->detach();
        // The registry deletes it once the thread has ended.
        for (int32_t i = 0; i < 1000 && !reader->workerFinished(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // The sweep has to come while the queue, which the reader refers to, still exists; members
        // are destroyed only after this body.
        networkRegistry().sweep(nullptr);
    }
    // Handles notifications until the client has seen `type` (bounded).
    void runUntil(const std::string& type) {
        for (int32_t i = 0; i < 100; ++i) {
            // Only the newest event is compared, and before any waiting, so a type already at the
            // end returns at once. A test that waits for a second run must clear the events first.
            if (!client.events.empty() && client.events.back().type == type)
                return;
            ASSERT_TRUE(reader->handleNext()) << "no notification came";
        }
        FAIL() << "no " << type;
    }
    std::vector<uint8_t> readAll() {
        // Asks for exactly what is available now, so it returns the unread rest and not the whole
        // picture once something has been read.
        std::vector<uint8_t> out(reader->available());
        EXPECT_TRUE(reader->read(out.data(), uint32_t(out.size())));
        return out;
    }

    NotificationQueue queue;
    FakeStream* stream;
    TestReader* reader;
    Client client;
};

TEST(MediaStreamReaderThreadTest, BytesBecomeReadableInStepsWithOneProgressEach) {
    Fixture f(20000);
    EXPECT_FALSE(f.reader->isOpened());
    f.reader->start();
    EXPECT_TRUE(f.client.held);
    f.runUntil("complete");
    // 20000 bytes make two full steps, to 8192 and 16384, and a last one of 3616.
    std::vector<Event> want{{"progress", 8192, 20000},
                            {"progress", 16384, 20000},
                            {"progress", 20000, 20000},
                            {"complete", 0, 0}};
    EXPECT_EQ(f.client.events, want);
    EXPECT_FALSE(f.client.held);
    EXPECT_TRUE(f.reader->isOpened());
    EXPECT_EQ(f.reader->available(), 20000u);
    uint8_t four[4];
    ASSERT_TRUE(f.reader->read(four, 3));
    EXPECT_EQ(f.reader->available(), 19997u);
    std::vector<uint8_t> rest = f.readAll();
    // The earlier read of 3 moved the position, so the rest is compared from byte 3.
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), f.stream->bytes().begin() + 3));
    EXPECT_FALSE(f.reader->read(four, 1));
    EXPECT_EQ(f.reader->available(), 0u);
    EXPECT_EQ(f.reader->queued(), 0);
}

TEST(MediaStreamReaderThreadTest, ReadsWaitForTheEncodingAndStopAtWhatIsAvailable) {
    Fixture f(9000);
    // The gate is shut before start, while no other thread can be looking at it, so the checks
    // below surely run before the picture is loaded.
    f.stream->gate = false;
    f.reader->start();
    EXPECT_FALSE(f.reader->isOpened());
    uint8_t b[8];
    EXPECT_FALSE(f.reader->read(b, 1));
    f.stream->open();
    ASSERT_TRUE(f.reader->handleNext());
    ASSERT_EQ(f.client.events, (std::vector<Event>{{"progress", 8192, 9000}}));
    EXPECT_TRUE(f.reader->isOpened());
    // The first step is readable whatever the thread does next.
    std::vector<uint8_t> first(8192);
    ASSERT_TRUE(f.reader->read(first.data(), 8192));
    f.runUntil("complete");
    // 9000 less the first 8192 leaves 808 bytes; taking 805 leaves 3. The request for 4 must then
    // fail without consuming them, which the final read of 3 proves.
    std::vector<uint8_t> more(805);
    ASSERT_TRUE(f.reader->read(more.data(), 805));
    EXPECT_FALSE(f.reader->read(b, 4));  // 3 left: nothing moves
    EXPECT_EQ(f.reader->available(), 3u);
    ASSERT_TRUE(f.reader->read(b, 3));
    EXPECT_TRUE(std::equal(b, b + 3, f.stream->bytes().end() - 3));
}

TEST(MediaStreamReaderThreadTest, OpenTwiceStartsOneThread) {
    Fixture f(100);
    // The shut gate keeps the first thread inside load, so the second start surely comes while it
    // is running. A second thread would show as a second load.
    f.stream->gate = false;
    f.reader->start();
    f.reader->start();
    f.stream->open();
    f.runUntil("complete");
    EXPECT_EQ(f.stream->loads.load(), 1);
    EXPECT_EQ(f.client.events, (std::vector<Event>{{"progress", 100, 100}, {"complete", 0, 0}}));
}

TEST(MediaStreamReaderThreadTest, CloseEndsTheThreadAndOpenStartsAgainAtByteZero) {
    Fixture f(30000);
    f.reader->start();
    ASSERT_TRUE(f.reader->handleNext());
    uint8_t b[10];
    ASSERT_TRUE(f.reader->read(b, 10));
    f.reader->stop();
    EXPECT_TRUE(f.client.held);  // until "close" arrives
    f.runUntil("close");
    EXPECT_FALSE(f.client.held);
    // A full run of 30000 bytes gives four progress events and a complete, five in all. Fewer
    // shows that stop cut the run short.
    EXPECT_LT(f.client.events.size(), 5u);
    f.client.events.clear();

    f.reader->start();
    f.runUntil("complete");
    EXPECT_EQ(f.client.events.front(), (Event{"progress", 8192, 30000}));
    EXPECT_EQ(f.client.events.size(), 5u);
    // Ten bytes were read in the first run, so getting the whole picture here shows that the
    // position went back to 0.
    std::vector<uint8_t> all = f.readAll();
    EXPECT_EQ(all, f.stream->bytes());
}

TEST(MediaStreamReaderThreadTest, CloseThenOpenBeforeTheCloseArrivesKeepsOneThread) {
    Fixture f(30000);
    f.reader->start();
    ASSERT_TRUE(f.reader->handleNext());
    f.reader->stop();
    f.reader->start();
    // Drops what the first run reported, so that the wait below is for the restarted run.
    f.client.events.clear();
    f.runUntil("complete");
    EXPECT_EQ(f.client.events.back(), (Event{"complete", 0, 0}));
    EXPECT_EQ(f.readAll(), f.stream->bytes());
}

TEST(MediaStreamReaderThreadTest, FailedEncodingReportsAnErrorAndLetsTheReaderGo) {
    Fixture f(100, true);
    f.reader->start();
    ASSERT_TRUE(f.reader->handleNext());
    EXPECT_EQ(f.client.events, (std::vector<Event>{{"ioError", 0, 0}}));
    // The fixture's destructor relies on this state to skip detach.
    EXPECT_TRUE(f.reader->ownerReleased());
    EXPECT_FALSE(f.client.held);
    EXPECT_FALSE(f.reader->isOpened());
}

TEST(MediaStreamReaderThreadTest, MissingStreamReportsAnError) {
    ensureHeap();
    // Fixture always supplies a stream, so this test does its own setup and cleanup. The queue and
    // client are declared here to outlive the reader, which the sweep at the end deletes.
    NotificationQueue queue;
    Client client;
    auto* reader = new TestReader(queue, nullptr);
    reader->setClient(&client);
    reader->start();
    ASSERT_TRUE(reader->handleNext());
    EXPECT_EQ(client.events, (std::vector<Event>{{"ioError", 0, 0}}));
    EXPECT_TRUE(reader->ownerReleased());
    for (int32_t i = 0; i < 1000 && !reader->workerFinished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    networkRegistry().sweep(nullptr);
}

TEST(MediaStreamReaderThreadTest, ClientGoneWhilePendingStopsTheThread) {
    // 50000 bytes take seven steps, and only the first is handled before the client leaves.
    Fixture f(50000);
    f.reader->start();
    ASSERT_TRUE(f.reader->handleNext());
    f.reader->detach();
    EXPECT_FALSE(f.client.held);
    // The thread ends on its own (the fixture waits for it, bounded).
    for (int32_t i = 0; i < 1000 && !f.reader->workerFinished(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_TRUE(f.reader->workerFinished());
    // Still the one progress from before detach: later steps must not reach a client that has
    // gone.
    EXPECT_EQ(f.client.events.size(), 1u);
}

}  // namespace
}  // namespace tuvo
