// NetGroup over RTMFP on loopback UDP: four NetConnections of one player
// (four peers, each its own endpoint on its RtmfpNetworkHost thread) join one group
// through the test server built on the protocol library, which names each
// joiner the earlier members and introduces them. Checked: the join's
// status on the connection, neighbor events and counts, a post reaching
// every other member once with the digest of its AMF0 bytes as message id,
// a message routed to the member at a group address (python's digest of
// its peer-id discriminator), objects replicated to the member that wants
// them, and a member leaving; a second join of a group that shares it;
// routing and replication only where the specifier enables them.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "PlayerClassNumbers.h"
#include "player/api/net/NetBridgeObject.h"
#include "player/api/net/tests/RtmfpTestServer.h"
#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "player/core/PlayerTopScope.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/net/rtmfp/RtmfpCertificate.h"
#include "player/net/rtmfp/RtmfpCipher.h"
#include "player/net/rtmfp/RtmfpGroupStreamCodec.h"
#include "player/net/tests/LegacyNativeCalls.h"
#include "player/net/url/URLRequestObject.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {
namespace {

using testing::Lines;

class NetGroupThread : public testing::ScriptSocketHost {};

// The members' script for a group named name with posting and the server
// channel (the script gives onGroup and onJoin).
std::string postingGroupMembers(const std::string& name) {
    return "var spec:GroupSpecifier = new GroupSpecifier('" + name + "');\n"
           "spec.postingEnabled = true; spec.serverChannelEnabled = true;\n"
           "var text:String = spec.groupspecWithAuthorizations();\n"
           "var ncs:Array = [], groups:Array = [];\n"
           "URLRequestHeader.prototype.keep = [ncs, groups];\n";
}

// The same, whose members hear nothing of their groups (onGroup does
// nothing).
std::string postingGroup(const std::string& name) {
    return postingGroupMembers(name) + "function onGroup(i:int, g:NetGroup, info:Object):void {}\n";
}

TEST_F(NetGroupThread, MembersJoinPostRouteReplicateAndLeave) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string script =
        "var spec:GroupSpecifier = new GroupSpecifier('club');\n"
        "spec.postingEnabled = true; spec.routingEnabled = true;\n"
        "spec.objectReplicationEnabled = true; spec.serverChannelEnabled = true;\n"
        "var text:String = spec.groupspecWithAuthorizations();\n"
        "var ncs:Array = [], groups:Array = [], neighbors:Array = [0, 0, 0, 0];\n"
        "URLRequestHeader.prototype.keep = [ncs, groups];\n"
        "var postId:String = null, results:int = 0, phase:int = 0;\n"
        "function allLinked():Boolean {\n"
        "  for (var k:int = 0; k < 4; ++k) if (!groups[k] || groups[k].neighborCount != 3) return false;\n"
        "  return true;\n"
        "}\n"
        "function onGroup(i:int, g:NetGroup, info:Object):void {\n"
        "  switch (info.code) {\n"
        "  case 'NetGroup.Neighbor.Connect':\n"
        "    ++neighbors[i];\n"
        "    var other:int = -1;\n"
        "    for (var k:int = 0; k < 4; ++k) if (ncs[k] && ncs[k].connected && ncs[k].nearID == info.peerID) other = k;\n"
        "    trace('neighbor', i, other, info.neighbor == g.convertPeerIDToGroupAddress(info.peerID));\n"
        "    if (phase == 0 && allLinked()) {\n"
        "      phase = 1;\n"
        "      trace('linked', groups[0].neighborCount, groups[3].estimatedMemberCount >= 3);\n"
        "      postId = groups[0].post({text: 'hello', n: 7});\n"
        "      var before:NetGroupInfo = groups[0].info;\n"
        "      trace('info', before.postingSendDataBytesPerSecond, before.routingSendBytesPerSecond);\n"
        "      trace('posted', postId.length, groups[0].post({text: 'hello', n: 7}) == postId);\n"
        "    }\n"
        "    break;\n"
        "  case 'NetGroup.Posting.Notify':\n"
        "    trace('post', i, info.message.text, info.message.n, info.messageID == postId);\n"
        "    if (i == 3) trace('info after', groups[0].info.postingSendControlBytesPerSecond > 0);\n"
        "    if (i == 3) {\n"
        "      for (k = 0; k < 4; ++k) groups[k].receiveMode = 'nearest';\n"
        "      var target:String = groups[0].convertPeerIDToGroupAddress(ncs[2].nearID);\n"
        "      trace('send', groups[0].sendToNearest({to: target, text: 'for two'}, target),\n"
        "            groups[0].sendToNeighbor('x', 'sideways'));\n"
        "    }\n"
        "    break;\n"
        "  case 'NetGroup.SendTo.Notify':\n"
        "    if (!info.fromLocal) {\n"
        "      trace('hop', i, info.from == g.convertPeerIDToGroupAddress(ncs[0].nearID));\n"
        "      g.sendToNearest(info.message, info.message.to);\n"
        "    } else {\n"
        "      trace('arrived', i, info.message.text);\n"
        "      groups[0].addHaveObjects(0, 4);\n"
        "      groups[3].addWantObjects(0, 4);\n"
        "    }\n"
        "    break;\n"
        "  case 'NetGroup.Replication.Request':\n"
        "    g.writeRequestedObject(info.requestID, 'object ' + info.index);\n"
        "    break;\n"
        "  case 'NetGroup.Replication.Fetch.Result':\n"
        "    trace('object', i, info.index, info.object);\n"
        "    if (++results == 5) { trace('leaving'); groups[1].close(); }\n"
        "    break;\n"
        "  case 'NetGroup.Neighbor.Disconnect':\n"
        "    trace('gone', i, info.peerID == ncs[1].nearID, g.neighborCount);\n"
        "    break;\n"
        "  }\n"
        "}\n"
        "function onJoin(i:int, info:Object):void {\n"
        "  trace('group', i, info.code, info.level, info.group == groups[i]);\n"
        "  if (info.code == 'NetGroup.Connect.Success' && i < 3) member(i + 1);\n"
        "}\n" +
        testing::groupMemberScript(server.url("live")) + "member(0);\n";
    EXPECT_EQ(app(script), Lines{});
    Lines lines = serve("gone 3", 4000);
    // Every member joined, in turn, and the event names its group.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(testing::countOf(lines, "group " + std::to_string(i) + " NetGroup.Connect.Success status true"), 1) << i;
    // Each member linked to each other one once, and the neighbor's address
    // is the digest of its peer id.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            if (i != j) {
                EXPECT_EQ(testing::countOf(lines, "neighbor " + std::to_string(i) + " " + std::to_string(j) + " true"), 1)
                    << i << " " << j << "\n" << ::testing::PrintToString(lines);
            }
    EXPECT_EQ(testing::countOf(lines, "linked 3 true"), 1);
    EXPECT_EQ(testing::countOf(lines, "posted 64 true"), 1);
    // Nothing was sent before the post; its announcement went by the
    // posting control flows.
    EXPECT_EQ(testing::countOf(lines, "info 0 0"), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(testing::countOf(lines, "info after true"), 1);
    // The post reached each other member exactly once.
    EXPECT_EQ(testing::countOf(lines, "post 0 hello 7 true"), 0);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(testing::countOf(lines, "post " + std::to_string(i) + " hello 7 true"), 1) << i;
    // To member 2's address: one hop from member 0, then delivered there.
    EXPECT_EQ(testing::countOf(lines, "send sent error"), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(testing::countOf(lines, "hop 2 true"), 1);
    EXPECT_EQ(testing::countOf(lines, "arrived 2 for two"), 1);
    for (int index = 0; index < 5; ++index)
        EXPECT_EQ(testing::countOf(lines, "object 3 " + std::to_string(index) + " object " + std::to_string(index)), 1) << index;
    // Member 1 left: the others saw it go.
    EXPECT_EQ(testing::countOf(lines, "gone 3 true 2"), 1) << ::testing::PrintToString(lines);

    // The server told each joiner the members before it.
    Lines log = server.log();
    for (int told = 0; told < 4; ++told)
        EXPECT_EQ(std::count_if(log.begin(), log.end(),
                                [&](const std::string& l) { return l.find(" told " + std::to_string(told)) != std::string::npos; }),
                  1)
            << ::testing::PrintToString(log);
}

// A second NetGroup of one connection on a group it already joined shares
// the member's group: it hears at once of the neighbor linked before it
// came, then gets the posts as the first one does; once it closed, the
// first one still gets them and it gets nothing.
TEST_F(NetGroupThread, ASecondJoinOfTheGroupHearsItsPastAndSharesItsPosts) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string script =
        "var spec:GroupSpecifier = new GroupSpecifier('pair');\n"
        "spec.postingEnabled = true; spec.serverChannelEnabled = true;\n"
        "var text:String = spec.groupspecWithAuthorizations();\n"
        "var ncs:Array = [], groups:Array = [], twin:NetGroup = null;\n"
        "URLRequestHeader.prototype.keep = [ncs, groups];\n"
        "function onTwin(info:Object):void {\n"
        "  trace('twin', info.code, info.peerID == ncs[1].nearID, info.message);\n"
        "  if (info.code == 'NetGroup.Neighbor.Connect') groups[1].post('first');\n"
        "  if (info.code == 'NetGroup.Posting.Notify') { twin.close(); groups[1].post('second'); }\n"
        "}\n"
        "function onGroup(i:int, g:NetGroup, info:Object):void {\n"
        "  if (info.code == 'NetGroup.Neighbor.Connect' && i == 0 && !twin) {\n"
        "    twin = new NetGroup(ncs[0], text);\n"
        "    URLRequestHeader.prototype.twin = twin;\n"
        "    twin.addEventListener('netStatus', function(e:NetStatusEvent):void { onTwin(e.info); });\n"
        "  } else if (info.code == 'NetGroup.Posting.Notify') {\n"
        "    trace('post', i, info.message);\n"
        "  }\n"
        "}\n"
        "function onJoin(i:int, info:Object):void {\n"
        "  trace('group', i, info.code, info.group == groups[i] ? 'first' : info.group == twin ? 'twin' : 'other');\n"
        "  if (info.code == 'NetGroup.Connect.Success' && i == 0 && !twin) member(1);\n"
        "}\n" +
        testing::groupMemberScript(server.url("live")) + "member(0);\n";
    EXPECT_EQ(app(script), Lines{});
    Lines lines = serve("post 0 second", 4000);
    EXPECT_EQ(testing::countOf(lines, "group 0 NetGroup.Connect.Success twin"), 1) << ::testing::PrintToString(lines);
    // The neighbor linked before the twin joined is replayed to it, once.
    EXPECT_EQ(testing::countOf(lines, "twin NetGroup.Neighbor.Connect true undefined"), 1) << ::testing::PrintToString(lines);
    // Both groups of member 0 got the first post; only the first one the
    // post after the twin closed.
    EXPECT_EQ(testing::countOf(lines, "post 0 first"), 1);
    EXPECT_EQ(testing::countOf(lines, "twin NetGroup.Posting.Notify false first"), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(testing::countOf(lines, "post 0 second"), 1);
    EXPECT_EQ(testing::countOf(lines, "twin NetGroup.Posting.Notify false second"), 0);
    EXPECT_EQ(testing::countOf(lines, "group 0 NetGroup.Connect.Closed twin"), 1) << ::testing::PrintToString(lines);
}

// What a group's connection reports of it ("NetGroup.Connect.*") waits in
// the connection's status queue: the close of a group is heard after the
// code that closed it has run (and before the news of a later join).
TEST_F(NetGroupThread, AGroupsCloseIsHeardAfterTheCodeThatClosedIt) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string script =
        postingGroup("queue") +
        "function onJoin(i:int, info:Object):void {\n"
        "  trace('group', i, info.code, info.group == groups[i]);\n"
        "  if (info.code == 'NetGroup.Connect.Success' && i == 0) {\n"
        "    groups[0].close(); trace('closed 0');\n"
        "    member(1);\n"
        "  }\n"
        "}\n" +
        testing::groupMemberScript(server.url("live")) + "member(0);\n";
    EXPECT_EQ(app(script), Lines{});
    Lines lines = serve("group 1 NetGroup.Connect.Success true", 4000);
    EXPECT_EQ(lines, (Lines{"group 0 NetGroup.Connect.Success true", "closed 0",
                            "group 0 NetGroup.Connect.Closed true", "group 1 NetGroup.Connect.Success true"}));
}

