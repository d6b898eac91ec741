// The player's reset with everything running: a worker blocked in a
// receive, a shared object with unsaved data, a sound its "sampleData"
// handler feeds and a URL stream to a loopback server that never answers.
// After the reset the worker has terminated, the shared object's file holds
// its data (written once: the close of the player writes nothing more), no
// channel of the player plays and the server saw its connection end. A quit
// asked for resets the player once, at the next tick, after the platform
// heard "quit". Only a full reset drops the legacy globals of content. A
// reset closes the NetStreams (the server of one sees its download end,
// and the stream reports nothing of it) and forgets the privacy settings
// content changed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/CoreGlobals.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameLoop.h"
#include "player/core/PlayerEntry.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/SettingsStore.h"
#include "player/security/PlayerSecurityState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "player/sound/MixerChannel.h"
#include "player/sound/SoundMixerCore.h"
#include "player/storage/files/PlayerStorageState.h"
#include "player/storage/sharedobjects/tests/SharedObjectTestSupport.h"
#include "player/worker/tests/WorkerTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// A loopback listener that takes one connection, reads the request and
// never answers; it reports when the peer closes.
class UnansweringServer {
public:
    UnansweringServer() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t n = sizeof a;
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        listen(listener_, 4);
    }
    ~UnansweringServer() {
        if (peer_ >= 0)
            ::close(peer_);
        ::close(listener_);
    }
    int port() const { return port_; }
    // Waits (bounded) for the connection and its request head.
    bool accepted() {
        pollfd p{listener_, POLLIN, 0};
        if (poll(&p, 1, 20000) != 1)
            return false;
        peer_ = accept(listener_, nullptr, nullptr);
        return peer_ >= 0;
    }
    // Reads until the peer closes (true) or 20 s pass without it.
    bool peerClosed() {
        char buffer[4096];
        for (int i = 0; i < 200; ++i) {
            pollfd p{peer_, POLLIN, 0};
            if (poll(&p, 1, 100) == 1) {
                ssize_t got = recv(peer_, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return true;
            }
        }
        return false;
    }

private:
    int listener_ = -1;
    int peer_ = -1;
    int port_ = 0;
};

class PlayerResetThread : public testing::SharedObjectHost {
protected:
    CorePlayer* player() { return host->player(); }
    // The channels of the player the mixer still plays.
    int32_t playingChannels() {
        SoundMixerCore* mixer = player()->globals()->existingAudioOutput();
        int32_t n = 0;
        if (mixer)
            mixer->forEachChannel([&](MixerChannel* c) { n += c->player == player() && !c->stopped; });
        return n;
    }
    // One tick of the frame loop, forced, as the platform's pump runs it
    // for a player that plays (the frame starts the queued loads).
    void tick() {
        CorePlayer* p = player();
        p->setPlaying(true);
        runPlayerTick(p, FrameDue::Force);
    }
};

TEST_F(PlayerResetThread, AResetEndsWorkersStreamsAndSoundsAndFlushesSharedObjectsOnce) {
    testing::MovieFile movie(testing::kWaitingWorkerProgram,
                             "movie width=10 height=10 rate=24 version=13 class=WaitingWorker\nframe\n");
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    UnansweringServer server;
    Lines first = runApp(testing::swfBytesScript(movie) + R"AS(
import zarvel.media.*;
import zarvel.system.*;
var w:Worker = WorkerDomain.current.createWorker(swf);
var toWorker:MessageChannel = Worker.current.createMessageChannel(w);
var toMain:MessageChannel = w.createMessageChannel(Worker.current);
w.setSharedProperty("toWorker", toWorker);
w.setSharedProperty("toMain", toMain);
w.addEventListener(Event.WORKER_STATE, function(e:Event):void { trace("main: state " + w.state); });
toMain.addEventListener(Event.CHANNEL_MESSAGE, function(e:Event):void { trace("main: " + toMain.receive()); });
w.start();
var so:SharedObject = SharedObject.getLocal("kept");
so.data.score = 42;
var tone:Sound = new Sound();
tone.addEventListener(SampleDataEvent.SAMPLE_DATA, function(e:SampleDataEvent):void {
  for (var i:int = 0; i < 2048; i++) { e.data.writeFloat(0.25); e.data.writeFloat(0.25); }
});
var channel:SoundChannel = tone.play();
trace("main: sound " + (channel != null));
var stream:URLStream = new URLStream();
stream.addEventListener(IOErrorEvent.IO_ERROR, function(e:Event):void { trace("main: stream error"); });
stream.load(new URLRequest("http://127.0.0.1:)AS" + std::to_string(server.port()) + R"AS(/never"));
)AS");
    EXPECT_TRUE(testing::hasLine(first, "main: sound true")) << ::testing::PrintToString(first);
    // The worker runs and waits; the load has reached the server.
    Lines lines = testing::pumpUntil(
        [&] {
            tick();
            return trace();
        },
        [](const Lines& l) { return testing::hasLine(l, "main: waiting"); });
    ASSERT_TRUE(server.accepted());
    tick();
    EXPECT_GT(playingChannels(), 0);
    EXPECT_FALSE(exists(fileOf("kept.sol")));

    enterPlayer(player(), [&] { player()->reset(CorePlayer::ResetScope::Content); });
    EXPECT_EQ(player()->resetCount(), 1);
    EXPECT_EQ(playingChannels(), 0);
    EXPECT_EQ(player()->storage().sharedObjects(), nullptr);
    std::vector<uint8_t> saved = readBytes(fileOf("kept.sol"));
    EXPECT_FALSE(saved.empty());
    EXPECT_NE(std::string(saved.begin(), saved.end()).find("score"), std::string::npos);
    EXPECT_TRUE(server.peerClosed());
    Lines after = testing::pumpUntil(
        [&] {
            tick();
            return trace();
        },
        [](const Lines& l) { return testing::hasLine(l, "main: state terminated"); });
    // The file was written by the reset only: removed now, the player's
    // close does not bring it back.
    std::remove(fileOf("kept.sol").c_str());
    AppRuntime::destroyInstance();
    host = AppRuntime::instance();
    ASSERT_TRUE(host->launch(app.options()));
    EXPECT_FALSE(exists(fileOf("kept.sol")));
}

