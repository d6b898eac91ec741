// The connection's status queue and queued codes: filled by other threads
// while the main thread drains them, every record arrives once and each
// thread's in the order it posted them; close drops what waits; a front
// that drops the connection from a handler ends the drain.
#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "player/net/NetConnectionCore.h"

namespace tuvo {
namespace {

// Needs no lock: the two handlers that store something are called from the drains, and the tests
// make those on the main thread only.
struct Heard final : NetConnectionCoreClient {
    std::vector<NetStatusRecord> records;
    std::vector<std::string> codes;
    // When set, points at the owner of the connection, so that a handler destroys the connection
    // while its drain is still running.
    std::unique_ptr<NetConnectionCore>* dropOnFirst = nullptr;
    void coreMessage(std::unique_ptr<MediaMessage>) override {}
    void coreEnded(int32_t) override {}
    void coreStatusRecord(const NetStatusRecord& record) override {
        // The copy is taken before the reset, because the record passed in may not outlive the
        // connection.
        records.push_back(record);
        if (dropOnFirst)
            dropOnFirst->reset();
    }
    void coreQueuedCode(const std::string& code) override {
        codes.push_back(code);
        if (dropOnFirst)
            dropOnFirst->reset();
    }
};

TEST(NetConnectionStatusQueueThread, WhatOtherThreadsPostArrivesOnceAndInTheirOrder) {
    Heard heard;
    // Declared after heard and therefore destroyed before it, so the client pointer stays valid
    // for the connection's whole life.
    NetConnectionCore core(nullptr, &heard);
    constexpr int kThreads = 4, kEach = 500, kCodes = 300;
    // Counts the four record threads and the one code thread, five in all.
    std::atomic<int> running{kThreads + 1};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                NetStatusRecord r;
                r.code = "thread" + std::to_string(t);
                r.level = "status";
                r.extraName = "group";
                // The running number travels in objectId and the thread's name in code, which lets
                // the order be checked for each thread separately.
                r.objectId = uint64_t(i);
                core.postStatusRecord(std::move(r));
            }
            // Lowered only after the thread's last post, so at 0 everything is queued. Those last
            // posts may still have missed the loop's final drain, which is why another one follows
            // the joins.
            --running;
        });
    threads.emplace_back([&] {
        for (int i = 0; i < kCodes; ++i)
            core.queueCode("code" + std::to_string(i));
        --running;
    });
    // The main thread drains while they post, and once more after.
    while (running > 0) {
        core.handleConnectResult();
        core.dispatchQueuedCodes();
    }
    for (std::thread& t : threads)
        t.join();
    core.handleConnectResult();
    core.dispatchQueuedCodes();

    ASSERT_EQ(heard.records.size(), size_t(kThreads * kEach));
    // A missing entry starts at 0, so each thread's first record must be number 0 and each later
    // one exactly one higher. A lost, doubled or swapped record fails, while any mixing between
    // threads is fine.
    std::map<std::string, uint64_t> next;
    for (const NetStatusRecord& r : heard.records) {
        EXPECT_EQ(r.objectId, next[r.code]) << r.code;
        next[r.code] = r.objectId + 1;
        EXPECT_EQ(r.level, "status");
        EXPECT_EQ(r.extraName, "group");
    }
    // Only one thread queues codes, so their order is fixed as a whole.
    ASSERT_EQ(heard.codes.size(), size_t(kCodes));
    for (int i = 0; i < kCodes; ++i)
        EXPECT_EQ(heard.codes[size_t(i)], "code" + std::to_string(i));
}

TEST(NetConnectionStatusQueueThread, CloseDropsWhatWaits) {
    Heard heard;
    NetConnectionCore core(nullptr, &heard);
    NetStatusRecord r;
    r.code = "NetGroup.Connect.Success";
    // Passed as a copy, so that r can be posted again after the close.
    core.postStatusRecord(r);
    core.queueCode("NetConnection.Connect.ProxyAuthFailed");
    core.close();
    core.handleConnectResult();
    core.dispatchQueuedCodes();
    EXPECT_TRUE(heard.records.empty());
    EXPECT_TRUE(heard.codes.empty());
    // A connection closed and used again hears what is posted after.
    core.postStatusRecord(r);
    core.handleConnectResult();
    EXPECT_EQ(heard.records.size(), 1u);
}

TEST(NetConnectionStatusQueueThread, AFrontThatDropsTheConnectionEndsTheDrain) {
    // Both queues are tried, each with a new connection.
    for (bool codes : {false, true}) {
        Heard heard;
        auto core = std::make_unique<NetConnectionCore>(nullptr, &heard);
        heard.dropOnFirst = &core;
        // The drain is called through this pointer because core is emptied during the call; raw
        // must not be used afterwards.
        NetConnectionCore* raw = core.get();
        for (int i = 0; i < 3; ++i) {
            raw->postStatusRecord(NetStatusRecord{"c" + std::to_string(i), "status", "", 0});
            raw->queueCode("q" + std::to_string(i));
        }
        if (codes)
            raw->dispatchQueuedCodes();
        else
            raw->handleConnectResult();
        EXPECT_EQ(core, nullptr);
        // Three records and three codes were waiting, but only the first entry of the drained
        // queue is heard.
        EXPECT_EQ(heard.records.size() + heard.codes.size(), 1u) << codes;
    }
}

}  // namespace
}  // namespace tuvo