// A group closed inside its own status handler stays joined until that
// delivery is over: the close waits for its connection's next per-frame
// service, which leaves the group and reports "NetGroup.Connect.Closed"
// then, once.
TEST_F(NetGroupThread, ACloseInsideTheGroupsOwnHandlerWaitsForTheConnectionsService) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string script =
        postingGroupMembers("inside") +
        "var asked:Boolean = false;\n"
        "function onGroup(i:int, g:NetGroup, info:Object):void {\n"
        "  if (i != 0 || info.code != 'NetGroup.Neighbor.Connect' || asked) return;\n"
        "  asked = true;\n"
        "  g.close(); g.close();\n"
        "  trace('close asked', g.neighborCount, g.post('still') != null);\n"
        "}\n"
        "function onJoin(i:int, info:Object):void {\n"
        "  if (info.code == 'NetGroup.Connect.Success' && i == 0) member(1);\n"
        "  if (info.code == 'NetGroup.Connect.Closed')\n"
        "    trace('closed', i, info.group == groups[i], groups[i].neighborCount);\n"
        "}\n" +
        testing::groupMemberScript(server.url("live")) + "member(0);\n";
    EXPECT_EQ(app(script), Lines{});
    Lines lines = serve("closed 0", 4000);
    lines.erase(std::remove_if(lines.begin(), lines.end(),
                               [](const std::string& l) { return l.rfind("close", 0) != 0; }),
                lines.end());
    EXPECT_EQ(lines, (Lines{"close asked 1 true", "closed 0 true 0"}));
    // Nothing is left to close.
    Lines later = serve("closed", 100);
    EXPECT_EQ(testing::countOf(later, "closed 0 true 0"), 0);
}

