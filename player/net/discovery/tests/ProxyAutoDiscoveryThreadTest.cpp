// The RTMP proxy discovery against a DHCP responder in python on loopback
// (dhcp_proxy_peer.py), which parses each request with its own reading of
// the DHCP layout and answers with replies it builds itself: the request's
// fixed part and options as the responder sees them, the request text cut
// to 255 bytes, the replies that offer a proxy and those that must not,
// the choice by affinity, and the IPv6 path.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "player/net/discovery/DhcpMessage.h"
#include "player/net/discovery/ProxyAutoDiscovery.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
namespace {

class DhcpPeer : public testing::PythonPeer {
public:
    DhcpPeer(const std::string& report, const std::string& replies)
        : PythonPeer("TUVO_DHCP_PROXY_PEER", {report, replies}) {}
};

// A report file of its own per test.
class DhcpReportFile {
public:
    DhcpReportFile() {
        char name[] = "/tmp/tuvo-dhcp-report-XXXXXX";
        int fd = mkstemp(name);
        if (fd >= 0)
            ::close(fd);
        path_ = name;
    }
    ~DhcpReportFile() { std::remove(path_.c_str()); }
    const std::string& path() const { return path_; }
    // The report's lines once it has at least count (polled, bounded).
    std::vector<std::string> lines(size_t count) const {
        std::vector<std::string> out;
        for (int i = 0; i < 1000; ++i) {
            out.clear();
            std::ifstream in(path_);
            for (std::string line; std::getline(in, line);)
                out.push_back(line);
            if (out.size() >= count)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return out;
    }

private:
    std::string path_;
};

// The words of a report line after its kind and family, as a map.
std::map<std::string, std::string> dhcpReportFields(const std::string& line) {
    std::map<std::string, std::string> out;
    std::istringstream words(line);
    std::string kind, family, word;
    words >> kind >> family;
    out["kind"] = kind;
    out["family"] = family;
    while (words >> word) {
        size_t eq = word.find('=');
        out[word.substr(0, eq)] = eq == std::string::npos ? "" : word.substr(eq + 1);
    }
    return out;
}

std::string dhcpHex(const std::string& text) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// Runs a discovery against the peer until expected records arrived (or a
// ten-second bound) and answers what it collected.
std::vector<ProxyRecord> discoverFromPeer(ProxyAutoDiscovery& d, int port, size_t expected,
                                      const std::string& uri = "rtmp://media.example/live", int zone = 7) {
    std::thread waiter([&] {
        for (int i = 0; i < 1000 && d.records().size() < expected; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        d.stopWaiting();
    });
    d.discover(port, uri, zone, 10000);
    waiter.join();
    return d.records();
}

const char* kValidDhcpReply = R"({"vendor": "Korvani Zarvel Proxy Auto-Discovery",
    "text": "tag=zpadresp;proxyinfo=10.0.0.9:1936;affinity=1"})";

TEST(ProxyAutoDiscoveryThread, TheRequestAsTheResponderReadsIt) {
    DhcpReportFile report;
    DhcpPeer peer(report.path(), std::string("[") + kValidDhcpReply + "]");
    ASSERT_GT(peer.port(), 0);
    ProxyAutoDiscovery d(nullptr);
    d.setDestinations("127.0.0.1", "");
    std::string uri(400, 'u');
    std::vector<ProxyRecord> got = discoverFromPeer(d, peer.port(), 1, uri, 12);
    ASSERT_EQ(got.size(), 1u);
    std::vector<std::string> lines = report.lines(2);
    ASSERT_EQ(lines.size(), 2u);
    std::map<std::string, std::string> f = dhcpReportFields(lines[0]);
    EXPECT_EQ(f["kind"], "request");
    EXPECT_EQ(f["family"], "ipv4");
    EXPECT_EQ(f["op"], "1");
    EXPECT_EQ(f["cookie"], "1");
    EXPECT_EQ(f["others"], "1");
    EXPECT_EQ(f["trailing"], "0");
    // In ascending code order, with the end last.
    EXPECT_EQ(f["codes"], "43,53,55,60,255");
    EXPECT_EQ(f["o53"], "08");
    EXPECT_EQ(f["o55"], "2b");
    EXPECT_EQ(f["o60"], dhcpHex(DhcpMessage::kServiceText));
    // The request text is cut to exactly 255 bytes.
    ASSERT_EQ(f["o43"].size(), 2u * 255);
    std::string prefix = dhcpHex("tag=zpadreq;timestamp=");
    EXPECT_EQ(f["o43"].substr(0, prefix.size()), prefix);
    EXPECT_NE(f["o43"].find(dhcpHex(";zone=12;uri=uuuu")), std::string::npos);
    size_t options = (2 + 255) + 3 + 3 + (2 + std::string(DhcpMessage::kServiceText).size()) + 1;
    EXPECT_EQ(f["length"], std::to_string(240 + options));
    // The reply was acknowledged to its sender with one zero byte.
    EXPECT_EQ(lines[1], "receipt ipv4 0");
}

struct ReplyCase {
    const char* name;
    const char* reply;
};

class ProxyAutoDiscoveryReplies : public ::testing::TestWithParam<ReplyCase> {};

// Each refused reply is followed by a valid one (its sentinel): once the
// sentinel is in, the refused one had its turn.
TEST_P(ProxyAutoDiscoveryReplies, AddsNothing) {
    DhcpReportFile report;
    DhcpPeer peer(report.path(), std::string("[") + GetParam().reply + ", " + kValidDhcpReply + "]");
    ASSERT_GT(peer.port(), 0);
    ProxyAutoDiscovery d(nullptr);
    d.setDestinations("127.0.0.1", "");
    std::vector<ProxyRecord> got = discoverFromPeer(d, peer.port(), 1);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].host, "10.0.0.9");
    EXPECT_EQ(got[0].port, 1936);
}

