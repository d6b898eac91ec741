// Remote shared objects over RTMP against a python server written from
// the shared-object message formats (rtmp_test_peer.py "sharedobjects"):
// connect with parameters and the server's first state, changes sent and
// confirmed, a change the server overrules ("reject"), a removal, a
// message that comes back to the client's method, a status, an AMF3
// message an AMF0 connection ignores, and the release; what the server
// took is checked in its own log. The server's messages also reach
// methods that are missing, throw or are no functions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "player/api/net/tests/ScriptSocketTestHost.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
namespace {

using testing::Lines;

class RemoteSharedObjectThread : public testing::ScriptSocketHost {
protected:
    // Starts the peer; the URI of its application "room".
    std::string startRoom() {
        peer_ = std::make_unique<testing::PythonPeer>("TUVO_RTMP_TEST_PEER", std::vector<std::string>{"sharedobjects"});
        EXPECT_GT(peer_->port(), 0);
        return "rtmp://127.0.0.1:" + std::to_string(peer_->port()) + "/room";
    }

    // Script that makes nc and so (the object "chat" of uri), both
    // speaking AMF0 and kept alive for the test.
    static std::string chatOf(const std::string& uri) {
        return "var nc:NetConnection = new NetConnection();\n"
               "nc.objectEncoding = 0;\n"
               "var so:SharedObject = SharedObject.getRemote('chat', '" + uri + "', false);\n"
               "so.objectEncoding = 0;\n"
               "URLRequestHeader.prototype.keep = [nc, so];\n";
    }

    // Script that connects so once nc connected to uri.
    static std::string connectWhenConnected(const std::string& uri) {
        return "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
               "  if (e.info.code == 'NetConnection.Connect.Success') so.connect(nc);\n"
               "});\n"
               "nc.connect('" + uri + "');\n";
    }

    // Script that asks the server what it took: each of its lines traced
    // after "server", then "end".
    static constexpr const char* kReport =
        "nc.call('report', new Responder(function(lines:Array):void {\n"
        "  for each (var l:String in lines) trace('server', l);\n"
        "  trace('end');\n"
        "}));\n";

