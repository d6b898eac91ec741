// The legacy NetGroup (native class 2108) over RTMFP on loopback UDP: two
// legacy NetConnections of one player join a group through the test
// server built on the protocol library; the join's outcome and the close
// reach the connection with info.group, the group hears its neighbor, a
// post reaches the other member with the digest of its AMF0 bytes as its
// id, and the counts and modes answer; a group on a connection without
// groups is not made, and a text that is no group specifier fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "player/api/net/tests/RtmfpTestServer.h"
#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/net/tests/LegacyNativeCalls.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace legacy_net_group_thread_test {

using testing::Lines;

constexpr uint32_t kGroupClass = 2108, kConnectionClass = 2100;
enum : uint32_t { kClose = 0, kJoin = 203, kPost = 344, kSendToNeighbor = 346, kGetReceiveMode = 347,
                  kSetReceiveMode = 348, kGetNeighborCount = 350, kGetReplicationStrategy = 355 };

std::string member(CorePlayer* player, Raz1Value o, const char* name) { return testing::legacyMember(player, o, name); }

// When set, the group that hears its first neighbor closes itself inside
// that onStatus, and notes "WHO closing COUNT" (its neighbor count then).
bool closeOnNeighbor = false;

// onStatus of a connection or a group: "WHO CODE", with the group's name
// after it when the info names a group, and the message's text and id
// of a post.
void onStatus(Raz1NativeCall& call) {
    Raz1Value info = call.arg(0);
    std::string line = member(call.player, call.thisValue, "who") + " " + member(call.player, info, "code");
    Raz1Value group;
    if (info.isObject() && call.player->raz1()->getMemberByName(info.object(), "group", &group, 0, nullptr))
        line += " " + member(call.player, group, "who");
    Raz1Value message;
    if (info.isObject() && call.player->raz1()->getMemberByName(info.object(), "message", &message, 0, nullptr))
        line += " " + member(call.player, message, "text") + " " + member(call.player, info, "messageID");
    testing::legacyHeard->push_back(line);
    if (closeOnNeighbor && member(call.player, info, "code") == "NetGroup.Neighbor.Connect") {
        closeOnNeighbor = false;
        testing::callLegacyNative(call.player, kGroupClass, kClose, call.thisValue, {});
        std::string count = testing::legacyText(
            call.player, testing::callLegacyNative(call.player, kGroupClass, kGetNeighborCount, call.thisValue, {}));
        testing::legacyHeard->push_back(member(call.player, call.thisValue, "who") + " closing " + count);
    }
}

class LegacyNetGroupThread : public testing::LegacyNamedObjectsHost<testing::ScriptSocketHost, onStatus> {
protected:
    Raz1Object* join(const char* who, Raz1Object* nc, const std::string& specifier) {
        Raz1Object* g = nullptr;
        legacy([&] {
            Raz1Object* proto = player->raz1()->newObject();
            g = named(player->raz1()->newObject(), who);
            g->setProto(Raz1Value::fromObject(proto), 0);
            testing::callLegacyNative(
                player, kGroupClass, kJoin, Raz1Value::undefined(),
                {Raz1Value::fromObject(g), Raz1Value::fromObject(nc), player->raz1()->newString(specifier.c_str())});
        });
        return g;
    }
    std::string command(Raz1Object* g, uint32_t method, std::vector<Raz1Value> argv = {}) {
        std::string answer;
        legacy([&] {
            answer = testing::legacyText(
                player, testing::callLegacyNative(player, kGroupClass, method, Raz1Value::fromObject(g), argv));
        });
        return answer;
    }
    Lines pump(const std::string& until, int rounds = 4000) {
        return serveUntil(until, rounds, [&] {
            Lines taken;
            taken.swap(lines);
            return taken;
        });
    }
    // A group specifier with posting, as the script class writes it.
    std::string specifier() {
        Lines made = app("var spec:GroupSpecifier = new GroupSpecifier('club');\n"
                         "spec.postingEnabled = true; spec.serverChannelEnabled = true;\n"
                         "trace(spec.groupspecWithAuthorizations());\n");
        return made.empty() ? std::string() : made[0];
    }
};

