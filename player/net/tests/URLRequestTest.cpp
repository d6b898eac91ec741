// URLRequest and URLRequestDefaults from script: construction, the method
// rule, the User-Agent header, the application-only switches, digests and
// the defaults new requests copy; and Responder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "PlayerClassNumbers.h"
#include "player/core/PlayerTopScope.h"
#include "player/net/tests/NetScriptTestHost.h"
#include "player/net/url/ResponderObject.h"
#include "player/net/url/URLRequestObject.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {
namespace {

using testing::Lines;

// The user agent names the first preferred language of the locale
// environment: the tests pin it.
class URLRequestScript : public testing::NetScriptHost {
protected:
    // The environment is pinned before the base SetUp, so whatever the host reads while starting
    // sees these values. The three removed variables would take precedence over LANG; C.UTF-8
    // names no language, and the agent string expected below then says "en".
    void SetUp() override {
        unsetenv("LANGUAGE");
        unsetenv("LC_ALL");
        unsetenv("LC_MESSAGES");
        setenv("LANG", "C.UTF-8", 1);
        testing::NetScriptHost::SetUp();
    }
};

// An error's id, or "ok", for each statement.
const char* const kTry =
    "function t(f:Function):String { try { f(); return 'ok'; } catch (e:Error) { return String(e.errorID); } "
    "return ''; }\n";

// One trace call gives one entry in Lines, its arguments joined by spaces.
TEST_F(URLRequestScript, ConstructedRequest) {
    EXPECT_EQ(app("var r:URLRequest = new URLRequest();\n"
                  "trace(r.url, r.method, r.data, r.contentType, r.requestHeaders is Array, r.requestHeaders.length);\n"
                  "trace(r.followRedirects, r.manageCookies, r.useCache, r.cacheResponse, r.authenticate, r.idleTimeout);\n"
                  "trace(r.userAgent);\n"
                  "trace(new URLRequest('a.txt').url, r.digest);\n"),
              (Lines{"null GET null null true 0", "true true true true true 0",
                     "Mozilla/5.0 (Linux; U; en) AppleWebKit/533.19.4 (KHTML, like Gecko) KorvaniTuvo/51.1",
                     "a.txt null"}));
}

// t() calls the closure at once, so it sees the current m. A refused assignment must leave the
// earlier method in place, which is why each line also prints r.method.
TEST_F(URLRequestScript, MethodRule) {
    const std::string program = std::string(kTry) +
                                "var r:URLRequest = new URLRequest();\n"
                                "for each (var m:* in ['put', 'post', 'GET', 'DELETE', 'a b', '', 'x:y', null]) {\n"
                                "  var e:String = t(function():void { r.method = m; });\n"
                                "  trace(m + ' ' + e + ' ' + r.method);\n"
                                "}\n";
    // A space, a colon or an empty name gives 2004, null gives 2007. DELETE was the last value
    // accepted, so the refused rows still show it. The letter case is kept.
    EXPECT_EQ(app(program), (Lines{"put ok put", "post ok post", "GET ok GET", "DELETE ok DELETE",
                                   "a b 2004 DELETE", " 2004 DELETE", "x:y 2004 DELETE", "null 2007 DELETE"}));
    // put and DELETE are well formed but give 2008 to remote content. The malformed names still
    // give 2004, and the method goes from GET to post and back to GET.
    EXPECT_EQ(remote(program), (Lines{"put 2008 GET", "post ok post", "GET ok GET", "DELETE 2008 GET",
                                      "a b 2004 GET", " 2004 GET", "x:y 2004 GET", "null 2007 GET"}));
}

TEST_F(URLRequestScript, UserAgentHeaderBecomesTheUserAgent) {
    const std::string program = std::string(kTry) +
                                "var r:URLRequest = new URLRequest();\n"
                                "r.requestHeaders = [new URLRequestHeader('X-A', '1'), new URLRequestHeader('user-AGENT', 'x'),\n"
                                "                    'plain', new URLRequestHeader(null, 'n')];\n"
                                "trace(r.requestHeaders.length, r.requestHeaders[0].name, r.requestHeaders[1] is URLRequestHeader);\n"
                                "trace(t(function():void { trace(r.userAgent); }));\n"
                                "r.requestHeaders = null; trace(r.requestHeaders);\n";
    // The header is matched without regard to case, taken out of the list, and its value becomes
    // userAgent: 4 - 1 = 3 elements, and index 1 is now 'plain', hence false. The closure's own
    // trace prints "x" before t() returns "ok".
    EXPECT_EQ(app(program), (Lines{"3 X-A false", "x", "ok", "null"}));
    // For remote content the list stays whole, so index 1 is still the header. Reading userAgent
    // throws before the inner trace prints, which leaves one line where the application has two.
    EXPECT_EQ(remote(program), (Lines{"4 X-A true", "3205", "null"}));
}

// Reads and writes are mixed because both are refused to remote content. A bare r.manageCookies;
// is enough to run the getter.
TEST_F(URLRequestScript, ApplicationOnlySwitches) {
    const std::string program =
        std::string(kTry) +
        "var r:URLRequest = new URLRequest('x');\n"
        "var s:Array = [];\n"
        "s.push(t(function():void { r.followRedirects = false; }), t(function():void { r.manageCookies; }));\n"
        "s.push(t(function():void { r.useCache = false; }), t(function():void { r.cacheResponse; }));\n"
        "s.push(t(function():void { r.authenticate = false; }), t(function():void { r.userAgent = 'u'; }));\n"
        "s.push(t(function():void { r.idleTimeout = 5; }), t(function():void { r.idleTimeout; }));\n"
        "s.push(t(function():void { r.idleTimeout = -1; }));\n"
        "trace(s.join(' '));\n";
    EXPECT_EQ(app(program), Lines{"ok ok ok ok ok ok ok ok 2006"});
    // The last entry is 2006 for both callers: a negative idleTimeout fails on its range before
    // the caller's rights matter. Checking the rights first would turn it into 3205.
    EXPECT_EQ(remote(program), Lines{"3205 3205 3205 3205 3205 3205 3205 3205 2006"});
    // NaN is not below zero and is accepted as it is. Setting userAgent to null brings back the
    // built-in string, whose product part follows other text, so indexOf is above 0.
    EXPECT_EQ(app("var r:URLRequest = new URLRequest();\n"
                  "r.idleTimeout = 1500; trace(r.idleTimeout);\n"
                  "r.idleTimeout = NaN; trace(r.idleTimeout);\n"
                  "r.userAgent = 'mine'; trace(r.userAgent);\n"
                  "r.userAgent = null; trace(r.userAgent.indexOf('KorvaniTuvo/51.1') > 0);\n"
                  "r.followRedirects = false; trace(r.followRedirects);\n"),
              (Lines{"1500", "NaN", "mine", "true", "false"}));
}

TEST_F(URLRequestScript, Digest) {
    std::string lower = "00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
    std::string upper = "00112233445566778899AABBCCDDEEFF00112233445566778899AABBCCDDEEFF";
    // A digest is 64 hex digits and is stored in upper case. The refused values have 63 digits, 64
    // characters with a 'g' at the end, and 65 digits; the second trace also shows that a failed
    // assignment keeps the stored digest.
    EXPECT_EQ(app(std::string(kTry) + "var r:URLRequest = new URLRequest();\n"
                  "r.digest = '" + lower + "'; trace(r.digest);\n"
                  "trace(t(function():void { r.digest = '" + lower.substr(1) + "'; }), r.digest == '" + upper + "');\n"
                  "trace(t(function():void { r.digest = '" + lower.substr(1) + "g'; }));\n"
                  "trace(t(function():void { r.digest = '" + lower + "0'; }));\n"
                  "r.digest = null; trace(r.digest);\n"),
              (Lines{upper, "2034 true", "2034", "2034", "null"}));
}

// Objects compare by identity, so r.data must hand back the very URLVariables that was stored.
// undefined assigned to data reads back as null.
TEST_F(URLRequestScript, PlainFields) {
    EXPECT_EQ(app("var r:URLRequest = new URLRequest('a');\n"
                  "var v:URLVariables = new URLVariables('x=1');\n"
                  "r.url = 'http://h/p'; r.data = v; r.contentType = 'text/plain';\n"
                  "trace(r.url, r.data == v, r.contentType);\n"
                  "r.data = undefined; r.url = null; trace(r.data, r.url);\n"),
              (Lines{"http://h/p true text/plain", "null null"}));
}

TEST_F(URLRequestScript, RequestDefaults) {
    const std::string program = std::string(kTry) +
                                "trace(t(function():void { URLRequestDefaults.useCache; }),\n"
                                "      t(function():void { URLRequestDefaults.userAgent = 'x'; }),\n"
                                "      t(function():void { URLRequestDefaults.setLoginCredentialsForHost('h', 'u', 'p'); }));\n";
    EXPECT_EQ(remote(program), Lines{"3205 3205 3205"});
    // A request copies the defaults as they stand when it is constructed; cacheResponse was left
    // alone and stays true. The refused -1 keeps 30000. An empty userAgent differs from null:
    // after '' the defaults read back the built-in string while a new request gets '', and after
    // null a new request gets the built-in string.
    EXPECT_EQ(app(std::string(kTry) +
                  "trace(URLRequestDefaults.followRedirects, URLRequestDefaults.idleTimeout);\n"
                  "URLRequestDefaults.useCache = false; URLRequestDefaults.followRedirects = false;\n"
                  "URLRequestDefaults.idleTimeout = 30000; URLRequestDefaults.userAgent = 'Agent/1';\n"
                  "var r:URLRequest = new URLRequest();\n"
                  "trace(r.useCache, r.followRedirects, r.cacheResponse, r.idleTimeout, r.userAgent);\n"
                  "trace(t(function():void { URLRequestDefaults.idleTimeout = -1; }), URLRequestDefaults.idleTimeout);\n"
                  "URLRequestDefaults.userAgent = '';\n"
                  "trace(URLRequestDefaults.userAgent.indexOf('KorvaniTuvo') > 0, new URLRequest().userAgent == '');\n"
                  "URLRequestDefaults.userAgent = null;\n"
                  "trace(new URLRequest().userAgent.indexOf('KorvaniTuvo') > 0);\n"),
              (Lines{"true 0", "false false true 30000 Agent/1", "2006 30000", "true true", "true"}));
}

// The script only builds the responders, so it traces nothing. Storing them on a class prototype
// keeps them reachable for the native calls after the script has returned.
TEST_F(URLRequestScript, ResponderCallsItsFunctions) {
    EXPECT_EQ(app("var r:Responder = new Responder(function(x:*):void { trace('result ' + x); });\n"
                  "var bad:Responder = new Responder(function(x:*):void { throw new Error('no'); },\n"
                  "                                  function(x:*):void { trace('status ' + x); });\n"
                  "URLRequestHeader.prototype.keep = [r, bad];\n"),
              Lines{});
    auto* core = host->vmCore();
    enterPlayer(host->player(), [&] {
        Toplevel* toplevel = host->toplevel();
        // The prototype must come from the top scope of the context the script ran in, since
        // another context has its own classes.
        ScriptValue proto = objectToValue(
            static_cast<PlayerTopScope*>(core->toplevelForContext(host->movieSecurityContext(), nullptr))
                ->playerClass(kPlayerURLRequestHeader)
                ->prototype());
        ScriptValue keep = toplevel->getPublicProperty(proto, core->internStringLatin1("keep"));
        auto at = [&](const char* i) {
            return static_cast<ResponderObject*>(
                valuePointer(toplevel->getPublicProperty(keep, core->internStringLatin1(i))));
        };
        ResponderObject* good = at("0");
        ResponderObject* bad = at("1");
        int32_t before = core->uncaughtErrorCount();
        // good has no status function, which gives false without an uncaught error. The result
        // function of bad throws, which gives false and raises the count by one; its status
        // function can still be called afterwards.
        EXPECT_TRUE(ResponderObject::invokeResponder(good, good->result(), intToValue(7)));
        EXPECT_FALSE(ResponderObject::invokeResponder(good, good->status(), intToValue(8)));
        EXPECT_EQ(core->uncaughtErrorCount(), before);
        EXPECT_FALSE(ResponderObject::invokeResponder(bad, bad->result(), intToValue(9)));
        EXPECT_EQ(core->uncaughtErrorCount(), before + 1);
        EXPECT_TRUE(ResponderObject::invokeResponder(bad, bad->status(), intToValue(10)));
    });
    // The report of the thrown error may add lines in between, so only the first and last are
    // compared. front() and back() need a line to read, hence the size check.
    Lines lines = trace();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines.front(), "result 7");
    EXPECT_EQ(lines.back(), "status 10");
}