// The group's commands run through its legacy NetGroup object, a bound
// group (kind 41): legacy code calling that object's natives reaches the
// joined group as the script's commands do, in both directions.
TEST_F(NetGroupThread, ItsLegacyObjectRunsTheGroupsCommands) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string script =
        postingGroup("bridge") +
        "function onJoin(i:int, info:Object):void {\n"
        "  if (info.code != 'NetGroup.Connect.Success') return;\n"
        "  groups[0].receiveMode = NetGroupReceiveMode.NEAREST;\n"
        "  trace('joined', groups[0].receiveMode);\n"
        "}\n" +
        testing::groupMemberScript(server.url("live")) + "member(0);\n";
    EXPECT_EQ(app(script), Lines{});
    EXPECT_EQ(serve("joined", 4000), (Lines{"joined nearest"}));
    std::string mode, strategy, id;
    int32_t kind = -1;
    enterPlayer(player(), [&] {
        PlayerVMCore* core = static_cast<PlayerVMCore*>(player()->vmCore());
        PlayerTopScope* scope = core->toplevelForContext(host->movieSecurityContext(), nullptr);
        ScriptValue proto = objectToValue(scope->playerClass(kPlayerURLRequestHeader)->prototype());
        ScriptValue kept = scope->getPublicProperty(proto, core->internStringLatin1("keep"));
        auto at = [&](ScriptValue list, int i) {
            return scope->getPublicProperty(list, core->internStringLatin1(std::to_string(i).c_str()));
        };
        auto* group = static_cast<NetBridgeObject*>(asObject(at(at(kept, 1), 0)));
        ASSERT_NE(group, nullptr);
        Raz1Object* legacy = group->legacyObject();
        ASSERT_NE(legacy, nullptr);
        kind = legacy->kind();
        auto call = [&](uint32_t method, std::vector<Raz1Value> argv) {
            Raz1Value v = testing::callLegacyNative(player(), 2108, method, Raz1Value::fromObject(legacy),
                                                    std::move(argv));
            return testing::legacyText(player(), v);
        };
        // 347 the receive mode the script set; 356 sets the strategy the
        // script then reads; 344 posts a message (its id: the digest of its
        // AMF0 bytes).
        mode = call(347, {});
        call(356, {player()->raz1()->newString("rarestFirst")});
        id = call(344, {player()->raz1()->newString("legacy")});
    });
    EXPECT_EQ(kind, kRaz1KindNetGroup);
    EXPECT_EQ(mode, "nearest");
    const RtmfpBytes amf0{0x02, 0x00, 0x06, 'l', 'e', 'g', 'a', 'c', 'y'};
    EXPECT_EQ(id, rtmfpHex(rtmfpSha256(amf0)));
    EXPECT_EQ(app("var g:NetGroup = URLRequestHeader.prototype.keep[1][0];\n"
                  "trace('strategy', g.replicationStrategy); g.close();\n"),
              (Lines{"strategy rarestFirst"}));
}