constexpr ReplyCase kRefusedReplies[] = {
    {"OpOne", R"({"op": 1, "vendor": "Korvani Zarvel Proxy Auto-Discovery",
                 "text": "tag=zpadresp;proxyinfo=10.0.0.2:1935"})"},
    {"NotAnAcknowledgement", R"({"type": 3, "vendor": "Korvani Zarvel Proxy Auto-Discovery",
                 "text": "tag=zpadresp;proxyinfo=10.0.0.2:1935"})"},
    {"NoMessageType", R"({"type": null, "vendor": "Korvani Zarvel Proxy Auto-Discovery",
                 "text": "tag=zpadresp;proxyinfo=10.0.0.2:1935"})"},
    {"NoVendorText", R"({"vendor": "Korvani Zarvel Proxy Auto-Discovery"})"},
    {"ForeignVendor", R"({"vendor": "Some Other Discovery", "text": "tag=zpadresp;proxyinfo=10.0.0.2:1935"})"},
    {"NoVendorClass", R"({"text": "tag=zpadresp;proxyinfo=10.0.0.2:1935"})"},
    {"OtherTag", R"({"vendor": "Korvani Zarvel Proxy Auto-Discovery", "text": "tag=zpadreq;proxyinfo=10.0.0.2:1935"})"},
    {"ProxyWithoutPort", R"({"vendor": "Korvani Zarvel Proxy Auto-Discovery", "text": "tag=zpadresp;proxyinfo=10.0.0.2"})"},
    {"ProxyWithoutHost", R"({"vendor": "Korvani Zarvel Proxy Auto-Discovery", "text": "tag=zpadresp;affinity=2"})"},
    {"AnOptionOfLengthZero", R"({"vendor": "Korvani Zarvel Proxy Auto-Discovery",
                 "text": "tag=zpadresp;proxyinfo=10.0.0.2:1935", "zero": true})"},
};

