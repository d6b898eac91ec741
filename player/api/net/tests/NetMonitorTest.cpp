// NetMonitor in a headless player: the streams it lists, the
// "netStreamCreate" events of the streams made after it, and the streams of
// content it may not reach left out of both.
#include <gtest/gtest.h>

#include <string>

#include "player/net/tests/NetScriptTestHost.h"

namespace tuvo {
namespace {

using testing::Lines;

// Keeps a script's objects alive between the programs of one test.
const char kKeepMonitored[] = "URLRequestHeader.prototype.keepMonitor = URLRequestHeader.prototype.keepMonitor || [];\n"
                     "function keep(o:Object):void { URLRequestHeader.prototype.keepMonitor.push(o); }\n"
                     "function kept(i:int):* { return URLRequestHeader.prototype.keepMonitor[i]; }\n";

class NetMonitorScript : public testing::NetScriptHost {};

TEST_F(NetMonitorScript, MonitorsListTheStreamsAndHearOfThoseMadeAfterThem) {
    EXPECT_EQ(app(std::string(kKeepMonitored) +
                  "var heard:Array = [];\n"
                  "var first:NetMonitor = new NetMonitor(); keep(first);\n"
                  "trace('empty', first.listStreams().length);\n"
                  "first.addEventListener(NetMonitorEvent.NET_STREAM_CREATE, function(e:NetMonitorEvent):void {\n"
                  "  trace('first', e.type, e.bubbles, e.cancelable); heard.push(e.netStream);\n"
                  "});\n"
                  "var nc:NetConnection = new NetConnection(); keep(nc);\n"
                  "nc.connect(null);\n"
                  "var a:NetStream = new NetStream(nc); keep(a);\n"
                  "var second:NetMonitor = new NetMonitor(); keep(second);\n"
                  "second.addEventListener('netStreamCreate', function(e:NetMonitorEvent):void {\n"
                  "  trace('second'); heard.push(e.netStream);\n"
                  "});\n"
                  "var b:NetStream = new NetStream(nc); keep(b);\n"
                  "var listed:Vector.<NetStream> = second.listStreams();\n"
                  "trace('listed', listed.length, listed[0] == a, listed[1] == b, listed is Vector.<NetStream>);\n"
                  "trace('same', first.listStreams().length);\n"
                  "trace('heard', heard.length, heard[0] == a, heard[1] == b, heard[2] == b);\n"),
              (Lines{"empty 0", "first netStreamCreate false false", "first netStreamCreate false false",
                     "second", "listed 2 true true true", "same 2", "heard 3 true true true"}));
}

TEST_F(NetMonitorScript, StreamsOfContentTheMonitorMayNotReachAreLeftOut) {
    EXPECT_EQ(app(std::string(kKeepMonitored) +
                  "var m:NetMonitor = new NetMonitor(); keep(m);\n"
                  "m.addEventListener('netStreamCreate', function(e:NetMonitorEvent):void { trace('told'); });\n"
                  "var nc:NetConnection = new NetConnection(); keep(nc);\n"
                  "nc.connect(null);\n"
                  "keep(new NetStream(nc));\n"),
              (Lines{"told"}));
    // Remote content's monitor neither hears of nor lists the application's
    // stream, only its own; the application's content reaches the remote
    // content, so its monitor is told of that stream and lists both.
    EXPECT_EQ(remote(std::string(kKeepMonitored) +
                     "var rm:NetMonitor = new NetMonitor(); keep(rm);\n"
                     "var rc:NetConnection = new NetConnection(); keep(rc);\n"
                     "rc.connect(null);\n"
                     "var rs:NetStream = new NetStream(rc); keep(rs);\n"
                     "trace('remote lists', rm.listStreams().length, rm.listStreams()[0] == rs);\n"),
              (Lines{"told", "remote lists 1 true"}));
    EXPECT_EQ(app(std::string(kKeepMonitored) + "trace('app lists', NetMonitor(kept(0)).listStreams().length);\n"),
              (Lines{"app lists 2"}));
}

}  // namespace
}  // namespace tuvo
