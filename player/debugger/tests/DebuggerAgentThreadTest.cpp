// The player's debugger agent against the python client of tools/debugger
// on loopback: the announcement and its order, replies to options, agent
// lists and squelch whether the debugger's bytes arrive one at a time or
// all in one piece, the halting handshake, a frame no debugger sends (the
// connection ends), and a debugger that is not there.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "player/debugger/DebugSession.h"
#include "player/debugger/PlayerDebuggerAgent.h"
#include "player/debugger/tests/DebugWireText.h"
#include "player/legacy/Raz1Object.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
namespace {

// The python client in its test role; its log holds "TYPE HEX" lines.
class DebuggerPeer {
public:
    explicit DebuggerPeer(std::vector<std::string> extra) {
        char dir[] = "/tmp/tuvo-dbgpeer-XXXXXX";
        if (mkdtemp(dir))
            folder_ = dir;
        std::vector<std::string> args = {"peer", "--out", log()};
        args.insert(args.end(), extra.begin(), extra.end());
        peer_ = std::make_unique<testing::PythonPeer>("TUVO_DEBUG_CLIENT", args);
    }
    ~DebuggerPeer() {
        peer_.reset();
        std::system(("rm -rf '" + folder_ + "'").c_str());
    }
    int port() const { return peer_->port(); }
    std::string log() const { return folder_ + "/messages.log"; }
    bool done() const { return ::access((log() + ".done").c_str(), F_OK) == 0; }
    std::vector<std::string> messages() const {
        std::vector<std::string> lines;
        std::ifstream in(log());
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    std::string folder_;
    std::unique_ptr<testing::PythonPeer> peer_;
};

std::string field(const std::string& s) { return testing::wireString(s); }

template <class Done>
bool pumpUntil(PlayerDebuggerAgent& agent, Done done) {
    for (int round = 0; round < 2000; ++round) {
        agent.pump();
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

template <class Done>
bool waitFor(Done done) {
    for (int round = 0; round < 2000 && !done(); ++round)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return done();
}

enum class Delivery { OneByteAtATime, OnePiece };

class DebuggerConversationThread : public ::testing::TestWithParam<Delivery> {};

TEST_P(DebuggerConversationThread, AnnouncementThenReplies) {
    std::vector<std::string> args = {
        "--send", "27:" + field("wide_line_player"),
        "--send", "28:" + field("Break_On_Fault") + field("on"),
        "--send", "53:",
        "--send", "24:00000000",
        "--send", "10:",  // a type nobody serves: no reply
        "--send", "54:07000000",  // an unknown agent: the current one stays
        "--send", "39:0200",  // no legacy frame: an empty pool
    };
    if (GetParam() == Delivery::OneByteAtATime)
        args.push_back("--split");
    DebuggerPeer peer(args);
    ASSERT_GT(peer.port(), 0);
    DebugSession session;
    PlayerDebuggerAgent agent(nullptr, &session);
    agent.setMovie("app:/Doc.swf", 51);
    ASSERT_TRUE(agent.connectToHost("127.0.0.1", uint16_t(peer.port())));
    EXPECT_TRUE(agent.isConnected());
    ASSERT_TRUE(pumpUntil(agent, [&] { return agent.messagesHandled() == 7; }));
    agent.close();
    ASSERT_TRUE(waitFor([&] { return peer.done(); }));
    std::vector<std::string> expected = {
        "26 3300000008",
        "12 " + field("movie") + field("app:/Doc.swf"),
        "15 ",
        "23 ",
        "32 " + field("wide_line_player") + field("true"),
        "32 " + field("Break_On_Fault") + field("true"),
        "60 01000000",
        "29 00000000",
        "61 0100000001",
        "43 020000000000",
        "2 ",
    };
    EXPECT_EQ(peer.messages(), expected);
}

INSTANTIATE_TEST_SUITE_P(Framing, DebuggerConversationThread,
                         ::testing::Values(Delivery::OneByteAtATime, Delivery::OnePiece),
                         [](const ::testing::TestParamInfo<Delivery>& info) {
                             return std::string(info.param == Delivery::OneByteAtATime ? "OneByteAtATime" : "OnePiece");
                         });

// A u64 as the log's hexadecimal text (little-endian).
std::string wireU64(uint64_t v) { return testing::wireU32(uint32_t(v)) + testing::wireU32(uint32_t(v >> 32)); }

TEST(DebuggerLegacyThread, ALegacyMoviesClipsAreAnnouncedAndTheirMembersAnswered) {
    test::MoviePlayer p;
    p.load(test::compileDescription("movie width=100 height=100 rate=24 version=8\n"
                                    "sprite inner\nend\n"
                                    "place inner depth=1 name=a\n"));
    uint64_t id = 0;
    p.enter([&] {
        DisplayNode* a = p.root()->node->childNamed("a");
        ASSERT_NE(a, nullptr);
        Raz1Object* clip = clipObjectOfNode(a);
        ASSERT_NE(clip, nullptr);
        clip->setMemberNumber("score", 3);
        id = uint64_t(reinterpret_cast<uintptr_t>(clip));
    });
    ASSERT_NE(id, 0u);
    // The debugger asks for the clip's members by the id it was shown,
    // then sets one.
    DebuggerPeer peer({"--send", "25:" + wireU64(id) + field("") + "02000000", "--send",
                       "11:" + wireU64(id) + field("score") + field("number") + field("4")});
    ASSERT_GT(peer.port(), 0);
    DebugSession session;
    p.enter([&] {
        PlayerDebuggerAgent agent(p.player, &session);
        agent.setMovie("app:/test.swf", 8);
        ASSERT_TRUE(agent.connectToHost("127.0.0.1", uint16_t(peer.port())));
        ASSERT_TRUE(pumpUntil(agent, [&] { return agent.messagesHandled() == 2; }));
        agent.close();
    });
    ASSERT_TRUE(waitFor([&] { return peer.done(); }));
    std::vector<std::string> log = peer.messages();
    auto has = [&](const std::string& line) { return std::find(log.begin(), log.end(), line) != log.end(); };
    EXPECT_TRUE(has("13 " + wireU64(id) + field("/a")));
    EXPECT_TRUE(has("13 feffffff" + field("_global")));
    // Squelched (the default) the members are not announced, but asked for
    // they are answered: the clip's record, then its members.
    bool answered = false;
    for (const std::string& line : log)
        if (line.rfind("30 ", 0) == 0 && line.find(wireU64(id) + field("score") + "0000") != std::string::npos)
            answered = true;
    EXPECT_TRUE(answered);
    p.enter([&] {
        Raz1Property* score = clipObjectOfNode(p.root()->node->childNamed("a"))->findMemberByName("score");
        ASSERT_NE(score, nullptr);
        EXPECT_EQ(score->value().numberValue(), 4);
    });
}

TEST(DebuggerHandshakeThread, AFrameThatTalkedHaltsThePlayerUntilTheAcknowledgement) {
    DebuggerPeer peer({"--hold", "go"});
    ASSERT_GT(peer.port(), 0);
    DebugSession session;
    PlayerDebuggerAgent agent(nullptr, &session);
    ASSERT_TRUE(agent.connectToHost("127.0.0.1", uint16_t(peer.port())));
    // The announcement talked: the first frame's end halts.
    agent.endOfFrame();
    EXPECT_TRUE(agent.halted());
    // The client holds its acknowledgement: the player stays halted
    // however often it ticks.
    for (int i = 0; i < 50; ++i) {
        EXPECT_TRUE(agent.tick());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    agent.sendTrace("go");
    ASSERT_TRUE(pumpUntil(agent, [&] { return !agent.halted(); }));
    EXPECT_FALSE(agent.tick());
    // The trace talked: this frame's end halts again; the client, released
    // now, acknowledges at once.
    agent.endOfFrame();
    EXPECT_TRUE(agent.halted());
    ASSERT_TRUE(pumpUntil(agent, [&] { return !agent.halted(); }));
    // A frame that sent nothing does not halt.
    agent.endOfFrame();
    EXPECT_FALSE(agent.halted());
    agent.close();
    ASSERT_TRUE(waitFor([&] { return peer.done(); }));
    std::vector<std::string> expected = {"26 0000000008", "12 " + field("movie") + "00", "15 ", "23 ", "25 ",
                                         "5 " + field("go"), "25 ", "2 "};
    EXPECT_EQ(peer.messages(), expected);
}

// Faults reach the debugger as their messages; under break_on_fault each
// asks the script to stop (reason 3), except one that comes while the
// debugger itself runs script.
TEST(DebuggerFaultThread, UnderBreakOnFaultAFaultAsksForAStopUnlessTheDebuggerEvaluates) {
    DebuggerPeer peer({"--send", "28:" + field("break_on_fault") + field("on")});
    ASSERT_GT(peer.port(), 0);
    DebugSession session;
    PlayerDebuggerAgent agent(nullptr, &session);
    ASSERT_TRUE(agent.connectToHost("127.0.0.1", uint16_t(peer.port())));
    ASSERT_TRUE(pumpUntil(agent, [&] { return agent.breakOnFault(); }));
    agent.setInEvaluation(true);
    agent.reportFault(kFaultCallDepth, 0, nullptr, nullptr);
    EXPECT_FALSE(agent.breakRequested());
    EXPECT_EQ(agent.suspendReason(), PlayerDebuggerAgent::kReasonNone);
    agent.setInEvaluation(false);
    agent.reportFault(kFaultTargetNotFound, 0, "_root.missing", "_level0");
    EXPECT_TRUE(agent.breakRequested());
    EXPECT_EQ(agent.suspendReason(), PlayerDebuggerAgent::kReasonFault);
    agent.close();
    ASSERT_TRUE(waitFor([&] { return peer.done(); }));
    std::vector<std::string> messages = peer.messages();
    EXPECT_NE(std::find(messages.begin(), messages.end(), "7 "), messages.end());
    EXPECT_NE(std::find(messages.begin(), messages.end(),
                        "6 " + field("Target not found: Target=\"_root.missing\" Base=\"_level0\"")),
              messages.end());
}

TEST(DebuggerFramingThread, AnOversizeFrameEndsTheConnection) {
    // A declared payload of 0x7FFFFFFF bytes.
    DebuggerPeer peer({"--raw", "ffffff7f0f000000"});
    ASSERT_GT(peer.port(), 0);
    DebugSession session;
    PlayerDebuggerAgent agent(nullptr, &session);
    ASSERT_TRUE(agent.connectToHost("127.0.0.1", uint16_t(peer.port())));
    ASSERT_TRUE(pumpUntil(agent, [&] { return !agent.isConnected(); }));
    EXPECT_FALSE(agent.isActive());
    EXPECT_EQ(agent.messagesHandled(), 0u);
}

TEST(DebuggerConnectThread, NoDebuggerThere) {
    int port;
    {
        DebuggerPeer gone({});
        port = gone.port();
    }
    ASSERT_GT(port, 0);
    DebugSession session;
    PlayerDebuggerAgent agent(nullptr, &session);
    EXPECT_FALSE(agent.connectToHost("127.0.0.1", uint16_t(port)));
    EXPECT_FALSE(agent.isConnected());
    agent.sendTrace("nobody hears this");
}

TEST(DebuggerListenThread, ADebuggerConnectsToTheLoopbackPort) {
    DebugSession session;
    PlayerDebuggerAgent agent(nullptr, &session);
    uint16_t port = agent.listen("", 0);
    ASSERT_NE(port, 0);
    std::thread client([port] {
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
            char buffer[4096];
            // Read until the player closes.
            while (::recv(fd, buffer, sizeof buffer, 0) > 0) {
            }
        }
        ::close(fd);
    });
    EXPECT_TRUE(agent.waitForDebugger(20000));
    EXPECT_TRUE(agent.isActive());
    agent.close();
    client.join();
}

// Messages of every type with random payloads (too short, too long, no
// string terminators) change nothing they should not and crash nothing.
TEST(DebuggerDispatch, EveryTypeWithRandomPayloads) {
    DebugSession session;
    PlayerDebuggerAgent agent(nullptr, &session);
    uint32_t seed = 777;
    auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return seed >> 16;
    };
    for (uint32_t type = 0; type < 70; ++type) {
        for (int round = 0; round < 20; ++round) {
            auto entry = std::make_unique<DebugInMessage>();
            for (int i = 0; i < 4; ++i)
                entry->bytes.push_back(uint8_t(type >> (8 * i)));
            size_t n = next() % 24;
            for (size_t i = 0; i < n; ++i)
                entry->bytes.push_back(uint8_t(next()));
            if (round == 0)
                entry->bytes.resize(next() % 4);  // shorter than its type
            agent.queue().append(std::move(entry));
        }
    }
    EXPECT_TRUE(agent.pump());
    EXPECT_FALSE(agent.pump());
    EXPECT_FALSE(agent.isConnected());
}

}  // namespace
}  // namespace tuvo