// Without the legacy class a group has no legacy object, and no join
// (the join is the legacy object's): the connection hears nothing of it,
// its commands answer nothing (a post null, a count NaN) and its native
// getters refuse with Error 2154.
TEST_F(NetGroupThread, WithoutItsLegacyObjectAGroupAnswersNothing) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    enterPlayer(player(), [&] {
        SecurityContextScope scope(player(), host->movieSecurityContext());
        Raz1Object* global = player()->raz1()->currentGlobalObject();
        ASSERT_NE(global, nullptr);
        global->setMemberByName("NetGroup", Raz1Value::undefined(), 0);
    });
    std::string script =
        postingGroup("bare") +
        "var nc:NetConnection = new NetConnection(); ncs[0] = nc;\n"
        "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "  trace('connection', e.info.code);\n"
        "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "  var g:NetGroup = new NetGroup(nc, text); groups[0] = g;\n"
        "  trace('made', g.post('hello'), g.neighborCount, g.receiveMode);\n"
        "  try { g.info; } catch (e:Error) { trace('info', e.errorID); }\n"
        "  try { g.localCoverageFrom; } catch (e:Error) { trace('coverage', e.errorID); }\n"
        "  try { g.convertPeerIDToGroupAddress(nc.nearID); } catch (e:Error) { trace('address', e.errorID); }\n"
        "  g.close(); trace('done');\n"
        "});\n"
        "nc.connect('" + server.url("live") + "');\n";
    EXPECT_EQ(app(script), Lines{});
    EXPECT_EQ(serve("done", 4000), (Lines{"connection NetConnection.Connect.Success", "made null NaN null",
                                          "info 2154", "coverage 2154", "address 2154", "done"}));
    // No join, no close: nothing more reaches the connection.
    EXPECT_EQ(serve("NetGroup.", 300), (Lines{"(gave up waiting for NetGroup.)"}));
}