    // The network steps with the player's clock moving 20 ms a round (the
    // changes go at most once a frame period), until a line ends with
    // `until` (bounded).
    Lines serveAsTimePasses(const std::string& until) {
        Lines all;
        for (int round = 0; round < 400; ++round) {
            clock.advance(20);
            Lines t = serve(until, 1);
            for (std::string& l : t)
                if (l.rfind("(gave up", 0) != 0)
                    all.push_back(l);
            if (!all.empty() && all.back() == until)
                return all;
        }
        all.push_back("(gave up waiting for " + until + ")");
        return all;
    }

private:
    std::unique_ptr<testing::PythonPeer> peer_;
};

TEST_F(RemoteSharedObjectThread, ChangesGoToTheServerAndWhatItSaysComesBack) {
    std::string uri = startRoom();
    EXPECT_EQ(app(chatOf(uri) +
                  "var phase:int = 0;\n"
                  "so.client = { shout: function(a:*, b:*):void { trace('shout', a, b); } };\n"
                  "so.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  trace('so status', e.info.code, e.info.level);\n"
                  "});\n"
                  "so.addEventListener('sync', function(e:SyncEvent):void {\n"
                  "  var parts:Array = [];\n"
                  "  for each (var c:Object in e.changeList)\n"
                  "    parts.push(c.code + (c.name ? ':' + c.name : '') + (c.oldValue !== undefined ? '=' + c.oldValue : ''));\n"
                  "  var line:String = parts.join(' ');\n"
                  "  trace('sync', line, '|', so.data.greeting, so.data.count, so.data.color, so.data.contested,\n"
                  "        'ignored' in so.data);\n"
                  "  if (phase == 0) {\n"
                  "    phase = 1;\n"
                  "    so.setProperty('count', 2);\n"
                  "    so.setProperty('color', 'red');\n"
                  "    so.setProperty('contested', 'mine');\n"
                  "    so.send('shout', 'hi', 3);\n"
                  "  } else if (phase == 1 && line == 'success:count') {\n"
                  "    phase = 2;\n"
                  "    so.setProperty('color', null);\n"
                  "  } else if (phase == 2 && line == 'success:color') {\n"
                  "    phase = 3;\n"
                  "    // Inside the handler: the Release goes at the next step, after the report.\n"
                  "    so.close();\n" +
                  kReport +
                  "  }\n"
                  "});\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
                  "  so.connect(nc, 'a=1');\n"
                  "});\n"
                  "try { so.connect(nc); } catch (e:Error) { trace('unconnected', e.errorID); }\n"
                  "nc.connect('" + uri + "');\n"),
              (Lines{"unconnected 2139"}));
    Lines lines = serveAsTimePasses("end");
    EXPECT_EQ(lines, (Lines{"sync clear change:count change:greeting | hello 1 undefined undefined false",
                            "shout hi 3",
                            "sync success:color | hello 2 red mine false",
                            "sync reject:contested=mine | hello 2 red server wins false",
                            "so status SharedObject.Test.Status status",
                            "sync success:count | hello 2 red server wins false",
                            "sync success:color | hello 2 undefined server wins false",
                            "server use chat?a=1", "server message shout hi 3", "server change color red",
                            "server change contested mine", "server change count 2", "server remove color",
                            "end"}));
}

// The server's messages name the client's methods: a missing method is
// ignored without an event, one that throws (or a member that is no
// function) is an asyncError carrying what was thrown, and a message
// carries at most 64 values (the name and 63 arguments).
TEST_F(RemoteSharedObjectThread, TheServersMessagesCallTheClientsMethods) {
    std::string uri = startRoom();
    EXPECT_EQ(app(chatOf(uri) +
                  "var started:Boolean = false;\n"
                  "so.client = {\n"
                  "  boom: function():void { throw new Error('bang', 7); },\n"
                  "  notAFunction: 5,\n"
                  "  many: function(...rest):void { trace('many', rest.length, rest[0], rest[rest.length - 1]); },\n"
                  "  done: function(a:*):void { trace('done', a); so.close(); trace('end'); }\n"
                  "};\n"
                  "so.addEventListener('asyncError', function(e:AsyncErrorEvent):void {\n"
                  "  trace('async', e.text, '|', e.error.errorID, e.error.message);\n"
                  "});\n"
                  "so.addEventListener('sync', function(e:SyncEvent):void {\n"
                  "  if (started) return;\n"
                  "  started = true;\n"
                  "  so.send('missing', 1);\n"
                  "  so.send('boom');\n"
                  "  so.send('notAFunction');\n"
                  "  var args:Array = ['many'];\n"
                  "  for (var i:int = 1; i <= 70; ++i) args.push(i);\n"
                  "  so.send.apply(so, args);\n"
                  "  so.send('done', 'ok');\n"
                  "});\n" +
                  connectWhenConnected(uri)),
              (Lines{}));
    EXPECT_EQ(serveAsTimePasses("end"),
              (Lines{"async Error #2095: zarvel.net.SharedObject was unable to invoke callback boom. | 7 bang",
                     "async Error #2095: zarvel.net.SharedObject was unable to invoke callback notAFunction. | 1006 Error #1006",
                     "many 63 1 63", "done ok", "end"}));
}

// A close asked inside a handler of the object waits for the next network
// step: a send after it is dropped, a change after it still goes before
// the Release.
TEST_F(RemoteSharedObjectThread, ACloseInsideAHandlerWaitsForTheNextStep) {
    std::string uri = startRoom();
    EXPECT_EQ(app(chatOf(uri) +
                  "var started:Boolean = false;\n"
                  "var t:Timer = new Timer(100, 1);\n"
                  "URLRequestHeader.prototype.timer = t;\n"
                  "t.addEventListener('timer', function(e:TimerEvent):void {\n" +
                  kReport +
                  "});\n"
                  "so.client = { bye: function():void {\n"
                  "  so.close(); so.send('after'); so.setProperty('late', 1);\n"
                  "  trace('closed', so.data.greeting); t.start();\n"
                  "} };\n"
                  "so.addEventListener('sync', function(e:SyncEvent):void {\n"
                  "  if (started) return;\n"
                  "  started = true;\n"
                  "  so.send('bye');\n"
                  "});\n" +
                  connectWhenConnected(uri)),
              (Lines{}));
    EXPECT_EQ(serveAsTimePasses("closed hello"), (Lines{"closed hello"}));
    Lines lines = serve("never", 20);
    lines.pop_back();
    Lines timed = advance(200);
    lines.insert(lines.end(), timed.begin(), timed.end());
    Lines rest = serve("end");
    lines.insert(lines.end(), rest.begin(), rest.end());
    EXPECT_EQ(lines, (Lines{"server use chat", "server message bye", "server change late 1", "server release chat",
                            "end"}));
}

// An object's remote path names the connection's application: its query
// (and a last slash) make no difference, another application is a
// mismatch the object reports.
TEST_F(RemoteSharedObjectThread, TheRemotePathIsTheConnectionsWithoutItsQuery) {
    std::string room = startRoom();
    std::string server = room.substr(0, room.rfind('/'));
    EXPECT_EQ(app("var nc:NetConnection = new NetConnection();\n"
                  "nc.objectEncoding = 0;\n"
                  "var same:SharedObject = SharedObject.getRemote('chat', '" + server + "/room/?user=1', false);\n"
                  "var other:SharedObject = SharedObject.getRemote('chat', '" + server + "/hall', false);\n"
                  "same.objectEncoding = other.objectEncoding = 0;\n"
                  "URLRequestHeader.prototype.keep = [nc, same, other];\n"
                  "other.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  trace('other', e.info.code, e.info.level);\n"
                  "});\n"
                  "same.addEventListener('sync', function(e:SyncEvent):void {\n"
                  "  trace('same', same.data.greeting); same.close(); trace('end');\n"
                  "});\n"
                  "nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                  "  if (e.info.code != 'NetConnection.Connect.Success') return;\n"
                  "  try { other.connect(nc); } catch (e:Error) { trace('other refused', e.errorID); }\n"
                  "  same.connect(nc);\n"
                  "});\n"
                  "nc.connect('" + server + "/room');\n"),
              (Lines{}));
    EXPECT_EQ(serveAsTimePasses("end"), (Lines{"other SharedObject.UriMismatch error", "other refused 2139", "same hello", "end"}));
}

}  // namespace
}  // namespace tuvo
