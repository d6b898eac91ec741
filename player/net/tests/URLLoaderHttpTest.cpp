// URLLoader and URLStream over the platform's stream: a form POST to a real
// HTTP server on loopback (python's http.server echoes the request as it
// saw it), a text download read as it arrives, a 404 whose page the loader
// keeps, and a file of the application directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "player/core/CorePlayer.h"
#include "player/net/NetworkASyncObject.h"
#include "player/net/tests/HttpTestServer.h"
#include "player/net/tests/NetScriptTestHost.h"
#include "player/net/url/RequestHeaders.h"
#include "player/net/url/URLLoaderCore.h"

namespace tuvo {
namespace {

using testing::Lines;

// The echo server on a free loopback port; stopped with the test.
using testing::HttpTestServer;

class URLLoaderHttp : public testing::NetScriptHost {
protected:
    // Starts the queued loads, waits for their transfers and delivers what
    // they sent (a redirect starts another transfer: a few rounds); the
    // trace of it all.
    Lines serveLoads() {
        CorePlayer* player = host->player();
        enterPlayer(player, [&] { runLoaderQueue(player); });
        for (int round = 0; round < 4; ++round) {
            networkRegistry().waitForWorkers(player, 20000);
            enterPlayer(player, [&] { player->processAsyncMessages(1000); });
        }
        return trace();
    }
};

TEST_F(URLLoaderHttp, FormPostTextAndErrors) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string base = server.url("/");
    LaunchedHost::app.write("local.bin", std::string("\x01\x02\x03\x04", 4));
    EXPECT_EQ(app("var keep:Array = [];\n"
                  "var post:URLRequest = new URLRequest('" + base + "echo');\n"
                  "post.method = URLRequestMethod.POST;\n"
                  "var v:URLVariables = new URLVariables(); v.count = '3 taps'; post.data = v;\n"
                  "post.requestHeaders = [new URLRequestHeader('X-Probe', 'on')];\n"
                  "var l:URLLoader = new URLLoader();\n"
                  "l.addEventListener('complete', function(e:Event):void { trace('echo\\n' + l.data); });\n"
                  "l.load(post); keep.push(l);\n"
                  "var s:URLStream = new URLStream();\n"
                  "for each (var t:String in ['open', 'httpStatus', 'complete', 'ioError'])\n"
                  "  s.addEventListener(t, function(e:Event):void {\n"
                  "    trace('text ' + e.type + (e is HTTPStatusEvent ? ' ' + HTTPStatusEvent(e).status : ''));\n"
                  "    if (e.type == 'complete') trace('text ' + s.readUTFBytes(s.bytesAvailable));\n"
                  "  });\n"
                  "s.load(new URLRequest('" + base + "text')); keep.push(s);\n"
                  "var m:URLLoader = new URLLoader(new URLRequest('" + base + "missing'));\n"
                  "m.addEventListener('ioError', function(e:IOErrorEvent):void { trace('missing ' + e.errorID + ' ' + m.data); });\n"
                  "keep.push(m);\n"
                  "var f:URLLoader = new URLLoader(new URLRequest('local.bin')); f.dataFormat = 'binary';\n"
                  "f.addEventListener('complete', function(e:Event):void { trace('file ' + f.data.length + ' ' + f.data[3]); });\n"
                  "keep.push(f);\n"
                  "var r:URLLoader = new URLLoader(new URLRequest('" + base + "redirect/302'));\n"
                  "r.addEventListener('httpStatus', function(e:HTTPStatusEvent):void { trace('moved ' + e.status + ' ' + e.redirected); });\n"
                  "r.addEventListener('complete', function(e:Event):void { trace('moved ' + r.data.split('\\n')[1]); });\n"
                  "keep.push(r);\n"
                  "URLRequestHeader.prototype.keep = keep;\n"),
              Lines{});
    Lines got = serveLoads();
    std::string all;
    for (const std::string& line : got)
        all += line + "\n";
    auto has = [&](const std::string& line) { return std::find(got.begin(), got.end(), line) != got.end(); };
    EXPECT_TRUE(has("method: POST")) << all;
    EXPECT_TRUE(has("path: /echo")) << all;
    EXPECT_TRUE(has("body: count=3%20taps")) << all;
    EXPECT_TRUE(has("header: Content-Type: application/x-www-form-urlencoded")) << all;
    EXPECT_TRUE(has("header: X-Probe: on")) << all;
    EXPECT_TRUE(has("header: x-tuvo-appid: " + requestIdHeaderValue("com.example.empty"))) << all;
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const std::string& l) {
        return l.rfind("header: User-Agent: Mozilla/5.0", 0) == 0 && l.find("KorvaniTuvo/51.1") != std::string::npos;
    })) << all;
    // The stream's events in their order, its bytes readable at the end.
    Lines text;
    for (const std::string& line : got)
        if (line.rfind("text ", 0) == 0)
            text.push_back(line);
    EXPECT_EQ(text, (Lines{"text open", "text httpStatus 200", "text complete", "text hello, stream"})) << all;
    EXPECT_TRUE(has("missing 2032 no such page")) << all;
    EXPECT_TRUE(has("file 4 4")) << all;
    // A redirect is followed; the status event tells it.
    EXPECT_TRUE(has("moved 200 true")) << all;
    EXPECT_TRUE(has("moved path: /echo")) << all;
}

