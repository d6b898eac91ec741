// Handing a script URLRequest to a loader: the URL with GET data, the body,
// the header text with the request-id header (its digest checked by
// python's hashlib), the switches and the login the stream receives, and
// the errors that stop a load before anything is stored.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "PlayerClassNumbers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/net/tests/NetScriptTestHost.h"
#include "player/net/url/LoadRequest.h"
#include "player/net/url/RequestHeaders.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/net/url/URLRequestObject.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ScriptException.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/ClassClosure.h"

namespace tuvo {
namespace {

using testing::Lines;

// A platform stream that only keeps what it was given.
class CapturingStream final : public URLStreamCore {
public:
    using URLStreamCore::URLStreamCore;
    // Starting does nothing, so loadRequest runs to its end without a transfer and the tests can
    // read back what it stored on the stream.
    void start() override {}
    void restartAfterRedirect(Redirect) override {}
};

URLStreamCore* makeCapturing(CorePlayer* player, URLStreamClient* client) { return new CapturingStream(player, client); }

class LoadRequestTest : public testing::NetScriptHost {
protected:
    // The base class launches the host first; the capturing factory is in place before any test
    // body loads a request.
    void SetUp() override {
        NetScriptHost::SetUp();
        setPlatformURLStreamFactory(makeCapturing);
    }
    // The host goes down while the capturing factory is still installed. The factory is set
    // through a free function rather than on the host, so it is withdrawn here to keep it from
    // reaching tests that run later in the same process.
    void TearDown() override {
        NetScriptHost::TearDown();
        setPlatformURLStreamFactory(nullptr);
    }
    // The top level that app() programs run in. The cast is unchecked and relies on the movie
    // context's top level being a PlayerTopScope. Remote content has a top level of its own, so
    // its objects are not found through this one.
    PlayerTopScope* scope() {
        return static_cast<PlayerTopScope*>(host->vmCore()->toplevelForContext(host->movieSecurityContext(), nullptr));
    }
    // The requests a program left in URLRequestHeader.prototype.keep.
    URLRequestObject* kept(int32_t i) {
        // Programs leave their requests in an array on a class prototype because that can be
        // reached from C++ after the program has ended. The index becomes a property name, so
        // kept(2) reads keep["2"]. The final cast is unchecked: i must be an index that the
        // program filled with a URLRequest.
        ExecCore* core = host->vmCore();
        ScriptValue proto = objectToValue(scope()->playerClass(kPlayerURLRequestHeader)->prototype());
        ScriptValue keep = scope()->getPublicProperty(proto, core->internStringLatin1("keep"));
        ScriptValue v = scope()->getPublicProperty(keep, core->internStringLatin1(std::to_string(i).c_str()));
        return static_cast<URLRequestObject*>(valuePointer(v));
    }
    // The id of the error step raised, 0 when none.
    int32_t errorOf(const std::function<void()>& step) {
        ExecCore* core = host->vmCore();
        // The frame has to exist before the step runs, and beginCatch has to come before
        // exception() is read. The thrown value is expected to be an Error object, since its
        // errorID property is the result.
        CatchFrame frame(core);
        try {
            step();
            return 0;
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            ScriptValue id = scope()->getPublicProperty(frame.exception()->value(), core->internStringLatin1("errorID"));
            return int32_t(core->valueToNumber(id));
        }
    }
    // Loads request i of the kept ones into a new loader; the stream, or
    // null when loadRequest raised (its error in *error).
    URLStreamCore* load(int32_t i, int32_t* error = nullptr, int32_t kind = kLoadRequestStream) {
        // Each call gets a fresh loader, recorded before the load is tried so that one whose load
        // raised is cancelled as well.
        auto* loader = new URLLoaderCore(host->player());
        loaders.push_back(loader);
        int32_t id = errorOf([&] { loadRequest(scope(), loader, kept(i), kind, host->movieSecurityContext()); });
        // Written on success too, so an id left in the caller's variable by an earlier refusal
        // becomes 0 again.
        if (error)
            *error = id;
        // A raise gives null even if the loader already holds a stream; a test that wants to look
        // at that stream has to ask the loader itself.
        return id ? nullptr : loader->stream();
    }
    // Not part of TearDown: each test calls it as the last step inside its enterPlayer block, so
    // the loaders are cancelled while the player is entered.
    void TearDownLoaders() {
        for (URLLoaderCore* l : loaders)
            l->cancel();
        loaders.clear();
    }
    std::string requestId() {
        // runPython puts the program between single quotes for the shell, so the program itself
        // may only use double quotes. The input is written without a line end, so the digest
        // covers exactly the characters of the application id.
        Lines digest = testing::runPython(
            "import base64,hashlib,sys; print(base64.b64encode(hashlib.sha256(sys.stdin.buffer.read()).digest()).decode())",
            "com.example.empty");
        return digest.empty() ? std::string() : digest[0];
    }
    std::vector<URLLoaderCore*> loaders;
};

TEST_F(LoadRequestTest, UrlBodyAndSwitches) {
    // The order in keep gives the numbers passed to load(): a is 0, b is 1, and so on up to h,
    // which is 7.
    app("var a:URLRequest = new URLRequest('http://h.test/p?a=1'); a.data = 'b=2';\n"
        "var b:URLRequest = new URLRequest('http://h.test/p'); b.data = 'b=2';\n"
        "var v:URLVariables = new URLVariables(); v.x = '1 2';\n"
        "var c:URLRequest = new URLRequest('rel/q'); c.data = v;\n"
        "var d:URLRequest = new URLRequest('http://h.test/post'); d.method = 'POST';\n"
        "var bytes:ByteArray = new ByteArray(); bytes.writeByte(0); bytes.writeByte(255); bytes.writeByte(10);\n"
        "d.data = bytes; d.followRedirects = false; d.useCache = false; d.idleTimeout = 2500; d.userAgent = 'UA/1';\n"
        "var e:URLRequest = new URLRequest('http://h.test/post'); e.method = 'post'; e.data = '\\u00e9';\n"
        "var f:URLRequest = new URLRequest();\n"
        "var g:URLRequest = new URLRequest('app:/../../etc/passwd');\n"
        "var h:URLRequest = new URLRequest('app:/%2e%2e/%2E%2E/etc/passwd');\n"
        "URLRequestHeader.prototype.keep = [a, b, c, d, e, f, g, h];\n");
    enterPlayer(host->player(), [&] {
        URLStreamCore* s = load(0);
        ASSERT_NE(s, nullptr);
        // The URL already has a query, so the data is put straight behind it with no "&" between:
        // "?a=1" and "b=2" become "?a=1b=2". Request b below has no query and gets a "?" first.
        EXPECT_STREQ(s->requestURL().text(), "http://h.test/p?a=1b=2");
        EXPECT_EQ(s->method(), "GET");
        // With GET the data has gone into the URL, so nothing may be left over as a body.
        EXPECT_TRUE(s->body().empty());
        ASSERT_NE(s = load(1), nullptr);
        EXPECT_STREQ(s->requestURL().text(), "http://h.test/p?b=2");
        // Relative to the application's content, GET data from URLVariables;
        // a file the bundle does not hold stays an app: URL (as a file: URL
        // its load would not be confined to the application directory).
        ASSERT_NE(s = load(2), nullptr);
        // The space in the variable x is written as %20, not as "+".
        EXPECT_STREQ(s->requestURL().text(), "app:/rel/q?x=1%202");
        ASSERT_NE(s = load(3), nullptr);
        EXPECT_EQ(s->method(), "POST");
        // The bytes of a ByteArray pass unchanged: the 0 does not end the body, 255 is not
        // re-encoded as text and 10 is not turned into another line end.
        EXPECT_EQ(s->body(), (std::vector<uint8_t>{0, 255, 10}));
        EXPECT_EQ(s->userAgent(), "UA/1");
        EXPECT_EQ(s->idleTimeout(), 2500);
        EXPECT_FALSE(s->options().followRedirects);
        EXPECT_FALSE(s->options().useCache);
        // The script never touched manageCookies, so this is the default, while the two switches
        // above were turned off by the script. httpAllPermitted comes from the content being the
        // application's; the remote test expects it false.
        EXPECT_TRUE(s->options().manageCookies);
        EXPECT_TRUE(s->options().httpAllPermitted);
        ASSERT_TRUE(s->securityContext());
        EXPECT_EQ(s->securityContext()->kind, kLoadRequestStream);
        EXPECT_EQ(s->securityContext()->context, host->movieSecurityContext());
        // The method was written 'post' and arrives in capitals. The string body is sent as UTF-8,
        // so the one character U+00E9 becomes the two bytes c3 a9. The unchecked kind leaves the
        // stream without a security context, unlike request 3.
        ASSERT_NE(s = load(4, nullptr, kLoadRequestUnchecked), nullptr);
        EXPECT_EQ(s->method(), "POST");
        EXPECT_EQ(s->body(), (std::vector<uint8_t>{0xc3, 0xa9}));
        EXPECT_FALSE(s->securityContext());
        int32_t error = 0;
        // Request f was made without a URL, which raises 2007.
        EXPECT_EQ(load(5, &error), nullptr);
        EXPECT_EQ(error, 2007);
        // An app: path above the application directory is never made a
        // file path: it stays the app: URL, which names nothing.
        ASSERT_NE(s = load(6), nullptr);
        EXPECT_STREQ(s->requestURL().text(), "app:/../../etc/passwd");
        ASSERT_NE(s = load(7), nullptr);
        // The percent-encoded dots are neither decoded nor collapsed, so both spellings of the
        // upward path come out as they were written.
        EXPECT_STREQ(s->requestURL().text(), "app:/%2e%2e/%2E%2E/etc/passwd");
        TearDownLoaders();
    });
}

TEST_F(LoadRequestTest, HeaderText) {
    std::string id = requestId();
    // A SHA-256 digest has 32 bytes, which base64 writes as 44 characters. Checking this first
    // stops the test here if Python gave no output, instead of comparing headers with an empty id.
    ASSERT_EQ(id.size(), 44u);
    // The name h is taken by the helper function, so the last request is called i and has index 7.
    // The long value grows by ten characters a turn and ends at exactly 8200.
    app("function h(n:String, v:String):URLRequestHeader { return new URLRequestHeader(n, v); }\n"
        "var a:URLRequest = new URLRequest('http://h.test/');\n"
        "var b:URLRequest = new URLRequest('http://h.test/');\n"
        "b.contentType = 'text/plain';\n"
        "b.requestHeaders = [h('X-A', '1'), h('x-a', '2'), h('X_Custom', 'v'), h('Empty', ''), h('', ''), 'no', h('Referer', 'r')];\n"
        "var c:URLRequest = new URLRequest('http://h.test/');\n"
        "var long:String = ''; while (long.length < 8200) long += 'aaaaaaaaaa';\n"
        "c.requestHeaders = [h('X-Long', long)];\n"
        "var d:URLRequest = new URLRequest('http://h.test/'); d.contentType = 'text/plain\\r\\nX-B: 1';\n"
        "var e:URLRequest = new URLRequest('http://h.test/');\n"
        "e.requestHeaders = [h('content-type', 'text/xml')];\n"
        "var f:URLRequest = new URLRequest('http://h.test/'); f.requestHeaders = [h('Content-Length', '0')];\n"
        "var g:URLRequest = new URLRequest('http://h.test/'); g.requestHeaders = [h('Transfer_Encoding', 'chunked')];\n"
        "var i:URLRequest = new URLRequest('http://h.test/'); i.requestHeaders = [h('Host', 'h')];\n"
        "URLRequestHeader.prototype.keep = [a, b, c, d, e, f, g, i];\n");
    enterPlayer(host->player(), [&] {
        URLStreamCore* s = load(0);
        ASSERT_NE(s, nullptr);
        // Without headers of its own a request still names the application.
        EXPECT_EQ(s->requestHeaders().text(),
                  "Content-Type: application/x-www-form-urlencoded\r\nx-tuvo-appid: " + id + "\r\n");
        // The default form type is written into the header text but does not count as given by the
        // script.
        EXPECT_FALSE(s->contentTypeGiven());
        // Of b's seven entries, 'no' is not a URLRequestHeader and h('', '') has no name, so
        // neither shows up. X-A and x-a are one name whatever the case: the first spelling stays
        // with the later value, 2. An empty value is sent as two quote marks. The order matters to
        // the comparison, and it is not the order of the script's array.
        ASSERT_NE(s = load(1), nullptr);
        // Application content may set Referer: its own filter method decides.
        EXPECT_EQ(s->requestHeaders().text(), "Content-Type: text/plain\r\nx-tuvo-appid: " + id +
                                                  "\r\nReferer: r\r\nEmpty: \"\"\r\nX_Custom: v\r\nX-A: 2\r\n");
        EXPECT_TRUE(s->contentTypeGiven());
        int32_t error = 0;
        // The 8200 character value of X-Long is over what a load accepts and raises 2145.
        EXPECT_EQ(load(2, &error), nullptr);
        EXPECT_EQ(error, 2145);
        // The line break inside contentType would otherwise begin a second header line, X-B, so
        // the whole load is refused.
        EXPECT_EQ(load(3, &error), nullptr);
        EXPECT_EQ(error, 2096);
        ASSERT_NE(s = load(4), nullptr);
        // A content-type entry among the request headers takes the place of the default type:
        // there is one Content-Type line, in the usual spelling, and it counts as given.
        EXPECT_EQ(s->requestHeaders().text(), "Content-Type: text/xml\r\nx-tuvo-appid: " + id + "\r\n");
        EXPECT_TRUE(s->contentTypeGiven());
        // What frames the request is the runtime's, whatever the filter
        // method says.
        for (int k : {5, 6, 7}) {
            // These are Content-Length, Transfer_Encoding and Host. The underscore does not get
            // the second one past the check, although X_Custom above is accepted with its
            // underscore.
            EXPECT_EQ(load(k, &error), nullptr) << k;
            EXPECT_EQ(error, 2096) << k;
        }
        TearDownLoaders();
    });
}

// Remote content: the runtime's list of names decides, refused headers
// raise 2096, the content type counts as not given, no body for GET.
TEST_F(LoadRequestTest, RemoteContentRequests) {
    remote("function h(n:String, v:String):URLRequestHeader { return new URLRequestHeader(n, v); }\n"
           "var a:URLRequest = new URLRequest('http://h.test/'); a.contentType = 'text/plain'; a.data = 'q=1';\n"
           "a.requestHeaders = [h('X_Ok', '1')];\n"
           "var b:URLRequest = new URLRequest('http://h.test/'); b.requestHeaders = [h('Sec_Fetch', '1')];\n"
           "var c:URLRequest = new URLRequest('http://h.test/'); c.requestHeaders = [h('X-A', 'a\\nb')];\n"
           "URLRequestHeader.prototype.keep = [a, b, c];\n");
    // Worked out ahead of the loads; remote content sends the same application id as the
    // application's own.
    std::string id = requestId();
    enterPlayer(host->player(), [&] {
        // The remote realm's own class table holds the kept list.
        SecurityContext* context = remoteContext();
        // kept() and load() read the main movie's top level and so cannot find these requests.
        // remoteContext() looks up the same URL and settings that remote() used, and the test
        // relies on getting the same context back.
        auto* remoteScope = static_cast<PlayerTopScope*>(host->vmCore()->toplevelForContext(context, nullptr));
        ExecCore* core = host->vmCore();
        ScriptValue proto = objectToValue(remoteScope->playerClass(kPlayerURLRequestHeader)->prototype());
        ScriptValue keep = remoteScope->getPublicProperty(proto, core->internStringLatin1("keep"));
        auto request = [&](const char* i) {
            return static_cast<URLRequestObject*>(
                valuePointer(remoteScope->getPublicProperty(keep, core->internStringLatin1(i))));
        };
        auto* loader = new URLLoaderCore(host->player());
        loaders.push_back(loader);
        EXPECT_EQ(errorOf([&] { loadRequest(remoteScope, loader, request("0"), kLoadRequestStream, context); }), 0);
        // X_Ok is allowed and keeps its underscore. The text/plain type is in the text as well,
        // though the next check shows it is not counted as given.
        EXPECT_EQ(loader->stream()->requestHeaders().text(),
                  "Content-Type: text/plain\r\nx-tuvo-appid: " + id + "\r\nX_Ok: 1\r\n");
        EXPECT_FALSE(loader->stream()->contentTypeGiven());
        EXPECT_FALSE(loader->stream()->options().httpAllPermitted);
        EXPECT_STREQ(loader->stream()->requestURL().text(), "http://h.test/?q=1");
        // Request 1 is refused for the name Sec_Fetch, request 2 for the line break in its value;
        // both raise the same error.
        for (const char* i : {"1", "2"}) {
            auto* refused = new URLLoaderCore(host->player());
            loaders.push_back(refused);
            EXPECT_EQ(errorOf([&] { loadRequest(remoteScope, refused, request(i), kLoadRequestStream, context); }),
                      2096)
                << i;
            // The loader has a stream even after the raise, and requestSet() being false shows
            // that the headers were checked before anything was stored on it.
            EXPECT_FALSE(refused->stream()->requestSet()) << i;
        }
        TearDownLoaders();
    });
}

TEST_F(LoadRequestTest, LoginsByHostAndPort) {
    // One login is stored for a host with a port, the other for a bare host name.
    app("URLRequestDefaults.setLoginCredentialsForHost('h.test:8080', 'u8080', 'p8080');\n"
        "URLRequestDefaults.setLoginCredentialsForHost('b.test', 'ub', 'pb');\n"
        "var keep:Array = [];\n"
        "for each (var u:String in ['http://h.test:8080/x', 'http://h.test/x', 'http://b.test/x',\n"
        "                           'https://b.test/x', 'http://b.test:8080/x'])\n"
        "  keep.push(new URLRequest(u));\n"
        "URLRequestHeader.prototype.keep = keep;\n");
    enterPlayer(host->player(), [&] {
        // In the order of the URLs above: the entry with port 8080 serves only that port, so plain
        // h.test gets nothing. The bare b.test entry serves http and https on their default ports,
        // but not b.test:8080. An empty string means that no login was set.
        const char* const kUsers[] = {"u8080", "", "ub", "ub", ""};
        const char* const kPasswords[] = {"p8080", "", "pb", "pb", ""};
        for (int32_t i = 0; i < 5; ++i) {
            URLStreamCore* s = load(i);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(s->user(), kUsers[i]) << i;
            EXPECT_EQ(s->password(), kPasswords[i]) << i;
        }
        TearDownLoaders();
    });
}

// A request reloaded from where another one was redirected to: the host of
// the redirect with this request's path, or the redirect's folder with this
// request's last segment, then the pattern replaced.
TEST_F(LoadRequestTest, RedirectedURL) {
    // Both calls fail before any redirect is known: src has no response URL yet, giving 2037, and
    // a request without a URL of its own gives 2007. src is pushed last, so it is keep[4].
    EXPECT_EQ(app("var src:URLRequest = new URLRequest('http://a.test/start');\n"
                  "var keep:Array = [];\n"
                  "for (var i:int = 0; i < 4; i++) keep.push(new URLRequest('http://a.test/dir/file.txt?q'));\n"
                  "try { keep[0].useRedirectedURL(src); } catch (e:Error) { trace(e.errorID); }\n"
                  "try { new URLRequest().useRedirectedURL(src); } catch (e:Error) { trace(e.errorID); }\n"
                  "keep.push(src);\n"
                  "URLRequestHeader.prototype.keep = keep;\n"),
              (Lines{"2037", "2007"}));
    // No redirect really happens; the response URL is set by hand. This has to stand between the
    // two programs, since the first needs src without one and the second needs it.
    enterPlayer(host->player(), [&] { kept(4)->setResponseURL("https://cdn.test:8443/other/path/final.bin?z=1/2"); });
    // The four requests start out equal and differ only in these calls; the null passed for
    // keep[3] undoes the redirect set just before it.
    EXPECT_EQ(app("var keep:Array = URLRequestHeader.prototype.keep, src:URLRequest = keep[4];\n"
                  "keep[0].useRedirectedURL(src);\n"
                  "keep[1].useRedirectedURL(src, true);\n"
                  "keep[2].useRedirectedURL(src, true, /other/, 'else');\n"
                  "keep[3].useRedirectedURL(src); keep[3].useRedirectedURL(null);\n"),
              Lines{});
    enterPlayer(host->player(), [&] {
        // keep[0] takes host and port from the redirect but keeps its own http scheme and path.
        // keep[1] takes everything up to /other/path/ and adds its own last segment, file.txt?q;
        // final.bin and its query are gone, and the slash inside "z=1/2" is not mistaken for the
        // end of the folder. keep[2] then has "other" replaced by "else". keep[3] is back at its
        // own URL.
        const char* const kExpected[] = {"http://cdn.test:8443/dir/file.txt?q", "https://cdn.test:8443/other/path/file.txt?q",
                                         "https://cdn.test:8443/else/path/file.txt?q", "http://a.test/dir/file.txt?q"};
        for (int32_t i = 0; i < 4; ++i) {
            URLStreamCore* s = load(i);
            ASSERT_NE(s, nullptr);
            EXPECT_STREQ(s->requestURL().text(), kExpected[i]) << i;
        }
        TearDownLoaders();
    });
}

}  // namespace
}  // namespace tuvo
