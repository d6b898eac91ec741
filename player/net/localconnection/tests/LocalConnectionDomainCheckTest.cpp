// Whether a listener takes a LocalConnection call: the allow method asked
// (and with which domain), the sandbox types of both sides, exact and
// legacy realms, calls from plain http to https content, the old header
// forms; and the message head written for each protocol and read back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/net/amf0/AMF0OutputBuffer.h"
#include "player/net/localconnection/LocalConnectionDomainCheck.h"
#include "player/net/localconnection/LocalConnectionHeader.h"
#include "player/security/UrlClassification.h"

namespace tuvo {
namespace {

// One row of the table: the header and listener to check, the answer the listener gives, then what
// must come out of it. Rows are filled by position, so a field added or moved here has to be
// matched in every row. The name ends up in the test's name, so it must be unique and made of
// letters, digits and underscores.
struct DomainCase {
    const char* name;
    LocalConnectionHeader header;
    LocalConnectionListenerFacts listener;
    AllowAnswer answer;        // what the listener's allow method says
    const char* askedMethod;   // the method asked
    const char* askedDomain;   // with this domain
    bool allowed;
    bool report;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// DomainCase. Without it a failing row would be shown as raw bytes.
void PrintTo(const DomainCase& c, std::ostream* os) { *os << c.name; }

LocalConnectionHeader head(int32_t version, const char* domain, int32_t sandbox, bool exact = false,
                           bool https = false) {
    LocalConnectionHeader h;
    h.connectionName = "_x";
    h.methodName = "m";
    h.version = version;
    h.senderDomain = domain;
    h.senderSandboxType = sandbox;
    h.exactRealms = exact;
    // The https argument counts only from version 7 on. Below that the field is true whatever the
    // caller passes, so head(6, "localhost", 0) gives a header with overHttps set, and a row with
    // an old header cannot stand for a plain http sender.
    h.overHttps = version >= 7 ? https : true;
    return h;
}

LocalConnectionListenerFacts listener(int32_t sandbox, const char* domain, bool exact = false,
                                      const char* url = "http://example.test/l.swf", int32_t swf = 30) {
    LocalConnectionListenerFacts l;
    l.sandboxType = sandbox;
    l.exactRealms = exact;
    l.url = url;
    l.swfVersion = swf;
    // Both domains get the same text, so no row can tell which of the two was compared; rows for
    // exact and legacy realms differ on this side only in exactRealms.
    l.exactDomain = domain;
    l.legacyDomain = domain;
    return l;
}

class LocalConnectionDomains : public ::testing::TestWithParam<DomainCase> {};

TEST_P(LocalConnectionDomains, TheListenerAndTheSandboxesDecide) {
    const DomainCase& c = GetParam();
    std::string method, domain;
    // The check gets its two outside dependencies as callbacks: the first plays the listener's
    // allow method, the second derives a legacy domain from a URL.
    DomainDecision d = checkLocalConnectionDomain(
        c.header, c.listener,
        [&](const char* m, const std::string& dom) {
            // Keeps what was asked for the comparisons below. Both strings stay empty if the
            // callback isn't called, which fails the row, since each one names a method; after
            // several calls only the last would be seen.
            method = m;
            domain = dom;
            return c.answer;
        },
        [](const std::string& url) {
            return std::string(securityDomainOfUrl(url.c_str(), DomainMatching::Legacy).c_str());
        });
    EXPECT_EQ(method, c.askedMethod);
    EXPECT_EQ(domain, c.askedDomain);
    EXPECT_EQ(d.allowed, c.allowed);
    EXPECT_EQ(d.report, c.report);
}

// NoMethod and No are different answers. With the same domain on both sides, a listener without
// the method still takes the call, while one that answers No refuses it.
constexpr AllowAnswer kNone = AllowAnswer::NoMethod;
constexpr AllowAnswer kYes = AllowAnswer::Yes;
constexpr AllowAnswer kNo = AllowAnswer::No;

INSTANTIATE_TEST_SUITE_P(
    Cases, LocalConnectionDomains,
    ::testing::Values(
        DomainCase{"RemoteFromItsOwnDomain", head(8, "example.test", 0, true), listener(0, "example.test", true),
                   kNone, "allowDomain", "example.test", true, false},
        DomainCase{"RemoteFromAnotherDomain", head(8, "other.test", 0, true), listener(0, "example.test", true),
                   kNone, "allowDomain", "other.test", false, false},
        DomainCase{"AllowedOtherDomain", head(8, "other.test", 0, true), listener(0, "example.test", true), kYes,
                   "allowDomain", "other.test", true, false},
        DomainCase{"RefusedByTheListener", head(8, "example.test", 0, true), listener(0, "example.test", true), kNo,
                   "allowDomain", "example.test", false, false},
        DomainCase{"FileContentToRemoteIsReported", head(8, "localhost", 1, true), listener(0, "example.test", true),
                   kYes, "allowDomain", "localhost", false, true},
        DomainCase{"RemoteToFileContentIsReported", head(8, "example.test", 0, true),
                   listener(1, "localhost", true, "file:///l.swf"), kYes, "allowDomain", "example.test", false, true},
        DomainCase{"FileContentToNetworkContent", head(8, "localhost", 1, true),
                   listener(2, "localhost", true, "file:///l.swf"), kYes, "allowDomain", "localhost", false, false},
        DomainCase{"TrustedSenderNeedsNoAllowing", head(8, "localhost", 3, true), listener(0, "example.test", true),
                   kNone, "allowDomain", "localhost", true, false},
        DomainCase{"LegacyRealmsAskTheLegacyDomain", head(7, "www.sub.example.test", 0),
                   listener(0, "example.test"), kYes, "allowDomain", "sub.example.test", true, false},
        DomainCase{"AnOldHeaderFromLocalhost", head(6, "localhost", 0), listener(0, "example.test"), kNone,
                   "allowDomain", "localhost", true, false},
        DomainCase{"AnOldHeaderCountsAsRemote", head(6, "example.test", 5), listener(0, "example.test"), kNone,
                   "allowDomain", "example.test", true, false},
        DomainCase{"PlainHttpToHttpsIsInsecure", head(8, "example.test", 0, true, false),
                   listener(0, "example.test", true, "https://example.test/l.swf"), kNone, "allowInsecureDomain",
                   "example.test", false, false},
        DomainCase{"AnInsecureCallTheListenerAllows", head(8, "example.test", 0, true, false),
                   listener(0, "example.test", true, " HTTPS://example.test/l.swf"), kYes, "allowInsecureDomain",
                   "example.test", true, false},
        DomainCase{"HttpsToHttpsIsSecure", head(8, "example.test", 0, true, true),
                   listener(0, "example.test", true, "https://example.test/l.swf"), kNone, "allowDomain",
                   "example.test", true, false},
        DomainCase{"ExactRealmsRefuseTheOldestHeader", head(6, "example.test", 0), listener(0, "example.test", true),
                   kNone, "allowDomain", "example.test", false, false},
        DomainCase{"TheApplicationsDomain", head(8, "app#com.example", 0, true), listener(5, "localhost", true),
                   kNone, "allowDomain", "app#com.example", true, false}),
    [](const ::testing::TestParamInfo<DomainCase>& info) { return std::string(info.param.name); });

TEST(LocalConnectionHeaderForm, EachProtocolWritesItsValuesAndTheReaderFindsTheForm) {
    LocalConnectionSender s;
    s.legacyDomain = "example.test";
    // Differs from the legacy domain so that the domain read back shows which one was written: the
    // legacy one for protocols 0 and 1, the exact one from 2 on.
    s.exactDomain = "www.example.test";
    s.exactRealms = true;
    s.overHttps = true;
    s.sandboxType = 1;
    s.swfVersion = 30;
    s.filePath = "/movies/a.swf";
    struct Expect {
        int32_t protocol;
        int32_t version;
        const char* domain;
    };
    for (Expect e : {Expect{0, 6, "example.test"}, Expect{1, 6, "example.test"}, Expect{2, 7, "www.example.test"},
                     Expect{3, 8, "www.example.test"}, Expect{4, 9, "www.example.test"}}) {
        AMF0OutputBuffer out;
        writeLocalConnectionHeader(out, "_target", s, e.protocol, "hello");
        out.pushByte(5);  // one argument: null
        AMF0OutputBuffer in(out.bytes(), out.position());
        LocalConnectionHeader h;
        // A failed read ends the whole test, since h would hold nothing worth comparing; the
        // streamed protocol number tells which pass it was.
        ASSERT_TRUE(readLocalConnectionHeader(in, &h)) << e.protocol;
        EXPECT_EQ(h.version, e.version) << e.protocol;
        EXPECT_EQ(h.connectionName, "_target");
        EXPECT_EQ(h.senderDomain, e.domain) << e.protocol;
        EXPECT_EQ(h.methodName, "hello");
        // Fields that a form does not carry must read back as their defaults. The sender has
        // sandbox type 1 and a file path, so 0 and an empty path below version 8 show that neither
        // was taken from the message.
        EXPECT_EQ(h.exactRealms, e.version >= 7);
        EXPECT_EQ(h.senderSandboxType, e.version >= 8 ? 1 : 0);
        EXPECT_EQ(h.filePath, e.version >= 8 ? "/movies/a.swf" : "");
        // Only the null's single byte may be left: the reader has to stop exactly where the
        // arguments begin.
        EXPECT_EQ(in.remaining(), 1u);
    }
    // The first protocol's bytes: three strings.
    AMF0OutputBuffer out;
    writeLocalConnectionHeader(out, "_t", s, 0, "m");
    std::vector<uint8_t> bytes(out.bytes(), out.bytes() + out.position());
    // Each AMF0 string is the marker 2, a two-byte length with the high byte first, then the
    // characters. The 12 is the length of "example.test", and the whole head comes to 5 + 15 + 4 =
    // 24 bytes.
    std::vector<uint8_t> expected = {2, 0, 2, '_', 't', 2, 0, 12};
    for (char c : std::string("example.test"))
        expected.push_back(uint8_t(c));
    for (uint8_t b : {uint8_t(2), uint8_t(0), uint8_t(1), uint8_t('m')})
        expected.push_back(b);
    EXPECT_EQ(bytes, expected);
    // A value of another kind where the method belongs: no message.
    const uint8_t broken[] = {2, 0, 1, 'a', 2, 0, 1, 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The third value is a complete AMF0 number, marker 0 and eight bytes, so the refusal comes
    // from its kind and not from a message that ends early.
    AMF0OutputBuffer in(broken, sizeof broken);
    LocalConnectionHeader h;
    EXPECT_FALSE(readLocalConnectionHeader(in, &h));
}

}  // namespace
}  // namespace tuvo