INSTANTIATE_TEST_SUITE_P(Refused, ProxyAutoDiscoveryReplies, ::testing::ValuesIn(kRefusedReplies),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProxyAutoDiscoveryThread, AReplyOffersItsProxyAndTheLowestAffinityIsChosen) {
    DhcpReportFile report;
    DhcpPeer peer(report.path(), R"([
        {"vendor": "Korvani Zarvel Proxy Auto-Discovery",
         "text": "tag=zpadresp;proxyinfo=10.0.0.2:1935;timestamp=77;wait=40;affinity=5;site=north"},
        {"vendor": "Pellidor Zarvel Proxy Auto-Discovery", "text": "tag=zpadresp;proxyinfo=[fd00::5]:443;affinity=3"},
        {"vendor": "Korvani Zarvel", "text": "tag=zpadresp;proxyinfo=10.0.0.4:80;affinity=9"}])");
    ASSERT_GT(peer.port(), 0);
    ProxyAutoDiscovery d(nullptr);
    d.setDestinations("127.0.0.1", "");
    std::vector<ProxyRecord> got = discoverFromPeer(d, peer.port(), 3);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].host, "10.0.0.2");
    EXPECT_EQ(got[0].port, 1935);
    EXPECT_EQ(got[0].timestamp, 77);
    EXPECT_EQ(got[0].wait, 40);
    EXPECT_EQ(got[0].affinity, 5);
    ASSERT_EQ(got[0].extras.size(), 1u);
    EXPECT_EQ(got[0].extras[0].key, "site");
    EXPECT_EQ(got[0].extras[0].value, "north");
    EXPECT_EQ(got[1].host, "fd00::5");
    EXPECT_EQ(got[1].port, 443);
    // A vendor class that is the beginning of the service text counts.
    EXPECT_EQ(got[2].host, "10.0.0.4");
    const ProxyRecord* best = d.bestProxy();
    ASSERT_NE(best, nullptr);
    EXPECT_EQ(best->host, "fd00::5");
    EXPECT_EQ(best->affinity, 3);
}

TEST(ProxyAutoDiscoveryThread, TheRequestGoesOverIpv6Too) {
    DhcpReportFile report;
    DhcpPeer peer(report.path(), std::string("[") + kValidDhcpReply + "]");
    ASSERT_GT(peer.port(), 0);
    ProxyAutoDiscovery d(nullptr);
    d.setDestinations("", "::1");
    std::vector<ProxyRecord> got = discoverFromPeer(d, peer.port(), 1);
    ASSERT_EQ(got.size(), 1u);
    std::vector<std::string> lines = report.lines(2);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(dhcpReportFields(lines[0])["family"], "ipv6");
    EXPECT_EQ(lines[1], "receipt ipv6 0");
}

TEST(ProxyAutoDiscoveryThread, WithoutRepliesThereIsNoProxy) {
    // Nothing listens at the port: the sends go out, the wait ends, no record.
    ProxyAutoDiscovery d(nullptr);
    d.setDestinations("127.0.0.1", "::1");
    d.discover(9, "rtmp://h/app", 1, 0);
    EXPECT_EQ(d.bestProxy(), nullptr);
}

TEST(DhcpMessage, OptionsSortAndMalformedMessagesAreRefused) {
    DhcpMessage m = DhcpMessage::requestTemplate(1);
    uint8_t one = 1, two = 2;
    m.addOption(80, &one, 1);
    m.addOption(80, &two, 1);
    m.addOption(3, &one, 1);
    std::vector<uint8_t> bytes = m.serialize();
    std::optional<DhcpMessage> back = DhcpMessage::parse(bytes.data(), bytes.size());
    ASSERT_TRUE(back);
    std::vector<int> codes;
    for (const auto& o : back->options())
        codes.push_back(o.code == 80 ? 80 * 10 + o.data[0] : o.code);
    // A repeated code goes after the one it repeats.
    EXPECT_EQ(codes, (std::vector<int>{3, 60, 801, 802, 255}));
    EXPECT_EQ(back->transactionId(), m.transactionId());
    EXPECT_FALSE(DhcpMessage::parse(bytes.data(), 239));
    std::vector<uint8_t> badCookie = bytes;
    badCookie[DhcpMessage::kCookieOffset] ^= 1;
    EXPECT_FALSE(DhcpMessage::parse(badCookie.data(), badCookie.size()));
    // An option running past the end.
    std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + DhcpMessage::kFixedBytes + 3);
    cut[DhcpMessage::kFixedBytes + 1] = 9;
    EXPECT_FALSE(DhcpMessage::parse(cut.data(), cut.size()));
}

}  // namespace
}  // namespace tuvo