// Remote content may not read another domain that no policy file opens:
// the request is refused before it is sent, so the server never sees it
// (what it saw, it tells).
TEST_F(URLLoaderHttp, ARefusedDataLoadSendsNothing) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    remote("var l:URLLoader = new URLLoader();\n"
           "l.addEventListener('securityError', function(e:SecurityErrorEvent):void { trace('refused ' + e.errorID); });\n"
           "l.addEventListener('complete', function(e:Event):void { trace('loaded ' + l.data); });\n"
           "var q:URLRequest = new URLRequest('" + server.url("/echo?token=1") + "');\n"
           "q.method = URLRequestMethod.POST; q.data = 'secret=1';\n"
           "l.load(q);\n"
           "URLRequestHeader.prototype.keep = l;\n");
    Lines got = serveLoads();
    EXPECT_EQ(got, Lines{"refused 2048"});
    EXPECT_EQ(app("var s:URLLoader = new URLLoader(new URLRequest('" + server.url("/seen") + "'));\n"
                  "s.addEventListener('complete', function(e:Event):void { trace('seen [' + s.data + ']'); });\n"
                  "URLRequestHeader.prototype.keep = s;\n"),
              Lines{});
    std::string seen;
    for (const std::string& line : serveLoads())
        seen += line + "\n";
    EXPECT_EQ(seen.rfind("seen [", 0), 0u) << seen;
    EXPECT_EQ(seen.find("/echo"), std::string::npos) << seen;
}

// Application files are read below the application directory only: a link
// to another directory inside it, an escaped NUL and a climb above it all
// end in "ioError" without a byte of the file outside; the file itself
// loads.
TEST_F(URLLoaderHttp, ApplicationFilesStayInsideTheApplicationDirectory) {
    std::string outside = LaunchedHost::app.path + "-outside";
    ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
    std::ofstream(outside + "/shadow") << "root:secret";
    ASSERT_EQ(symlink(outside.c_str(), (LaunchedHost::app.path + "/link_dir").c_str()), 0);
    LaunchedHost::app.write("secret.txt", "inside");
    EXPECT_EQ(app("var keep:Array = [];\n"
                  "for each (var u:String in ['app:/link_dir/shadow', 'link_dir/shadow', 'app:/secret.txt%00.swf',\n"
                  "                           'app:/../' + '" + outside.substr(outside.rfind('/') + 1) + "/shadow', 'app:/secret.txt']) {\n"
                  "  var l:URLLoader = new URLLoader();\n"
                  "  l.addEventListener('complete', function(u:String, l:URLLoader):Function {\n"
                  "    return function(e:Event):void { trace(u + ' complete ' + l.data); }; }(u, l));\n"
                  "  l.addEventListener('ioError', function(u:String, l:URLLoader):Function {\n"
                  "    return function(e:IOErrorEvent):void { trace(u + ' ioError ' + e.errorID + ' [' + l.data + ']'); }; }(u, l));\n"
                  "  try { l.load(new URLRequest(u)); } catch (e:Error) { trace(u + ' ' + e.errorID); }\n"
                  "  keep.push(l);\n"
                  "}\n"
                  "URLRequestHeader.prototype.keep = keep;\n"),
              Lines{});
    Lines got = serveLoads();
    std::sort(got.begin(), got.end());
    std::system(("rm -rf '" + outside + "'").c_str());
    std::string parent = "app:/../" + outside.substr(outside.rfind('/') + 1) + "/shadow";
    EXPECT_EQ(got, (Lines{parent + " ioError 2032 []", "app:/link_dir/shadow ioError 2032 []",
                          "app:/secret.txt complete inside", "app:/secret.txt%00.swf ioError 2032 []",
                          "link_dir/shadow ioError 2032 []"}));
}

}  // namespace
}  // namespace tuvo
