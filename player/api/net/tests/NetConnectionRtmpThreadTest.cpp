// NetConnection and NetStream over RTMP against a real media server on
// loopback (nginx with its RTMP module): the handshake and the connect
// command with the server's own status info, a call whose result comes
// back to the responder, the close, an application the server does not
// have, a port nobody listens on, and a file the server plays. A python
// server written from the protocol's formats (rtmp_test_peer.py) sends
// what nginx does not: errors of calls, status messages, the server's own
// calls of the client's methods, and a broken protocol.
#include <gtest/gtest.h>

#include <spawn.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>

#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/api/net/tests/RtmpTestServers.h"
#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "player/api/net/tests/TracedConnection.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/net/tests/PythonPeer.h"
#include "vm/gc/tests/SanitizedBuild.h"

namespace tuvo {
namespace {

using testing::Lines;

using testing::kListenStatus;
using testing::tracedConnection;

class NetConnectionRtmpThread : public testing::ScriptSocketHost {};

TEST_F(NetConnectionRtmpThread, ConnectsToTheServerCallsItAndCloses) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0) << "nginx with its RTMP module did not start";
    EXPECT_EQ(app(std::string(kListenStatus) +
                  "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                  "URLRequestHeader.prototype.keep = nc;\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
                  "  trace('info', e.info.description, e.info.objectEncoding);\n"
                  "  nc.call('createStream', new Responder(function(id:*):void {\n"
                  "    trace('stream', typeof id, id > 0);\n"
                  "    nc.close(); trace('closed', nc.connected);\n"
                  "  }, function(info:Object):void { trace('failed', info.code); }));\n"
                  "});\n"
                  "nc.connect('" + server.url("live") + "');\n"
                  "trace('connecting', nc.connected, nc.uri == '" + server.url("live") + "');\n"),
              (Lines{"connecting false true"}));
    Lines lines = serve("closed");
    EXPECT_EQ(lines, (Lines{"status NetConnection.Connect.Success status true", "info Connection succeeded. 3",
                            "stream number true", "status NetConnection.Connect.Closed status false",
                            "closed false"}))
        << server.errorLog();
}

// A URI that names no server completes against the content's: from a
// file, the server of "rtmp::PORT/app" is this host's; the connection
// keeps the URI it was given. One without a "/" names nothing to complete.
TEST(NetConnectionRtmpUriThread, ARelativeUriReachesTheContentsHost) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0) << "nginx with its RTMP module did not start";
    std::string relative = "rtmp::" + std::to_string(server.port()) + "/live";
    Lines trace = testing::playAlongServer(
        "      var nc:NetConnection = new NetConnection();\n"
        "      keep.push(nc);\n"
        "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        trace('status', e.info.code);\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        trace('uri', nc.uri); nc.close(); trace('closed');\n"
        "      });\n"
        "      try { new NetConnection().connect('rtmp:live'); } catch (e:ArgumentError) { trace('no host', e.errorID); }\n"
        "      nc.connect('" + relative + "');\n",
        "closed", 8000, "", "    public var keep:Array = [];\n");
    EXPECT_EQ(trace, (Lines{"no host 2004", "status NetConnection.Connect.Success", "uri " + relative, "closed"}))
        << server.errorLog();
}

TEST_F(NetConnectionRtmpThread, AnEncodingZeroConnectionSpeaksAmf0) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(app(std::string(kListenStatus) +
                  "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                  "nc.objectEncoding = 0;\n"
                  "URLRequestHeader.prototype.keep = nc;\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
                  "  trace('info', e.info.objectEncoding);\n"
                  "  nc.call('createStream', new Responder(function(id:*):void { trace('stream', id > 0); }));\n"
                  "});\n"
                  "nc.connect('" + server.url("vod") + "');\n"),
              (Lines{}));
    Lines lines = serve("stream");
    EXPECT_EQ(lines, (Lines{"status NetConnection.Connect.Success status true", "info 0", "stream true"}))
        << server.errorLog();
}

TEST_F(NetConnectionRtmpThread, AConnectionTheServerRefusesOrNobodyAnswersFails) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0);
    for (const std::string& url : {server.url("nosuchapp"),
                                   "rtmp://127.0.0.1:" + std::to_string(testing::closedPort()) + "/live"}) {
        EXPECT_EQ(app(std::string(kListenStatus) +
                      "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                      "URLRequestHeader.prototype.keep = nc;\n"
                      "nc.connect('" + url + "');\n"),
                  (Lines{}));
        EXPECT_EQ(serve("Connect."), (Lines{"status NetConnection.Connect.Failed error false"})) << url;
    }
}

// The test peer's server, written from the protocol's message formats:
// what a server may send a client beyond what nginx does.
class NetConnectionRtmpPeerThread : public testing::ScriptSocketHost,
                                    public ::testing::WithParamInterface<int> {};

TEST_P(NetConnectionRtmpPeerThread, ResultsErrorsStatusAndTheServersCallsOfTheClient) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
    ASSERT_GT(peer.port(), 0);
    std::string encoding = std::to_string(GetParam());
    EXPECT_EQ(app(std::string(kListenStatus) +
                  "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                  "nc.objectEncoding = " + encoding + ";\n"
                  "URLRequestHeader.prototype.keep = nc;\n"
                  "nc.client = {\n"
                  "  greet: function(s:String):void { trace('greet', s); },\n"
                  "  add: function(a:Number, b:Number):Number { trace('add', a, b); return a + b; },\n"
                  "  done: function():void {\n"
                  "    nc.call('report', new Responder(function(lines:Array):void {\n"
                  "      for each (var l:String in lines) trace('server', l);\n"
                  "      trace('reported');\n"
                  "    }));\n"
                  "  }\n"
                  "};\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
                  "  trace('welcome', e.info.description, e.info.objectEncoding);\n"
                  "  nc.call('echo', new Responder(function(r:Object):void { trace('echo', r.a, r.b); }), {a: 1, b: 'two'});\n"
                  "  nc.call('fail', new Responder(function(r:Object):void { trace('fail result'); },\n"
                  "                                function(info:Object):void { trace('fail', info.code); }));\n"
                  "  nc.call('fail', null);\n"
                  "  nc.call('fail', new Responder(function(r:Object):void {}));\n"
                  "  nc.call('serve', null);\n"
                  "});\n"
                  "nc.connect('rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls');\n"),
              (Lines{}));
    Lines lines = serve("reported");
    EXPECT_EQ(lines, (Lines{"status NetConnection.Connect.Success status true", "welcome welcome " + encoding,
                            "echo 1 two", "fail Test.Failed", "status Test.Failed error true",
                            "status Test.Status status true", "greet hi", "add 2 3",
                            // What the server received after connect, in order.
                            "server echo 2 {a:1,b:two}", "server fail 3 ", "server fail 0 ", "server fail 4 ",
                            "server serve 0 ", "server _result 5 5",
                            "server _error 6 {code:NetConnection.Call.Failed,level:error}", "reported"}));
}

