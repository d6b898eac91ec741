// The background work thread: jobs run in order on the worker's thread and
// complete in order on the main thread; an idle worker shuts down and the
// next job makes a new one; a shutdown cancels and disposes what is queued.
// Nothing here waits on the clock: the idle wait is ended on purpose
// (expireIdleWait) and every wait is for an event the worker posts.
#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/base/BackgroundJob.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/storage/files/BackgroundWorker.h"
#include "player/storage/files/PlayerStorageState.h"

namespace tuvo {
namespace {

// What the jobs did, in order, with the thread each step ran on.
struct JobLog {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> events;
    pthread_t runThread{};
    bool ranOnOtherThread = true;

    void add(const std::string& event) {
        std::lock_guard<std::mutex> hold(lock);
        events.push_back(event);
        changed.notify_all();
    }
    std::vector<std::string> take() {
        std::lock_guard<std::mutex> hold(lock);
        return events;
    }
    bool has(const std::string& event) {
        std::lock_guard<std::mutex> hold(lock);
        for (const std::string& e : events)
            if (e == event)
                return true;
        return false;
    }
    // Waits (bounded) until the event was logged by another thread.
    bool waitFor(const std::string& event) {
        std::unique_lock<std::mutex> hold(lock);
        return changed.wait_for(hold, std::chrono::seconds(60), [&] {
            for (const std::string& e : events)
                if (e == event)
                    return true;
            return false;
        });
    }
};

// A job that logs each of its steps; one may be told to wait in run()
// until the test opens its gate.
class LoggingJob final : public BackgroundJob {
public:
    LoggingJob(JobLog& log, std::string name, bool gated = false) : log_(log), name_(std::move(name)), gated_(gated) {}
    void run(BackgroundJobContext& context) override {
        if (pthread_equal(pthread_self(), mainThread()))
            log_.ranOnOtherThread = false;
        EXPECT_NE(context.worker(), nullptr);
        log_.add("run " + name_);
        if (gated_) {
            std::unique_lock<std::mutex> hold(gateLock());
            gate().wait_for(hold, std::chrono::seconds(60), [] { return gateOpen(); });
        }
    }
    void complete(CorePlayer* player) override {
        EXPECT_NE(player, nullptr);
        log_.add(std::string("complete ") + name_ + (pthread_equal(pthread_self(), mainThread()) ? "" : " off main"));
    }
    void cancel() override { log_.add("cancel " + name_); }
    ~LoggingJob() override { log_.add("dispose " + name_); }

