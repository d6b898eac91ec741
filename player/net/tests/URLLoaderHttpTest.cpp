// URLLoader and URLStream over the platform's stream: a form POST to a real
// HTTP server on loopback (python's http.server echoes the request as it
// saw it), a text download read as it arrives, a 404 whose page the loader
// keeps, and a file of the application directory.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "player/api/loading/URLStreamObject.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncObject.h"
#include "player/net/PlayerNetState.h"
#include "player/net/tests/HttpTestServer.h"
#include "player/net/tests/NetScriptTestHost.h"
#include "player/net/url/RequestHeaders.h"
#include "player/net/url/URLLoaderCore.h"
#include "vm/gc/tests/SanitizedBuild.h"

namespace tuvo {
namespace {

using testing::Lines;

// The echo server on a free loopback port; stopped with the test.
using testing::HttpTestServer;

// The process's resident memory, and its peak since the last reset, in KiB
// (/proc/self/status); the reset makes the peak the present size.
int64_t statusKiB(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atoll(line.c_str() + n + 1);
    return -1;
}
bool resetPeakMemory() { return bool(std::ofstream("/proc/self/clear_refs") << "5"); }

class URLLoaderHttp : public testing::NetScriptHost {
protected:
    // Serves the loads until a trace line begins with one of the ends (at
    // most `rounds` rounds of waiting for the transfers and delivering what
    // they sent); every line traced.
    Lines serveUntil(std::initializer_list<const char*> ends, int rounds) {
        CorePlayer* player = host->player();
        enterPlayer(player, [&] { announceStartedRequests(player, StartedRequests::Announce); });
        Lines all;
        for (int round = 0; round < rounds; ++round) {
            // The network step: policy files a cross-domain load waits for.
            enterPlayer(player, [&] {
                netStateOf(player).tick();
                player->frameListeners().notifyTick();
                announceStartedRequests(player, StartedRequests::Announce);
            });
            networkRegistry().waitForWorkers(player, 20000);
            enterPlayer(player, [&] { player->asyncMessages().process(1000); });
            for (std::string& line : trace()) {
                bool end = std::any_of(ends.begin(), ends.end(), [&](const char* e) { return line.rfind(e, 0) == 0; });
                all.push_back(std::move(line));
                if (end)
                    return all;
            }
        }
        return all;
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

// XML data goes as its XML text, in the body of a POST and in the query of
// a GET (its string would be only its text content).
TEST_F(URLLoaderHttp, XmlDataGoesAsItsMarkup) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    std::string base = server.url("/");
    EXPECT_EQ(app("var keep:Array = [];\n"
                  "for each (var m:String in [URLRequestMethod.POST, URLRequestMethod.GET]) {\n"
                  "  var r:URLRequest = new URLRequest('" + base + "echo');\n"
                  "  r.method = m; r.data = <note to=\"x\">hello</note>;\n"
                  "  var l:URLLoader = new URLLoader();\n"
                  "  l.addEventListener('complete', function(e:Event):void { trace('echo\\n' + e.target.data); });\n"
                  "  l.load(r); keep.push(l);\n"
                  "}\n"
                  "URLRequestHeader.prototype.keep = keep;\n"),
              Lines{});
    Lines got = serveUntil({}, 4);
    std::string all;
    for (const std::string& line : got)
        all += line + "\n";
    auto has = [&](const std::string& line) { return std::find(got.begin(), got.end(), line) != got.end(); };
    EXPECT_TRUE(has("body: <note to=\"x\">hello</note>")) << all;
    EXPECT_TRUE(std::any_of(got.begin(), got.end(), [](const std::string& l) {
        return l.rfind("path: /echo?", 0) == 0 && l.find("hello") != std::string::npos && l.find("note") != std::string::npos;
    })) << all;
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

// A body of 256 MiB read by a URLStream as it arrives goes through in little
// memory, from a server and from a file of the application alike: the
// worker waits for the player to take what it sent, so neither the message
// queue nor the stream ever holds more than a few MiB of it. Every byte
// arrives, in order (the pattern of /bytes checked at each chunk's ends).
// Under a sanitizer (whose allocator keeps freed memory for a while) a
// smaller body shows the order, not the memory.
TEST_F(URLLoaderHttp, ALargeBodyReadAsItArrivesStaysSmallInMemory) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    const int64_t kBody = int64_t(test::sanitizerRuntimeLinked() ? 32 : 256) << 20;
    {
        std::string block;
        for (int i = 0; i < 251 * 4096; ++i)
            block += char(i * 7 % 251);
        std::ofstream file(LaunchedHost::app.path + "/large.bin", std::ios::binary);
        for (int64_t at = 0; at < kBody; at += int64_t(block.size()))
            file.write(block.data(), std::streamsize(std::min<int64_t>(int64_t(block.size()), kBody - at)));
    }
    const std::string reader =
        "function read(url:String):void {\n"
        "  var s:URLStream = new URLStream();\n"
        "  var total:Number = 0, bad:int = 0;\n"
        "  var chunk:ByteArray = new ByteArray();\n"
        "  s.addEventListener('progress', function(e:ProgressEvent):void {\n"
        "    var n:uint = s.bytesAvailable;\n"
        "    if (n == 0) return;\n"
        "    chunk.length = 0;\n"
        "    s.readBytes(chunk, 0, n);\n"
        "    if (chunk[0] != (total * 7) % 251 || chunk[n - 1] != ((total + n - 1) * 7) % 251) bad++;\n"
        "    total += n;\n"
        "  });\n"
        "  s.addEventListener('complete', function(e:Event):void { trace('complete ' + total + ' ' + bad); });\n"
        "  s.addEventListener('ioError', function(e:IOErrorEvent):void { trace('ioError ' + e.errorID); });\n"
        "  s.load(new URLRequest(url));\n"
        "  URLRequestHeader.prototype.keep = s;\n"
        "}\n";
    for (const std::string& url : {server.url("/stream/" + std::to_string(kBody)), std::string("app:/large.bin")}) {
        SCOPED_TRACE(url);
        EXPECT_EQ(app(reader + "read('" + url + "');\n"), Lines{});
        int64_t before = statusKiB("VmRSS");
        ASSERT_TRUE(resetPeakMemory());
        Lines got = serveUntil({"complete", "ioError"}, 4000);
        int64_t peak = statusKiB("VmHWM");
        ASSERT_FALSE(got.empty());
        EXPECT_EQ(got.back(), "complete " + std::to_string(kBody) + " 0");
        // A few delivery windows and a chunk or two, far below the body.
        if (!test::sanitizerRuntimeLinked()) {
            EXPECT_LT(peak - before, 32 * 1024) << "KiB before " << before << ", peak " << peak;
        }
    }
}

// A URLLoader holds its whole body: one larger than a stream holds unread
// ends in "ioError" with no data, and the transfer stops there; one of
// exactly that size arrives whole.
TEST_F(URLLoaderHttp, ABodyBeyondTheStreamLimitFailsTheLoader) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    constexpr size_t kLimit = size_t(8) << 20;
    setStreamUnreadLimit(kLimit);
    struct Restore {
        ~Restore() { setStreamUnreadLimit(0); }
    } restore;
    const std::string script =
        "function fetch(size:Number):void {\n"
        "  var l:URLLoader = new URLLoader(); l.dataFormat = 'binary';\n"
        "  l.addEventListener('complete', function(e:Event):void { trace('complete ' + size + ' ' + l.data.length); });\n"
        "  l.addEventListener('ioError', function(e:IOErrorEvent):void {\n"
        "    trace('ioError ' + size + ' ' + e.errorID + ' ' + l.data.length); });\n"
        "  l.load(new URLRequest('" + server.url("/stream/") + "' + size));\n"
        "  URLRequestHeader.prototype[String(size)] = l;\n"
        "}\n";
    EXPECT_EQ(app(script + "fetch(" + std::to_string(kLimit * 8) + ");\n"), Lines{});
    int64_t before = statusKiB("VmRSS");
    ASSERT_TRUE(resetPeakMemory());
    Lines got = serveUntil({"complete", "ioError"}, 1000);
    int64_t peak = statusKiB("VmHWM");
    EXPECT_EQ(got, Lines{"ioError " + std::to_string(kLimit * 8) + " 2032 0"});
    if (!test::sanitizerRuntimeLinked()) {
        EXPECT_LT(peak - before, 32 * 1024) << "KiB before " << before << ", peak " << peak;
    }
    EXPECT_EQ(app(script + "fetch(" + std::to_string(kLimit) + ");\n"), Lines{});
    got = serveUntil({"complete", "ioError"}, 1000);
    EXPECT_EQ(got, Lines{"complete " + std::to_string(kLimit) + " " + std::to_string(kLimit)});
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

namespace tuvo {
namespace {

// A server whose certificate nobody vouches for (self-signed, its name
// right): without a "certificateError" listener the load fails as before;
// a listener hears the problem (2128, cancelable, from the stream) and the
// load fails unless it prevents the default, which accepts the certificate:
// the load then reads the page.
TEST_F(URLLoaderHttp, ACertificateErrorListenerMayAcceptTheCertificate) {
    std::string dir = LaunchedHost::app.path + "/tls";
    ASSERT_TRUE(testing::makeSelfSignedCertificate(dir));
    HttpTestServer server({"--tls", dir + "/cert.pem", dir + "/key.pem"});
    ASSERT_GT(server.port(), 0);
    const std::string script =
        "function fetch(name:String, listen:String):void {\n"
        "  var l:URLLoader = new URLLoader();\n"
        "  if (listen != '')\n"
        "    l.addEventListener('certificateError', function(e:SecurityErrorEvent):void {\n"
        "      trace(name + ' ' + e.type + ' ' + e.errorID + ' ' + e.cancelable + ' ' + e.bubbles + ' ' +\n"
        "            (e.text.indexOf('self-signed') >= 0) + ' ' + (e.target is URLStream));\n"
        "      if (listen == 'accept') e.preventDefault();\n"
        "    });\n"
        "  l.addEventListener('complete', function(e:Event):void { trace(name + ' complete ' + l.data); });\n"
        "  l.addEventListener('ioError', function(e:IOErrorEvent):void { trace(name + ' ioError ' + e.errorID); });\n"
        "  l.load(new URLRequest('" + server.url("/text", "https") + "'));\n"
        "  URLRequestHeader.prototype[name] = l;\n"
        "}\n";
    for (const char* listen : {"", "reject", "accept"}) {
        std::string name = *listen ? listen : "none";
        EXPECT_EQ(app(script + "fetch('" + name + "', '" + listen + "');\n"), Lines{});
        Lines got = serveUntil({(name + " complete").c_str(), (name + " ioError").c_str()}, 400);
        if (name == "none")
            EXPECT_EQ(got, Lines{"none ioError 2032"});
        else if (name == "reject")
            EXPECT_EQ(got, (Lines{"reject certificateError 2128 true false true true", "reject ioError 2032"}));
        else
            EXPECT_EQ(got, (Lines{"accept certificateError 2128 true false true true", "accept complete hello, stream"}));
    }
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A large body that its URLStream reads only at "complete" waits in a
// temporary file, not in memory: the process grows far less than the body
// meanwhile, and every byte reads back in order afterwards, from memory
// and from the file alike.
TEST_F(URLLoaderHttp, ALargeBodyReadLateWaitsInATemporaryFile) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    const int64_t kBody = int64_t(64) << 20;
    const std::string script =
        "function fetch(url:String):void {\n"
        "  var s:URLStream = new URLStream();\n"
        "  s.addEventListener('complete', function(e:Event):void { trace('complete ' + s.bytesAvailable); });\n"
        "  s.addEventListener('ioError', function(e:IOErrorEvent):void { trace('ioError ' + e.errorID); });\n"
        "  s.load(new URLRequest(url));\n"
        "  URLRequestHeader.prototype.keep = s;\n"
        "}\n"
        "URLRequestHeader.prototype.check = function():void {\n"
        "  var s:URLStream = URLRequestHeader.prototype.keep;\n"
        "  var chunk:ByteArray = new ByteArray();\n"
        "  var total:Number = 0, bad:int = 0;\n"
        "  while (s.bytesAvailable > 0) {\n"
        "    var n:uint = Math.min(s.bytesAvailable, 1000003);\n"
        "    chunk.length = 0;\n"
        "    s.readBytes(chunk, 0, n);\n"
        "    for (var k:uint = 0; k < n; k += 4099)\n"
        "      if (chunk[k] != ((total + k) * 7) % 251) bad++;\n"
        "    if (chunk[n - 1] != ((total + n - 1) * 7) % 251) bad++;\n"
        "    total += n;\n"
        "  }\n"
        "  trace('read ' + total + ' ' + bad);\n"
        "};\n";
    EXPECT_EQ(app(script + "fetch('" + server.url("/stream/" + std::to_string(kBody)) + "');\n"), Lines{});
    int64_t before = statusKiB("VmRSS");
    ASSERT_TRUE(resetPeakMemory());
    Lines got = serveUntil({"complete", "ioError"}, 4000);
    int64_t peak = statusKiB("VmHWM");
    EXPECT_EQ(got, Lines{"complete " + std::to_string(kBody)});
    if (!test::sanitizerRuntimeLinked()) {
        EXPECT_LT(peak - before, 32 * 1024) << "KiB before " << before << ", peak " << peak;
    }
    EXPECT_EQ(app("URLRequestHeader.prototype.check();\n"), Lines{"read " + std::to_string(kBody) + " 0"});
}

}  // namespace
}  // namespace tuvo