// A specifier may carry the announcement of a multicast stream in its
// canonical part: the group knows that stream from the join on, so its
// NetGroup hears it published without anybody announcing it.
TEST_F(NetGroupThread, AStreamTheSpecifierAnnouncesIsPublishedAtTheJoin) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    RtmfpStreamAnnouncement announcement;
    announcement.metadata = RtmfpBytes{'p', 'r', 'e'};
    announcement.key.assign(32, 0x71);
    RtmfpBytes options, value;
    appendRtmfpVlu(value, 0x01);
    appendRtmfpVlu(options, value.size());
    options.insert(options.end(), value.begin(), value.end());
    appendRtmfpOption(options, 0x21, announcement.encode());
    options.push_back(0);
    std::string specifier = "G:" + rtmfpHex(options);
    std::string script =
        "var ncs:Array = [], groups:Array = [];\n"
        "var text:String = '" + specifier + "';\n"
        "URLRequestHeader.prototype.keep = [ncs, groups];\n"
        "function onGroup(i:int, g:NetGroup, info:Object):void {\n"
        "  if (info.code == 'NetGroup.MulticastStream.PublishNotify') trace('published', info.name);\n"
        "}\n"
        "function onJoin(i:int, info:Object):void { trace('join', info.code); }\n" +
        testing::groupMemberScript(server.url("live")) + "member(0);\n";
    EXPECT_EQ(app(script), Lines{});
    Lines lines = serve("published", 4000);
    EXPECT_EQ(testing::countOf(lines, "join NetGroup.Connect.Success"), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(testing::countOf(lines, "published pre"), 1) << ::testing::PrintToString(lines);
}