INSTANTIATE_TEST_SUITE_P(Encodings, NetConnectionRtmpPeerThread, ::testing::Values(0, 3),
                         [](const ::testing::TestParamInfo<int>& info) { return "Amf" + std::to_string(info.param); });

// Results in AMF3 behind the AMF0 marker: one large enough that
// collections run while it is read (300,000 small arrays, 2 MB) reaches
// its responder whole; arrays nested 50,000 deep are more than the reader
// goes into, and the call's result is then lost, not the player. (Not under
// the thread sanitizer, whose shadow call stack is shallower than that.)
TEST_F(NetConnectionRtmpThread, ALargeOrDeepAmf3ResultIsReadWithoutLosingThePlayer) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
    ASSERT_GT(peer.port(), 0);
    const bool tooDeep = !test::threadSanitizerLinked();
    EXPECT_EQ(app(std::string(kListenStatus) +
                  "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                  "URLRequestHeader.prototype.keep = nc;\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code != 'NetConnection.Connect.Success') return;\n" +
                  std::string(tooDeep ? "  nc.call('deep', new Responder(function(r:*):void { trace('deep', typeof r); }), 50000);\n"
                                      : "") +
                  "  nc.call('many', new Responder(function(r:Array):void {\n"
                  "    var sum:Number = 0; for each (var a:Array in r) sum += a[0];\n"
                  "    trace('many', r.length, sum, r[299999][1]);\n"
                  "    nc.call('deep', new Responder(function(d:Array):void {\n"
                  "      var x:* = d, depth:int = 0; while (x is Array) { x = x[0]; ++depth; }\n"
                  "      trace('deep', depth, x);\n"
                  "    }), 100);\n"
                  "  }), 300000);\n"
                  "});\n"
                  "nc.connect('rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls');\n"),
              (Lines{}));
    // The peer writes 300,000 records in another process: on a loaded
    // machine that takes seconds of wall time whatever the rounds.
    EXPECT_EQ(serveUntil("deep 100 7", 3000, [&] { return trace(); }, std::chrono::seconds(60)),
              (Lines{"status NetConnection.Connect.Success status true", "many 300000 44999850000 n999",
                     "deep 100 7"}));
}

// A client's method that throws: one "asyncError" on the connection,
// error 2095 naming the class and the method and carrying what was thrown;
// the server hears the call failed.
TEST_F(NetConnectionRtmpThread, AClientMethodThatThrowsIsOneAsyncErrorAndTheServersCallFails) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
    ASSERT_GT(peer.port(), 0);
    EXPECT_EQ(app(std::string(kListenStatus) +
                  "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                  "URLRequestHeader.prototype.keep = nc;\n"
                  "nc.client = {\n"
                  "  boom: function():void { throw new Error('kaboom'); },\n"
                  "  done: function():void {\n"
                  "    nc.call('report', new Responder(function(lines:Array):void {\n"
                  "      for each (var l:String in lines) trace('server', l);\n"
                  "      trace('reported');\n"
                  "    }));\n"
                  "  }\n"
                  "};\n"
                  "nc.addEventListener('asyncError', function(e:AsyncErrorEvent):void {\n"
                  "  trace('async', e.type, e.text, e.errorID, e.error.message);\n"
                  "  nc.call('invoke', null, 'done');\n"
                  "});\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code == 'NetConnection.Connect.Success') nc.call('invoke', null, 'boom');\n"
                  "});\n"
                  "nc.connect('rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls');\n"),
              (Lines{}));
    EXPECT_EQ(serve("reported"),
              (Lines{"status NetConnection.Connect.Success status true",
                     "async asyncError Error #2095 2095 kaboom",
                     "server invoke 0 boom", "server invoke 0 done",
                     "server _error 7 {code:NetConnection.Call.Failed,level:error}", "reported"}));
}

// What a server may call on the client: a method its class or a base
// class declares, and a function the object itself holds; nothing that
// lives on a prototype (Object.prototype's own members, or a function
// script code put there) answers the server, which hears the call failed.
TEST_F(NetConnectionRtmpThread, TheServerReachesOnlyTheClientsOwnAndItsClassMethods) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
    ASSERT_GT(peer.port(), 0);
    const char* names[] = {"declared", "inherited", "own", "onPrototype", "onObjectPrototype",
                           "toString", "hasOwnProperty", "constructor"};
    std::string invokes;
    for (const char* name : names)
        invokes += std::string("    nc.call('invoke', null, '") + name + "');\n";
    EXPECT_EQ(app(std::string(kListenStatus) +
                  "class Handlers {\n"
                  "  public function inherited():String { trace('inherited'); return 'i'; }\n"
                  "}\n"
                  "dynamic class Client extends Handlers {\n"
                  "  public function declared():String { trace('declared'); return 'd'; }\n"
                  "}\n"
                  "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                  "URLRequestHeader.prototype.keep = nc;\n"
                  "Client.prototype.onPrototype = function():String { trace('leak prototype'); return 'p'; };\n"
                  "Object.prototype.onObjectPrototype = function():String { trace('leak object'); return 'o'; };\n"
                  "var client:Client = new Client();\n"
                  "client.own = function():String { trace('own'); return 'w'; };\n"
                  "client.done = function():void {\n"
                  "  nc.call('report', new Responder(function(lines:Array):void {\n"
                  "    for (var i:int = 0; i < lines.length; ++i) if (lines[i].indexOf('invoke') != 0) trace('server', lines[i]);\n"
                  "    trace('reported');\n"
                  "  }));\n"
                  "};\n"
                  "nc.client = client;\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code != 'NetConnection.Connect.Success') return;\n" +
                  invokes +
                  "    nc.call('invoke', null, 'done');\n"
                  "});\n"
                  "nc.connect('rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls');\n"),
              (Lines{}));
    const std::string failed = "server _error 7 {code:NetConnection.Call.Failed,level:error}";
    EXPECT_EQ(serve("reported"),
              (Lines{"status NetConnection.Connect.Success status true", "declared", "inherited", "own",
                     "server _result 7 d", "server _result 7 i", "server _result 7 w", failed, failed, failed,
                     failed, failed, "reported"}));
}