    static pthread_t& mainThread() {
        static pthread_t t = pthread_self();
        return t;
    }
    static std::mutex& gateLock() {
        static std::mutex m;
        return m;
    }
    static std::condition_variable& gate() {
        static std::condition_variable c;
        return c;
    }
    static bool& gateOpen() {
        static bool open = false;
        return open;
    }
    static void setGate(bool open) {
        std::lock_guard<std::mutex> hold(gateLock());
        gateOpen() = open;
        gate().notify_all();
    }

private:
    JobLog& log_;
    std::string name_;
    bool gated_;
};

// A worker that counts the times its thread found the queue empty (each is
// followed by a wait), so a test can tell the thread went past a wait.
class CountingWorker final : public BackgroundWorker {
public:
    explicit CountingWorker(CorePlayer* owner) : BackgroundWorker(owner) {}
    ~CountingWorker() override { stopThread(); }
    void onQueueEmpty() override {
        std::lock_guard<std::mutex> hold(lock_);
        waits_ += 1;
        changed_.notify_all();
    }
    int32_t waits() {
        std::lock_guard<std::mutex> hold(lock_);
        return waits_;
    }
    bool waitForWaits(int32_t n) {
        std::unique_lock<std::mutex> hold(lock_);
        return changed_.wait_for(hold, std::chrono::seconds(60), [&] { return waits_ >= n; });
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int32_t waits_ = 0;
};

class BackgroundWorkerThreadTest : public testing::LaunchedHost {
protected:
    void SetUp() override {
        testing::LaunchedHost::SetUp();
        LoggingJob::mainThread() = pthread_self();
        LoggingJob::setGate(false);
    }
    CorePlayer* player() { return host->player(); }
    // Runs the main thread's posted work until done() holds (bounded: only
    // a failing run waits out the limit).
    template <class Done>
    void pumpUntil(Done done) {
        for (int32_t round = 0; !done(); ++round) {
            if (round > 10000 || !mainThreadQueue().waitForWork(std::chrono::seconds(60))) {
                ADD_FAILURE() << "the worker posted nothing more";
                return;
            }
            mainThreadQueue().runPending();
        }
    }
    // Posts through the player's shared worker, inside the player.
    void postShared(BackgroundJob* job) {
        enterPlayer(player(), [&] { ASSERT_TRUE(postBackgroundJob(player(), job)); });
    }
    // A shared worker that never times out by itself.
    BackgroundWorker* sharedWorker() {
        BackgroundWorker* w = player()->storage().backgroundWorker();
        if (w)
            w->setIdleTimeout(24 * 3600 * 1000);
        return w;
    }
    JobLog log;
};

TEST_F(BackgroundWorkerThreadTest, JobsRunInOrderOnTheWorkerAndCompleteInOrderOnTheMainThread) {
    // The first post makes and starts the worker; its wait would last a day,
    // so only the posts' wake-ups can let the jobs run.
    postShared(new LoggingJob(log, "A"));
    ASSERT_NE(sharedWorker(), nullptr);
    postShared(new LoggingJob(log, "B"));
    postShared(new LoggingJob(log, "C"));
    pumpUntil([&] { return log.has("dispose C"); });
    std::vector<std::string> runs, completions;
    for (const std::string& e : log.take()) {
        if (e.rfind("run ", 0) == 0)
            runs.push_back(e);
        if (e.rfind("complete ", 0) == 0)
            completions.push_back(e);
    }
    EXPECT_EQ(runs, (std::vector<std::string>{"run A", "run B", "run C"}));
    EXPECT_EQ(completions, (std::vector<std::string>{"complete A", "complete B", "complete C"}));
    EXPECT_TRUE(log.ranOnOtherThread);
    // A job is disposed right after its completion, never before.
    std::vector<std::string> events = log.take();
    auto at = [&](const std::string& e) { return std::find(events.begin(), events.end(), e) - events.begin(); };
    EXPECT_LT(at("complete A"), at("dispose A"));
    EXPECT_LT(at("dispose A"), at("complete B"));
}

TEST_F(BackgroundWorkerThreadTest, APostToAWaitingWorkerWakesItAtOnce) {
    auto* worker = new CountingWorker(player());
    worker->setIdleTimeout(24 * 3600 * 1000);
    ASSERT_TRUE(worker->start());
    ASSERT_TRUE(worker->waitForWaits(1));  // waiting for a day
    worker->post(new LoggingJob(log, "A"));
    pumpUntil([&] { return log.has("dispose A"); });
    EXPECT_TRUE(log.has("complete A"));
    worker->releaseFromOwner();
}

TEST_F(BackgroundWorkerThreadTest, AnIdleWorkerShutsDownAndTheNextJobMakesANewOne) {
    postShared(new LoggingJob(log, "A"));
    BackgroundWorker* first = sharedWorker();
    ASSERT_NE(first, nullptr);
    uint32_t firstId = first->id();
    pumpUntil([&] { return log.has("dispose A"); });
    first->expireIdleWait();
    pumpUntil([&] { return player()->storage().backgroundWorker() == nullptr; });
    // Released and stopping: the registry no longer answers for it, and a
    // new job gets a new worker.
    EXPECT_EQ(networkRegistry().findById(firstId), nullptr);
    postShared(new LoggingJob(log, "B"));
    BackgroundWorker* second = sharedWorker();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second->id(), firstId);
    // Asked again, the player answers the worker that runs.
    BackgroundWorker* asked = nullptr;
    enterPlayer(player(), [&] { asked = player()->storage().startBackgroundWorker(); });
    EXPECT_EQ(asked, second);
    pumpUntil([&] { return log.has("dispose B"); });
    EXPECT_TRUE(log.has("complete B"));
}

TEST_F(BackgroundWorkerThreadTest, AJobPostedBeforeTheIdleReportIsHandledKeepsTheWorker) {
    auto* worker = new CountingWorker(player());
    worker->setIdleTimeout(24 * 3600 * 1000);
    ASSERT_TRUE(worker->start());
    ASSERT_TRUE(worker->waitForWaits(1));
    uint32_t before = player()->asyncMessages().queued();
    worker->expireIdleWait();
    ASSERT_TRUE(worker->waitForWaits(2));  // past the expired wait: the report is queued
    EXPECT_EQ(player()->asyncMessages().queued(), before + 1);
    // In the same main-thread turn, before the report is handled.
    worker->post(new LoggingJob(log, "late"));
    pumpUntil([&] { return log.has("dispose late"); });
    EXPECT_TRUE(log.has("complete late"));
    EXPECT_EQ(networkRegistry().findById(worker->id()), worker);
    worker->releaseFromOwner();
}

TEST_F(BackgroundWorkerThreadTest, AWorkerWithCompletionsInFlightDoesNotReportIdle) {
    auto* worker = new CountingWorker(player());
    worker->setIdleTimeout(24 * 3600 * 1000);
    ASSERT_TRUE(worker->start());
    ASSERT_TRUE(worker->waitForWaits(1));
    worker->post(new LoggingJob(log, "A"));
    ASSERT_TRUE(worker->waitForWaits(2));  // ran A, its completion is queued
    uint32_t queued = player()->asyncMessages().queued();
    worker->expireIdleWait();
    ASSERT_TRUE(worker->waitForWaits(3));
    // Only A's completion: no idle report while it is undelivered.
    EXPECT_EQ(player()->asyncMessages().queued(), queued);
    pumpUntil([&] { return log.has("dispose A"); });
    EXPECT_EQ(networkRegistry().findById(worker->id()), worker);
    worker->releaseFromOwner();
}

TEST_F(BackgroundWorkerThreadTest, ShutdownCancelsAndDisposesQueuedJobsAndTheRunningOneStillCompletes) {
    auto* worker = new BackgroundWorker(player());
    worker->setIdleTimeout(24 * 3600 * 1000);
    ASSERT_TRUE(worker->start());
    worker->post(new LoggingJob(log, "running", /*gated=*/true));
    ASSERT_TRUE(log.waitFor("run running"));
    worker->post(new LoggingJob(log, "Q1"));
    worker->post(new LoggingJob(log, "Q2"));
    worker->shutdown();
    EXPECT_EQ(log.take(), (std::vector<std::string>{"run running", "cancel running", "cancel Q1", "dispose Q1",
                                                    "cancel Q2", "dispose Q2"}));
    LoggingJob::setGate(true);
    // Not released: the running job's completion still arrives.
    pumpUntil([&] { return log.has("dispose running"); });
    EXPECT_TRUE(log.has("complete running"));
    EXPECT_FALSE(log.has("run Q1"));
    EXPECT_FALSE(log.has("complete Q1"));
    worker->joinThread();
    EXPECT_TRUE(worker->workerFinished());
    worker->releaseFromOwner();
}

TEST_F(BackgroundWorkerThreadTest, AJobOfAReleasedWorkerIsDisposedWithoutCompletion) {
    auto* worker = new BackgroundWorker(player());
    worker->setIdleTimeout(24 * 3600 * 1000);
    ASSERT_TRUE(worker->start());
    worker->post(new LoggingJob(log, "running", /*gated=*/true));
    ASSERT_TRUE(log.waitFor("run running"));
    worker->releaseFromOwner();  // shuts down: the job is cancelled first
    LoggingJob::setGate(true);
    ASSERT_TRUE(log.waitFor("dispose running"));
    worker->joinThread();
    EXPECT_FALSE(log.has("complete running"));
    EXPECT_TRUE(log.has("cancel running"));
}

}  // namespace
}  // namespace tuvo