// A member that replicates rarest first asks each neighbor for the objects
// fewest of its neighbors have: member 0 holds objects 0 to 19, member 1
// only 0 to 9, so member 2's first request to member 0 is for object 10,
// and member 1 is asked only for what it has.
TEST_F(NetGroupThread, ARarestFirstMemberAsksForWhatFewestNeighborsHave) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string script =
        "var spec:GroupSpecifier = new GroupSpecifier('rarity');\n"
        "spec.objectReplicationEnabled = true; spec.serverChannelEnabled = true;\n"
        "var text:String = spec.groupspecWithAuthorizations();\n"
        "var ncs:Array = [], groups:Array = [], fetched:int = 0, linked:Boolean = false;\n"
        "URLRequestHeader.prototype.keep = [ncs, groups];\n"
        "function onGroup(i:int, g:NetGroup, info:Object):void {\n"
        "  switch (info.code) {\n"
        "  case 'NetGroup.Neighbor.Connect':\n"
        "    if (i == 2 && g.neighborCount == 2 && !linked) { linked = true; trace('linked', g.replicationStrategy); }\n"
        "    break;\n"
        "  case 'NetGroup.Replication.Request':\n"
        "    trace('request', i, info.index);\n"
        "    g.writeRequestedObject(info.requestID, 'object ' + info.index);\n"
        "    break;\n"
        "  case 'NetGroup.Replication.Fetch.Result':\n"
        "    trace('fetched', info.index, info.object);\n"
        "    if (++fetched == 20) trace('all fetched');\n"
        "    break;\n"
        "  }\n"
        "}\n"
        "function onJoin(i:int, info:Object):void {\n"
        "  if (info.code != 'NetGroup.Connect.Success') return;\n"
        "  if (i == 0) { groups[0].addHaveObjects(0, 19); member(1); }\n"
        "  if (i == 1) { groups[1].addHaveObjects(0, 9); member(2); }\n"
        "  if (i == 2) groups[2].replicationStrategy = 'rarestFirst';\n"
        "}\n" +
        testing::groupMemberScript(server.url("live")) + "member(0);\n";
    EXPECT_EQ(app(script), Lines{});
    Lines lines = serve("linked rarestFirst", 4000);
    ASSERT_EQ(testing::countOf(lines, "linked rarestFirst"), 1) << ::testing::PrintToString(lines);
    // The neighbors' have-maps follow their links: a moment for them to
    // arrive before member 2 wants anything.
    serve("(nothing)", 100);
    EXPECT_EQ(app("URLRequestHeader.prototype.keep[1][2].addWantObjects(0, 19);\n"), Lines{});
    lines = serve("all fetched", 4000);
    ASSERT_EQ(testing::countOf(lines, "all fetched"), 1) << ::testing::PrintToString(lines);
    auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("request 0 ", 0) == 0; });
    ASSERT_NE(first, lines.end());
    EXPECT_EQ(*first, "request 0 10") << ::testing::PrintToString(lines);
    for (const std::string& l : lines)
        if (l.rfind("request 1 ", 0) == 0) {
            EXPECT_LT(std::stoi(l.substr(10)), 10) << l;
        }
    for (int index = 0; index < 20; ++index)
        EXPECT_EQ(testing::countOf(lines, "fetched " + std::to_string(index) + " object " + std::to_string(index)), 1)
            << index;
}

// Directed routing and object replication are the specifier's to enable:
// the same two members with both enabled route a message to a member's
// address and to every neighbor and replicate an object; with neither, the
// sends answer "error" and nothing is routed or requested.
class NetGroupCapabilityThread : public testing::ScriptSocketHost, public ::testing::WithParamInterface<bool> {};