// The server's call "close": a client without a close method leaves it to
// the connection, which closes; a client's own close is all that runs.
TEST_F(NetConnectionRtmpThread, TheServersCloseCallClosesUnlessTheClientTakesIt) {
    for (bool clientCloses : {false, true}) {
        testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
        ASSERT_GT(peer.port(), 0);
        std::string client = clientCloses ? "{close: function():void { trace('client close', nc.connected); }}" : "{}";
        EXPECT_EQ(app(std::string(kListenStatus) +
                      "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                      "URLRequestHeader.prototype.keep = nc;\n"
                      "nc.client = " + client + ";\n"
                      "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                      "  if (e.info.code == 'NetConnection.Connect.Success') nc.call('invoke', null, 'close');\n"
                      "});\n"
                      "nc.connect('rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls');\n"),
                  (Lines{}));
        if (clientCloses) {
            EXPECT_EQ(serve("client close"),
                      (Lines{"status NetConnection.Connect.Success status true", "client close true"}));
        } else {
            EXPECT_EQ(serve("Connect.Closed"), (Lines{"status NetConnection.Connect.Success status true",
                                                       "status NetConnection.Connect.Closed status false"}));
        }
    }
}

// What a script sees of a server connection's statuses: a connect or a
// close from inside one of its status handlers is refused (IOError 2132;
// the close does nothing), and the end the server makes is one close,
// after which the script's own close reports nothing more.
TEST_F(NetConnectionRtmpThread, ItsStatusHandlersCannotReconnectAndItsEndIsHeardOnce) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
    ASSERT_GT(peer.port(), 0);
    std::string url = "rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls";
    EXPECT_EQ(app(tracedConnection(
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
                  "  try { nc.connect('" + url + "'); } catch (err:IOError) { trace('nested', err.errorID); }\n"
                  "  nc.close(); trace('still', nc.connected, nc.uri == '" + url + "');\n"
                  "  nc.call('bye', null);\n"
                  "});\n"
                  "var t:Timer = new Timer(100, 1); URLRequestHeader.prototype.timer = t;\n"
                  "t.addEventListener('timer', function(e:TimerEvent):void { nc.close(); trace('closed', nc.connected); });\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code == 'NetConnection.Connect.Closed') t.start();\n"
                  "});\n"
                  "nc.connect('" + url + "');\n")),
              (Lines{}));
    EXPECT_EQ(serve("Connect.Closed"),
              (Lines{"status NetConnection.Connect.Success status true", "nested 2132", "still true true",
                     "status NetConnection.Connect.Closed status false"}));
    EXPECT_EQ(advance(200), Lines{"closed false"});
}

// A close ends a connection still waiting for the server's answer: it is
// heard as the connection's close ("NetConnection.Connect.Closed", at
// once), and the answer nginx sends is not heard after it. A second connect
// in its place closes it the same way; only the second one is answered.
TEST_F(NetConnectionRtmpThread, AConnectCutShortIsHeardAsItsCloseAndNothingAfter) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0) << "nginx with its RTMP module did not start";
    struct Case {
        const char* then;
        Lines answered;
    } cases[] = {
        {"nc.close();", {}},
        {"nc.connect(url);", {"status NetConnection.Connect.Success status true"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.then);
        EXPECT_EQ(app(tracedConnection("var url:String = '" + server.url("live") + "';\n"
                                           "nc.connect(url);\n" + c.then + "\n"
                                           "trace('after', nc.connected);\n")),
                  (Lines{"status NetConnection.Connect.Closed status false", "after false"}));
        if (!c.answered.empty()) {
            EXPECT_EQ(serve("Connect.Success"), c.answered) << server.errorLog();
        }
        // Long enough for nginx to answer a connect many times over.
        EXPECT_EQ(serve("status", 150), (Lines{"(gave up waiting for status)"})) << server.errorLog();
    }
}

// The test peer's "media" server keeps a connection's streams past its end
// (capabilities bit 0x20), the "calls" server does not; either way a
// connection's end is heard once. The content's close is heard at once and
// the transport's end that follows it is not; a stream made on the
// connection stays the script's to close. The server's end is heard as one
// close, and a close after it reports nothing.
class NetConnectionRtmpEndThread : public testing::ScriptSocketHost,
                                   public ::testing::WithParamInterface<const char*> {};

TEST_P(NetConnectionRtmpEndThread, TheContentsCloseIsHeardOnce) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {GetParam()});
    ASSERT_GT(peer.port(), 0);
    // The close comes from a timer: a status handler's close is ignored.
    EXPECT_EQ(app(tracedConnection(
                  "var ns:NetStream;\n"
                  "var t:Timer = new Timer(100, 1); URLRequestHeader.prototype.timer = t;\n"
                  "t.addEventListener('timer', function(e:TimerEvent):void {\n"
                  "  nc.close(); trace('closed', nc.connected);\n"
                  "  nc.close(); trace('again', nc.connected);\n"
                  "  ns.close(); trace('stream closed');\n"
                  "});\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
                  "  ns = new NetStream(nc); URLRequestHeader.prototype.ns = ns;\n"
                  "  t.start();\n"
                  "});\n"
                  "nc.connect('rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls');\n")),
              (Lines{}));
    EXPECT_EQ(serve("Connect.Success"), (Lines{"status NetConnection.Connect.Success status true"}));
    EXPECT_EQ(advance(200), (Lines{"status NetConnection.Connect.Closed status false", "closed false", "again false",
                                   "stream closed"}));
    EXPECT_EQ(serve("status", 150), (Lines{"(gave up waiting for status)"}));
}

