// URLStream and URLLoader from script over a scripted platform stream: the
// order of events of a load, reads in both byte orders, a failed and a
// closed load, the checks of the read operations, and the data formats of
// URLLoader.
#include <gtest/gtest.h>

#include "player/net/PlayerNetState.h"

#include <string>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/core/NetworkASyncObject.h"
#include "player/net/tests/NetScriptTestHost.h"
#include "player/net/url/URLLoaderCore.h"

namespace tuvo {
namespace {

using testing::Lines;

// A platform stream that the test drives through the report operations.
class DrivenStream final : public URLStreamCore {
public:
    using URLStreamCore::URLStreamCore;
    // Only records the call: no transfer begins, and the test supplies the response, body and end
    // itself through the report operations. startQueued() reads the flag to tell a stream that was
    // let go from one that was held back.
    void start() override { started = true; }
    // Appends one entry for each decision on a redirect, true for Follow and false for any other
    // value, so the length of the list also shows how often the stream was asked.
    void restartAfterRedirect(Redirect redirect) override { follows.push_back(redirect == Redirect::Follow); }
    bool started = false;
    std::vector<bool> follows;
};

// The factory installed for each test of the fixture. The casts to DrivenStream further down rest
// on it: they are unchecked, so a stream made any other way while a test runs would break them.
URLStreamCore* makeDriven(CorePlayer* player, URLStreamClient* client) { return new DrivenStream(player, client); }

// Script prefix that traces one line per event: the name given, the event type, then loaded/total
// for a progress event, status and redirected for a status event, the errorID for an IOErrorEvent,
// and last whether the target is the dispatcher listened to. So "s progress 4/8 true" is stream s
// with 4 of 8 bytes and the right target. The name is a parameter, so each call's closures keep
// their own.
const char* const kListen =
    "function listen(d:EventDispatcher, name:String):void {\n"
    "  for each (var t:String in ['open', 'progress', 'httpStatus', 'complete', 'ioError', 'securityError'])\n"
    "    d.addEventListener(t, function(e:Event):void {\n"
    "      var p:ProgressEvent = e as ProgressEvent, h:HTTPStatusEvent = e as HTTPStatusEvent;\n"
    "      trace(name + ' ' + e.type + (p ? ' ' + p.bytesLoaded + '/' + p.bytesTotal : '') +\n"
    "            (h ? ' ' + h.status + ' ' + h.redirected : '') + (e is IOErrorEvent ? ' ' + IOErrorEvent(e).errorID : '') +\n"
    "            ' ' + (e.target == d));\n"
    "    });\n"
    "}\n";

// Runs scripts in a test player whose network streams are DrivenStreams. A test queues loads from
// script with app() or remote(), collects the started streams with startQueued() or startOne(),
// then feeds them inside drive() and compares the lines traced. Scripts of one test share objects
// through URLRequestHeader.prototype.keep, since each later script has to fetch them again.
class URLStreamScript : public testing::NetScriptHost {
protected:
    void SetUp() override {
        NetScriptHost::SetUp();
        setPlatformURLStreamFactory(makeDriven);
    }
    // The host goes down first, while the factory is still installed; only then is the factory
    // cleared, so that no later test outside this fixture gets driven streams.
    void TearDown() override {
        NetScriptHost::TearDown();
        setPlatformURLStreamFactory(nullptr);
    }
    // Starts the queued loads; their streams, in the order of the loads.
    std::vector<DrivenStream*> startQueued() {
        std::vector<DrivenStream*> started;
        enterPlayer(host->player(), [&] {
            // A copy taken before the announcement, so the lookup below goes by the ids queued at
            // this moment and in their order, whatever announcing does to the queue.
            std::vector<uint32_t> ids = host->player()->loaderQueue();
            announceStartedRequests(host->player(), StartedRequests::Announce);
            // An id that no longer resolves, or whose stream was not started, is left out. The
            // result can therefore be shorter than the queue, and tests of refused loads expect it
            // to be empty.
            for (uint32_t id : ids)
                if (auto* s = static_cast<DrivenStream*>(networkRegistry().findById(id)); s && s->started)
                    started.push_back(s);
        });
        return started;
    }
    // For tests with a single load. A wrong count is reported by EXPECT, because ASSERT cannot be
    // used in a function that returns a value; with no stream the result is null, which callers
    // must check before use.
    DrivenStream* startOne() {
        std::vector<DrivenStream*> started = startQueued();
        EXPECT_EQ(started.size(), 1u);
        return started.empty() ? nullptr : started.back();
    }
    // Runs the step with the player entered and returns the lines traced since they were last
    // collected, so each expectation lists only the events of its own step.
    template <class Step>
    Lines drive(Step&& step) {
        enterPlayer(host->player(), [&] { step(); });
        return trace();
    }
};

TEST_F(URLStreamScript, EventsAndReads) {
    // connected is already true right after load(), before the platform stream has started or any
    // byte has come. The prototype property keeps s reachable for the scripts run later in this
    // test.
    EXPECT_EQ(app(std::string(kListen) +
                  "var s:URLStream = new URLStream(); listen(s, 's');\n"
                  "trace(s.connected);\n"
                  "s.load(new URLRequest('http://h.test/data?x=1'));\n"
                  "trace(s.connected, s.bytesAvailable);\n"
                  "URLRequestHeader.prototype.keep = s;\n"),
              (Lines{"false", "true 0"}));
    DrivenStream* stream = startOne();
    ASSERT_NE(stream, nullptr);
    EXPECT_STREQ(stream->requestURL().text(), "http://h.test/data?x=1");
    // The same two bytes twice, read once in each order: ff fe is 0xFFFE, or -2, in the default
    // big-endian order, and 0xFEFF, or -257, in little-endian.
    const uint8_t first[] = {0xff, 0xfe, 0xff, 0xfe};
    // As a little-endian float these bytes are 0x3F800000, which is 1. The order is still
    // little-endian when they are read, because an earlier script set it on the same stream
    // object.
    const uint8_t second[] = {0x00, 0x00, 0x80, 0x3f};
    EXPECT_EQ(drive([&] {
                  // The final URL differs from the one requested, which is why the status event
                  // further down says redirected is true. That event does not show here:
                  // httpStatus is held until the load ends, while open and progress come at once.
                  stream->reportResponse(200, "Content-Length: 8\r\n", "http://h.test/moved?y=2", 8);
                  stream->reportBody(first, 4);
              }),
              (Lines{"s open true", "s progress 4/8 true"}));
    // trace evaluates its arguments from left to right, so bytesAvailable gives 4 before readShort
    // takes two bytes. After the second short nothing is left and readByte throws 2030 instead of
    // waiting. A refused objectEncoding leaves the old value, 3, in place.
    EXPECT_EQ(app("var s:URLStream = URLRequestHeader.prototype.keep;\n"
                  "trace(s.bytesAvailable, s.readShort());\n"
                  "s.endian = 'littleEndian'; trace(s.readShort(), s.endian);\n"
                  "try { s.readByte(); } catch (e:Error) { trace(e.errorID); }\n"
                  "try { s.endian = 'middle'; } catch (e:Error) { trace(e.errorID); }\n"
                  "try { s.objectEncoding = 1; } catch (e:Error) { trace(e.errorID, s.objectEncoding); }\n"
                  "try { s.readBytes(null); } catch (e:Error) { trace(e.errorID); }\n"),
              (Lines{"4 -2", "-257 littleEndian", "2030", "2008", "2008 3", "2007"}));
    // Progress counts the whole load, not the piece: 4 bytes from before and 4 now make 8/8,
    // although script has already read the first four. The end then gives httpStatus before
    // complete.
    EXPECT_EQ(drive([&] {
                  stream->reportBody(second, 4);
                  stream->reportEnd(true);
              }),
              (Lines{"s progress 8/8 true", "s httpStatus 200 true true", "s complete true"}));
    // The data stays readable after the end, until close.
    EXPECT_EQ(app("var s:URLStream = URLRequestHeader.prototype.keep;\n"
                  "trace(s.connected, s.readFloat());\n"
                  "s.close(); trace(s.connected);\n"
                  "try { s.bytesAvailable; } catch (e:Error) { trace(e.errorID); }\n"
                  "try { s.close(); } catch (e:Error) { trace(e.errorID); }\n"),
              (Lines{"true 1", "false", "2029", "2029"}));
}

TEST_F(URLStreamScript, FailedAndClosedLoads) {
    app(std::string(kListen) +
        "var a:URLStream = new URLStream(); listen(a, 'a'); a.load(new URLRequest('http://h.test/missing'));\n"
        "var b:URLStream = new URLStream(); listen(b, 'b'); b.load(new URLRequest('http://h.test/b'));\n"
        "URLRequestHeader.prototype.keep = [a, b];\n");
    // The order matters to the code below: streams[0] belongs to a and streams[1] to b, as their
    // loads were queued.
    std::vector<DrivenStream*> streams = startQueued();
    ASSERT_EQ(streams.size(), 2u);
    const uint8_t page[] = {'g', 'o', 'n', 'e'};
    // The transfer itself ends with true, yet the load fails: status 404 turns the end into
    // ioError 2032 in place of complete. The body still counts as progress, and an empty final URL
    // leaves redirected false.
    EXPECT_EQ(drive([&] {
                  streams[0]->reportResponse(404, "", "", 4);
                  streams[0]->reportBody(page, 4);
                  streams[0]->reportEnd(true);
              }),
              (Lines{"a open true", "a progress 4/4 true", "a httpStatus 404 false true", "a ioError 2032 true"}));
    // A stream closed before anything arrived hears nothing more.
    app("URLRequestHeader.prototype.keep[1].close();\n");
    EXPECT_EQ(drive([&] {
                  streams[1]->reportResponse(200, "", "", 4);
                  streams[1]->reportBody(page, 4);
                  streams[1]->reportEnd(true);
              }),
              Lines{});
    // All of these are thrown from the call itself, with no event involved: a null request, a read
    // on a stream that was never loaded, and a javascript: URL, which load() refuses with a
    // SecurityError.
    EXPECT_EQ(app("try { new URLStream().load(null); } catch (e:Error) { trace(e.errorID); }\n"
                  "try { new URLStream().readInt(); } catch (e:Error) { trace(e.errorID); }\n"
                  "try { var r:URLRequest = new URLRequest('javascript:alert(1)'); new URLStream().load(r); }\n"
                  "catch (e:Error) { trace(e is SecurityError); }\n"),
              (Lines{"2007", "2029", "true"}));
}

TEST_F(URLStreamScript, URLLoaderDataFormats) {
    // The handler goes through e.target because a script variable is not scoped to the loop: by
    // the time the events come, l names the last loader for every handler. The two variables loads
    // differ in their bodies, one with a repeated name and one empty.
    app(std::string(kListen) +
        "var keep:Array = [];\n"
        "for each (var f:String in ['text', 'binary', 'variables', 'variables']) {\n"
        "  var l:URLLoader = new URLLoader(); l.dataFormat = f; listen(l, f);\n"
        "  l.addEventListener('complete', function(e:Event):void {\n"
        "    var d:* = URLLoader(e.target).data;\n"
        "    trace('data ' + (d is ByteArray ? 'bytes ' + d.length : d is URLVariables ? 'vars ' + d.a : '[' + d + ']'));\n"
        "  });\n"
        "  l.load(new URLRequest('http://h.test/' + keep.length));\n"
        "  keep.push(l);\n"
        "}\n"
        "URLRequestHeader.prototype.keep = keep;\n");
    std::vector<DrivenStream*> streams = startQueued();
    ASSERT_EQ(streams.size(), 4u);
    // One body per loader, in queue order. The first three have 7 bytes each. The repeated a
    // becomes an array, traced as 1,2. The empty body raises no progress event and is not turned
    // into URLVariables, so its data prints as [].
    const std::string bodies[] = {"a=1&b=2", "a=1&b=2", "a=1&a=2", ""};
    // Each stream is finished before the next one reports, so the lines of the four loaders come
    // in groups and do not mix.
    Lines lines = drive([&] {
        for (int i = 0; i < 4; ++i) {
            streams[i]->reportResponse(200, "", "", int64_t(bodies[i].size()));
            streams[i]->reportBody(reinterpret_cast<const uint8_t*>(bodies[i].data()), int64_t(bodies[i].size()));
            streams[i]->reportEnd(true);
        }
    });
    Lines data;
    // Keeps the data, complete and progress lines and drops open and httpStatus. rfind with
    // position 0 can match only at the start, so it is a test for the prefix.
    for (const std::string& l : lines)
        if (l.rfind("data ", 0) == 0 || l.find("complete") != std::string::npos || l.find("progress") != std::string::npos)
            data.push_back(l);
    // The loader's own listeners (listen's) come before the data listener.
    EXPECT_EQ(data, (Lines{"text progress 7/7 true", "text complete true", "data [a=1&b=2]",
                           "binary progress 7/7 true", "binary complete true", "data bytes 7",
                           "variables progress 7/7 true", "variables complete true", "data vars 1,2",
                           "variables complete true", "data []"}));
    EXPECT_EQ(app("var keep:Array = URLRequestHeader.prototype.keep;\n"
                  "trace(keep[0].bytesLoaded, keep[0].bytesTotal, keep[2].data.a is Array);\n"),
              (Lines{"7 7 true"}));
}

// An AMF3 value read as it arrives, a response without a length, and the
// object encoding the reader follows.
TEST_F(URLStreamScript, ObjectsAndUnknownLength) {
    app(std::string(kListen) +
        "var s:URLStream = new URLStream(); listen(s, 's');\n"
        "s.load(new URLRequest('http://h.test/amf'));\n"
        "URLRequestHeader.prototype.keep = s;\n");
    DrivenStream* stream = startOne();
    ASSERT_NE(stream, nullptr);
    // AMF3: the integer 5, then the string "hi".
    const uint8_t body[] = {0x04, 0x05, 0x06, 0x05, 'h', 'i'};
    // A length of -1 stands for unknown and reaches script as bytesTotal 0, hence 6/0. No end is
    // reported: the values are read while the load is still open.
    EXPECT_EQ(drive([&] {
                  stream->reportResponse(200, "", "", -1);
                  stream->reportBody(body, sizeof body);
              }),
              (Lines{"s open true", "s progress 6/0 true"}));
    // The two readObject calls use up exactly the six bytes, which leaves 0 available. Encoding 0
    // is accepted here, unlike the 1 refused in the first test.
    EXPECT_EQ(app("var s:URLStream = URLRequestHeader.prototype.keep;\n"
                  "trace(s.objectEncoding, s.readObject(), s.readObject(), s.bytesAvailable);\n"
                  "s.objectEncoding = 0; trace(s.objectEncoding);\n"),
              (Lines{"3 5 hi 0", "0"}));
}

// A redirect keeps the request's own query; one that climbs above its root
// fails the load.
TEST_F(URLStreamScript, RedirectTargets) {
    app(std::string(kListen) +
        "var a:URLStream = new URLStream(); listen(a, 'a'); a.load(new URLRequest('http://h.test/start?a=1'));\n"
        "var b:URLStream = new URLStream(); listen(b, 'b'); b.load(new URLRequest('http://h.test/start'));\n"
        "var c:URLStream = new URLStream(); listen(c, 'c'); c.load(new URLRequest('http://h.test/start'));\n"
        "URLRequestHeader.prototype.keep = [a, b, c];\n");
    std::vector<DrivenStream*> streams = startQueued();
    ASSERT_EQ(streams.size(), 3u);
    // Only c hears anything, for a followed redirect raises no event of its own here. Its target
    // spells the dots as %2e in both cases, so the climb above the root is recognised in escaped
    // form too; status 0 shows that no response had come.
    EXPECT_EQ(drive([&] {
                  streams[0]->onRedirect("/next?b=2");
                  streams[1]->onRedirect("/next?b=2");
                  streams[2]->onRedirect("/%2e%2e/%2E%2E/etc/passwd");
              }),
              (Lines{"c httpStatus 0 false true", "c ioError 2032 true"}));
    // Stream a had the query a=1, which replaces the target's b=2; stream b had none, so the
    // target's query stands.
    EXPECT_STREQ(streams[0]->requestURL().text(), "http://h.test/next?a=1");
    EXPECT_STREQ(streams[1]->requestURL().text(), "http://h.test/next?b=2");
    EXPECT_EQ(streams[0]->follows, std::vector<bool>{true});
    // The stream is told of a refused redirect as well, once, with a value other than Follow.
    EXPECT_EQ(streams[2]->follows, std::vector<bool>{false});
}

// A failed transfer hands the loader what body arrived before "ioError";
// a loader whose stream was closed re-dispatches nothing.
TEST_F(URLStreamScript, URLLoaderKeepsTheErrorPage) {
    // A URLLoader given a request in its constructor loads at once, so no load() call is needed.
    // The data listener on a is added after those of listen(), so its line follows the ioError
    // line.
    app(std::string(kListen) +
        "var a:URLLoader = new URLLoader(new URLRequest('http://h.test/missing')); listen(a, 'a');\n"
        "a.addEventListener('ioError', function(e:Event):void { trace('data ' + a.data); });\n"
        "var b:URLLoader = new URLLoader(new URLRequest('http://h.test/b')); listen(b, 'b');\n"
        "URLRequestHeader.prototype.keep = [a, b];\n");
    std::vector<DrivenStream*> streams = startQueued();
    ASSERT_EQ(streams.size(), 2u);
    const std::string page = "no such page";
    EXPECT_EQ(drive([&] {
                  streams[0]->reportResponse(404, "", "", int64_t(page.size()));
                  streams[0]->reportBody(reinterpret_cast<const uint8_t*>(page.data()), int64_t(page.size()));
                  streams[0]->reportEnd(true);
              }),
              (Lines{"a open true", "a progress 12/12 true", "a httpStatus 404 false true", "a ioError 2032 true",
                     "data no such page"}));
    app("URLRequestHeader.prototype.keep[1].close();\n");
    EXPECT_EQ(drive([&] {
                  streams[1]->reportResponse(200, "", "", 4);
                  streams[1]->reportEnd(true);
              }),
              Lines{});
}

// Remote content reading another domain that no policy file opens: the
// request never starts; the host's policy file is asked for, and when it
// cannot be had "httpStatus" and "securityError" end the load.
TEST_F(URLStreamScript, CrossDomainReadIsRefusedBeforeTheTransferStarts) {
    remote(std::string(kListen) +
           "var s:URLStream = new URLStream(); listen(s, 's');\n"
           "s.load(new URLRequest('http://elsewhere.test/data'));\n"
           "URLRequestHeader.prototype.keep = s;\n");
    // The load was accepted without an error, but its stream is held back until the policy
    // question is settled.
    EXPECT_TRUE(startQueued().empty());
    EXPECT_EQ(trace(), Lines{});
    // The network step asks for the policy file; the policy requests' tick
    // starts its load.
    enterPlayer(host->player(), [&] {
        netStateOf(host->player()).tick();
        host->player()->frameListeners().notifyTick();
    });
    // The policy file goes through the same queue and factory as a script's load, so the test can
    // answer it like any other stream.
    std::vector<DrivenStream*> policy = startQueued();
    ASSERT_EQ(policy.size(), 1u);
    EXPECT_STREQ(policy[0]->requestURL().text(), "http://elsewhere.test/crossdomain.xml");
    // The tick belongs to the same step as the end of the policy load: the refusal reaches s only
    // then, and its two events are collected here. Status 0 is given because the data request was
    // never sent.
    EXPECT_EQ(drive([&] {
                  policy[0]->reportResponse(404, "Content-Type: text/html\r\n", "", 0);
                  policy[0]->reportEnd(true);
                  // The ended load is handed to the cache on the next tick.
                  host->player()->frameListeners().notifyTick();
              }),
              (Lines{"s httpStatus 0 false true", "s securityError true"}));
    EXPECT_TRUE(startQueued().empty());
}

// The response's head reaches "httpResponseStatus" listeners: the status,
// the final URL, and one URLRequestHeader per header line, its value
// without the blanks and tabs around it (the status line names none).
TEST_F(URLStreamScript, TheResponseHeadReachesHttpResponseStatus) {
    app("var s:URLStream = new URLStream();\n"
        "s.addEventListener('httpResponseStatus', function(e:HTTPStatusEvent):void {\n"
        "  trace(e.type, e.status, e.redirected, e.responseURL, e.bubbles, e.cancelable);\n"
        "  for each (var h:URLRequestHeader in e.responseHeaders) trace('[' + h.name + '][' + h.value + ']');\n"
        "});\n"
        "s.load(new URLRequest('http://h.test/data?x=1'));\n"
        "URLRequestHeader.prototype.keep = s;\n");
    DrivenStream* stream = startOne();
    ASSERT_NE(stream, nullptr);
    // The event comes with the response itself, not at the end as httpStatus does. A header with
    // nothing after its colon is still listed, with an empty value, and the blank inside "one two"
    // stays.
    EXPECT_EQ(drive([&] {
                  stream->reportResponse(201, "HTTP/1.1 201 Created\r\nContent-Length: 2\r\nX-A: \t one two \r\nX-Empty:\r\n",
                                         "http://h.test/moved?y=2", 2);
              }),
              (Lines{"httpResponseStatus 201 true http://h.test/moved?y=2 false false", "[Content-Length][2]",
                     "[X-A][one two]", "[X-Empty][]"}));
    // The end does not dispatch httpResponseStatus a second time.
    EXPECT_EQ(drive([&] { stream->reportEnd(true); }), Lines{});
}

// Custom headers to another domain need its policy file's consent: one that
// lets the data be read but names no header rule ends the load with
// "securityError" 2170 before the request goes; one that admits the header
// lets it go; a request without custom headers needs no header rule.
TEST_F(URLStreamScript, CustomHeadersToAnotherDomainNeedItsConsent) {
    // One policy file, whether the request carries X-Custom, and the single line the error
    // listeners should trace, or null when the data request should go out.
    struct Case {
        const char* policy;
        bool customHeader;
        const char* heard;  // null: the transfer starts
    } cases[] = {
        // A player without debug mode gives the id alone as the text.
        {"<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", true,
         "securityError 2170 Error #2170"},
        {"<cross-domain-policy><allow-access-from domain=\"*\"/><allow-http-request-headers-from domain=\"*\" "
         "headers=\"X-Custom\"/></cross-domain-policy>",
         true, nullptr},
        {"<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>", false, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.policy);
        // Each case asks a new host: a policy file once read is kept.
        std::string domain = std::string("elsewhere") + (c.customHeader ? "" : "-plain") + (c.heard ? "" : "-allowed");
        // The three cases ask elsewhere, elsewhere-allowed and elsewhere-plain-allowed, so none
        // can be answered from a policy read for another. Only error events are listened to, which
        // is why an admitted load traces nothing.
        remote("var s:URLStream = new URLStream();\n"
               "for each (var t:String in ['securityError', 'ioError'])\n"
               "  s.addEventListener(t, function(e:ErrorEvent):void { trace(e.type, e.errorID, e.text); });\n"
               "var r:URLRequest = new URLRequest('http://" + domain + ".test/data');\n" +
               (c.customHeader ? "r.requestHeaders = [new URLRequestHeader('X-Custom', '1')];\n" : "") +
               "s.load(r);\n"
               "URLRequestHeader.prototype.keep = s;\n");
        // Even the request without custom headers waits, since reading from another domain needs
        // the policy file in the first place.
        EXPECT_TRUE(startQueued().empty());
        enterPlayer(host->player(), [&] {
            netStateOf(host->player()).tick();
            host->player()->frameListeners().notifyTick();
        });
        std::vector<DrivenStream*> policy = startQueued();
        ASSERT_EQ(policy.size(), 1u);
        std::string body = c.policy;
        Lines heard = drive([&] {
            policy[0]->reportResponse(200, "Content-Type: text/x-cross-domain-policy\r\n", "", int64_t(body.size()));
            policy[0]->reportBody(reinterpret_cast<const uint8_t*>(body.data()), int64_t(body.size()));
            policy[0]->reportEnd(true);
            host->player()->frameListeners().notifyTick();
        });
        EXPECT_EQ(heard, c.heard ? Lines{c.heard} : Lines{});
        std::vector<DrivenStream*> started = startQueued();
        bool transferStarted = false;
        enterPlayer(host->player(), [&] {
            // Searches the player's registered objects for a started stream with the data URL.
            // Going by the URL keeps the policy file's own stream, which was started too, from
            // counting as the transfer.
            for (uint32_t id : networkRegistry().idsOf(host->player()))
                if (auto* d = static_cast<DrivenStream*>(asyncObjectAs<URLStreamCore>(networkRegistry().findById(id)));
                    d && d->started && std::string(d->requestURL().text()) == "http://" + domain + ".test/data")
                    transferStarted = true;
        });
        EXPECT_EQ(transferStarted, c.heard == nullptr);
        // Closes the stream before the next case puts another in its place. The catch is there
        // because close() throws on a stream with no open load.
        app("try { URLRequestHeader.prototype.keep.close(); } catch (e:Error) {}\n");
    }
}

}  // namespace
}  // namespace tuvo