TEST_P(NetGroupCapabilityThread, RoutingAndReplicationNeedTheSpecifiersConsent) {
    const bool enabled = GetParam();
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string flag = enabled ? "true" : "false";
    std::string script =
        "var spec:GroupSpecifier = new GroupSpecifier('consent');\n"
        "spec.postingEnabled = true; spec.serverChannelEnabled = true;\n"
        "spec.routingEnabled = " + flag + "; spec.objectReplicationEnabled = " + flag + ";\n"
        "var text:String = spec.groupspecWithAuthorizations();\n"
        "var ncs:Array = [], groups:Array = [];\n"
        "URLRequestHeader.prototype.keep = [ncs, groups];\n"
        "function onGroup(i:int, g:NetGroup, info:Object):void {\n"
        "  switch (info.code) {\n"
        "  case 'NetGroup.Neighbor.Connect':\n"
        "    if (i != 1) break;\n"
        "    groups[0].addHaveObjects(0, 0);\n"
        "    groups[1].addWantObjects(0, 0);\n"
        "    var one:String = groups[0].convertPeerIDToGroupAddress(ncs[1].nearID);\n"
        "    trace('send', groups[0].sendToNearest('to one', one), groups[0].sendToAllNeighbors('to all'));\n"
        "    break;\n"
        "  case 'NetGroup.SendTo.Notify': trace('routed', i, info.message); break;\n"
        "  case 'NetGroup.Replication.Request':\n"
        "    trace('request', i, info.index);\n"
        "    g.writeRequestedObject(info.requestID, 'object');\n"
        "    break;\n"
        "  case 'NetGroup.Replication.Fetch.Result': trace('fetched', i, info.object); break;\n"
        "  }\n"
        "}\n"
        "function onJoin(i:int, info:Object):void {\n"
        "  if (info.code == 'NetGroup.Connect.Success' && i == 0) member(1);\n"
        "}\n" +
        testing::groupMemberScript(server.url("live")) + "member(0);\n";
    EXPECT_EQ(app(script), Lines{});
    Lines lines = serve("fetched 1 object", 1000);
    std::string sends = enabled ? "send sent sent" : "send error error";
    EXPECT_EQ(testing::countOf(lines, sends), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(testing::countOf(lines, "routed 1 to one"), enabled ? 1 : 0) << ::testing::PrintToString(lines);
    EXPECT_EQ(testing::countOf(lines, "request 0 0"), enabled ? 1 : 0);
    EXPECT_EQ(testing::countOf(lines, "fetched 1 object"), enabled ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Specifiers, NetGroupCapabilityThread, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Enabled" : "Disabled"; });

TEST_F(NetGroupThread, AGroupNeedsAConnectedRtmfpConnection) {
    testing::RtmfpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string script =
        "var nc:NetConnection = new NetConnection();\n"
        "URLRequestHeader.prototype.keep = nc;\n"
        "function attempt(what:String, c:NetConnection, spec:String):void {\n"
        "  try { new NetGroup(c, spec); trace(what, 'made'); }\n"
        "  catch (e:Error) { trace(what, e.errorID); }\n"
        "}\n"
        "attempt('null', null, 'G:');\n"
        "attempt('unconnected', nc, 'G:');\n"
        "var local:NetConnection = new NetConnection(); local.connect(null);\n"
        "attempt('local', local, 'G:');\n"
        "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "  trace('status', e.info.code, e.info.level);\n"
        "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "  var bad:NetGroup = new NetGroup(nc, 'not a group');\n"
        "  URLRequestHeader.prototype.bad = bad;\n"
        "  trace('bad', bad.neighborCount, bad.post('x'), bad.sendToAllNeighbors('x'), bad.replicationStrategy);\n"
        "  try { bad.addHaveObjects(-1, 3); } catch (e:Error) { trace('range', e.errorID); }\n"
        "  try { bad.addWantObjects(0, 9007199254740994); } catch (e:Error) { trace('range', e.errorID); }\n"
        "});\n"
        "nc.connect('" + server.url("live") + "');\n";
    EXPECT_EQ(app(script), (Lines{"null 2007", "unconnected 2126", "local 2129"}));
    Lines lines = serve("NetGroup.Connect.Failed");
    EXPECT_EQ(lines, (Lines{"status NetConnection.Connect.Success status", "bad 0 null error error", "range 2006",
                            "range 2006", "status NetGroup.Connect.Failed error"}));
}

}  // namespace
}  // namespace tuvo