TEST_P(NetConnectionRtmpEndThread, TheServersEndIsHeardOnce) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {GetParam()});
    ASSERT_GT(peer.port(), 0);
    EXPECT_EQ(app(tracedConnection(
                  "var t:Timer = new Timer(100, 1); URLRequestHeader.prototype.timer = t;\n"
                  "t.addEventListener('timer', function(e:TimerEvent):void { nc.close(); trace('closed', nc.connected); });\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code == 'NetConnection.Connect.Success') {\n"
                  "    URLRequestHeader.prototype.ns = new NetStream(nc);\n"
                  "    nc.call('bye', null);\n"
                  "  } else if (e.info.code == 'NetConnection.Connect.Closed') {\n"
                  "    t.start();\n"
                  "  }\n"
                  "});\n"
                  "nc.connect('rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls');\n")),
              (Lines{}));
    EXPECT_EQ(serve("Connect.Closed"),
              (Lines{"status NetConnection.Connect.Success status true",
                     "status NetConnection.Connect.Closed status false"}));
    EXPECT_EQ(advance(200), (Lines{"closed false"}));
    EXPECT_EQ(serve("status", 150), (Lines{"(gave up waiting for status)"}));
}

INSTANTIATE_TEST_SUITE_P(Servers, NetConnectionRtmpEndThread, ::testing::Values("calls", "media"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "media" ? "KeepsStreams" : "DropsStreams";
                         });

// What each network step of the player (and each delivery of the other
// threads' news between steps) makes the script trace, one group a
// phase, until a line shows up (bounded).
std::vector<Lines> tracePhases(CorePlayer* player, const std::function<Lines()>& trace, const std::string& until) {
    std::vector<Lines> phases;
    bool seen = false;
    for (int round = 0; round < 600 && !seen; ++round) {
        enterPlayer(player, [&] { netStateOf(player).tick(); });
        phases.push_back(trace());
        networkRegistry().waitForWorkers(player, 20000);
        enterPlayer(player, [&] { player->asyncMessages().process(1000); });
        phases.push_back(trace());
        for (const Lines& phase : phases)
            seen = seen || std::find(phase.begin(), phase.end(), until) != phase.end();
        // A burst is whole before the next step reads.
        usleep(20000);
    }
    return phases;
}

// The script traces "tick i" for each of the server's calls of "tick";
// once connected it calls the server's command.
std::string tickingClient(int port, const std::string& command) {
    return "var nc:NetConnection = new NetConnection();\n"
           "URLRequestHeader.prototype.keep = nc;\n"
           "nc.client = {tick: function(i:int):void { trace('tick', i); }};\n"
           "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "  if (e.info.code == 'NetConnection.Connect.Success') nc.call('" + command + "', null);\n"
           "});\n"
           "nc.connect('rtmp://127.0.0.1:" + std::to_string(port) + "/calls');\n";
}

// The first phase that traced anything, and the next one that did after
// it (empty when none), with how many phases apart they are.
struct TwoPhases {
    Lines first, next;
    long apart = 0;
};
TwoPhases firstTwoPhases(const std::vector<Lines>& phases) {
    TwoPhases two;
    auto nonEmpty = [](const Lines& p) { return !p.empty(); };
    auto first = std::find_if(phases.begin(), phases.end(), nonEmpty);
    if (first == phases.end())
        return two;
    two.first = *first;
    auto next = std::find_if(first + 1, phases.end(), nonEmpty);
    if (next != phases.end()) {
        two.next = *next;
        two.apart = next - first;
    }
    return two;
}

// At most sixteen commands of the server reach the script in one network
// step of the player: of seventeen that arrive together, the last is
// heard in the next step, in order.
TEST_F(NetConnectionRtmpThread, SeventeenCommandsOfTheServerTakeTwoNetworkSteps) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
    ASSERT_GT(peer.port(), 0);
    EXPECT_EQ(app(tickingClient(peer.port(), "flood")), (Lines{}));
    TwoPhases two = firstTwoPhases(tracePhases(player(), [&] { return trace(); }, "tick 16"));
    Lines sixteen;
    for (int i = 0; i < 16; ++i)
        sixteen.push_back("tick " + std::to_string(i));
    EXPECT_EQ(two.first, sixteen);
    EXPECT_EQ(two.next, Lines{"tick 16"});
    // The next step, not a later one: at most the delivery phase between.
    EXPECT_LE(two.apart, 2);
}

// A malformed command (two values) ends what the step hands over: the
// command after it is heard in the next step.
TEST_F(NetConnectionRtmpThread, AMalformedCommandEndsTheStepsCommands) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
    ASSERT_GT(peer.port(), 0);
    EXPECT_EQ(app(tickingClient(peer.port(), "garble")), (Lines{}));
    TwoPhases two = firstTwoPhases(tracePhases(player(), [&] { return trace(); }, "tick 1"));
    EXPECT_EQ(two.first, Lines{"tick 0"});
    EXPECT_EQ(two.next, Lines{"tick 1"});
    EXPECT_LE(two.apart, 2);
}

// Content that is unloaded and stopped ends the connections its code
// made (what Loader.unloadAndStop asks of the network objects of the
// movie): the connection hears its close; another movie's unload leaves
// it alone.
TEST_F(NetConnectionRtmpThread, TheContentThatConnectedGoingEndsTheConnection) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
    ASSERT_GT(peer.port(), 0);
    EXPECT_EQ(app(std::string(kListenStatus) +
                  "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                  "URLRequestHeader.prototype.keep = nc;\n"
                  "nc.connect('rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls');\n"),
              (Lines{}));
    EXPECT_EQ(serve("Connect.Success"), (Lines{"status NetConnection.Connect.Success status true"}));
    int other = 0;
    enterPlayer(player(), [&] { networkRegistry().releaseMovieObjects(&other); });
    Lines after = serve("(never)", 20);
    after.pop_back();
    EXPECT_EQ(after, Lines{});
    enterPlayer(player(), [&] { networkRegistry().releaseMovieObjects(player()->mainMovie()); });
    EXPECT_EQ(serve("Connect.Closed"), (Lines{"status NetConnection.Connect.Closed status false"}));
}

