// The player's connection list: one service pass of every connection per
// network step, the newest first, which runs the close a group deferred;
// the player's reset and close end every connection (a real server on
// loopback sees it go), the close within its bound when the server never
// answers; and content loaded by a Loader takes its connection with it
// when it is unloaded and stopped.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "player/api/net/tests/TracedConnection.h"
#include "player/core/AppRuntime.h"
#include "player/net/NetConnectionCore.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace connection_list_test {

using testing::Lines;

// A connection to url whose statuses are traced, kept from the collector.
std::string connectionTo(const std::string& url) { return testing::tracedConnection("nc.connect('" + url + "');\n"); }

class NetConnectionListThread : public testing::ScriptSocketHost {
protected:
    // One network step of the player.
    void step() {
        enterPlayer(player(), [&] { netStateOf(player()).tick(); });
    }
};

// What a fake front and its fake groups hear, in order.
struct Heard final : NetConnectionCoreClient {
    Heard(const char* name, Lines* lines) : name(name), lines(lines) {}
    std::string name;
    Lines* lines;
    void coreMessage(std::unique_ptr<MediaMessage>) override {}
    void coreEnded(int32_t) override {}
    void coreQueuedCode(const std::string& code) override { lines->push_back(name + " " + code); }
};

struct FakeGroup final : NetConnectionGroup {
    FakeGroup(const char* name, Lines* lines) : name(name), lines(lines) {}
    std::string name;
    Lines* lines;
    bool requested = false;
    std::function<void()> onClose;
    bool closeRequested() const override { return requested; }
    void postClosedStatus() override {
        requested = false;
        lines->push_back(name + " closed");
        if (onClose)
            onClose();
    }
    void connectionCoreGone() override { lines->push_back(name + " core gone"); }
};

// The newest connection is serviced first; a group's deferred close runs in
// its connection's pass once, after the connection's queued codes; a group
// that left meanwhile is skipped, and a close that drops the connection
// ends its pass (the group still on it hears the core go).
TEST_F(NetConnectionListThread, EachStepServicesTheNewestConnectionFirstAndRunsTheDeferredGroupCloses) {
    Lines heard;
    Heard older("older", &heard), newer("newer", &heard);
    FakeGroup kept("kept", &heard), left("left", &heard), idle("idle", &heard), last("last", &heard);
    std::unique_ptr<NetConnectionCore> first, second;
    enterPlayer(player(), [&] {
        first = std::make_unique<NetConnectionCore>(player(), &older);
        second = std::make_unique<NetConnectionCore>(player(), &newer);
        first->addGroup(&left);
        first->addGroup(&idle);
        second->addGroup(&kept);
    });
    ASSERT_EQ(NetConnectionCore::listOf(player()).size(), 2u);
    EXPECT_EQ(NetConnectionCore::listOf(player()).front(), second.get());
    first->queueCode("x");
    second->queueCode("y");
    kept.requested = left.requested = true;
    kept.onClose = [&] { first->removeGroup(&left); };
    step();
    EXPECT_EQ(heard, (Lines{"newer y", "kept closed", "older x"}));
    // A core that joins later is serviced before them.
    heard.clear();
    std::unique_ptr<NetConnectionCore> third;
    Heard newest("newest", &heard);
    enterPlayer(player(), [&] {
        third = std::make_unique<NetConnectionCore>(player(), &newest);
        third->addGroup(&last);
    });
    for (NetConnectionCore* c : {first.get(), second.get(), third.get()})
        c->queueCode("z");
    step();
    EXPECT_EQ(heard, (Lines{"newest z", "newer z", "older z"}));
    // The request was cleared: nothing more.
    heard.clear();
    step();
    EXPECT_EQ(heard, Lines{});
    idle.requested = true;
    idle.onClose = [&] { first.reset(); };
    first->addGroup(&kept);
    step();
    EXPECT_EQ(heard, (Lines{"idle closed", "kept core gone", "idle core gone"}));
    EXPECT_EQ(NetConnectionCore::listOf(player()).size(), 2u);
    enterPlayer(player(), [&] {
        second->removeGroup(&kept);
        third->removeGroup(&last);
        second.reset();
        third.reset();
    });
    EXPECT_TRUE(NetConnectionCore::listOf(player()).empty());
}

// A reset of the player ends the old content's connection to the server
// (the server's process ends with its one client); nobody hears it.
TEST_F(NetConnectionListThread, APlayerResetEndsItsConnectionsUnheard) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
    ASSERT_GT(peer.port(), 0);
    EXPECT_EQ(app(connectionTo("rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls")), Lines{});
    EXPECT_EQ(serve("Connect.Success"), (Lines{"status NetConnection.Connect.Success status true"}));
    EXPECT_FALSE(peer.exitsWithin(300));
    enterPlayer(player(), [&] { player()->reset().run(ResetScope::Full); });
    EXPECT_TRUE(NetConnectionCore::listOf(player()).empty());
    EXPECT_TRUE(peer.exitsWithin(5000));
    Lines after = serve("(never)", 20);
    after.pop_back();
    EXPECT_EQ(after, Lines{});
}