// A responder keeps the context of the code that made it, for the report
// of an error its functions throw when native code calls them; one made
// with no script running has none, and both functions are null until the
// script constructor stores them.
TEST_F(URLRequestScript, ResponderKeepsItsCreatorsContext) {
    const char* keep = "URLRequestHeader.prototype.keep = new Responder(function(x:*):void {});\n";
    // Both runs use the same property name, but each context has its own URLRequestHeader
    // prototype, so the second run does not replace the first responder.
    EXPECT_EQ(app(keep), Lines{});
    EXPECT_EQ(remote(keep), Lines{});
    SecurityContext* application = host->movieSecurityContext();
    SecurityContext* other = remoteContext();
    auto* core = host->vmCore();
    enterPlayer(host->player(), [&] {
        auto keptBy = [&](SecurityContext* context) {
            auto* scope = static_cast<PlayerTopScope*>(core->toplevelForContext(context, nullptr));
            ScriptValue proto = objectToValue(scope->playerClass(kPlayerURLRequestHeader)->prototype());
            return static_cast<ResponderObject*>(
                valuePointer(scope->getPublicProperty(proto, core->internStringLatin1("keep"))));
        };
        ResponderObject* byApplication = keptBy(application);
        ResponderObject* byRemote = keptBy(other);
        ASSERT_NE(byApplication, byRemote);
        EXPECT_EQ(byApplication->creatorContext(), application);
        EXPECT_EQ(byRemote->creatorContext(), other);
        EXPECT_NE(byApplication->result(), nullptr);
        // The null context expected below depends on no script code being current at this point.
        ASSERT_EQ(core->currentCodeContext(), nullptr);
        auto* made = static_cast<ResponderObject*>(
            ResponderObject::create(host->toplevel()->playerClass(kPlayerResponder)));
        EXPECT_EQ(made->creatorContext(), nullptr);
        EXPECT_EQ(made->result(), nullptr);
        EXPECT_EQ(made->status(), nullptr);
    });
}

}  // namespace
}  // namespace tuvo