class NetConnectionRtmpHostileThread : public testing::ScriptSocketHost,
                                       public ::testing::WithParamInterface<const char*> {};

// A server that refuses the connection, or breaks the protocol: one
// failure event, and the connection is gone.
TEST_P(NetConnectionRtmpHostileThread, EndsTheConnectionWithOneEvent) {
    std::string mode = GetParam();
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {mode});
    ASSERT_GT(peer.port(), 0);
    EXPECT_EQ(app(std::string(kListenStatus) +
                  "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                  "URLRequestHeader.prototype.keep = nc;\n"
                  "nc.connect('rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/app');\n"),
              (Lines{}));
    Lines lines = serve("Connect.");
    if (mode == "reject")
        EXPECT_EQ(lines, (Lines{"status NetConnection.Connect.Rejected error false"}));
    else
        EXPECT_EQ(lines, (Lines{"status NetConnection.Connect.Failed error false"}));
    // Nothing follows.
    Lines after = serve("(never)", 20);
    after.pop_back();
    EXPECT_EQ(after, Lines{});
}

INSTANTIATE_TEST_SUITE_P(Modes, NetConnectionRtmpHostileThread,
                         ::testing::Values("reject", "version4", "chunksize0", "huge"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// RTMPT: the same connection inside HTTP requests, carried by the python
// tunnel server (rtmpt_test_peer.py) to nginx.
class NetConnectionRtmptThread : public testing::ScriptSocketHost {};

TEST_F(NetConnectionRtmptThread, ConnectsCallsAndClosesThroughTheTunnel) {
    testing::NginxRtmpServer server;
    ASSERT_GT(server.port(), 0);
    std::string log = server.folder() + "/tunnel.log";
    testing::PythonPeer tunnel("TUVO_RTMPT_TEST_PEER", {"bridge", std::to_string(server.port()), log});
    ASSERT_GT(tunnel.port(), 0);
    std::string url = "rtmpt://127.0.0.1:" + std::to_string(tunnel.port()) + "/live";
    EXPECT_EQ(app(tracedConnection(
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
                  "  trace('over', nc.protocol, nc.connectedProxyType, nc.usingTLS);\n"
                  "  nc.call('createStream', new Responder(function(id:*):void {\n"
                  "    trace('stream', id > 0);\n"
                  "    nc.close(); trace('closed', nc.connected);\n"
                  "  }));\n"
                  "});\n"
                  "nc.connect('" + url + "');\n")),
              (Lines{}));
    Lines lines = serve("closed");
    EXPECT_EQ(lines, (Lines{"status NetConnection.Connect.Success status true", "over rtmpt HTTP false", "stream true",
                            "status NetConnection.Connect.Closed status false", "closed false"}))
        << server.errorLog();
    // The requests: the open, then the session's, counted from 0, each
    // with the tunnel's content type; the last one closes.
    Lines requests;
    // The server logs the close once it read it (bounded wait).
    for (int i = 0; i < 200 && (requests.empty() || requests.back().rfind("/close/", 0) != 0); ++i) {
        usleep(10000);
        requests.clear();
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            requests.push_back(line);
    }
    ASSERT_GE(requests.size(), 3u);
    EXPECT_EQ(requests.front(), "/open/1 application/x-vtx 1");
    for (size_t i = 1; i < requests.size(); ++i) {
        std::string path = requests[i].substr(0, requests[i].find(' '));
        std::string command = path.substr(1, path.find('/', 1) - 1);
        EXPECT_EQ(path.substr(path.find('/', 1)), "/s1/" + std::to_string(i - 1)) << requests[i];
        EXPECT_TRUE(command == "send" || command == "idle" || (command == "close" && i + 1 == requests.size()))
            << requests[i];
        EXPECT_NE(requests[i].find(" application/x-vtx "), std::string::npos);
    }
    EXPECT_EQ(requests.back().substr(0, 10), "/close/s1/");
}

TEST_F(NetConnectionRtmptThread, ASessionIdOtherThanLettersAndDigitsFailsTheConnect) {
    testing::PythonPeer tunnel("TUVO_RTMPT_TEST_PEER", {"badsession"});
    ASSERT_GT(tunnel.port(), 0);
    EXPECT_EQ(app(std::string(kListenStatus) +
                  "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                  "URLRequestHeader.prototype.keep = nc;\n"
                  "nc.connect('rtmpt://127.0.0.1:" + std::to_string(tunnel.port()) + "/live');\n"),
              (Lines{}));
    EXPECT_EQ(serve("Connect."), (Lines{"status NetConnection.Connect.Failed error false"}));
}

TEST_F(NetConnectionRtmptThread, AnOpenNobodyAnswersTimesOut) {
    testing::PythonPeer tunnel("TUVO_RTMPT_TEST_PEER", {"silent"});
    ASSERT_GT(tunnel.port(), 0);
    EXPECT_EQ(app(std::string(kListenStatus) +
                  "var nc:NetConnection = new NetConnection(); listen(nc);\n"
                  "URLRequestHeader.prototype.keep = nc;\n"
                  "nc.connect('rtmpt://127.0.0.1:" + std::to_string(tunnel.port()) + "/live');\n"),
              (Lines{}));
    // The request is out; nothing comes.
    Lines waiting = serve("(never)", 50);
    waiting.pop_back();
    EXPECT_EQ(waiting, Lines{});
    advance(14000);
    waiting = serve("(never)", 5);
    waiting.pop_back();
    EXPECT_EQ(waiting, Lines{});
    advance(2000);
    EXPECT_EQ(serve("Connect."), (Lines{"status NetConnection.Connect.Failed error false"}));
}

TEST(NetStreamRtmpThread, PlaysAFileTheServerSends) {
    std::string path = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(path.empty());
    std::string folder = path.substr(0, path.rfind('/'));
    testing::NginxRtmpServer server(folder);
    ASSERT_GT(server.port(), 0);
    Lines trace = testing::playAlongServer(
        "      var nc:NetConnection = new NetConnection();\n"
        "      var self:Object = this;\n"
        "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        trace('nc', e.info.code);\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        var ns:NetStream = new NetStream(nc);\n"
        "        self.stream = ns;\n"
        // A second ahead: the server keeps that much in flight.
        "        ns.bufferTime = 1;\n"
        "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          trace('status', e.info.code, e.info.level);\n"
        "          if (e.info.code == 'NetStream.Buffer.Empty') trace('end', ns.decodedFrames, Math.round(ns.time * 10));\n"
        "        });\n"
        "        ns.client = { onMetaData: function(m:Object):void { trace('meta', m.duration, m.width, m.height); } };\n"
        "        ns.play('spark_mp3.flv');\n"
        "      });\n"
        "      nc.connect('" + server.url("vod") + "');\n",
        "end ", 8000);
    // The server's events (as they arrive) and the engine's (as the media
    // plays), each in order; the metadata, the pictures and the clock at the
    // end as ffprobe reads the file.
    Lines serverCodes, engineCodes;
    for (const std::string& code : testing::codesOf(trace))
        (code.find(".Buffer.") != std::string::npos ? engineCodes : serverCodes).push_back(code);
    EXPECT_EQ(serverCodes, (Lines{"NetStream.Play.Start", "NetStream.Play.Stop"}))
        << ::testing::PrintToString(trace) << server.errorLog();
    EXPECT_EQ(engineCodes, (Lines{"NetStream.Buffer.Full", "NetStream.Buffer.Flush", "NetStream.Buffer.Empty"}))
        << ::testing::PrintToString(trace);
    auto streams = test::probeStreams(path);
    int32_t video = streams[0]["codec_type"] == "video" ? 0 : 1;
    std::string meta = testing::lineStarting(trace, "meta ");
    ASSERT_FALSE(meta.empty());
    // The muxer's duration counts the last frame's length too.
    EXPECT_NEAR(std::stod(meta.substr(5)), std::stod(streams[-1]["duration"]), 0.06);
    EXPECT_EQ(meta.substr(meta.find(' ', 5) + 1), streams[video]["width"] + " " + streams[video]["height"]);
    int64_t pictures = 0, last = 0;
    for (const test::ProbedPacket& p : test::probePackets(path)) {
        pictures += p.stream == video;
        last = std::max(last, p.pts);
    }
    std::string end = testing::lineStarting(trace, "end ");
    ASSERT_FALSE(end.empty());
    EXPECT_EQ(std::stoll(end.substr(4)), pictures) << end;
    int64_t tenths = std::stoll(end.substr(end.rfind(' ') + 1));
    EXPECT_GE(tenths * 100, last - 100);
    EXPECT_LE(tenths * 100, last + 300);
}

// A server's stream ends with the server's end of the stream (Stream EOF)
// or with its "NetStream.Play.Stop" after the start: either way what is
// buffered plays out ("NetStream.Buffer.Flush", then "NetStream.Buffer.Empty"
// once every picture ffprobe counts was decoded).
class NetStreamRtmpEndThread : public ::testing::TestWithParam<const char*> {};

TEST_P(NetStreamRtmpEndThread, TheStreamPlaysOutAtTheServersEnd) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    Lines trace = testing::playFromMediaPeer(
        path,
        "        ns.client = {}; ns.bufferTime = 1;\n"
        "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          trace('status', e.info.code);\n"
        "          if (e.info.code == 'NetStream.Buffer.Empty') trace('end', ns.decodedFrames);\n"
        "        });\n"
        "        ns.play('" + std::string(GetParam()) + "');\n",
        "end ", 8000);
    int64_t pictures = int64_t(test::probePackets(path).size());
    EXPECT_EQ(testing::lineStarting(trace, "end "), "end " + std::to_string(pictures)) << ::testing::PrintToString(trace);
    Lines codes = testing::codesOf(trace);
    auto flush = std::find(codes.begin(), codes.end(), "NetStream.Buffer.Flush");
    ASSERT_NE(flush, codes.end()) << ::testing::PrintToString(trace);
    EXPECT_EQ(codes.back(), "NetStream.Buffer.Empty");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Play.Stop"), std::string(GetParam()) == "stop");
}

INSTANTIATE_TEST_SUITE_P(Ends, NetStreamRtmpEndThread, ::testing::Values("eof", "stop"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "stop" ? "PlayStop" : "StreamEof";
                         });

// A stream the script closes plays again: the server gave the closed
// stream's id back, so the next play asks for a stream anew, and every
// picture ffprobe counts is decoded.
TEST(NetStreamRtmpThread, AClosedStreamPlaysAgain) {
    std::string path = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(path.empty());
    testing::NginxRtmpServer server(path.substr(0, path.rfind('/')));
    ASSERT_GT(server.port(), 0);
    Lines trace = testing::playAlongServer(
        testing::serverStream(server.url("vod"),
                              "        var plays:int = 0;\n"
                              "        ns.client = {}; ns.bufferTime = 1;\n"
                              "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                              "          trace('status', e.info.code);\n"
                              "          if (e.info.code == 'NetStream.Play.Start' && ++plays == 1) {\n"
                              "            ns.close(); ns.play('spark_mp3.flv');\n"
                              "          }\n"
                              "          if (e.info.code == 'NetStream.Buffer.Empty') trace('end', ns.decodedFrames);\n"
                              "        });\n"
                              "        ns.play('spark_mp3.flv');\n"),
        "end ", 8000);
    auto streams = test::probeStreams(path);
    int32_t video = streams[0]["codec_type"] == "video" ? 0 : 1;
    int64_t pictures = 0;
    for (const test::ProbedPacket& p : test::probePackets(path))
        pictures += p.stream == video;
    EXPECT_EQ(testing::lineStarting(trace, "end "), "end " + std::to_string(pictures))
        << ::testing::PrintToString(trace) << server.errorLog();
    Lines codes = testing::codesOf(trace);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Play.Start"), 2) << ::testing::PrintToString(trace);
}

// A pause and a resume of a stream nginx sends: the script hears each
// once. Without a buffer, nginx's own "NetStream.Pause.Notify" and
// "NetStream.Unpause.Notify" are the ones heard; a buffering stream tells
// of them itself (at the call, description "Pausing"), and nginx's notices
// of the same pause and resume are not passed on.
TEST(NetStreamRtmpThread, APauseAndResumeAreHeardOnce) {
    std::string path = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(path.empty());
    std::string folder = path.substr(0, path.rfind('/'));
    testing::NginxRtmpServer server(folder);
    ASSERT_GT(server.port(), 0);
    struct Case {
        const char* bufferTime;
        Lines notices;
    };
    const Case cases[] = {
        {"0", {"notice NetStream.Pause.Notify", "notice NetStream.Unpause.Notify"}},
        {"1", {"notice NetStream.Pause.Notify Pausing", "notice NetStream.Unpause.Notify Unpausing"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("bufferTime ") + c.bufferTime);
        Lines trace = testing::playAlongServer(
            testing::serverStream(server.url("vod"),
                                  "        ns.bufferTime = " + std::string(c.bufferTime) + ";\n"
                                  "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                                  "          var code:String = e.info.code;\n"
                                  "          if (code != 'NetStream.Pause.Notify' && code != 'NetStream.Unpause.Notify') return;\n"
                                  // nginx's descriptions name the stream; the engine's are its own.
                                  "          var mine:Boolean = e.info.description == 'Pausing' || e.info.description == 'Unpausing';\n"
                                  "          trace('notice', code + (mine ? ' ' + e.info.description : ''));\n"
                                  "        });\n"
                                  "        ns.client = {};\n"
                                  "        ns.play('spark_mp3.flv');\n"),
            "done", 12000,
            "if (stream && step == 0 && stream.time >= 0.5) { step = 1; stream.pause(); mark = getTimer(); }\n"
            "else if (step == 1 && getTimer() - mark >= 1000) { step = 2; stream.resume(); mark = getTimer(); }\n"
            "else if (step == 2 && getTimer() - mark >= 1000) { step = 3; stream.close(); trace('done'); }\n",
            "    public var step:int = 0;\n    public var mark:int = 0;\n");
        trace.erase(std::remove_if(trace.begin(), trace.end(),
                                   [](const std::string& l) { return l.rfind("notice ", 0) != 0 && l != "done"; }),
                    trace.end());
        Lines expected = c.notices;
        expected.push_back("done");
        EXPECT_EQ(trace, expected) << server.errorLog();
    }
}

// NetStream.attach: a stream made on the local connection moves to a
// server's connection, which drops before anything plays; attached then to
// a second connection (of the other object encoding) it has a stream of
// its own there and plays the file nginx sends; attached back to the local
// connection it plays the file itself. Each play decodes every picture
// ffprobe counts, and the stream's objectEncoding is its connection's.
TEST(NetStreamRtmpThread, AStreamMovesBetweenConnections) {
    std::string path = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(path.empty());
    std::string folder = path.substr(0, path.rfind('/'));
    testing::NginxRtmpServer server(folder);
    ASSERT_GT(server.port(), 0);
    Lines trace = testing::playAlongServer(
        "      var local:NetConnection = new NetConnection(); local.connect(null);\n"
        "      var ns:NetStream = new NetStream(local);\n"
        "      this.stream = ns; ns.client = {};\n"
        "      try { ns.attach(null); } catch (e:TypeError) { trace('null', e.errorID); }\n"
        "      ns.attach(new NetConnection());\n"
        "      trace('unconnected', ns.objectEncoding);\n"
        "      var first:NetConnection = new NetConnection();\n"
        "      var second:NetConnection = new NetConnection(); second.objectEncoding = 0;\n"
        "      var phase:int = 0;\n"
        "      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        trace('status', e.info.code);\n"
        "        if (e.info.code != 'NetStream.Buffer.Empty') return;\n"
        "        if (++phase == 1) {\n"
        "          trace('served', ns.decodedFrames);\n"
        "          ns.attach(local);\n"
        "          trace('local', ns.objectEncoding);\n"
        "          ns.play('" + testing::fileUrl(path) + "');\n"
        "        } else {\n"
        "          trace('played', ns.decodedFrames);\n"
        "        }\n"
        "      });\n"
        "      first.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        ns.attach(first);\n"
        "        trace('first', ns.objectEncoding);\n"
        "        first.close();\n"
        "        second.connect('" + server.url("vod") + "');\n"
        "      });\n"
        "      second.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        ns.attach(second);\n"
        "        trace('second', ns.objectEncoding);\n"
        "        var o:NetStreamPlayOptions = new NetStreamPlayOptions(); o.streamName = 'spark_mp3.flv';\n"
        "        try { ns.preloadEmbeddedData(o); } catch (e:Error) { trace('preload', e.errorID); }\n"
        "        ns.bufferTime = 1;\n"
        "        ns.play('spark_mp3.flv');\n"
        "      });\n"
        "      first.connect('" + server.url("vod") + "');\n",
        "played ", 12000);
    int64_t pictures = 0;
    auto streams = test::probeStreams(path);
    int32_t video = streams[0]["codec_type"] == "video" ? 0 : 1;
    for (const test::ProbedPacket& p : test::probePackets(path))
        pictures += p.stream == video;
    Lines steps;
    for (const std::string& line : trace)
        if (line.rfind("status ", 0) != 0)
            steps.push_back(line);
    EXPECT_EQ(steps, (Lines{"null 1009", "unconnected 3", "first 3", "second 0", "preload 2037",
                            "served " + std::to_string(pictures), "local 3", "played " + std::to_string(pictures)}))
        << ::testing::PrintToString(trace) << server.errorLog();
    // The server's play, then the file's.
    Lines codes = testing::codesOf(trace);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Play.Start"), 2) << ::testing::PrintToString(trace);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Play.Stop"), 2) << ::testing::PrintToString(trace);
}

