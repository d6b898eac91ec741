#include "player/net/transport/proxy/PlatformProxySettings.h"

#include <cstdlib>

namespace tuvo {

namespace {

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    return s;
}

std::string trimmed(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos)
        return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The first of the names that is set and not empty.
std::string setting(std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (const char* v = std::getenv(n); v && *v)
            return v;
    return std::string();
}

}  // namespace

bool PlatformProxySettings::parseProxyUrl(const std::string& url, ProxyServer* out) {
    std::string rest = trimmed(url);
    size_t scheme = rest.find("://");
    if (scheme != std::string::npos) {
        if (lowerAscii(rest.substr(0, scheme)) != "http")
            return false;
        rest = rest.substr(scheme + 3);
    }
    rest = rest.substr(0, rest.find('/'));
    if (size_t at = rest.rfind('@'); at != std::string::npos)
        rest = rest.substr(at + 1);
    std::string host;
    std::string port;
    if (!rest.empty() && rest[0] == '[') {
        size_t close = rest.find(']');
        if (close == std::string::npos)
            return false;
        host = rest.substr(1, close - 1);
        if (close + 1 < rest.size()) {
            if (rest[close + 1] != ':')
                return false;
            port = rest.substr(close + 2);
        }
    } else {
        size_t colon = rest.find(':');
        host = rest.substr(0, colon);
        if (colon != std::string::npos)
            port = rest.substr(colon + 1);
    }
    if (host.empty())
        return false;
    int32_t number = kDefaultProxyPort;
    if (!port.empty()) {
        if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos)
            return false;
        number = std::atoi(port.c_str());
        if (number < 1 || number > 65535)
            return false;
    }
    out->host = host;
    out->port = number;
    return true;
}

bool PlatformProxySettings::exempted(const std::string& list, const std::string& host) {
    std::string name = lowerAscii(host);
    if (!name.empty() && name.back() == '.')
        name.pop_back();
    size_t start = 0;
    while (start <= list.size()) {
        size_t comma = list.find(',', start);
        std::string entry = lowerAscii(trimmed(list.substr(start, comma == std::string::npos ? std::string::npos
                                                                                            : comma - start)));
        start = comma == std::string::npos ? list.size() + 1 : comma + 1;
        if (entry == "*")
            return true;
        if (!entry.empty() && entry[0] == '.')
            entry.erase(0, 1);
        if (!entry.empty() && entry.back() == '.')
            entry.pop_back();
        if (entry.size() > 2 && entry.front() == '[' && entry.back() == ']')
            entry = entry.substr(1, entry.size() - 2);
        if (entry.empty())
            continue;
        if (name == entry)
            return true;
        if (name.size() > entry.size() && name.compare(name.size() - entry.size(), entry.size(), entry) == 0 &&
            name[name.size() - entry.size() - 1] == '.')
            return true;
    }
    return false;
}

bool PlatformProxySettings::proxyFor(const std::string& host, int32_t port, bool tls, ProxyServer* out) {
    (void)port;
    std::string url = tls ? setting({"https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"})
                          : setting({"http_proxy", "all_proxy", "ALL_PROXY"});
    if (url.empty())
        return false;
    if (exempted(setting({"no_proxy", "NO_PROXY"}), host))
        return false;
    return parseProxyUrl(url, out);
}

}  // namespace tuvo