TEST_F(PlayerResetThread, AResetClosesTheNetStreamsAndForgetsThePrivacySettings) {
    UnansweringServer server;
    runApp(R"AS(
var nc:NetConnection = new NetConnection();
nc.connect(null);
var ns:NetStream = new NetStream(nc);
ns.addEventListener(NetStatusEvent.NET_STATUS, function(e:NetStatusEvent):void { trace("main: " + e.info.code); });
ns.play("http://127.0.0.1:)AS" + std::to_string(server.port()) + R"AS(/video.flv");
)AS");
    tick();
    ASSERT_TRUE(server.accepted());
    enterPlayer(player(), [&] {
        player()->raz1()->settingsStore()->setInt("gain", 80);
        EXPECT_EQ(player()->raz1()->settingsStore()->getInt("gain"), 80);
        player()->reset(CorePlayer::ResetScope::Content);
        EXPECT_EQ(player()->raz1()->settingsStore()->getInt("gain"), 50);
    });
    EXPECT_TRUE(server.peerClosed());
    // The stream was closed, not left to fail: the end of its download
    // reaches no status handler of the old content.
    for (int i = 0; i < 10; ++i)
        tick();
    EXPECT_EQ(trace(), Lines{});
}

TEST_F(PlayerResetThread, AQuitResetsThePlayerOnceAtTheNextTick) {
    runApp("var so:SharedObject = SharedObject.getLocal('quit'); so.data.n = 1;");
    player()->requestQuit();
    EXPECT_TRUE(player()->isQuitting());
    EXPECT_EQ(player()->resetCount(), 0);
    tick();
    tick();
    EXPECT_EQ(player()->resetCount(), 1);
    EXPECT_TRUE(player()->quitHandled());
    EXPECT_TRUE(exists(fileOf("quit.sol")));
    EXPECT_EQ(trace(), (Lines{"fscommand: quit "}));
}

// The legacy global objects of content go with a full reset only: a
// content reset (level 0 unloaded) keeps them.
TEST_F(PlayerResetThread, OnlyAFullResetDropsTheLegacyGlobalsOfContent) {
    SecurityContext* legacy = nullptr;
    enterPlayer(player(), [&] {
        ParsedURL parsed("http://example.test/movie.swf", nullptr, ParsedURL::Resolve::No);
        ContextLookup lookup;
        lookup.swfVersion = 8;
        lookup.isAs3 = false;
        lookup.requestType = kRequestMovie;
        legacy = player()->security().contexts().findOrCreate(parsed, lookup);
        ASSERT_NE(legacy, nullptr);
        SecurityContextScope scope(player(), legacy);
        EXPECT_NE(player()->raz1()->currentGlobalObject(), nullptr);
    });
    ASSERT_NE(legacy, nullptr);
    SecurityRealm* realm = legacy->effectiveRealm();
    ASSERT_NE(realm->raz1Global(), nullptr);
    enterPlayer(player(), [&] { player()->reset(CorePlayer::ResetScope::Content); });
    EXPECT_NE(realm->raz1Global(), nullptr);
    enterPlayer(player(), [&] { player()->reset(CorePlayer::ResetScope::Full); });
    EXPECT_EQ(realm->raz1Global(), nullptr);
    EXPECT_EQ(player()->resetCount(), 2);
}

}  // namespace
}  // namespace tuvo