// A stream paused where it played attaches to a server's connection: the
// server (the test peer, which logs what it takes) hears the stream asked
// for, then the pause at the time it stands at.
TEST(NetStreamRtmpThread, APausedStreamStaysPausedAtItsNewServer) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"calls"});
    ASSERT_GT(peer.port(), 0);
    Lines trace = testing::playAlongServer(
        "      var local:NetConnection = new NetConnection(); local.connect(null);\n"
        "      var ns:NetStream = new NetStream(local); this.stream = ns; ns.client = {};\n"
        "      ns.play('" + testing::fileUrl(path) + "');\n"
        "      var nc:NetConnection = new NetConnection(); this.server = nc;\n"
        "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        ns.attach(nc);\n"
        "        nc.call('echo', new Responder(function(...r):void {\n"
        "          nc.call('report', new Responder(function(lines:Array):void {\n"
        "            for each (var l:String in lines) trace('server', l);\n"
        "            trace('reported', Math.round(ns.time * 1000));\n"
        "          }));\n"
        "        }));\n"
        "      });\n",
        "reported ", 8000,
        "if (!paused && stream.time >= 0.5) {\n"
        "  paused = true; stream.pause(); trace('paused', Math.round(stream.time * 1000));\n"
        "  server.connect('rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls');\n"
        "}\n",
        "    public var paused:Boolean = false;\n    public var server:NetConnection;\n");
    std::string paused = testing::lineStarting(trace, "paused ");
    ASSERT_FALSE(paused.empty()) << ::testing::PrintToString(trace);
    std::string at = paused.substr(7);
    EXPECT_EQ(trace.back(), "reported " + at);
    trace.erase(std::remove_if(trace.begin(), trace.end(),
                               [](const std::string& l) { return l.rfind("server ", 0) != 0; }),
                trace.end());
    EXPECT_EQ(trace, (Lines{"server createStream 2 ", "server echo 3 ", "server pause 0 true " + at}));
}

