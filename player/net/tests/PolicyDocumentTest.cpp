// Cross-domain policy documents: what is a valid document, the rules kept
// and refused (with their messages), the port and header rules, the
// secure attribute, meta-policies from site-control and from the header,
// and the early root test of socket policy readers.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "player/net/policy/PolicyFileCache.h"

namespace tuvo {
namespace {

// A cache without a player: the document reader only reports to it.
struct DocumentBench {
    // The sink holds a pointer to this bench, so a bench must stay where it was built; the tests
    // create it as a local and never copy or move it. Ids are kept in the order reported, repeats
    // included, which lets a test compare the whole list.
    DocumentBench() : cache(nullptr) {
        cache.setMessageSink([this](const PolicyMessage& m) { messages.push_back(m.id); });
    }
    // No load runs here, so the final URL, which a finished load would supply, is set by hand to
    // the requested one. The realm is that of example.com whatever host the URL names. The record
    // points to the bench's cache, so it must be destroyed before the bench; the tests get this by
    // declaring the file after the bench.
    std::unique_ptr<PolicyFile> urlFile(const std::string& url) {
        auto f = std::make_unique<PolicyFile>(&cache, cache.realmFor("example.com"), false);
        f->setUrl(url);
        f->finalUrl = url;
        return f;
    }
    // The address must be numeric, so no name lookup takes place although the location names
    // example.com. The default is not a loopback address; a test that wants a policy of the own
    // machine passes 127.0.0.1. Text that does not resolve gives an empty list, and the record
    // then gets a default address.
    std::unique_ptr<PolicyFile> socketFile(int32_t port, const char* address = "10.1.2.3") {
        auto f = std::make_unique<PolicyFile>(&cache, cache.realmFor("example.com"), true);
        std::vector<SocketAddress> a = SocketAddress::resolveNumeric(address, port, 0, AF_UNSPEC);
        f->setSocketLocation("xmlsocket://example.com:" + std::to_string(port), "example.com", port,
                             a.empty() ? SocketAddress() : a[0]);
        return f;
    }
    PolicyFileCache cache;
    std::vector<int32_t> messages;
};

// One document and its expected reading. The number of rules counts only for valid documents; for
// an invalid one the test expects none, whatever is written here.
struct DocumentCase {
    const char* name;
    const char* text;
    bool valid;
    size_t accessRules;
};

class PolicyDocuments : public ::testing::TestWithParam<DocumentCase> {};

// A document found invalid must leave no rules behind, even when good ones came before the fault.
// In the case Unclosed the rule for * is complete and only the root's end tag is missing, and
// still the list must be empty.
TEST_P(PolicyDocuments, ReadAsValidOrNot) {
    DocumentBench bench;
    auto file = bench.urlFile("http://example.com/crossdomain.xml");
    const DocumentCase& c = GetParam();
    EXPECT_EQ(parseCrossDomainPolicy(*file, c.text), c.valid) << c.text;
    EXPECT_EQ(file->accessRules.size(), c.valid ? c.accessRules : 0u);
}

// The cases come in contrasting pairs. An access rule may have an end tag and even content, while
// site-control may not have one. An unknown element is skipped with all its content, CDATA
// included, but its end tag must still match. A refused rule does not spoil the document: of the
// four rules in the last case the one without a domain and a..b fall out, and the IPv6 and IPv4
// addresses stay, which makes 2.
const DocumentCase kDocuments[] = {
    {"EmptyRoot", "<cross-domain-policy/>", true, 0},
    {"DeclarationAndDoctype",
     "<?xml version=\"1.0\"?>\n<!DOCTYPE cross-domain-policy SYSTEM \"x.dtd\">\n<cross-domain-policy>"
     "<allow-access-from domain=\"*\"/></cross-domain-policy>",
     true, 1},
    {"Utf8MarkAndBlanks", "\xEF\xBB\xBF \n<cross-domain-policy><allow-access-from domain=\"a.com\"/></cross-domain-policy>",
     true, 1},
    {"MarkNotFirst", "<?xml version=\"1.0\"?>\xEF\xBB\xBF<cross-domain-policy/>", false, 0},
    {"TextBeforeRoot", "hello<cross-domain-policy/>", false, 0},
    {"OtherRoot", "<policy><allow-access-from domain=\"*\"/></policy>", false, 0},
    {"Unclosed", "<cross-domain-policy><allow-access-from domain=\"*\"/>", false, 0},
    {"SiteControlWithEndTag",
     "<cross-domain-policy><site-control permitted-cross-domain-policies=\"all\"></site-control>"
     "</cross-domain-policy>",
     false, 0},
    {"SiteControlTwice",
     "<cross-domain-policy><site-control permitted-cross-domain-policies=\"all\"/>"
     "<site-control permitted-cross-domain-policies=\"all\"/></cross-domain-policy>",
     false, 0},
    {"RuleWithEndTag",
     "<cross-domain-policy><allow-access-from domain=\"*\"><note>x</note></allow-access-from></cross-domain-policy>",
     true, 1},
    {"RuleLeftOpen",
     "<cross-domain-policy><allow-access-from domain=\"*\"><allow-access-from domain=\"b\"/></cross-domain-policy>",
     false, 0},
    {"UnknownElementSkipped",
     "<cross-domain-policy><extra a=\"1\"><deep>t<![CDATA[x]]></deep></extra><allow-access-from domain=\"*\"/>"
     "</cross-domain-policy>",
     true, 1},
    {"UnknownElementBadEnd", "<cross-domain-policy><extra></other></cross-domain-policy>", false, 0},
    {"NestedRoot", "<cross-domain-policy><cross-domain-policy/></cross-domain-policy>", false, 0},
    {"TextInsideRoot", "<cross-domain-policy>words</cross-domain-policy>", false, 0},
    {"StrayEndTag", "<cross-domain-policy></allow-access-from></cross-domain-policy>", false, 0},
    {"ElementAfterRoot", "<cross-domain-policy/><allow-access-from domain=\"*\"/>", false, 0},
    {"CommentsSkipped", "<!-- a --><cross-domain-policy><!-- b --><allow-access-from domain=\"*\"/></cross-domain-policy>",
     true, 1},
    {"BadAttributeSyntax", "<cross-domain-policy><allow-access-from domain=*/></cross-domain-policy>", false, 0},
    {"RefusedRulesKeepTheDocument",
     "<cross-domain-policy><allow-access-from/><allow-access-from domain=\"a..b\"/>"
     "<allow-access-from domain=\"[::1]\"/><allow-access-from domain=\"10.0.0.1\"/></cross-domain-policy>",
     true, 2},
};

// The case name becomes part of the test's name, so it must be unique in the table and made of
// letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Cases, PolicyDocuments, ::testing::ValuesIn(kDocuments),
                         [](const ::testing::TestParamInfo<DocumentCase>& info) { return info.param.name; });

// The report carries the element, the domain as written and the policy's URL, in this order. A
// missing domain attribute is reported as an empty text, hence the two bars side by side in the
// first expected line. Parsing still succeeds, since only the rules are refused.
TEST(PolicyDocument, RefusedRulesAreReportedWithTheirElementAndDomain) {
    DocumentBench bench;
    std::vector<std::string> texts;
    bench.cache.setMessageSink([&](const PolicyMessage& m) {
        if (m.id == kMsgBadAllow)
            texts.push_back(m.arguments[0] + "|" + m.arguments[1] + "|" + m.arguments[2]);
    });
    auto file = bench.urlFile("http://example.com/crossdomain.xml");
    ASSERT_TRUE(parseCrossDomainPolicy(*file, "<cross-domain-policy><allow-access-from/>"
                                              "<allow-access-from domain=\"x:y\"/></cross-domain-policy>"));
    EXPECT_EQ(texts, (std::vector<std::string>{"allow-access-from||http://example.com/crossdomain.xml",
                                               "allow-access-from|x:y|http://example.com/crossdomain.xml"}));
}

// The domain is written [0:0::1] and must be stored in its shortest form, [::1], with the brackets
// kept. A comparison with the stored text has to use that form.
TEST(PolicyDocument, IpDomainsAreKeptInCanonicalText) {
    DocumentBench bench;
    auto file = bench.urlFile("http://example.com/crossdomain.xml");
    ASSERT_TRUE(parseCrossDomainPolicy(*file, "<cross-domain-policy><allow-access-from domain=\"[0:0::1]\"/>"
                                              "</cross-domain-policy>"));
    ASSERT_EQ(file->accessRules.size(), 1u);
    EXPECT_EQ(file->accessRules[0].domain, "[::1]");
}

// The rules are filled in by hand, so this tests the matching alone, without the parser's checks.
TEST(PolicyDocument, WildcardSuffixAdmitsTheSuffixAndItsSubdomainsOnly) {
    PolicyEntry rule;
    rule.domain = "*.example.com";
    EXPECT_TRUE(rule.admitsDomain("example.com"));
    EXPECT_TRUE(rule.admitsDomain("WWW.Example.com"));
    // The name ends in the letters of the suffix, but no dot stands before them, so a plain
    // comparison of endings would admit it wrongly.
    EXPECT_FALSE(rule.admitsDomain("badexample.com"));
    // A requester whose domain is itself * is no subdomain of anything; only the rule * admits it,
    // as the last check shows.
    EXPECT_FALSE(rule.admitsDomain("*"));
    PolicyEntry any;
    any.domain = "*";
    EXPECT_TRUE(any.admitsDomain("*"));
}

// Port 8430 is above 1023, so this policy may speak only for ports from 1024 up. In the list
// 80,900-2000 the single port 80 lies wholly below the limit and is dropped with a message, while
// 900-2000 is cut to 1024-2000 without one. The rule itself survives with the one range left.
TEST(PolicyDocument, SocketPortRangesOfAnUnprivilegedPolicy) {
    DocumentBench bench;
    auto file = bench.socketFile(8430);
    std::vector<std::string> dropped;
    bench.cache.setMessageSink([&](const PolicyMessage& m) {
        if (m.id == kMsgBadPortSpec)
            dropped.push_back(m.arguments[0]);
    });
    ASSERT_TRUE(parseCrossDomainPolicy(*file, "<cross-domain-policy><allow-access-from domain=\"*\" "
                                              "to-ports=\"80,900-2000\"/></cross-domain-policy>"));
    ASSERT_EQ(file->accessRules.size(), 1u);
    ASSERT_EQ(file->accessRules[0].portRanges.size(), 1u);
    EXPECT_EQ(file->accessRules[0].portRanges[0].low, 1024);
    EXPECT_EQ(file->accessRules[0].portRanges[0].high, 2000);
    EXPECT_EQ(dropped, std::vector<std::string>{"80"});
    // The policy's own port decides: a privileged port is never granted.
    EXPECT_FALSE(file->allows(kPolicyAccessRules, "a.com", true, nullptr, 80));
    EXPECT_TRUE(file->allows(kPolicyAccessRules, "a.com", true, nullptr, 1500));
    // One past the upper end of the range that was kept.
    EXPECT_FALSE(file->allows(kPolicyAccessRules, "a.com", true, nullptr, 2001));
}

// A bad port list costs the rule but not the document, so parsing returns true each time. Refused
// are an empty list, a blank before the comma, letters, ranges open at either end, and a port
// above 65535. The policy comes from port 843, so the limit for unprivileged policies cannot be
// what removes the rule.
TEST(PolicyDocument, PortListsThatDoNotParseRefuseTheRule) {
    for (const char* ports : {"", "80 ,81", "a", "80-", "-3", "70000"}) {
        DocumentBench bench;
        auto file = bench.socketFile(843);
        std::string text = std::string("<cross-domain-policy><allow-access-from domain=\"*\" to-ports=\"") + ports +
                           "\"/></cross-domain-policy>";
        ASSERT_TRUE(parseCrossDomainPolicy(*file, text.c_str()));
        EXPECT_TRUE(file->accessRules.empty()) << ports;
    }
    DocumentBench bench;
    auto file = bench.socketFile(843);
    ASSERT_TRUE(parseCrossDomainPolicy(*file, "<cross-domain-policy><allow-access-from domain=\"*\" to-ports=\"*\"/>"
                                              "<allow-access-from domain=\"b.com\" to-ports=\"21,23-25\"/>"
                                              "</cross-domain-policy>"));
    ASSERT_EQ(file->accessRules.size(), 2u);
    // The first rule has * for both domain and ports, so any name and even port 1 pass, which a
    // policy from a port above 1023 could not grant.
    EXPECT_TRUE(file->allows(kPolicyAccessRules, "zzz", true, nullptr, 1));
    // The list 21,23-25 becomes a single port and a range: 24 lies inside the range and 22 falls
    // in the gap between the two.
    EXPECT_TRUE(file->accessRules[1].admitsPort(24));
    EXPECT_FALSE(file->accessRules[1].admitsPort(22));
}

// A request passes only if every header name it carries finds a match, without regard to case.
// X-Foo* matches x-foo-1 by its beginning and Bar matches BAR; the added Baz matches nothing, and
// that one name refuses the whole request.
TEST(PolicyDocument, HeaderRulesMatchEveryRequestedName) {
    DocumentBench bench;
    auto file = bench.urlFile("http://example.com/crossdomain.xml");
    ASSERT_TRUE(parseCrossDomainPolicy(*file, "<cross-domain-policy><allow-http-request-headers-from domain=\"*\" "
                                              "headers=\"X-Foo*,Bar\"/></cross-domain-policy>"));
    std::vector<std::string> two{"x-foo-1", "BAR"};
    std::vector<std::string> three{"x-foo-1", "BAR", "Baz"};
    EXPECT_TRUE(file->allows(kPolicyHeaderRules, "a.com", true, &two, 0));
    EXPECT_FALSE(file->allows(kPolicyHeaderRules, "a.com", true, &three, 0));
    // A star may stand only at the end of a name and needs something before it, so *A and ** fail.
    // Blanks, colons and empty items fail the whole list, not just the item.
    for (const char* bad : {"", "X Y", "A,,B", "*A", "A:B", "**"}) {
        std::vector<std::string> names;
        EXPECT_FALSE(parseHeaderNameList(bad, names)) << bad;
    }
}

// Over HTTPS a rule is secure-only unless the attribute says false: leaving it out or writing
// default has the same effect as true, and case does not matter. An unknown word refuses the rule.
// Over HTTP the rule stays open to insecure content even when it says true.
TEST(PolicyDocument, SecureAttribute) {
    struct Case {
        const char* url;
        const char* secure;
        int rules;        // kept
        bool allowInsecure;
        int message;      // reported, or 0
    };
    const Case cases[] = {
        {"https://example.com/crossdomain.xml", "TRUE", 1, false, 0},
        {"https://example.com/crossdomain.xml", "false", 1, true, 0},
        {"https://example.com/crossdomain.xml", nullptr, 1, false, 0},
        {"https://example.com/crossdomain.xml", "default", 1, false, 0},
        {"https://example.com/crossdomain.xml", "maybe", 0, false, kMsgBadAllow},
        // Not served over HTTPS: the attribute is reported and ignored.
        {"http://example.com/crossdomain.xml", "true", 1, true, kMsgBadSecureAttribute},
        {"http://example.com/crossdomain.xml", nullptr, 1, true, 0},
    };
    for (const Case& c : cases) {
        // Each row gets its own bench, so messages and realm state of one row cannot reach the
        // next.
        DocumentBench bench;
        auto file = bench.urlFile(c.url);
        // A null value leaves the attribute out altogether, which is a different case from an
        // attribute with some text in it.
        std::string text = std::string("<cross-domain-policy><allow-access-from domain=\"*\"") +
                           (c.secure ? std::string(" secure=\"") + c.secure + "\"" : "") + "/></cross-domain-policy>";
        ASSERT_TRUE(parseCrossDomainPolicy(*file, text.c_str()));
        ASSERT_EQ(int(file->accessRules.size()), c.rules) << c.url << " " << (c.secure ? c.secure : "-");
        // With a refused rule there is nothing to index, so the flag is looked at only in rows
        // that keep one.
        if (c.rules) {
            EXPECT_EQ(file->accessRules[0].allowInsecure, c.allowInsecure) << c.url;
        }
        bool reported = std::find(bench.messages.begin(), bench.messages.end(), c.message) != bench.messages.end();
        EXPECT_EQ(reported, c.message != 0) << c.url << " " << (c.secure ? c.secure : "-");
    }
    // A secure-only rule admits only content loaded over HTTPS.
    DocumentBench bench;
    auto file = bench.urlFile("https://example.com/crossdomain.xml");
    ASSERT_TRUE(parseCrossDomainPolicy(*file, "<cross-domain-policy><allow-access-from domain=\"*\" secure=\"true\"/>"
                                              "</cross-domain-policy>"));
    // The third argument says that the asking content was loaded insecurely: true is refused by
    // the secure-only rule, false is admitted.
    EXPECT_FALSE(file->allows(kPolicyAccessRules, "a.com", true, nullptr, 0));
    EXPECT_TRUE(file->allows(kPolicyAccessRules, "a.com", false, nullptr, 0));
}

TEST(PolicyDocument, SocketPolicyFromAnotherHostReportsItsSecureAttribute) {
    DocumentBench bench;
    auto remote = bench.socketFile(843, "10.1.2.3");
    ASSERT_TRUE(parseCrossDomainPolicy(*remote, "<cross-domain-policy><allow-access-from domain=\"*\" to-ports=\"*\" "
                                                "secure=\"true\"/></cross-domain-policy>"));
    EXPECT_NE(std::find(bench.messages.begin(), bench.messages.end(), kMsgSocketSecureAttribute),
              bench.messages.end());
    DocumentBench local;
    auto loopback = local.socketFile(843, "127.0.0.1");
    ASSERT_TRUE(parseCrossDomainPolicy(*loopback, "<cross-domain-policy><allow-access-from domain=\"*\" "
                                                  "to-ports=\"*\" secure=\"true\"/></cross-domain-policy>"));
    EXPECT_EQ(std::find(local.messages.begin(), local.messages.end(), kMsgSocketSecureAttribute),
              local.messages.end());
    ASSERT_EQ(loopback->accessRules.size(), 1u);
    EXPECT_FALSE(loopback->accessRules[0].allowInsecure);
}

// The element ends the reading of this document: it returns false and the rule after it is not
// taken over. In its place the cache gets a new record for the same host and port under the
// tlssocket scheme. The record under test was never pushed into the cache, so the first record
// found there must be the new one.
TEST(PolicyDocument, TlsRequiredAsksTheSameLocationOverTls) {
    DocumentBench bench;
    auto file = bench.socketFile(843);
    EXPECT_FALSE(parseCrossDomainPolicy(*file, "<cross-domain-policy><tls-required/>"
                                               "<allow-access-from domain=\"*\" to-ports=\"*\"/></cross-domain-policy>"));
    EXPECT_TRUE(file->accessRules.empty());
    ASSERT_NE(bench.cache.policyFiles(), nullptr);
    EXPECT_EQ(bench.cache.policyFiles()->url, "tlssocket://example.com:843");
    EXPECT_EQ(bench.cache.policyFiles()->port, 843);
}

// A refused site-control leaves the document valid and the realm's meta-policy unset. The value
// by-content-type needs HTTP, so it is refused for an ftp URL, and by-ftp-filename is refused for
// an http one. The value none-this-response is accepted from the response header only, and a file
// outside the root, such as /sub/policy.xml, may not set a meta-policy at all.
TEST(PolicyDocument, SiteControlSetsTheMastersMetaPolicy) {
    struct Case {
        const char* url;
        const char* value;
        int32_t kind;  // 0: unset
        int message;
    };
    const Case cases[] = {
        {"http://example.com/crossdomain.xml", "all", kMetaPolicyAll, 0},
        {"http://example.com/crossdomain.xml", "by-content-type", kMetaPolicyByContentType, 0},
        {"ftp://example.com/crossdomain.xml", "by-content-type", 0, kMsgMetaPolicyBadByType},
        {"http://example.com/crossdomain.xml", "by-ftp-filename", 0, kMsgMetaPolicyBadByFtp},
        {"http://example.com/crossdomain.xml", "none-this-response", 0, kMsgMetaPolicyBadThisResponse},
        {"http://example.com/crossdomain.xml", "sometimes", 0, kMsgMetaPolicyFileUnknown},
        {"http://example.com/sub/policy.xml", "all", 0, kMsgSiteControlNonMaster},
    };
    for (const Case& c : cases) {
        // The meta-policy is kept in the realm and not in the record, so a fresh cache for each
        // row keeps an earlier row's value out.
        DocumentBench bench;
        auto file = bench.urlFile(c.url);
        std::string text = std::string("<cross-domain-policy><site-control permitted-cross-domain-policies=\"") +
                           c.value + "\"/></cross-domain-policy>";
        EXPECT_TRUE(parseCrossDomainPolicy(*file, text.c_str()));
        EXPECT_EQ(file->realm()->url.kind, c.kind) << c.url << " " << c.value;
        // The source tells where the value came from. It must stay unset whenever the kind does,
        // so a refused value leaves no half-filled entry.
        EXPECT_EQ(file->realm()->url.source, c.kind ? kMetaSourceMasterFile : kMetaSourceUnset);
        bool reported = std::find(bench.messages.begin(), bench.messages.end(), c.message) != bench.messages.end();
        EXPECT_EQ(reported, c.message != 0) << c.value;
    }
}

// The header is a comma-separated list. Blanks before a word and empty words are skipped without a
// message, so " ,all,what" gives all and one report for the unknown word. Of several known words
// the strictest wins: "all, none" gives none and reports the conflict. The word none-this-response
// only sets the flag and leaves the realm's kind at 0, because it speaks for this answer alone.
TEST(PolicyDocument, MetaPolicyHeaderWords) {
    struct Case {
        const char* name;
        const char* header;
        bool noneThisResponse;
        int32_t kind;
        std::vector<int32_t> messages;
    };
    const Case cases[] = {
        {"One", "master-only", false, kMetaPolicyMasterOnly, {}},
        {"Strictest", "all, none", false, kMetaPolicyNone, {kMsgMetaPolicyHeaderConflict}},
        {"ThisResponse", "none-this-response", true, 0, {}},
        {"Ftp", "by-ftp-filename", false, 0, {kMsgMetaPolicyHeaderFtp}},
        {"Unknown", " ,all,what", false, kMetaPolicyAll, {kMsgMetaPolicyHeaderUnknown}},
        {"TrailingBlankBelongsToTheWord", "all ", false, 0, {kMsgMetaPolicyHeaderUnknown}},
    };
    for (const Case& c : cases) {
        DocumentBench bench;
        auto file = bench.urlFile("http://example.com/crossdomain.xml");
        // The flag starts as false, so a true can only come from the header just read.
        bool none = false;
        parseMetaPolicyHeader(*file, c.header, none);
        EXPECT_EQ(none, c.noneThisResponse) << c.name;
        EXPECT_EQ(file->realm()->url.kind, c.kind) << c.name;
        // The whole list is compared, so an unexpected extra message fails the row as well as a
        // missing one.
        EXPECT_EQ(bench.messages, c.messages) << c.name;
    }
    // A later header: a looser one cannot replace a stricter one from a
    // header, a stricter one can; both are reported.
    DocumentBench bench;
    auto file = bench.urlFile("http://example.com/crossdomain.xml");
    bool none = false;
    // The first header finds no earlier one and reports nothing, so the two messages expected at
    // the end belong to the second and the third.
    parseMetaPolicyHeader(*file, "master-only", none);
    parseMetaPolicyHeader(*file, "all", none);
    EXPECT_EQ(file->realm()->url.kind, kMetaPolicyMasterOnly);
    parseMetaPolicyHeader(*file, "none", none);
    EXPECT_EQ(file->realm()->url.kind, kMetaPolicyNone);
    EXPECT_EQ(bench.messages, (std::vector<int32_t>{kMsgMetaPolicyHeaderPrevious, kMsgMetaPolicyHeaderPrevious}));
}

// The answer false is final: whatever bytes follow, the text can no longer become a policy, and a
// reader may stop. The answer true means only that it still could, so an empty text and a root
// name cut off after <cro both give true. Declaration, byte order mark and comments are passed
// over first, which is why <policy/> after a comment is refused.
TEST(PolicyDocument, EarlyRootTestOfAPartialAnswer) {
    struct Case {
        const char* text;
        bool maybe;
    };
    const Case cases[] = {
        {"", true},
        {"<cro", true},
        {"<?xml version", true},
        {"<?xml version=\"1.0\"?><cross-domain-policy>", true},
        {"\xEF\xBB\xBF<cross-domain-policy", true},
        {"HTTP/1.1 200 OK\r\n", false},
        {"<html>", false},
        {"<!-- c --><policy/>", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(startsWithPolicyRoot(c.text, std::strlen(c.text)), c.maybe) << c.text;
}

// Leading blanks are skipped and the scheme matches in any case, while the host keeps its own
// spelling, as in Example.com. An IPv6 host is shortened, so [0::1] becomes [::1].
TEST(PolicyLocations, SocketLocationsAndDirectories) {
    SocketPolicyLocation l;
    EXPECT_TRUE(parseSocketPolicyLocation("  XMLSocket://Example.com:843", l));
    EXPECT_EQ(l.host, "Example.com");
    EXPECT_EQ(l.port, 843);
    EXPECT_FALSE(l.isTls);
    EXPECT_TRUE(parseSocketPolicyLocation("tlssocket://[0::1]:5000", l));
    EXPECT_EQ(l.host, "[::1]");
    EXPECT_TRUE(l.isTls);
    EXPECT_TRUE(parseSocketPolicyLocation("xmlsocket://127.0.0.1:1", l));
    // The port is required and must lie between 1 and 65535. Nothing may follow it, the host must
    // be well formed, and only the two socket schemes count.
    for (const char* bad : {"xmlsocket://a.com", "xmlsocket://a.com:0", "xmlsocket://a.com:65536",
                            "xmlsocket://a.com:80/x", "xmlsocket://:80", "xmlsocket://a..b:80", "http://a.com:80"})
        EXPECT_FALSE(parseSocketPolicyLocation(bad, l)) << bad;
    // The query is cut off before the last slash is looked for; otherwise the slash in ?q=/z would
    // count as part of the path.
    EXPECT_EQ(policyDirectoryOf("http://a.com/x/y/policy.xml?q=/z"), "http://a.com/x/y/");
    EXPECT_EQ(policyDirectoryOf("http://a.com"), "http://a.com/");
    // The master of a URL keeps scheme, host and port and replaces the path, while the master of a
    // socket location keeps scheme and host and replaces the port by 843.
    EXPECT_EQ(policyLocationFor("http://a.com:8080/x/y.txt", kPolicyUrlMaster), "http://a.com:8080/crossdomain.xml");
    EXPECT_EQ(policyLocationFor("http://a.com", kPolicyUrlMaster), "http://a.com/crossdomain.xml");
    EXPECT_EQ(policyLocationFor("tlssocket://a.com:5000", kPolicySocketMaster), "tlssocket://a.com:843");
}

// A URL record speaks for its own directory and all below it. Host case and the default port 80
// are evened out before the comparison.
TEST(PolicyLocations, RecordsCoverTheirDirectoryAndSocketsTheirHostOnly) {
    DocumentBench bench;
    auto url = bench.urlFile("http://example.com/data/crossdomain.xml");
    EXPECT_TRUE(url->covers("http://example.com/data/file.txt"));
    EXPECT_TRUE(url->covers("http://EXAMPLE.com:80/data/sub/file.txt"));
    EXPECT_FALSE(url->covers("http://example.com/other/file.txt"));
    // Dot segments, plain or percent-encoded, are resolved first, so /data/../other is judged as
    // /other although its text begins with /data/.
    EXPECT_FALSE(url->covers("http://example.com/data/../other/file.txt"));
    EXPECT_FALSE(url->covers("http://example.com/data/%2e%2e/other/file.txt"));
    auto socket = bench.socketFile(843);
    // The record's port 843 and its scheme play no part in coverage: it speaks for each port of
    // its host, with or without TLS. Which ports are granted is left to the rules.
    EXPECT_TRUE(socket->covers("xmlsocket://example.com:5000"));
    EXPECT_TRUE(socket->covers("tlssocket://example.com:5000"));
    // The host must match as a whole; this one merely begins with the covered name.
    EXPECT_FALSE(socket->covers("xmlsocket://example.com.evil.test:5000"));
}

}  // namespace
}  // namespace tuvo
