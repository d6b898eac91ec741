// The policy-file cache deciding requests of remote content against real
// servers on loopback: socket policy servers (on port 843 of an address of
// their own, and at the target port) answering with and without a zero
// byte, with an HTTP reply, too much, or nothing; and URL policy files
// from the tests' HTTP server with the Content-Type and meta-policy rules.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "player/net/PlayerNetState.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/net/policy/PolicySocket.h"
#include "player/net/tests/HttpTestServer.h"
#include "player/net/tests/NetScriptTestHost.h"
#include "player/net/tests/SocketTestSupport.h"
#include "player/net/url/URLLoaderCore.h"
#include "player/security/SecurityContext.h"
#include "tools/tests/TempDirectory.h"

namespace tuvo {
namespace {

using testing::SocketPeer;

// The answers of the requests, by target.
std::map<std::string, int> gAnswers;

// A target without an entry has had no answer yet, and 0 is a refusal. Reading with [] would
// create a 0 for a missing target, so tests first wait for the entry and only then read it. Two
// requests for the same target share one entry.
void recordAnswer(UrlStream* s, bool allowed) { gAnswers[s->requestedUrl().c_str()] = allowed ? 1 : 0; }

// A loopback address of the test's own (all of 127/8 reaches the loopback
// device), so that parallel tests each have their port 843.
std::string ownLoopbackAddress() {
    // GoogleTest gives a null pointer here when no test is running, so this function may be called
    // only from within a test.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps two processes running the same test apart. Within one process a test
    // gets the same address on each call, so a second server on port 843 can start only after the
    // first is gone.
    size_t h = std::hash<std::string>()(std::string(info->test_suite_name()) + info->name() +
                                        std::to_string(getpid()));
    // Both parts lie between 1 and 250, which avoids 0 and 255. A hash of 1000 gives 1000 % 250 +
    // 1 = 1 and 1000 / 250 + 1 = 5, so the address is 127.3.1.5.
    return "127.3." + std::to_string(h % 250 + 1) + "." + std::to_string((h / 250) % 250 + 1);
}

// Fixture that sends requests through the player's own policy cache. A test calls ask, then
// serveUntilAnswered to drive the network, and reads the result from gAnswers and the reasons from
// the collected messages. Work on the player is done inside enterPlayer.
class PolicyCacheHost : public testing::NetScriptHost {
protected:
    // The base set-up comes first, because player() needs the host it makes. The answers are
    // global and would otherwise carry over from the test before. Each message is kept twice, as
    // an id for the checks and as text for the output of a failing test.
    void SetUp() override {
        NetScriptHost::SetUp();
        gAnswers.clear();
        enterPlayer(player(), [&] {
            policyFileCacheOf(player()).setMessageSink([this](const PolicyMessage& m) {
                messages.push_back(m.id);
                lines.push_back(formatPolicyMessage(m));
            });
        });
    }
    CorePlayer* player() { return host->player(); }
    // Asks, as remote content, for access to target.
    void ask(const std::string& target, bool isTls = false) {
        // The request names the remote context's URL as its origin. No result is returned:
        // recordAnswer is called with the decision and files it under the target's text. The TLS
        // flag has to be set before checkAccess, which is handed the stream with it.
        SecurityContext* context = remoteContext();
        enterPlayer(player(), [&] {
            UrlStream::Options options;
            options.realmKind = kStreamRealmExact;
            auto* s = new UrlStream(player(), context, recordAnswer, context->effectiveUrl().text(), target.c_str(),
                                    context->effectiveUrl().text(), target.c_str(), options);
            s->policy.isTls = isTls;
            policyFileCacheOf(player()).checkAccess(s);
        });
    }
    // Runs the network steps until every target has its answer (bounded).
    bool serveUntilAnswered(std::vector<std::string> targets, int rounds = 600) {
        // Each round ticks the player, lets the workers run, and then handles the messages they
        // posted, so work finished in a round is seen in that round. The workers are waited for
        // outside enterPlayer. The 600 rounds sleep 3 ms each, about 1.8 s of sleep in all, before
        // the function gives up and returns false.
        for (int round = 0; round < rounds; ++round) {
            enterPlayer(player(), [&] {
                netStateOf(player()).tick();
                player()->frameListeners().notifyTick();
                announceStartedRequests(player(), StartedRequests::Announce);
            });
            networkRegistry().waitForWorkers(player(), 20000);
            enterPlayer(player(), [&] { player()->asyncMessages().process(1000); });
            // A refusal counts as an answer too; the loop only asks whether each target has an
            // entry, not what it says.
            if (std::all_of(targets.begin(), targets.end(), [](const std::string& t) { return gAnswers.count(t); }))
                return true;
            usleep(3000);
        }
        return false;
    }
    // This looks at everything reported since the list was last cleared and does not tell which
    // request a message belonged to. Tests that loop over several servers therefore clear the list
    // between rounds.
    bool saw(int32_t id) const { return std::find(messages.begin(), messages.end(), id) != messages.end(); }
    std::string log() const {
        std::string all;
        for (const std::string& l : lines)
            all += l + "\n";
        return all;
    }
    std::vector<int32_t> messages;
    std::vector<std::string> lines;
};

// The skip returns from the function it stands in, so the macro has to be used directly in the
// test body, before the server is started. Binding a port below 1024 normally needs root.
#define REQUIRE_PRIVILEGED_PORTS()                                          \
    if (geteuid() != 0)                                                     \
        GTEST_SKIP() << "the socket policy master port 843 needs root"

// The document ends once with a zero byte and once with the closing of the connection, and both
// must give the same result. The rule grants 4000-5000, so port 4500 is allowed and port 6000
// refused. Both requests are made before the network runs, so one run has to settle the two of
// them.
TEST_F(PolicyCacheHost, SocketPolicyWithAndWithoutAZeroByte) {
    REQUIRE_PRIVILEGED_PORTS();
    for (const char* reply : {"zero", "close"}) {
        std::string address = ownLoopbackAddress();
        SocketPeer master({"policy", "--host", address, "--port", "843", "--reply", reply, "--document",
                           "<cross-domain-policy><allow-access-from domain=\"*\" to-ports=\"4000-5000\"/>"
                           "</cross-domain-policy>"});
        // A port that is not above 0 means that the server did not start, and nothing after this
        // could be trusted to test the policy.
        ASSERT_GT(master.port(), 0) << reply;
        std::string granted = "xmlsocket://" + address + ":4500";
        std::string other = "xmlsocket://" + address + ":6000";
        ask(granted);
        ask(other);
        ASSERT_TRUE(serveUntilAnswered({granted, other})) << log();
        EXPECT_EQ(gAnswers[granted], 1) << reply << "\n" << log();
        EXPECT_EQ(gAnswers[other], 0) << reply << "\n" << log();
        EXPECT_TRUE(saw(kMsgGoodPolicyFile)) << log();
        EXPECT_TRUE(saw(kMsgRequestAllowed));
        // The second round uses the same address. Without emptying the cache the first round's
        // record could answer it and the second way of ending would go untested; old messages
        // would likewise satisfy saw().
        messages.clear();
        lines.clear();
        gAnswers.clear();
        enterPlayer(player(), [&] { policyFileCacheOf(player()).clear(); });
    }
}

// Both replies refuse the request, but for different reasons: an HTTP answer is reported as a bad
// policy file and an oversized one as too big. The message check tells the two apart, since the
// answer is 0 in both cases.
TEST_F(PolicyCacheHost, SocketPolicyAnswersThatAreNoPolicies) {
    REQUIRE_PRIVILEGED_PORTS();
    struct Case {
        const char* reply;
        int32_t message;
    };
    for (Case c : {Case{"http", kMsgBadPolicyFile}, Case{"big", kMsgPolicyFileTooBig}}) {
        std::string address = ownLoopbackAddress();
        SocketPeer master({"policy", "--host", address, "--port", "843", "--reply", c.reply});
        ASSERT_GT(master.port(), 0);
        std::string target = "xmlsocket://" + address + ":4500";
        ask(target);
        ASSERT_TRUE(serveUntilAnswered({target})) << log();
        EXPECT_EQ(gAnswers[target], 0);
        EXPECT_TRUE(saw(c.message)) << c.reply << "\n" << log();
        // The host's master said nothing: the target port itself is not
        // asked while the master's answer is refused as a document.
        gAnswers.clear();
        messages.clear();
        enterPlayer(player(), [&] { policyFileCacheOf(player()).clear(); });
    }
}

// This is the fallback path: when port 843 accepts but never answers, the cache turns to the port
// the content wants to reach. The second server is started without a port, so the target is built
// from the one it reports. Its rule admits example.test alone, so the final 1 also depends on the
// domain of the asking content.
TEST_F(PolicyCacheHost, ASilentMasterTimesOutAndTheTargetPortIsAsked) {
    REQUIRE_PRIVILEGED_PORTS();
    std::string address = ownLoopbackAddress();
    SocketPeer master({"policy", "--host", address, "--port", "843", "--reply", "silent"});
    ASSERT_GT(master.port(), 0);
    // The target port serves its own policy.
    SocketPeer atTarget({"policy", "--host", address, "--reply", "zero", "--document",
                         "<cross-domain-policy><allow-access-from domain=\"example.test\" to-ports=\"*\"/>"
                         "</cross-domain-policy>"});
    ASSERT_GT(atTarget.port(), 0);
    std::string target = "xmlsocket://" + address + ":" + std::to_string(atTarget.port());
    ask(target);
    // Nothing comes before the 3 s of the player's clock are up.
    EXPECT_FALSE(serveUntilAnswered({target}, 30));
    clock.advance(PolicyFileCache::kSocketPolicyTimeoutMs);
    ASSERT_TRUE(serveUntilAnswered({target})) << log();
    EXPECT_TRUE(saw(kMsgSocketPolicyTimeout)) << log();
    EXPECT_EQ(gAnswers[target], 1) << log();
}

// The records go straight into the cache, with no request behind them. Names under .invalid never
// resolve, so no load can succeed. The states are read right after one service call, within the
// same enterPlayer, before a finished load could free a place.
TEST_F(PolicyCacheHost, AtMostTwoSocketPolicyLoadsRunAtOnce) {
    CorePlayer* p = player();
    enterPlayer(p, [&] {
        PolicyFileCache& cache = policyFileCacheOf(p);
        cache.clear();
        for (int i = 0; i < 3; ++i) {
            auto record = std::make_unique<PolicyFile>(&cache, cache.realmFor("h" + std::to_string(i)), true);
            record->setSocketLocation("xmlsocket://h" + std::to_string(i) + ".invalid:843",
                                      "h" + std::to_string(i) + ".invalid", 843, SocketAddress());
            // Each push puts its record at the head of the list, so the order read back is h2, h1,
            // h0, and the expected states follow that order.
            cache.pushRecord(std::move(record));
        }
        cache.serviceSocketPolicies();
        std::vector<int32_t> states;
        for (PolicyFile* r = cache.policyFiles(); r; r = r->next)
            states.push_back(r->state);
        // Newest first: the two newest start, the oldest waits.
        EXPECT_EQ(states, (std::vector<int32_t>{kPolicyLoading, kPolicyLoading, kPolicyNew}));
        EXPECT_EQ(cache.activePolicySockets(), 2);
        // Ends the two loads still running, so that they do not outlast the test.
        cache.clear();
    });
}

TEST_F(PolicyCacheHost, PolicyAnswersSplitAtEveryByte) {
    // The answer of a policy socket arrives in two reads split at every
    // byte; the record always ends with the same rules.
    const std::string answer = "<cross-domain-policy><allow-access-from domain=\"*\" to-ports=\"7000\"/>"
                               "</cross-domain-policy>";
    // The zero byte is appended as a string of length 1, because a C string literal would end at
    // it. The junk behind it must be ignored: nothing after the first zero byte belongs to the
    // document.
    std::string wire = answer + std::string(1, '\0') + "junk";
    CorePlayer* p = player();
    // The range includes both ends. Splits 0 and wire.size() deliver everything in one read; each
    // value between gives two.
    for (size_t split = 0; split <= wire.size(); ++split) {
        enterPlayer(p, [&] {
            PolicyFileCache& cache = policyFileCacheOf(p);
            auto made = std::make_unique<PolicyFile>(&cache, cache.realmFor("split.test"), true);
            made->setSocketLocation("xmlsocket://split.test:843", "split.test", 843, SocketAddress());
            PolicyFile* record = cache.pushRecord(std::move(made));
            // No connection is opened. State and socket are set as a started load would leave
            // them, and the bytes are handed to onData directly, which makes the place of the
            // split exact.
            record->state = kPolicyLoading;
            auto* socket = new PolicySocket(p, &cache, record, SocketTransport::Plain);
            record->socket = socket;
            const auto* bytes = reinterpret_cast<const uint8_t*>(wire.data());
            if (split)
                socket->onData(kSocketDataBytes, bytes, uint32_t(split));
            // With a split behind the zero byte the first read already completes the document, and
            // this call reaches a socket that the record has let go of. So onData must put up with
            // data that arrives after the end.
            if (split < wire.size())
                socket->onData(kSocketDataBytes, bytes + split, uint32_t(wire.size() - split));
            ASSERT_EQ(record->state, kPolicyLoaded) << split;
            ASSERT_EQ(record->accessRules.size(), 1u) << split;
            EXPECT_TRUE(record->accessRules[0].admitsPort(7000));
            // A finished load must detach its socket from the record, or the record would keep
            // pointing to an object it no longer uses.
            EXPECT_EQ(record->socket, nullptr);
            cache.clear();
        });
    }
}

// Adds a folder of policy files and an HTTP server that serves it. A test writes its files with
// put before it asks, since the server reads what is in the folder.
class UrlPolicyHost : public PolicyCacheHost {
protected:
    // The folder must exist before the server is started on it, and the server must report its
    // port before any URL can be built. The file data.txt is the target most tests ask for; it
    // lies in /files/, the directory the policies there speak for.
    void SetUp() override {
        PolicyCacheHost::SetUp();
        ASSERT_FALSE(folder.path.empty());
        files = folder.path;
        server = std::make_unique<testing::HttpTestServer>(std::vector<std::string>{"--files", files});
        ASSERT_GT(server->port(), 0);
        put("data.txt", "the data");
    }
    // The headers go into a file of their own beside the body, one per line, where a Status line
    // sets the response code. That file is written even when empty: the case without a
    // Content-Type depends on it, and it replaces the headers of an earlier put. Both streams are
    // temporaries, so each file is closed by the end of its statement.
    void put(const std::string& name, const std::string& body, const std::string& headers = "") {
        std::ofstream(files + "/" + name) << body;
        std::ofstream(files + "/" + name + ".headers") << headers;
    }
    std::string url(const std::string& path) { return server->url(path); }
    // Declared before the server and so destroyed after it: the server stops before its folder is
    // removed.
    test::TempDirectory folder{"tuvo-policies"};
    std::string files;
    std::unique_ptr<testing::HttpTestServer> server;
};

const char kAllowAll[] = "<cross-domain-policy><allow-access-from domain=\"*\"/></cross-domain-policy>";

// One way of serving the master file. The message is an id that must appear among those reported,
// and others may appear with it.
struct MasterCase {
    const char* name;
    const char* headers;
    int answer;
    int32_t message;
};

// The fixture already derives from a GoogleTest test class, so only the parameter interface is
// added and not TestWithParam, which would bring in a second one.
class UrlPolicyMaster : public UrlPolicyHost, public ::testing::WithParamInterface<MasterCase> {};

// The document is the same good one in each case, so the answer depends on the response headers
// alone. No policy file is named by the content; the cache finds the master by itself from the
// target's host.
TEST_P(UrlPolicyMaster, ByContentTypeAndHeader) {
    const MasterCase& c = GetParam();
    put("crossdomain.xml", kAllowAll, c.headers);
    std::string target = url("/files/data.txt");
    ask(target);
    ASSERT_TRUE(serveUntilAnswered({target})) << log();
    EXPECT_EQ(gAnswers[target], c.answer) << log();
    EXPECT_TRUE(saw(c.message)) << log();
}

// The type is compared without its parameters, so the charset behind text/plain does no harm. A
// wrong type and a missing one are both refused but reported differently. The last two cases use
// text/xml, so that the refusal can only come from the meta-policy header.
const MasterCase kMasterCases[] = {
    {"PolicyType", "Content-Type: text/x-cross-domain-policy\n", 1, kMsgGoodPolicyFile},
    {"PlainText", "Content-Type: text/plain; charset=utf-8\n", 1, kMsgGoodPolicyFile},
    {"Image", "Content-Type: image/png\n", 0, kMsgBadPolicyFileType},
    {"NoType", "", 0, kMsgNoPolicyFileType},
    {"NoneThisResponse", "Content-Type: text/xml\nX-Permitted-Cross-Domain-Policies: none-this-response\n", 0,
     kMsgPolicyFileNoneThisResponse},
    {"HeaderSaysNone", "Content-Type: text/xml\nX-Permitted-Cross-Domain-Policies: none\n", 0,
     kMsgMetaPolicyReject},
};

INSTANTIATE_TEST_SUITE_P(Masters, UrlPolicyMaster, ::testing::ValuesIn(kMasterCases),
                         [](const ::testing::TestParamInfo<MasterCase>& info) { return info.param.name; });

TEST_F(UrlPolicyHost, ANonMasterFileWaitsForTheMastersMetaPolicy) {
    // The master has no site-control and a policy type: the host is
    // by-content-type, and the explicit file is accepted only with such a
    // type itself.
    put("crossdomain.xml", "<cross-domain-policy/>", "Content-Type: text/x-cross-domain-policy\n");
    // The two files carry the same rules and differ only in their type. The master has no rules of
    // its own, so a granted request can only be due to one of these files.
    put("typed.xml", kAllowAll, "Content-Type: text/x-cross-domain-policy\n");
    put("plain.xml", kAllowAll, "Content-Type: text/xml\n");
    SecurityContext* context = remoteContext();
    enterPlayer(player(), [&] {
        policyFileCacheOf(player()).loadPolicyFile(url("/files/plain.xml").c_str(), context);
    });
    std::string target = url("/files/data.txt");
    ask(target);
    ASSERT_TRUE(serveUntilAnswered({target})) << log();
    // The file plain.xml has a fitting rule, but as text/xml it fails the by-content-type rule of
    // the host and is rejected.
    EXPECT_EQ(gAnswers[target], 0) << log();
    EXPECT_TRUE(saw(kMsgMetaPolicyImplicit)) << log();
    EXPECT_TRUE(saw(kMsgMetaPolicyReject)) << log();
    enterPlayer(player(), [&] {
        policyFileCacheOf(player()).loadPolicyFile(url("/files/typed.xml").c_str(), context);
    });
    gAnswers.clear();
    // The query makes this a new target with its own entry in gAnswers, while it stays in the
    // directory that typed.xml covers.
    std::string again = url("/files/data.txt?again");
    ask(again);
    ASSERT_TRUE(serveUntilAnswered({again})) << log();
    EXPECT_EQ(gAnswers[again], 1) << log();
}

// No crossdomain.xml is written, so the request for the master fails. The host then falls to the
// default, which accepts the master alone, and plain.xml is rejected although its document is
// good.
TEST_F(UrlPolicyHost, AMissingMasterLeavesTheDefaultMasterOnly) {
    put("plain.xml", kAllowAll, "Content-Type: text/xml\n");
    SecurityContext* context = remoteContext();
    enterPlayer(player(), [&] {
        policyFileCacheOf(player()).loadPolicyFile(url("/files/plain.xml").c_str(), context);
    });
    std::string target = url("/files/data.txt");
    ask(target);
    ASSERT_TRUE(serveUntilAnswered({target})) << log();
    EXPECT_EQ(gAnswers[target], 0) << log();
    EXPECT_TRUE(saw(kMsgMetaPolicyDefault)) << log();
    EXPECT_TRUE(saw(kMsgMetaPolicyReject)) << log();
}

// The meta-policy none forbids all policy files, the master among them, so the rule for * in the
// same document is void. The type is a proper policy type, which leaves the document's own
// contradiction as the reason for the refusal.
TEST_F(UrlPolicyHost, AMasterSayingNoneWithRulesInvalidatesItself) {
    put("crossdomain.xml",
        "<cross-domain-policy><site-control permitted-cross-domain-policies=\"none\"/>"
        "<allow-access-from domain=\"*\"/></cross-domain-policy>",
        "Content-Type: text/x-cross-domain-policy\n");
    std::string target = url("/files/data.txt");
    ask(target);
    ASSERT_TRUE(serveUntilAnswered({target})) << log();
    EXPECT_EQ(gAnswers[target], 0);
    EXPECT_TRUE(saw(kMsgMasterSelfInvalidated)) << log();
}

// The requested file answers only with a redirect, so the rules come from moved.xml. Both lie in
// /files/, so the directory cannot show which URL was used; the log line can, and it must name the
// final one.
TEST_F(UrlPolicyHost, ARedirectWithinTheDomainCoversItsFinalDirectory) {
    put("crossdomain.xml", "<cross-domain-policy/>", "Content-Type: text/x-cross-domain-policy\n");
    put("moved.xml", kAllowAll, "Content-Type: text/x-cross-domain-policy\n");
    put("sub.xml", "", "Status: 302\nLocation: /files/moved.xml\n");
    SecurityContext* context = remoteContext();
    enterPlayer(player(), [&] {
        policyFileCacheOf(player()).loadPolicyFile(url("/files/sub.xml").c_str(), context);
    });
    std::string target = url("/files/data.txt");
    ask(target);
    ASSERT_TRUE(serveUntilAnswered({target})) << log();
    EXPECT_EQ(gAnswers[target], 1) << log();
    EXPECT_NE(log().find("is permitted by policy file at " + url("/files/moved.xml")), std::string::npos) << log();
}

TEST_F(UrlPolicyHost, ARedirectToAnotherDomainIsNotUsed) {
    // The player's streams do not follow a redirect of a request without a
    // requester to another origin: the load fails, and so does the record.
    put("crossdomain.xml", "<cross-domain-policy/>", "Content-Type: text/x-cross-domain-policy\n");
    put("moved.xml", kAllowAll, "Content-Type: text/x-cross-domain-policy\n");
    put("away.xml", "",
        "Status: 302\nLocation: http://localhost:" + std::to_string(server->port()) + "/files/moved.xml\n");
    // The redirect leads back to the same server under the name localhost. Only the host's name
    // differs, and that is enough to make it another origin. The rules behind it would grant the
    // request if they were used.
    SecurityContext* context = remoteContext();
    enterPlayer(player(), [&] {
        policyFileCacheOf(player()).loadPolicyFile(url("/files/away.xml").c_str(), context);
    });
    std::string target = url("/files/data.txt");
    ask(target);
    ASSERT_TRUE(serveUntilAnswered({target})) << log();
    EXPECT_EQ(gAnswers[target], 0) << log();
    // Either message is accepted: the load may end as a failure, or the record may be refused for
    // having ended on another domain. The refusal of the request is what matters.
    EXPECT_TRUE(saw(kMsgNoPolicyFile) || saw(kMsgPolicyFileCrossDomain)) << log();
}

TEST_F(UrlPolicyHost, NonAsciiTargetsAreRefusedBeforeAnyPolicy) {
    // The two escaped bytes are one letter in UTF-8. The second escape ends before the t because t
    // is no hex digit; a letter from a to f there would be read as part of it.
    std::string target = url("/files/d\xC3\xA4ta.txt");
    ask(target);
    ASSERT_TRUE(serveUntilAnswered({target}));
    EXPECT_EQ(gAnswers[target], 0);
    EXPECT_TRUE(saw(kMsgTargetNonAscii));
    // An empty list shows that the refusal came before any record was made, not even one for the
    // master.
    enterPlayer(player(), [&] { EXPECT_EQ(policyFileCacheOf(player()).policyFiles(), nullptr); });
}

// The loads of URL policy files go through the player's request service:
// what it is asked for starts on its next tick, and of the loads that
// finished it hands over one a tick, the first asked first; a missing file
// (404) ends in failure, a served one in success with its final URL.
TEST_F(UrlPolicyHost, TheRequestServiceHandsOverOneFinishedLoadATick) {
    put("crossdomain.xml", kAllowAll, "Content-Type: text/x-cross-domain-policy\n");
    // Writes one line per finished load: the requested URL, ok or failed, the final URL and the
    // length of the text. The service keeps a pointer to this local object, so both loads must be
    // over before the test returns; the last check confirms that no request is left.
    struct Ended final : PolicyRequestHandler {
        std::vector<std::string> lines;
        void policyRequestEnded(const std::string& url, const std::string& finalUrl, bool success, const char* text,
                                const std::vector<ResponseHeader>&) override {
            lines.push_back(url + (success ? " ok " : " failed ") + finalUrl + " " + std::to_string(std::strlen(text)));
        }
    } ended;
    std::string served = url("/files/crossdomain.xml"), missing = url("/files/absent.xml");
    enterPlayer(player(), [&] {
        PolicyRequestService& service = netStateOf(player()).policyRequests();
        service.startLoad(served, &ended);
        service.startLoad(missing, &ended);
        EXPECT_EQ(service.requestCount(), 2u);
        service.service();  // both start
    });
    bool both = false;
    // Unlike serveUntilAnswered, this loop does not tick the player's network state. It only lets
    // both loads finish, so that a hand-over can happen in the explicit service() calls below and
    // nowhere else.
    for (int round = 0; round < 600 && !both; ++round) {
        enterPlayer(player(), [&] { announceStartedRequests(player(), StartedRequests::Announce); });
        networkRegistry().waitForWorkers(player(), 20000);
        enterPlayer(player(), [&] {
            player()->asyncMessages().process(1000);
            both = netStateOf(player()).policyRequests().finishedCount() == 2;
        });
        if (!both)
            usleep(3000);
    }
    ASSERT_TRUE(both);
    // Both loads are finished, yet the handler has heard nothing: only service() hands them over.
    EXPECT_TRUE(ended.lines.empty());
    enterPlayer(player(), [&] { netStateOf(player()).policyRequests().service(); });
    ASSERT_EQ(ended.lines.size(), 1u);
    // The served file was asked for first and is handed over first, whichever load finished
    // earlier. The length at the end shows that the whole document arrived.
    EXPECT_EQ(ended.lines[0], served + " ok " + served + " " + std::to_string(std::strlen(kAllowAll)));
    enterPlayer(player(), [&] { netStateOf(player()).policyRequests().service(); });
    ASSERT_EQ(ended.lines.size(), 2u);
    // Searching backwards from position 0 finds the text only at the very beginning, so this
    // checks the start of the line. The final URL and the length of a failed load are left open.
    EXPECT_EQ(ended.lines[1].rfind(missing + " failed ", 0), 0u) << ended.lines[1];
    enterPlayer(player(), [&] { EXPECT_EQ(netStateOf(player()).policyRequests().requestCount(), 0u); });
}

}  // namespace
}  // namespace tuvo