// The server hears the stream's buffer time (Set Buffer Length) once it has
// given the stream its id, then each time the script sets another: the
// time set before the id comes goes out with it, a value set twice goes
// out once.
TEST(NetStreamRtmpThread, TheServerHearsEachNewBufferTime) {
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"buffers"});
    ASSERT_GT(peer.port(), 0);
    Lines trace = testing::playAlongServer(
        "      var nc:NetConnection = new NetConnection(); this.server = nc;\n"
        "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        stream = new NetStream(nc); stream.bufferTime = 0.5; stream.bufferTime = 1.5;\n"
        "        nc.call('echo', new Responder(function(...r):void { created = true; }));\n"
        "      });\n"
        "      nc.connect('rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/calls');\n",
        "reported", 8000,
        "if (created && !changed) {\n"
        "  changed = true; stream.bufferTime = 2; stream.bufferTime = 2; stream.bufferTime = 0.25;\n"
        "  server.call('report', new Responder(function(lines:Array):void {\n"
        "    for each (var l:String in lines) trace('server', l);\n"
        "    trace('reported');\n"
        "  }));\n"
        "}\n",
        "    public var created:Boolean = false, changed:Boolean = false;\n    public var server:NetConnection;\n");
    Lines heard;
    for (const std::string& l : trace)
        if (l.rfind("server bufferLength ", 0) == 0)
            heard.push_back(l);
    EXPECT_EQ(heard, (Lines{"server bufferLength 1 1500", "server bufferLength 1 2000", "server bufferLength 1 250"}))
        << ::testing::PrintToString(trace);
}