// The player's close with a connection whose server accepted it and never
// answers (RTMP's handshake, RTMPT's open request): the close ends within
// the bound, and the server sees the connection end.
class NetConnectionCloseBoundThread : public testing::ScriptSocketHost,
                                      public ::testing::WithParamInterface<const char*> {};

TEST_P(NetConnectionCloseBoundThread, ThePlayersCloseEndsWithinItsBound) {
    std::string scheme = GetParam();
    testing::SilentListener listener(4);
    ASSERT_GT(listener.port(), 0);
    EXPECT_EQ(app(connectionTo(scheme + "127.0.0.1:" + std::to_string(listener.port()) + "/app")), Lines{});
    Lines before = serve("(never)", 10);
    before.pop_back();
    EXPECT_EQ(before, Lines{});
    ASSERT_TRUE(listener.acceptClient(2000));
    auto start = std::chrono::steady_clock::now();
    AppRuntime::destroyInstance();
    host = nullptr;
    auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(tookMs, NetConnectionCore::kCloseAllWaitMs + 1000);
    EXPECT_TRUE(listener.clientEndsWithin(2000));
}

INSTANTIATE_TEST_SUITE_P(Servers, NetConnectionCloseBoundThread,
                         ::testing::Values("rtmp://", "rtmpt://"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string scheme = info.param;
                             return scheme.substr(0, scheme.find(':'));
                         });

// A movie that a Loader loaded connects to the server; unloadAndStop ends
// that connection (the server's process ends with it), unload alone
// leaves it.
std::string childProgram(int port) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.net.*;\n"
           "  public class Child extends MovieClip {\n"
           "    public function Child() {\n"
           "      var nc:NetConnection = new NetConnection();\n"
           "      Sprite.prototype.childConnection = nc;\n"
           "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "        trace('child', e.info.code);\n"
           "        if (e.info.code == 'NetConnection.Connect.Success') Sprite.prototype.childConnected = true;\n"
           "      });\n"
           "      nc.connect('rtmp://127.0.0.1:" + std::to_string(port) + "/calls');\n"
           "    }\n"
           "  }\n"
           "}\n";
}

class LoadedContentConnection : public ::testing::TestWithParam<bool> {};

TEST_P(LoadedContentConnection, GoesWithTheContentThatIsUnloadedAndStopped) {
    bool stop = GetParam();
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
    ASSERT_GT(peer.port(), 0);
    testing::MovieFile child(childProgram(peer.port()),
                             "movie width=20 height=20 rate=10 version=20 class=Child\nframe count=1\n");
    ASSERT_TRUE(child.compiled->record) << child.compiled->errors;
    aotInfoRecord* childRecord = child.records[0];
    testing::MovieFile parent(
        testing::soundScriptProgram(
            "      loader = new Loader(); addChild(loader);\n"
            "      loader.load(new URLRequest('" + testing::fileUrl(child.moviePath) + "'),\n"
            "                  new zarvel.system.LoaderContext(false, zarvel.system.ApplicationDomain.currentDomain));\n",
            std::string("if (Sprite.prototype.childConnected && !done) { done = true; loader.") +
                (stop ? "unloadAndStop" : "unload") + "(); trace('unloaded'); }",
            "    public var loader:Loader;\n    public var done:Boolean = false;\n"),
        testing::kSoundScriptMovie);
    ASSERT_TRUE(parent.compiled->record) << parent.compiled->errors;
    // Both programs are this executable's compiled blocks.
    aotInfoRecord* both[2] = {parent.records[0], childRecord};
    setCompiledBlockTable(both, 2);
    test::TempDirectory dir;
    Lines trace;
    bool ended = false;
    test::playMovieToWav(parent.moviePath, dir, 0, [&](PlayerDriver& driver) {
        bool unloaded = false;
        // The server answers at its own pace: the clock moves with real time.
        for (int t = 0; t < 8000 && !unloaded; t += 10) {
            driver.advance(10);
            usleep(10000);
            Lines more = driver.takeTrace();
            trace.insert(trace.end(), more.begin(), more.end());
            unloaded = std::find(trace.begin(), trace.end(), "unloaded") != trace.end();
        }
        for (int t = 0; t < 1500 && !ended; t += 10) {
            driver.advance(10);
            ended = peer.exitsWithin(10);
        }
        Lines more = driver.takeTrace();
        trace.insert(trace.end(), more.begin(), more.end());
    });
    // The stopped content's connection hears its close as the script's own.
    Lines expected = {"child NetConnection.Connect.Success", "unloaded"};
    if (stop)
        expected.insert(expected.begin() + 1, "child NetConnection.Connect.Closed");
    EXPECT_EQ(trace, expected);
    EXPECT_EQ(ended, stop);
}

INSTANTIATE_TEST_SUITE_P(Unloads, LoadedContentConnection, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "UnloadAndStop" : "Unload");
                         });

}  // namespace connection_list_test
}  // namespace tuvo
