// Policy files from outside: a cross-domain policy document read into a
// URL record or a socket record (the socket readers' early root test on
// its prefixes first), and the texts a policy load meets besides: a first
// line of the input taken as an X-Permitted-Cross-Domain-Policies header
// value, a socket policy location, a to-ports list, a header-name list and
// a URL. Then the rules decide requests from a few domains, ports and
// headers, and every message the reader reported is formatted. Input: a
// flags byte (bit 0: a socket record; bit 1: the policy content type; bit
// 2: a privileged port range), then the text. Besides memory safety and
// termination: a document that is not valid leaves no rules.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "player/net/policy/PolicyFile.h"
#include "player/net/policy/PolicyFileCache.h"
#include "player/net/policy/PolicyMessages.h"

using namespace tuvo;

using tuvo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    uint8_t flags = data[0];
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    PolicyFileCache cache(nullptr);
    cache.setMessageSink([](const PolicyMessage& m) { (void)formatPolicyMessage(m); });
    bool socket = (flags & 1) != 0;
    PolicyFile file(&cache, cache.realmFor("example.com"), socket);
    if (socket) {
        std::vector<SocketAddress> a = SocketAddress::resolveNumeric("10.1.2.3", 843, 0, AF_UNSPEC);
        file.setSocketLocation("xmlsocket://example.com:843", "example.com", 843, a.empty() ? SocketAddress() : a[0]);
    } else {
        file.setUrl("http://example.com/media/crossdomain.xml");
        file.finalUrl = file.url;
        file.contentType = (flags & 2) ? "text/x-cross-domain-policy" : "text/xml";
    }

    size_t lineEnd = text.find('\n');
    if (lineEnd != std::string::npos && lineEnd <= 256) {
        std::string line = text.substr(0, lineEnd);
        bool noneThisResponse = false;
        parseMetaPolicyHeader(file, line, noneThisResponse);
        parseMetaPolicy(file, &line);
        SocketPolicyLocation location;
        if (parseSocketPolicyLocation(line.c_str(), location))
            check(location.port >= 1 && location.port <= 65535);
        std::vector<std::string> dropped, names;
        for (const PortRange& range : parsePortRanges(line, (flags & 4) != 0, &dropped))
            check(range.any || range.low <= range.high);
        parseHeaderNameList(line, names);
        (void)isPolicyHostPattern(line);
        (void)canonicalPolicyUrl(line.c_str());
        (void)policyDirectoryOf(line);
        for (int32_t kind : {kPolicyUrlMaster, kPolicySocketMaster, kPolicyTarget, kPolicyHttpMaster})
            (void)policyLocationFor(line, kind);
    }

    for (size_t prefix : {size_t(1), size_t(20), size_t(64), text.size()})
        (void)startsWithPolicyRoot(text.data(), std::min(prefix, text.size()));
    bool valid = parseCrossDomainPolicy(file, text.c_str());
    if (!valid)
        check(file.accessRules.empty() && file.headerRules.empty());

    const std::vector<std::string> headers = {"SOAPAction", "X-Custom", "Content-Type"};
    for (const char* domain : {"example.com", "www.example.com", "other.test", "10.1.2.3", "localhost", ""}) {
        for (bool insecure : {false, true})
            for (int32_t port : {0, 80, 843, 1024, 8080, 65535})
                (void)file.allows(kPolicyAccessRules, domain, insecure, nullptr, port);
        (void)file.allows(kPolicyHeaderRules, domain, false, &headers, 0);
    }
    (void)file.covers("http://example.com/media/clip.flv");
    (void)file.covers("http://example.com/other/clip.flv");
    return 0;
}