// A stream this player publishes, taken by ffprobe's own RTMP listener (an
// independent peer): the handshake, connect, createStream and publish
// answered with "NetStream.Publish.Start", a data message sent, then the
// close.
TEST(NetStreamRtmpThread, FfprobesListenerTakesAPublish) {
    test::TempDirectory dir;
    int port = testing::freeLoopbackPort();
    std::string out = dir.path + "/probe.txt";
    std::vector<std::string> args = {"/usr/bin/ffprobe", "-v", "error", "-listen", "1", "-i",
                                     "rtmp://127.0.0.1:" + std::to_string(port) + "/live/feed", "-show_format",
                                     "-of", "flat", "-o", out};
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t probe = -1;
    ASSERT_EQ(posix_spawn(&probe, argv[0], nullptr, nullptr, argv.data(), environ), 0);
    for (int i = 0; i < 500 && !testing::acceptsOnListener(port); ++i)
        usleep(10000);
    Lines trace = testing::playAlongServer(
        "      var self:Object = this;\n"
        // Its connect answer carries no object encoding: encoding 0 fits.
        "      var publisher:NetConnection = new NetConnection(); publisher.objectEncoding = 0;\n"
        "      var frames:int = -1;\n"
        "      publisher.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        trace('connection', e.info.code, e.info.description);\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        var out:NetStream = new NetStream(publisher);\n"
        "        self.stream = out;\n"
        "        out.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          trace('publisher', e.info.code);\n"
        "          if (e.info.code != 'NetStream.Publish.Start') return;\n"
        "          out.send('@setDataFrame', 'onMetaData', {title: 'tone', count: 7});\n"
        "          frames = 0;\n"
        "        });\n"
        "        out.publish('feed', 'live');\n"
        "      });\n"
        "      self.addEventListener('enterFrame', function(e:Event):void {\n"
        "        if (frames < 0 || ++frames < 10) return;\n"
        "        frames = -1;\n"
        "        self.stream.close(); publisher.close(); trace('closed');\n"
        "      });\n"
        "      publisher.connect('rtmp://127.0.0.1:" + std::to_string(port) + "/live');\n",
        "closed", 5000);
    // ffprobe ends once the stream closed (bounded: it is killed after 10 s).
    int status = -1;
    for (int i = 0; i < 1000 && waitpid(probe, &status, WNOHANG) != probe; ++i)
        usleep(10000);
    if (!WIFEXITED(status)) {
        kill(probe, SIGKILL);
        waitpid(probe, &status, 0);
    }
    EXPECT_EQ(testing::lineStarting(trace, "publisher "), "publisher NetStream.Publish.Start") << ::testing::PrintToString(trace);
    EXPECT_EQ(testing::lineStarting(trace, "closed"), "closed");
}

}  // namespace
}  // namespace tuvo
