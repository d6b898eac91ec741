// navigateToURL and sendToURL from script: the windows a headless player
// hands to the system (its trace records them) in their order, the
// refusals both functions throw before anything leaves the player, and
// what a real HTTP server on loopback saw of a sendToURL.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/net/tests/HttpTestServer.h"
#include "player/net/tests/NetScriptTestHost.h"
#include "player/security/PlayerSecurityState.h"

namespace tuvo {
namespace {

using testing::HttpTestServer;
using testing::Lines;

class NavigateToURL : public testing::NetScriptHost {
protected:
    // One frame's service of the URL request queue.
    Lines serveQueue() {
        CorePlayer* player = host->player();
        enterPlayer(player, [&] { player->security().processUrlRequests(); });
        return trace();
    }
    // The paths the server served so far, one a line.
    std::string seenBy(const HttpTestServer& server) {
        EXPECT_EQ(app("var seen:URLLoader = new URLLoader(new URLRequest('" + server.url("/seen") + "'));\n"
                      "seen.addEventListener('complete', function(e:Event):void { trace('seen\\n' + seen.data); });\n"
                      "URLRequestHeader.prototype.keepSeen = seen;\n"),
                  Lines{});
        std::string text;
        for (const std::string& line : serveLoads())
            text += line + "\n";
        return text;
    }
};

// Windows open in the order content asked for them, GET data in the URL;
// a second request for the same named window replaces the first; nothing
// is opened before the frame serves the queue.
TEST_F(NavigateToURL, WindowsOpenInOrderWhenTheFrameServesTheQueue) {
    EXPECT_EQ(app("navigateToURL(new URLRequest('https://example.test/first'));\n"
                  "var q:URLRequest = new URLRequest('http://example.test/form');\n"
                  "var v:URLVariables = new URLVariables(); v.q = 'two words'; q.data = v;\n"
                  "navigateToURL(q, 'results');\n"
                  "navigateToURL(new URLRequest('mailto:someone@example.test'), 'mail');\n"
                  "navigateToURL(new URLRequest('http://example.test/older'), 'pane');\n"
                  "navigateToURL(new URLRequest('http://example.test/newer'), 'pane');\n"),
              Lines{});
    EXPECT_EQ(serveQueue(), (Lines{"open-url: https://example.test/first", "open-url: http://example.test/form?q=two%20words",
                                   "open-url: mailto:someone@example.test", "open-url: http://example.test/newer"}));
    EXPECT_EQ(serveQueue(), Lines{});
}

// A scheme the system may not open never reaches it, though the request
// was queued.
TEST_F(NavigateToURL, OnlyWebAndMailUrlsReachTheSystem) {
    EXPECT_EQ(app("navigateToURL(new URLRequest('file:///etc/passwd'));\n"
                  "navigateToURL(new URLRequest('http://example.test/ok'));\n"),
              Lines{});
    EXPECT_EQ(serveQueue(), Lines{"open-url: http://example.test/ok"});
}

struct Refusal {
    const char* name;
    const char* call;  // a statement that throws
    const char* error;  // what the catch traces: the class and id
};

class NavigateToURLRefusal : public NavigateToURL, public ::testing::WithParamInterface<Refusal> {};

TEST_P(NavigateToURLRefusal, ThrowsAndQueuesNothing) {
    const Refusal& c = GetParam();
    EXPECT_EQ(app(std::string("try { ") + c.call +
                  " } catch (e:Error) { trace(getQualifiedClassName(e) + ' ' + e.errorID); }\n"),
              Lines{c.error});
    EXPECT_EQ(serveQueue(), Lines{});
}

const Refusal kRefusals[] = {
    {"NullRequest", "navigateToURL(null);", "TypeError 2007"},
    {"SendNullRequest", "sendToURL(null);", "TypeError 2007"},
    {"AsfunctionInCapitals", "navigateToURL(new URLRequest('ASFUNCTION:go,1'));", "SecurityError 2157"},
    {"AsfunctionAfterBlanks", "navigateToURL(new URLRequest('  \\tasfunction:go'));", "SecurityError 2157"},
    {"CustomHeaderNavigate",
     "var r:URLRequest = new URLRequest('http://example.test/'); "
     "r.requestHeaders = [new URLRequestHeader('X-My-Header', '1')]; navigateToURL(r);",
     "SecurityError 3769"},
    {"CustomHeaderSend",
     "var r:URLRequest = new URLRequest('http://example.test/'); "
     "r.requestHeaders = [new URLRequestHeader('X-My-Header', '1')]; sendToURL(r);",
     "SecurityError 3769"},
};

INSTANTIATE_TEST_SUITE_P(Cases, NavigateToURLRefusal, ::testing::ValuesIn(kRefusals),
                         [](const ::testing::TestParamInfo<Refusal>& info) { return std::string(info.param.name); });

// Simple headers pass the header test: the window opens.
TEST_F(NavigateToURL, SimpleHeadersPass) {
    EXPECT_EQ(app("var r:URLRequest = new URLRequest('http://example.test/simple');\n"
                  "r.requestHeaders = [new URLRequestHeader('Accept', 'text/html')];\n"
                  "r.contentType = 'text/plain';\n"
                  "navigateToURL(r);\n"),
              Lines{});
    EXPECT_EQ(serveQueue(), Lines{"open-url: http://example.test/simple"});
}

// sendToURL posts the request as a loader would; the server sees it, and
// the script hears nothing of the answer. A request with a header of its
// own goes once the target's consent is decided (the application's own
// content has it).
TEST_F(NavigateToURL, SendToURLReachesTheServer) {
    HttpTestServer server;
    ASSERT_GT(server.port(), 0);
    EXPECT_EQ(app("var r:URLRequest = new URLRequest('" + server.url("/echo/sent") + "');\n"
                  "r.method = URLRequestMethod.POST; r.data = 'a=1';\n"
                  "sendToURL(r);\n"
                  "sendToURL(new URLRequest('" + server.url("/text") + "'));\n"
                  "var h:URLRequest = new URLRequest('" + server.url("/echo/accept") + "');\n"
                  "h.requestHeaders = [new URLRequestHeader('Accept', 'text/plain')];\n"
                  "sendToURL(h);\n"),
              Lines{});
    EXPECT_EQ(serveLoads(), Lines{});
    std::string seen = seenBy(server);
    EXPECT_NE(seen.find("/echo/sent\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("/text\n"), std::string::npos) << seen;
    EXPECT_NE(seen.find("/echo/accept\n"), std::string::npos) << seen;
}

}  // namespace
}  // namespace tuvo