TEST_F(LegacyNetGroupThread, MembersJoinHearEachOtherPostAndClose) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string spec = specifier();
    ASSERT_EQ(spec.rfind("G:", 0), 0u) << spec;
    Raz1Object* nc0 = connect("nc0", server.url("live"));
    EXPECT_EQ(pump("nc0 NetConnection.Connect."), Lines{"nc0 NetConnection.Connect.Success"});
    Raz1Object* g0 = join("g0", nc0, spec);
    EXPECT_EQ(pump("NetGroup.Connect."), Lines{"nc0 NetGroup.Connect.Success g0"});
    Raz1Object* nc1 = connect("nc1", server.url("live"));
    EXPECT_EQ(pump("nc1 NetConnection.Connect."), Lines{"nc1 NetConnection.Connect.Success"});
    Raz1Object* g1 = join("g1", nc1, spec);
    Lines joined = pump("g0 NetGroup.Neighbor.Connect");
    if (testing::countOf(joined, "g1 NetGroup.Neighbor.Connect") == 0) {
        Lines more = pump("g1 NetGroup.Neighbor.Connect");
        joined.insert(joined.end(), more.begin(), more.end());
    }
    EXPECT_EQ(testing::countOf(joined, "nc1 NetGroup.Connect.Success g1"), 1) << ::testing::PrintToString(joined);
    EXPECT_EQ(testing::countOf(joined, "g0 NetGroup.Neighbor.Connect"), 1) << ::testing::PrintToString(joined);
    EXPECT_EQ(testing::countOf(joined, "g1 NetGroup.Neighbor.Connect"), 1) << ::testing::PrintToString(joined);
    EXPECT_EQ(command(g0, kGetNeighborCount), "1");
    EXPECT_EQ(command(g0, kGetReceiveMode), "exact");
    command(g0, kSetReceiveMode, {player->raz1()->newString("nearest")});
    EXPECT_EQ(command(g0, kGetReceiveMode), "nearest");
    command(g0, kSetReceiveMode, {player->raz1()->newString("sideways")});
    EXPECT_EQ(command(g0, kGetReceiveMode), "nearest");
    EXPECT_EQ(command(g0, kGetReplicationStrategy), "lowestFirst");
    EXPECT_EQ(command(g0, kSendToNeighbor, {player->raz1()->newString("x"), player->raz1()->newString("sideways")}),
              "error");
    std::string id;
    legacy([&] {
        Raz1Object* message = player->raz1()->newObject();
        message->setMemberString("text", "hello");
        id = testing::legacyText(player, testing::callLegacyNative(player, kGroupClass, kPost, Raz1Value::fromObject(g0),
                                                                   {Raz1Value::fromObject(message)}));
    });
    EXPECT_EQ(id.size(), 64u) << id;
    // The group's coverage notices may come at any time.
    Lines posted = pump("Posting.Notify");
    EXPECT_EQ(testing::countOf(posted, "g1 NetGroup.Posting.Notify hello " + id), 1) << ::testing::PrintToString(posted);
    EXPECT_EQ(testing::countOf(posted, "g0 NetGroup.Posting.Notify hello " + id), 0);
    lines.clear();
    command(g1, kClose);
    EXPECT_EQ(lines, Lines{"nc1 NetGroup.Connect.Closed g1"});
    lines.clear();
    command(g1, kClose);
    EXPECT_EQ(lines, Lines{});
    EXPECT_EQ(command(g1, kPost, {player->raz1()->newString("late")}), "null");
}

// A group that closes inside its own onStatus stays joined until that
// handler is done: the close waits for the connection's next per-frame
// service, which leaves the group and tells the connection.
TEST_F(LegacyNetGroupThread, ACloseInsideItsOwnOnStatusWaitsForTheConnectionsService) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string spec = specifier();
    Raz1Object* nc0 = connect("nc0", server.url("live"));
    EXPECT_EQ(pump("nc0 NetConnection.Connect."), Lines{"nc0 NetConnection.Connect.Success"});
    join("g0", nc0, spec);
    EXPECT_EQ(pump("NetGroup.Connect."), Lines{"nc0 NetGroup.Connect.Success g0"});
    closeOnNeighbor = true;
    Raz1Object* nc1 = connect("nc1", server.url("live"));
    EXPECT_EQ(pump("nc1 NetConnection.Connect."), Lines{"nc1 NetConnection.Connect.Success"});
    join("g1", nc1, spec);
    Lines heard = pump("Connect.Closed");
    closeOnNeighbor = false;
    heard.erase(std::remove_if(heard.begin(), heard.end(),
                               [](const std::string& l) {
                                   return l.find("closing") == std::string::npos && l.find("Closed") == std::string::npos;
                               }),
                heard.end());
    ASSERT_EQ(heard.size(), 2u) << ::testing::PrintToString(heard);
    EXPECT_EQ(heard[0].substr(heard[0].find(' ')), " closing 1");
    // Either group may hear its neighbor first.
    EXPECT_EQ(heard[1], heard[0][1] == '0' ? "nc0 NetGroup.Connect.Closed g0" : "nc1 NetGroup.Connect.Closed g1");
}

TEST_F(LegacyNetGroupThread, GroupsThatCannotJoin) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    // The null connection carries no groups: no group is made.
    Raz1Object* local = connect("local", "");
    lines.clear();
    Raz1Object* none = join("none", local, "G:00");
    EXPECT_EQ(none->kind(), kRaz1KindObject);
    EXPECT_EQ(lines, Lines{});
    // A text that is no group specifier fails on the connection.
    Raz1Object* nc = connect("nc", server.url("live"));
    EXPECT_EQ(pump("nc NetConnection.Connect."), Lines{"nc NetConnection.Connect.Success"});
    Raz1Object* bad = join("bad", nc, "club");
    EXPECT_EQ(bad->kind(), kRaz1KindNetGroup);
    Lines failed = pump("NetGroup.Connect.");
    EXPECT_EQ(failed, Lines{"nc NetGroup.Connect.Failed bad"});
    EXPECT_EQ(command(bad, kGetNeighborCount), "0");
}

}  // namespace legacy_net_group_thread_test
}  // namespace tuvo
